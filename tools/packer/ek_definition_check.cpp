// The packer's strict reading of a setup definition: the program itself reads
// definitions leniently, so every mistake that would drop or change what gets
// installed is caught here, with its line, before anything is packed.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "streams/ek_file_stream.h"
#include "installer/ek_definition_names.h"
#include "tools/packer/ek_definition_values.h"
#include "tools/packer/ek_packer.h"

#include <set>
#include <string>
#include <vector>

namespace EkPacker {

namespace {

struct Rule {
  const char* element;
  std::vector<const char*> attributes;  // besides those the packer fills in
  std::vector<const char*> children;    // elements the installer acts on inside it
};

// The elements inside which the installer acts on what it finds, and what it reads there.
const Rule kRules[] = {
    {"files",
     {"name", "path", "destination", "enabled", "required", "createpath", "ignoresubdirs", "rewritable", "uninstall",
      "removelastfilefrompath", "windows", "configurations"},
     {"file", "dir", "copy"}},
    {"dir", {"name", "op", "rewritable"}, {"file", "dir"}},
    {"file", {"name", "op", "rewritable", EkDefinition::kMode}, {}},
    {"copy", {"destination", "enabled", "createpath", "ignoresubdirs", "windows", "name", "required", "configurations"},
     {"extension"}},
    {"extension", {"src", "dst"}, {}},
    {"shortcutdirectory", {"name"}, {"shortcut"}},
    {"shortcut", {"name", "destination", "preset", "arguments", "desktop"}, {}},
    {"licence", {"name", "agreetext"}, {}},
    {"topimage", {"name"}, {}},
    {"leftimage", {"name"}, {}},
    {"directory", {"id", "name", "default", "windows"}, {"default"}},
    {"default", {}, {}},
};
const char* const kFilledIn[] = {"filestart", "filesize", "md5", "currentpath"};
const char* const kOps[] = {"create", "update", "delete", "leave"};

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
  return item->GetAttribute("enabled", "0").ToInteger() != 0 || item->GetAttribute("windows", "1").ToInteger() != 0;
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
    Require(&root, "name");
    for (const EkXmlItem* child : root.SubItems()) {
      if (Named(child, "configuration")) {
        Require(child, "id");
        Require(child, "name");
      } else if (Named(child, "directory")) {
        Require(child, "id");
        Require(child, "name");
        Require(child, "default");
      } else if (Named(child, "licence") || Named(child, "topimage") || Named(child, "leftimage") ||
                 Named(child, "shortcutdirectory")) {
        Require(child, "name");
        for (const EkXmlItem* shortcut : child->SubItems())
          if (Named(shortcut, "shortcut")) Shortcut(shortcut);
      } else if (Named(child, "shortcut")) {
        Shortcut(child);
      } else if (Named(child, "onstart") || Named(child, "onsuccess") || Named(child, "onabort") ||
                 Named(child, "onerror")) {
        for (const EkXmlItem* action : child->SubItems())
          if (Named(action, "execute")) Require(action, "destination");
      } else if (Named(child, "files")) {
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
    if (item->FindAttributeIndex("op") >= 0) {
      EkString op = item->GetAttribute("op");
      bool known = false;
      for (const char* o : kOps) known = known || op.CompareNoCase(o) == 0;
      if (!known) Fail(item, EkFormat("the op \"{0}\" is unknown (create, update, delete or leave).", op));
    } else if (item->GetName().CompareNoCase("file") == 0 || item->GetName().CompareNoCase("dir") == 0) {
      Fail(item, EkFormat("<{0}> needs an \"op\".", item->GetName()));
    }
    std::set<std::u16string> names;
    for (const EkXmlItem* child : item->SubItems()) {
      const Rule* inner = RuleOf(child->GetName());
      if (inner == nullptr || !Listed(child->GetName(), rule.children))
        Fail(child, EkFormat("the element <{0}> is unknown inside <{1}>.", child->GetName(), item->GetName()));
      if (child->GetName().CompareNoCase("file") == 0 &&
          !names.insert(child->GetAttribute("name").ToU16()).second)
        Fail(child, EkFormat("the file \"{0}\" is named twice in one directory.", child->GetAttribute("name")));
      Element(child, *inner);
    }
  }

 private:
  void Shortcut(const EkXmlItem* shortcut) const {
    Require(shortcut, "name");
    const EkString preset = shortcut->GetAttribute("preset");
    if (!preset.EqualsNoCase("uninstall") && !preset.EqualsNoCase("update")) Require(shortcut, "destination");
  }

  void Group(const EkXmlItem* group) const {
    if (MayInstall(group)) Require(group, "destination");
    std::vector<const EkXmlItem*> pending;
    for (const EkXmlItem* child : group->SubItems()) pending.push_back(child);
    while (!pending.empty()) {
      const EkXmlItem* item = pending.back();
      pending.pop_back();
      if (Named(item, "copy")) {
        if (MayInstall(item)) Require(item, "destination");
        if (item->FindAttributeIndex("name") < 0) Require(group, "name");  // the copy is offered under its group's
        for (const EkXmlItem* extension : item->SubItems()) {
          Require(extension, "src");
          Require(extension, "dst");
        }
      } else if (Named(item, "file") || Named(item, "dir")) {
        Require(item, "name");
        // An unnamed file is the file the group's "path" names.
        if (Named(item, "file") && item->GetAttribute("name").IsEmpty()) Require(group, "path");
        if (Named(item, "dir"))
          for (const EkXmlItem* child : item->SubItems()) pending.push_back(child);
      }
    }
  }

  const EkXmlLines& lines_;
};

}  // namespace

void LoadDefinition(const EkString& path, const EkString& sourceDir, EkXmlItem& definition) {
  EkXmlLines lines;
  EkStdFileStream file(path, EkFileRead);
  if (!definition.Parse(file, &lines)) throw EkException("The definition holds no XML element.", EkErrStream);
  Checker checker(lines);
  for (const EkXmlItem* child : definition.SubItems())
    if (const Rule* rule = RuleOf(child->GetName())) checker.Element(child, *rule);
  checker.Installable(definition);
  CheckNamedValues(definition, lines);
  for (const Entry& entry : CollectEntries(definition, sourceDir))
    if (!EkFileSystem::Exists(entry.sourcePath) || EkFileSystem::DirectoryExists(entry.sourcePath))
      checker.Fail(entry.item, EkFormat("the source file \"{0}\" is not in the source folder.",
                                        EkString::RelativePath(entry.sourcePath, sourceDir)));
}

}  // namespace EkPacker
