// The file lists of an update or package against the installation's
// "setup.state": what the package applies, and what the installation then
// records. Both are read as definitions (EkDefinition::ReadGroups); the
// merge writes the installation's elements. The groups pair by position; an
// installed group the package does not reach applies nothing and keeps its
// entries. The record is merged as a reinstall merges it (EkDefinition::MergeEntries).
#include "installer/update/ek_update_installer.h"

#include "core/ek_exception.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_entry_merge.h"

#include <algorithm>
#include <vector>

namespace {

const char kIncompleteLog[] =
    "Installation log is not complete. Please download and use the newest installer. There is no need to remove "
    "current installation.";

using EkDefinition::AppendCopy;
using EkDefinition::Group;

// The models point into the installation's state, which the merge writes.
EkXmlItem* Written(const EkXmlItem* item) { return const_cast<EkXmlItem*>(item); }

// Cuts the last path element off "currentpath" when it names a file (its
// file-name part contains a ".").
void RemoveLastFileFromPath(const EkDefinition::Placement& installed) {
  if (!installed.enabled) return;
  EkXmlItem* element = Written(installed.item);
  EkString path = element->GetAttribute(EkDefinition::kCurrentPath);
  if (path.FileName().IndexOf(u'.') >= 0) element->SetAttribute(EkDefinition::kCurrentPath, path.FileDirectory());
}

// An entry and everything in it deleted.
void SetDeleted(EkXmlItem* entry) {
  entry->SetAttribute(EkDefinition::kOp, EkDefinition::kDelete);
  for (EkXmlItem* inner : entry->SubItems()) SetDeleted(inner);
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

}  // namespace

void EkUpdateInstaller::ChangedFileLists(EkXmlItem& log, EkXmlItem& libraryIndex) {
  const std::vector<Group> installed = EkDefinition::ReadGroups(log);
  const std::vector<Group> package = EkDefinition::ReadGroups(libraryIndex);
  const size_t pairs = PairGroups(installed, package);
  // Only the paired groups stay, each with the package's entries.
  for (size_t i = pairs; i < installed.size(); ++i) Written(installed[i].item)->Delete();
  for (size_t i = 0; i < pairs; ++i) {
    // What a package entry of another kind replaces is deleted first.
    for (const auto& [item, path] : EkDefinition::OtherKinds(installed[i], package[i])) {
      EkXmlItem* gone = AppendCopy(Written(installed[i].item), *item);
      gone->SetAttribute(EkDefinition::kName, path);
      SetDeleted(gone);
    }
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
  for (size_t i = 0; i < pairs; ++i) EkDefinition::MergeEntries(installed[i], package[i]);
}
