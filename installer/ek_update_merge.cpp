// The file lists of an update or package against the installation's
// "setup.state": what the package applies, and what the installation then
// records. The groups pair by position; an installed group the package does
// not reach applies nothing and keeps its entries.
#include "installer/ek_update_installer.h"

#include "core/ek_exception.h"
#include "installer/ek_definition_names.h"

#include <vector>

namespace {

const char kIncompleteLog[] =
    "Installation log is not complete. Please download and use the newest installer. There is no need to remove "
    "current installation.";

bool Named(const EkXmlItem* item, const char* name) { return item->GetName().CompareNoCase(EkString(name)) == 0; }
bool IsEntry(const EkXmlItem* item) { return Named(item, EkDefinition::kFile) || Named(item, EkDefinition::kDir); }

// A new last child of parent with source's name, attributes, text and
// children, deeply copied.
EkXmlItem* AppendCopy(EkXmlItem* parent, const EkXmlItem& source) {
  auto* copy = new EkXmlItem(parent, source.GetName(), source.GetText());
  for (const EkAttribute* a : source.Attributes()) copy->SetAttribute(a->name, a->value);
  copy->CopySubItems(source, parent, copy->GetDepth());
  return copy;
}

// Cuts the last path element off "currentpath" when it names a file (its
// file-name part contains a ".").
void RemoveLastFileFromPath(EkXmlItem* element) {
  if (!EkInstallOperations::Flag(element, EkDefinition::kEnabled, false)) return;
  EkString path = element->GetAttribute(EkDefinition::kCurrentPath);
  if (path.FileName().IndexOf(u'.') >= 0) element->SetAttribute(EkDefinition::kCurrentPath, path.FileDirectory());
}

// The installed groups and the package's, paired by position; the
// installed ones get the package group's "removelastfilefrompath" step.
std::vector<std::pair<EkXmlItem*, EkXmlItem*>> PairGroups(EkXmlItem& log, EkXmlItem& package) {
  std::vector<std::pair<EkXmlItem*, EkXmlItem*>> pairs;
  EkXmlItemIterator logGroups(&log, EkDefinition::kFiles);
  EkXmlItemIterator packageGroups(&package, EkDefinition::kFiles);
  for (;;) {
    EkXmlItem* l = logGroups.Next();
    EkXmlItem* p = packageGroups.Next();
    if (l == nullptr || p == nullptr) break;
    if (EkInstallOperations::Flag(p, EkDefinition::kRemoveLastFileFromPath, false)) {
      try {
        RemoveLastFileFromPath(l);
        EkXmlItemIterator copies(l, EkDefinition::kCopy);
        while (EkXmlItem* copy = copies.Next()) RemoveLastFileFromPath(copy);
      } catch (const EkException&) {
        throw EkException(EkTranslate(kIncompleteLog));
      }
    }
    pairs.emplace_back(l, p);
  }
  return pairs;
}

// The steps of an entry's name (EkDefinition::NameSteps); a name that leaves
// its folder, which the install refuses, stands as one step of its own.
std::vector<EkString> Components(const EkString& name) {
  std::vector<EkString> out;
  if (!EkDefinition::NameSteps(name, &out)) return {name};
  return out;
}

EkString Joined(const std::vector<EkString>& parts, size_t from) {
  EkString out;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) out.Append(u'/');
    out.Append(parts[i]);
  }
  return out;
}

// Removes every "file" below element whose path (from the group) is path.
void RemoveFileEntries(EkXmlItem* element, std::vector<EkString>& prefix, const std::vector<EkString>& path) {
  for (int32_t i = element->SubItems().Count() - 1; i >= 0; --i) {
    EkXmlItem* child = element->SubItems()[i];
    const size_t depth = prefix.size();
    for (const EkString& part : Components(child->GetAttribute(EkDefinition::kName))) prefix.push_back(part);
    if (Named(child, EkDefinition::kFile)) {
      if (prefix == path) child->Delete();
    } else if (Named(child, EkDefinition::kDir)) {
      RemoveFileEntries(child, prefix, path);
    }
    prefix.resize(depth);
  }
}

