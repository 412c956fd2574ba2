// The packer's reading of a setup definition: well-formed XML with quoted
// values, what the installer's own check (installer/ek_definition_check.h)
// accepts, and sources inside the source folder; a mistake names its line.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "streams/ek_file_stream.h"
#include "installer/ek_definition_check.h"
#include "os/ek_os_files.h"
#include "tools/packer/ek_packer.h"

#include <cstring>
#include <string>
#include <unordered_set>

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

// A source is read where its links lead: every step of its path below the
// source folder resolves inside the folder (a link inside is packed as the
// file it names); a link that leads out or nowhere is named with the step.
// `inside` holds the steps found to resolve inside so far: a step that is no
// link below one of them resolves inside too, without resolving it again.
void CheckSource(const Fail& fail, const Entry& entry, const EkString& sourceDir,
                 std::unordered_set<std::string>& inside) {
  std::string folder, path;
  if (!ekos::ResolveLogical(sourceDir.Utf8(), &folder) || !ekos::ResolveLogical(entry.sourcePath.Utf8(), &path) ||
      path.compare(0, folder.size() + 1, folder + "/") != 0)
    return;
  const EkString file = EkString::FromUtf8(path.substr(folder.size() + 1));
  for (size_t end = folder.size() + 1, parent = folder.size(); end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const std::string step = path.substr(0, end);
    const bool parentInside = parent == folder.size() || inside.count(path.substr(0, parent)) != 0;
    parent = end;
    if (inside.count(step) != 0) continue;
    if ((parentInside && !ekos::IsSymbolicLink(step)) || ekos::StaysInFolder(step, folder)) {
      inside.insert(step);
      continue;
    }
    std::string text;
    if (!ekos::ReadLinkText(step, &text)) return;  // missing: named below
    const EkString link = EkString::FromUtf8(step.substr(folder.size() + 1));
    const EkString what = EkFileSystem::Exists(EkString::FromUtf8(step))
                              ? EkString("a link that leads outside the source folder")
                              : EkString("a dangling link");
    const EkString target = EkString::FromUtf8(text);
    fail(*entry.item, link == file ? EkFormat("the source file \"{0}\" is {1} (to \"{2}\").", file, what, target)
                                   : EkFormat("the source file \"{0}\": \"{1}\" is {2} (to \"{3}\").", file, link,
                                              what, target));
    return;
  }
}

}  // namespace

void LoadDefinition(const EkString& path, const EkString& sourceDir, EkXmlItem& definition) {
  EkXmlLines lines;
  EkStdFileStream file(path, EkFileRead);
  if (!definition.Parse(file, &lines)) throw EkException("The definition holds no XML element.", EkErrStream);
  file.Seek(0, EkSeekBegin);
  if (const int32_t line = UnquotedValueLine(file))
    throw EkException(EkFormat("Line {0}: an attribute value without double quotes.", line), EkErrStream);
  const Fail fail = [&lines](const EkXmlItem& item, const EkString& what) {
    auto it = lines.find(&item);
    throw EkException(EkFormat("Line {0}: {1}", it != lines.end() ? it->second : 0, what), EkErrStream);
  };
  EkDefinition::CheckDefinition(definition, fail);
  std::unordered_set<std::string> inside;
  for (const Entry& entry : CollectEntries(definition, sourceDir)) {
    CheckSource(fail, entry, sourceDir, inside);
    if (!EkFileSystem::Exists(entry.sourcePath) || EkFileSystem::DirectoryExists(entry.sourcePath))
      fail(*entry.item, EkFormat("the source file \"{0}\" is not in the source folder.",
                                 EkString::RelativePath(entry.sourcePath, sourceDir)));
  }
}

}  // namespace EkPacker
