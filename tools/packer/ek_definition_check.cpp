// The packer's reading of a setup definition: well-formed XML with quoted
// values, what the installer's own check (installer/definition/ek_definition_check.h)
// accepts, sources inside the source folder, and wizard images its TGA reader
// decodes; a mistake names its line.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "streams/ek_file_stream.h"
#include "installer/definition/ek_definition_check.h"
#include "installer/definition/ek_definition_model.h"
#include "os/ek_os_below.h"
#include "os/ek_os_files.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_image.h"
#include "tools/packer/ek_packer.h"

#include <cstring>
#include <string>
#include <vector>

namespace EkPacker {

namespace {

using Fail = EkDefinition::DefinitionFailure;

// The line of the first attribute whose value has no double quotes, 0 when
// every value has them (the reader takes a bare word as a value).
int32_t UnquotedValueLine(EkStream& file) {
  std::string text;
  char chunk[16384];
  for (int32_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  int32_t line = 1;
  auto skipTo = [&](size_t& i, const char* end) {
    const size_t at = text.find(end, i);
    const size_t stop = at == std::string::npos ? text.size() : at + std::strlen(end);
    for (; i < stop; ++i)
      if (text[i] == '\n') ++line;
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') ++line;
    if (text[i] != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      skipTo(i, "-->");
      continue;
    }
    if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipTo(i, "]]>");
      continue;
    }
    // Inside a tag: every "=" is followed, after blanks, by a double quote.
    for (++i; i < text.size() && text[i] != '>'; ++i) {
      if (text[i] == '\n') ++line;
      if (text[i] == '"') {
        ++i;
        skipTo(i, "\"");
        --i;
      } else if (text[i] == '=') {
        size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r')) ++j;
        if (j >= text.size() || text[j] != '"') return line;
      }
    }
  }
  return 0;
}

// What the wizard's reader says of an image's source (the bytes it will read
// from the payload), decoded as the wizard does; empty when it shows.
EkString ImageProblem(const Entry& entry) {
  try {
    SourceFile source(entry);
    EkBitmap image;
    image.LoadTGA(source, true);
    return {};
  } catch (const EkException& e) {
    return EkFormat(
        "the image \"{0}\" of <{1}> is no TGA image the installer can show ({2}); save it as a TGA of 8, 16, 24 "
        "or 32 bits per pixel, or colour-mapped with 24- or 32-bit colours, at most {3} pixels a side.",
        entry.relative, entry.item->GetName(), e.Message(), kEkImageMaxSide);
  }
}

}  // namespace

void LoadDefinition(const EkString& path, const EkString& sourceDir, EkXmlItem& definition) {
  EkXmlLines lines;
  // A FIFO or a device would be read without end.
  if (EkFileSystem::Exists(path) && !ekos::IsRegularFile(path.Utf8()))
    throw EkException(EkFormat("The definition \"{0}\" is no regular file.", path), EkErrOpen);
  EkStdFileStream file(path, EkFileRead);
  if (!definition.Parse(file, &lines)) throw EkException("The definition holds no XML element.", EkErrStream);
  file.Seek(0, EkSeekBegin);
  if (const int32_t line = UnquotedValueLine(file))
    throw EkException(EkFormat("Line {0}: an attribute value without double quotes.", line), EkErrStream);
  const Fail fail = [&lines](const EkXmlItem& item, const EkString& what) {
    auto it = lines.find(&item);
    throw EkException(EkFormat("Line {0}: {1}", it != lines.end() ? it->second : 0, what), EkErrStream);
  };
  const EkDefinition::Model model = EkDefinition::ReadDefinition(definition, fail);
  // Each source is found as it is read: below the source folder, a link on
  // its way followed only inside it (a link packed as a link is not
  // followed). The sources are looked at on the workers; the first problem
  // in the definition's order is the one named.
  const std::vector<Entry> entries = CollectEntries(definition, model, sourceDir);
  std::vector<EkString> problems(entries.size());
  ForEachOnWorkers(entries.size(), 0, [&](size_t i) {
    const Entry& entry = entries[i];
    const ekos::BelowEntry found = entry.below->Find(entry.relative.Utf8(), entry.isLink, false);
    if (entry.isLink && found.kind == ekos::BelowEntry::kLink) return;
    problems[i] = SourceProblem(found, sourceDir, entry.relative);
  });
  // The images the wizard shows (the first of each kind) are decoded here.
  for (size_t i = 0; i < entries.size(); ++i) {
    const EkXmlItem* item = entries[i].item;
    if (problems[i].IsEmpty() && (item == model.topImage || item == model.leftImage))
      problems[i] = ImageProblem(entries[i]);
    if (!problems[i].IsEmpty()) fail(*entries[i].item, problems[i]);
  }
}

}  // namespace EkPacker
