/*
 * Checks the modes of the whole tree before any path, so a bad mode is reported ahead of a bad
 * path on an earlier line; both end in the same throw.
 */
#include "tools/packer/ek_definition_values.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "installer/ek_definition_names.h"

namespace EkPacker {

namespace {

[[noreturn]] void Fail(const EkXmlLines& lines, const EkXmlItem* item, const EkString& what) {
  auto it = lines.find(item);
  throw EkException(EkFormat("Line {0}: {1}", it != lines.end() ? it->second : 0, what), EkErrStream);
}

void CheckModes(const EkXmlItem& item, const EkXmlLines& lines) {
  // A file without the attribute passes, and a mode on any other element is ignored.
  if (item.GetName().CompareNoCase(EkDefinition::kFile) == 0 && item.FindAttributeIndex(EkDefinition::kMode) >= 0) {
    const EkString mode = item.GetAttribute(EkDefinition::kMode);
    uint32_t bits = 0;
    if (!EkDefinition::ParseFileMode(mode, &bits))
      Fail(lines, &item, EkFormat("the mode \"{0}\" is no file mode (three octal digits, as \"755\").", mode));
  }
  for (const EkXmlItem* child : item.SubItems()) CheckModes(*child, lines);
}

void FailPath(void* lines, const EkXmlItem* item, const EkString& problem) {
  Fail(*static_cast<const EkXmlLines*>(lines), item, problem);
}

}  // namespace

void CheckNamedValues(const EkXmlItem& definition, const EkXmlLines& lines) {
  CheckModes(definition, lines);
  // The context travels as a plain void pointer, so const is dropped here; FailPath restores it
  // and only reads the map.
  EkDefinition::CheckPaths(definition, &FailPath, const_cast<EkXmlLines*>(&lines));
}

}  // namespace EkPacker
