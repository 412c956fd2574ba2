// The packer's strict reading of a setup definition: the program itself reads
// definitions leniently, so every mistake that would drop or change what gets
// installed is caught here, with its line, before anything is packed.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "streams/ek_file_stream.h"
#include "installer/ek_definition_names.h"
#include "os/ek_os_files.h"
#include "tools/packer/ek_definition_values.h"
#include "tools/packer/ek_packer.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace EkPacker {

namespace {

using namespace EkDefinition;

struct Rule {
  const char* element;
  std::vector<const char*> attributes;  // besides those the packer fills in
  std::vector<const char*> children;    // elements the installer acts on inside it
};

// The elements inside which the installer acts on what it finds, and what it reads there.
const Rule kRules[] = {
    {kFiles,
     {kName, kPath, kDestination, kEnabled, kRequired, kCreatePath, kIgnoreSubdirs, kRewritable, kUninstall,
      kRemoveLastFileFromPath, kWindows, kConfigurations},
     {kFile, kDir, kCopy}},
    {kDir, {kName, kOp, kRewritable}, {kFile, kDir}},
    {kFile, {kName, kOp, kRewritable, kMode}, {}},
    {kCopy, {kDestination, kEnabled, kCreatePath, kIgnoreSubdirs, kWindows, kName, kRequired, kConfigurations},
     {kExtension}},
    {kExtension, {kSrc, kDst}, {}},
    {kShortcutDirectory, {kName}, {kShortcut}},
    {kShortcut, {kName, kDestination, kPreset, kArguments, kDesktop}, {}},
    {kLicence, {kName, kAgreeText}, {}},
    {kTopImage, {kName}, {}},
    {kLeftImage, {kName}, {}},
    {kDirectory, {kId, kName, kDefault, kWindows}, {kDefault}},
    {kDefault, {}, {}},
};
const char* const kFilledIn[] = {kFileStart, kFileSize, kMd5, kCurrentPath};
const char* const kOps[] = {kCreate, kUpdate, kDelete, kLeave};

const Rule* RuleOf(const EkString& name) {
  for (const Rule& rule : kRules)
    if (name.CompareNoCase(rule.element) == 0) return &rule;
  return nullptr;
}

bool Listed(const EkString& name, const std::vector<const char*>& names) {
  for (const char* n : names)
    if (name.CompareNoCase(n) == 0) return true;
  return false;
}

bool Named(const EkXmlItem* item, const char* name) { return item->GetName().CompareNoCase(name) == 0; }

// Offered or installed: a component the user may end up installing.
bool MayInstall(const EkXmlItem* item) {
  return item->GetAttribute(kEnabled, "0").ToInteger() != 0 ||
         item->GetAttribute(kWindows, "1").ToInteger() != 0;
}

// The components of a relative name with "." left out and ".." taken back;
// false when the name is absolute, holds a control character (a "&#0;" would
// cut the name where the system reads it) or climbs above where it starts.
bool StaysInside(const EkString& name, std::vector<EkString>& components) {
  if (name.IsEmpty()) return true;
  const char16_t first = name.CharAt(0);
  if (first == u'/' || first == u'\\' || (name.Length() >= 2 && name.CharAt(1) == u':')) return false;
  int32_t start = 0;
  for (int32_t i = 0; i <= name.Length(); ++i) {
    if (i < name.Length() && name.CharAt(i) < 0x20) return false;
    if (i < name.Length() && name.CharAt(i) != u'/' && name.CharAt(i) != u'\\') continue;
    const EkString part = name.Mid(start, i - start);
    start = i + 1;
    if (part.IsEmpty() || part == ".") continue;
    if (part == "..") {
      if (components.empty()) return false;
      components.pop_back();
      continue;
    }
    components.push_back(part);
  }
  return true;
}

// The name with its control characters as the references that wrote them.
EkString Printable(const EkString& name) {
  EkString out;
  for (int32_t i = 0; i < name.Length(); ++i) {
    const char16_t c = name.CharAt(i);
    if (c < 0x20)
      out.Append(EkFormat("&#{0};", static_cast<int32_t>(c)));
    else
      out.Append(c);
  }
  return out;
}

// The components joined in lower case: one key for names that reach the same file.
std::u16string KeyOf(const std::vector<EkString>& components) {
  std::u16string key;
  for (const EkString& c : components) {
    for (int32_t i = 0; i < c.Length(); ++i) {
      const char16_t u = c.CharAt(i);
      key += (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
    }
    key += u'/';
  }
  return key;
}

class Checker {
 public:
  explicit Checker(const EkXmlLines& lines) : lines_(lines) {}

  [[noreturn]] void Fail(const EkXmlItem* item, const EkString& what) const {
    auto it = lines_.find(item);
    throw EkException(EkFormat("Line {0}: {1}", it != lines_.end() ? it->second : 0, what), EkErrStream);
  }

  void Require(const EkXmlItem* item, const char* attribute) const {
    if (item->FindAttributeIndex(attribute) < 0)
      Fail(item, EkFormat("<{0}> needs the attribute \"{1}\".", item->GetName(), attribute));
  }

  // Every attribute the installer cannot do without, where it reads it.
  void Installable(const EkXmlItem& root) const {
    Require(&root, kName);
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, kConfiguration)) {
        Require(child, kId);
        Require(child, kName);
      } else if (Named(child, kDirectory)) {
        Require(child, kId);
        Require(child, kName);
        Require(child, kDefault);
      } else if (Named(child, kLicence) || Named(child, kTopImage) ||
                 Named(child, kLeftImage) || Named(child, kShortcutDirectory)) {
        Require(child, kName);
        for (const EkXmlItem* shortcut : child->SubItems())
          if (Named(shortcut, kShortcut)) Shortcut(shortcut);
      } else if (Named(child, kShortcut)) {
        Shortcut(child);
      } else if (Named(child, kOnStart) || Named(child, kOnSuccess) ||
                 Named(child, kOnAbort) || Named(child, kOnError)) {
        for (const EkXmlItem* action : child->SubItems())
          if (Named(action, kExecute)) Require(action, kDestination);
      } else if (Named(child, kFiles)) {
        Group(child);
      }
    }
  }

  void Element(const EkXmlItem* item, const Rule& rule) const {
    for (const EkAttribute* a : item->Attributes()) {
      bool filled = false;
      for (const char* f : kFilledIn) filled = filled || a->name.CompareNoCase(f) == 0;
      if (!filled && !Listed(a->name, rule.attributes))
        Fail(item, EkFormat("the attribute \"{0}\" of <{1}> is unknown.", a->name, item->GetName()));
    }
    if (item->FindAttributeIndex(kOp) >= 0) {
      EkString op = item->GetAttribute(kOp);
      bool known = false;
      for (const char* o : kOps) known = known || op.CompareNoCase(o) == 0;
      if (!known) Fail(item, EkFormat("the op \"{0}\" is unknown (create, update, delete or leave).", op));
    } else if (item->GetName().CompareNoCase(kFile) == 0 ||
               item->GetName().CompareNoCase(kDir) == 0) {
      Fail(item, EkFormat("<{0}> needs an \"op\".", item->GetName()));
    }
    std::set<std::u16string> names;
    for (const EkXmlItem* child : item->SubItems()) {
      const Rule* inner = RuleOf(child->GetName());
      if (inner == nullptr || !Listed(child->GetName(), rule.children))
        Fail(child, EkFormat("the element <{0}> is unknown inside <{1}>.", child->GetName(), item->GetName()));
      if (child->GetName().CompareNoCase(kFile) == 0 &&
          !names.insert(child->GetAttribute(kName).ToU16()).second)
        Fail(child,
             EkFormat("the file \"{0}\" is named twice in one directory.", child->GetAttribute(kName)));
      Element(child, *inner);
    }
  }

  // Every name a source file is read by, and every place a group installs to,
  // stays inside its folder; no file or folder is listed twice in one group.
  void Paths(const EkXmlItem& root) const {
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, kLicence) || Named(child, kTopImage) ||
          Named(child, kLeftImage)) {
        std::vector<EkString> components;
        Inside(child, child->GetAttribute(kName), components);
      } else if (Named(child, kFiles)) {
        std::vector<EkString> groupPath;
        Inside(child, child->GetAttribute(kPath), groupPath);
        std::set<std::u16string> files, folders;
        GroupEntries(child, {}, files, folders);
      }
    }
  }

 private:
  void Inside(const EkXmlItem* item, const EkString& name, std::vector<EkString>& components) const {
    if (!StaysInside(name, components))
      Fail(item, EkFormat("the name \"{0}\" is absolute, holds a control character or leaves its folder.",
                          Printable(name)));
  }

  // The files and folders of a group by the place they install to.
  void GroupEntries(const EkXmlItem* parent, const std::vector<EkString>& at, std::set<std::u16string>& files,
                    std::set<std::u16string>& folders) const {
    for (const EkXmlItem* child : parent->SubItems()) {
      const bool file = Named(child, kFile), dir = Named(child, kDir);
      if (!file && !dir) continue;
      std::vector<EkString> place = at;
      const EkString name = child->GetAttribute(kName);
      Inside(child, name, place);
      if (file && name.IsEmpty()) continue;  // the file the group's "path" names
      if (file && !files.insert(KeyOf(place)).second)
        Fail(child, EkFormat("the file \"{0}\" is listed twice in one group.", name));
      if (dir) {
        if (!folders.insert(KeyOf(place)).second)
          Fail(child, EkFormat("the folder \"{0}\" is listed twice in one group.", name));
        GroupEntries(child, place, files, folders);
      }
    }
  }

  void Shortcut(const EkXmlItem* shortcut) const {
    Require(shortcut, kName);
    const EkString preset = shortcut->GetAttribute(kPreset);
    if (!preset.EqualsNoCase(kUninstall) && !preset.EqualsNoCase(kUpdate))
      Require(shortcut, kDestination);
  }

  void Group(const EkXmlItem* group) const {
    if (MayInstall(group)) Require(group, kDestination);
    std::vector<const EkXmlItem*> pending;
    for (const EkXmlItem* child : group->SubItems()) pending.push_back(child);
    while (!pending.empty()) {
      const EkXmlItem* item = pending.back();
      pending.pop_back();
      if (Named(item, kCopy)) {
        if (MayInstall(item)) Require(item, kDestination);
        if (item->FindAttributeIndex(kName) < 0)
          Require(group, kName);  // the copy is offered under its group's
        for (const EkXmlItem* extension : item->SubItems()) {
          Require(extension, kSrc);
          Require(extension, kDst);
        }
      } else if (Named(item, kFile) || Named(item, kDir)) {
        Require(item, kName);
        // An unnamed file is the file the group's "path" names.
        if (Named(item, kFile) && item->GetAttribute(kName).IsEmpty())
          Require(group, kPath);
        if (Named(item, kDir))
          for (const EkXmlItem* child : item->SubItems()) pending.push_back(child);
      }
    }
  }

  const EkXmlLines& lines_;
};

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
void CheckSource(const Checker& checker, const Entry& entry, const EkString& sourceDir) {
  std::string folder, path;
  if (!ekos::ResolveLogical(sourceDir.Utf8(), &folder) || !ekos::ResolveLogical(entry.sourcePath.Utf8(), &path) ||
      path.compare(0, folder.size() + 1, folder + "/") != 0)
    return;
  const EkString file = EkString::FromUtf8(path.substr(folder.size() + 1));
  for (size_t end = folder.size() + 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const std::string step = path.substr(0, end);
    if (ekos::StaysInFolder(step, folder)) continue;
    std::string text;
    if (!ekos::ReadLinkText(step, &text)) return;  // missing: named below
    const EkString link = EkString::FromUtf8(step.substr(folder.size() + 1));
    const EkString what = EkFileSystem::Exists(EkString::FromUtf8(step)) ? EkString("a link that leads outside the source folder")
                                                                          : EkString("a dangling link");
    if (link == file)
      checker.Fail(entry.item, EkFormat("the source file \"{0}\" is {1} (to \"{2}\").", file, what,
                                        EkString::FromUtf8(text)));
    checker.Fail(entry.item, EkFormat("the source file \"{0}\": \"{1}\" is {2} (to \"{3}\").", file, link, what,
                                      EkString::FromUtf8(text)));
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
  Checker checker(lines);
  for (const EkXmlItem* child : definition.SubItems())
    if (const Rule* rule = RuleOf(child->GetName())) checker.Element(child, *rule);
  checker.Installable(definition);
  checker.Paths(definition);
  CheckNamedValues(definition, lines);
  for (const Entry& entry : CollectEntries(definition, sourceDir)) {
    CheckSource(checker, entry, sourceDir);
    if (!EkFileSystem::Exists(entry.sourcePath) || EkFileSystem::DirectoryExists(entry.sourcePath))
      checker.Fail(entry.item, EkFormat("the source file \"{0}\" is not in the source folder.",
                                        EkString::RelativePath(entry.sourcePath, sourceDir)));
  }
}

}  // namespace EkPacker
