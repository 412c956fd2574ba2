/*
 * Refuses setup definitions that break the rules, by running the model's reader over them and
 * dropping the model. The caller supplies the failure function; InstallerFailure gives the one
 * that throws an EkException, and RefuseInvalidDefinition joins the two. The link helpers stand
 * apart: LinkStaysInGroup gathers the folders above a file and leaves the verdict to LinkStays,
 * while LinkStepsUp works on the text alone.
 */
#include "installer/definition/ek_definition_check.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_definition_rules.h"
#include "streams/ek_xml_item.h"

#include <vector>

namespace EkDefinition {

namespace {

bool Named(const EkXmlItem* item, const char* name) { return IsNamed(const_cast<EkXmlItem*>(item)->Name(), name); }

// The attribute's value as the model reads it, empty without one.
EkString Value(const EkXmlItem* item, const char* name) {
  for (const EkAttribute* a : item->Attributes())
    if (IsNamed(a->name, name)) return a->value;
  return EkString();
}

}  // namespace

// The check is the model's reading with the problems noted (ek_definition_model.cpp).
void CheckDefinition(const EkXmlItem& root, const DefinitionFailure& fail, bool refuseRelative) {
  ReadDefinition(root, fail, refuseRelative);
}

// Splits the text at "/" and passes over empty and "." parts: "../../a" gives 2, "a/./b" gives 0
// and "a/../b" gives -1.
int32_t LinkStepsUp(const EkString& text) {
  int32_t up = 0;
  bool named = false;
  for (int32_t i = 0, start = 0; i <= text.Length(); ++i) {
    if (i < text.Length() && text.CharAt(i) != u'/') continue;
    const EkString part = text.Mid(start, i - start);
    start = i + 1;
    if (part.IsEmpty() || part == ".") continue;
    if (part != "..") {
      named = true;
    } else {
      if (named) return -1;
      ++up;
    }
  }
  return up;
}

bool LinkStaysInGroup(const EkXmlItem& file, const EkString& text) {
  // The folders from the group's down to the link's, outermost first.
  std::vector<EkString> dirs;
  const EkXmlItem* group = file.GetParent();
  for (; group != nullptr && !Named(group, kFiles); group = group->GetParent())
    if (Named(group, kDir)) dirs.insert(dirs.begin(), Value(group, kName));
  if (group == nullptr) return false;
  bool flattened = group->GetAttribute(kIgnoreSubdirs, "0").ToInteger() != 0;
  // One copy that leaves its sub-folders out is enough to treat the link as flattened, since the
  // copy takes the same link.
  for (const EkXmlItem* copy : group->SubItems())
    flattened = flattened || (Named(copy, kCopy) && copy->GetAttribute(kIgnoreSubdirs, "0").ToInteger() != 0);
  return LinkStays(dirs, Value(&file, kName), flattened, text);
}

const DefinitionFailure& InstallerFailure() {
  static const DefinitionFailure fail = [](const EkXmlItem& item, const EkString& problem) {
    // A problem that already opens with the element's tag must not get a second one in front, so
    // its first characters are compared with the tag.
    const EkString element = EkFormat("<{0}>", item.GetName());
    throw EkException(problem.Mid(0, element.Length()) == element ? problem : EkFormat("{0}: {1}", element, problem),
                      EkErrStream);
  };
  return fail;
}

void RefuseInvalidDefinition(const EkXmlItem& root, bool refuseRelative) {
  CheckDefinition(root, InstallerFailure(), refuseRelative);
}

}  // namespace EkDefinition