// The "dir" child of parent whose name's elements begin parts[from...];
// its element count in taken.
EkXmlItem* FindDirectory(EkXmlItem* parent, const std::vector<EkString>& parts, size_t from, size_t* taken) {
  for (EkXmlItem* child : parent->SubItems()) {
    if (!Named(child, EkDefinition::kDir)) continue;
    const std::vector<EkString> own = Components(child->GetAttribute(EkDefinition::kName));
    if (own.empty() || own.size() > parts.size() - from) continue;
    bool same = true;
    for (size_t i = 0; same && i < own.size(); ++i) same = own[i] == parts[from + i];
    if (same) {
      *taken = own.size();
      return child;
    }
  }
  return nullptr;
}

// Merges the "file" and "dir" entries of source (at path prefix in the
// group) into target: an entry of the same path is replaced, a folder's
// entries merged in turn; every other recorded entry stays.
void MergeEntries(EkXmlItem* group, EkXmlItem* target, const EkXmlItem& source, const std::vector<EkString>& prefix) {
  for (const EkXmlItem* child : source.SubItems()) {
    if (!IsEntry(child)) continue;
    std::vector<EkString> path = prefix;
    for (const EkString& part : Components(child->GetAttribute(EkDefinition::kName))) path.push_back(part);
    if (Named(child, EkDefinition::kFile)) {
      std::vector<EkString> walked;
      RemoveFileEntries(group, walked, path);
      AppendCopy(target, *child);
      continue;
    }
    // A folder: the recorded one of the same path takes the package's
    // attributes; a path recorded in part gets the rest as a new entry.
    EkXmlItem* at = target;
    size_t matched = prefix.size();
    while (matched < path.size()) {
      size_t taken = 0;
      EkXmlItem* found = FindDirectory(at, path, matched, &taken);
      if (found == nullptr) break;
      at = found;
      matched += taken;
    }
    if (matched < path.size() || at == target) {
      at = new EkXmlItem(at, child->GetName());
      for (const EkAttribute* a : child->Attributes()) at->SetAttribute(a->name, a->value);
      at->SetAttribute(EkDefinition::kName, Joined(path, matched));
    } else {
      const EkString recorded = at->GetAttribute(EkDefinition::kName);
      at->Attributes().Clear();
      for (const EkAttribute* a : child->Attributes()) at->SetAttribute(a->name, a->value);
      at->SetAttribute(EkDefinition::kName, recorded);
    }
    MergeEntries(group, at, *child, path);
  }
}

}  // namespace

void EkUpdateInstaller::ChangedFileLists(EkXmlItem& log, EkXmlItem& libraryIndex) {
  const auto pairs = PairGroups(log, libraryIndex);
  // Only the paired groups stay, each with the package's entries.
  std::vector<EkXmlItem*> unpaired;
  EkXmlItemIterator groups(&log, EkDefinition::kFiles);
  for (size_t i = 0; EkXmlItem* group = groups.Next(); ++i)
    if (i >= pairs.size()) unpaired.push_back(group);
  for (EkXmlItem* group : unpaired) group->Delete();
  for (const auto& [l, p] : pairs) {
    for (int32_t i = l->SubItems().Count() - 1; i >= 0; --i)
      if (IsEntry(l->SubItems()[i])) l->SubItems()[i]->Delete();
    for (const EkXmlItem* child : p->SubItems())
      if (IsEntry(child)) AppendCopy(l, *child);
  }
}

void EkUpdateInstaller::MergeFileLists(EkXmlItem& log, EkXmlItem& libraryIndex) {
  for (const auto& [l, p] : PairGroups(log, libraryIndex)) MergeEntries(l, l, *p, {});
}
