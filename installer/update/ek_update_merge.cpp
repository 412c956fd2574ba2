// The file lists of an update or package against the installation's
// "setup.state": what the package applies, and what the installation then
// records. Both are read as definitions (EkDefinition::ReadGroups); the
// merge writes the installation's elements. The groups pair by position; an
// installed group the package does not reach applies nothing and keeps its
// entries. Entries are the same when their names' steps (NameSteps) compare
// equal without case (EkInstallClashes::Folded), as the install finds files.
#include "installer/update/ek_update_installer.h"

#include "core/ek_exception.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_install_clashes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kIncompleteLog[] =
    "Installation log is not complete. Please download and use the newest installer. There is no need to remove "
    "current installation.";

using EkDefinition::Group;

// The models point into the installation's state, which the merge writes.
EkXmlItem* Written(const EkXmlItem* item) { return const_cast<EkXmlItem*>(item); }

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
void RemoveLastFileFromPath(const EkDefinition::Placement& installed) {
  if (!installed.enabled) return;
  EkXmlItem* element = Written(installed.item);
  EkString path = element->GetAttribute(EkDefinition::kCurrentPath);
  if (path.FileName().IndexOf(u'.') >= 0) element->SetAttribute(EkDefinition::kCurrentPath, path.FileDirectory());
}

// How many groups pair; the installed ones get the package group's
// "removelastfilefrompath" step.
size_t PairGroups(const std::vector<Group>& installed, const std::vector<Group>& package) {
  const size_t pairs = std::min(installed.size(), package.size());
  for (size_t i = 0; i < pairs; ++i) {
    if (!package[i].removeLastFileFromPath) continue;
    try {
      RemoveLastFileFromPath(installed[i]);
      for (const EkDefinition::Copy& copy : installed[i].copies) RemoveLastFileFromPath(copy);
    } catch (const EkException&) {
      throw EkException(EkTranslate(kIncompleteLog));
    }
  }
  return pairs;
}

// One step of an entry's path: as written, and folded for comparing.
struct Step {
  EkString text;
  std::u16string key;
  bool operator==(const Step& other) const { return key == other.key; }
};

// The steps of an entry's name (EkDefinition::NameSteps); a name that leaves
// its folder, which the install refuses, stands as one step of its own.
void AppendSteps(const EkString& name, std::vector<Step>& steps) {
  std::vector<EkString> parts;
  if (!EkDefinition::NameSteps(name, &parts)) parts = {name};
  for (EkString& part : parts) {
    std::u16string key = EkInstallClashes::Folded(part);
    steps.push_back({std::move(part), std::move(key)});
  }
}

EkString Joined(const std::vector<Step>& steps, size_t from) {
  EkString out;
  for (size_t i = from; i < steps.size(); ++i) {
    if (i > from) out.Append(u'/');
    out.Append(steps[i].text);
  }
  return out;
}

// A path's folded steps: what two entries of one path share.
using PathKey = std::vector<std::u16string>;

PathKey KeyOf(const std::vector<Step>& path) {
  PathKey key;
  key.reserve(path.size());
  for (const Step& step : path) key.push_back(step.key);
  return key;
}

// A recorded entry of an installed group, the group itself at the top: its
// element, its name as recorded and the name's steps, and its entries in
// the element's order.
struct Recorded {
  EkXmlItem* item = nullptr;
  Recorded* parent = nullptr;
  bool dir = true;
  EkString name;
  std::vector<Step> steps;
  std::vector<std::unique_ptr<Recorded>> entries;
};

// The folder of parent whose name's steps begin path[from...]; its step
// count in taken.
Recorded* FindDirectory(Recorded& parent, const std::vector<Step>& path, size_t from, size_t* taken) {
  for (const auto& child : parent.entries) {
    const std::vector<Step>& own = child->steps;
    if (!child->dir || own.empty() || own.size() > path.size() - from) continue;
    bool same = true;
    for (size_t i = 0; same && i < own.size(); ++i) same = own[i] == path[from + i];
    if (same) {
      *taken = own.size();
      return child.get();
    }
  }
  return nullptr;
}

// Merges a package group's entries into an installed group: an entry of
// the same path is replaced, a folder's entries merged in turn; every other
// recorded entry stays.
class Merge {
 public:
  Merge(const Group& installed, const Group& package) : package_(package), below_(package.entries.size() + 1) {
    for (size_t i = 0; i < package.entries.size(); ++i)
      below_[static_cast<size_t>(package.entries[i].parent + 1)].push_back(i);
    group_.item = Written(installed.item);
    std::vector<Recorded*> made(installed.entries.size(), nullptr);
    std::vector<std::vector<Step>> paths(installed.entries.size());
    for (size_t i = 0; i < installed.entries.size(); ++i) {
      const EkDefinition::Entry& e = installed.entries[i];
      const size_t up = static_cast<size_t>(e.parent);
      Recorded* parent = e.parent < 0 ? &group_ : made[up];
      std::vector<Step> path = e.parent < 0 ? std::vector<Step>() : paths[up];
      const size_t from = path.size();
      AppendSteps(e.name, path);
      made[i] = Add(parent, Written(e.item), e.dir, e.name, path, from);
      if (e.dir) paths[i] = std::move(path);
    }
  }

  void Run() { Entries(group_, -1, {}); }

 private:
  // A new entry of parent whose path is path, its own steps from from on.
  Recorded* Add(Recorded* parent, EkXmlItem* element, bool dir, const EkString& name, const std::vector<Step>& path,
                size_t from) {
    parent->entries.push_back(std::make_unique<Recorded>());
    Recorded* r = parent->entries.back().get();
    r->item = element;
    r->parent = parent;
    r->dir = dir;
    r->name = name;
    r->steps.assign(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
    if (!dir) files_[KeyOf(path)].push_back(r);
    return r;
  }

  // Removes every recorded file of the group whose path is key.
  void RemoveFiles(const PathKey& key) {
    const auto found = files_.find(key);
    if (found == files_.end()) return;
    for (Recorded* r : found->second) {
      r->item->Delete();
      auto& siblings = r->parent->entries;
      siblings.erase(std::find_if(siblings.begin(), siblings.end(), [r](const auto& e) { return e.get() == r; }));
    }
    files_.erase(found);
  }

  // The package's entries below its entry parent (-1: the group) at path
  // prefix, into target.
  void Entries(Recorded& target, int32_t parent, const std::vector<Step>& prefix) {
    for (const size_t index : below_[static_cast<size_t>(parent + 1)]) {
      const EkDefinition::Entry& entry = package_.entries[index];
      std::vector<Step> path = prefix;
      AppendSteps(entry.name, path);
      if (!entry.dir) {
        RemoveFiles(KeyOf(path));
        Add(&target, AppendCopy(target.item, *entry.item), false, entry.name, path, prefix.size());
        continue;
      }
      // A folder: the recorded one of the same path takes the package's
      // attributes; a path recorded in part gets the rest as a new entry.
      Recorded* at = &target;
      size_t matched = prefix.size();
      while (matched < path.size()) {
        size_t taken = 0;
        Recorded* found = FindDirectory(*at, path, matched, &taken);
        if (found == nullptr) break;
        at = found;
        matched += taken;
      }
      if (matched < path.size() || at == &target) {
        auto* made = new EkXmlItem(at->item, entry.item->GetName());
        for (const EkAttribute* a : entry.item->Attributes()) made->SetAttribute(a->name, a->value);
        const EkString name = Joined(path, matched);
        made->SetAttribute(EkDefinition::kName, name);
        at = Add(at, made, true, name, path, matched);
      } else {
        at->item->Attributes().Clear();
        for (const EkAttribute* a : entry.item->Attributes()) at->item->SetAttribute(a->name, a->value);
        at->item->SetAttribute(EkDefinition::kName, at->name);
      }
      Entries(*at, static_cast<int32_t>(index), path);
    }
  }

  const Group& package_;
  std::vector<std::vector<size_t>> below_;  // the entries below each entry; [0]: below the group
  Recorded group_;
  std::map<PathKey, std::vector<Recorded*>> files_;  // the recorded files by path
};

}  // namespace

void EkUpdateInstaller::ChangedFileLists(EkXmlItem& log, EkXmlItem& libraryIndex) {
  const std::vector<Group> installed = EkDefinition::ReadGroups(log);
  const std::vector<Group> package = EkDefinition::ReadGroups(libraryIndex);
  const size_t pairs = PairGroups(installed, package);
  // Only the paired groups stay, each with the package's entries.
  for (size_t i = pairs; i < installed.size(); ++i) Written(installed[i].item)->Delete();
  for (size_t i = 0; i < pairs; ++i) {
    for (const EkDefinition::Entry& e : installed[i].entries)
      if (e.parent < 0) Written(e.item)->Delete();
    for (const EkDefinition::Entry& e : package[i].entries)
      if (e.parent < 0) AppendCopy(Written(installed[i].item), *e.item);
  }
}

void EkUpdateInstaller::MergeFileLists(EkXmlItem& log, EkXmlItem& libraryIndex) {
  const std::vector<Group> installed = EkDefinition::ReadGroups(log);
  const std::vector<Group> package = EkDefinition::ReadGroups(libraryIndex);
  const size_t pairs = PairGroups(installed, package);
  for (size_t i = 0; i < pairs; ++i) Merge(installed[i], package[i]).Run();
}
