#include "installer/definition/ek_entry_merge.h"

#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace EkDefinition {

namespace {

// The models point into the recorded state, which the merge writes.
EkXmlItem* Written(const EkXmlItem* item) { return const_cast<EkXmlItem*>(item); }

// The steps of an entry's name (NameSteps); a name that leaves its folder,
// which the install refuses, stands as one step of its own.
std::vector<EkString> StepsOf(const EkString& name) {
  std::vector<EkString> steps;
  if (!NameSteps(name, &steps)) steps = {name};
  return steps;
}

// Whether an entry writes its path (op "create" or "update"): only then does
// it take the place of a recorded entry of another kind.
bool Writes(const Entry& entry) {
  return entry.hasOp && entry.knownOp && (entry.op == Op::kCreate || entry.op == Op::kUpdate);
}

// An element and every element below it.
void CollectTree(EkXmlItem* item, std::vector<EkXmlItem*>& out) {
  out.push_back(item);
  for (EkXmlItem* inner : item->SubItems()) CollectTree(inner, out);
}

EkString Joined(const std::vector<EkString>& steps, size_t from) {
  EkString out;
  for (size_t i = from; i < steps.size(); ++i) {
    if (i > from) out.Append(u'/');
    out.Append(steps[i]);
  }
  return out;
}

class Merge {
 public:
  Merge(const Group& recorded, const Group& later) : later_(later), below_(later.entries.size() + 1) {
    for (size_t i = 0; i < later.entries.size(); ++i)
      below_[static_cast<size_t>(later.entries[i].parent + 1)].push_back(i);
    // The recorded entries' places: each is its folder's place and its own steps.
    std::vector<int32_t> placeOf(recorded.entries.size(), EntryPlaces::kTop);
    for (size_t i = 0; i < recorded.entries.size(); ++i) {
      const Entry& e = recorded.entries[i];
      const int32_t at = e.parent < 0 ? EntryPlaces::kTop : placeOf[static_cast<size_t>(e.parent)];
      placeOf[i] = places_.EnterAll(at, StepsOf(e.name));
      Add(Written(e.item), e.dir, placeOf[i]);
    }
    group_ = Written(recorded.item);
  }

  void Run() { Entries(group_, -1, EntryPlaces::kTop); }

  std::vector<std::pair<const EkXmlItem*, EkString>> OtherKinds() {
    std::vector<std::pair<const EkXmlItem*, EkString>> found;
    OtherKinds(-1, EntryPlaces::kTop, {}, found);
    return found;
  }

 private:
  void Add(EkXmlItem* element, bool dir, int32_t place) {
    if (!dir)
      files_[place].push_back(element);
    else
      dirs_[place].push_back(element);  // the first recorded folder of a place takes what comes
  }

  // Every recorded file of the place goes.
  void RemoveFiles(int32_t place) {
    const auto found = files_.find(place);
    if (found == files_.end()) return;
    for (EkXmlItem* file : found->second) file->Delete();
    found->second.clear();
  }

  // Every recorded folder of the place goes, with all recorded in it.
  void RemoveFolders(int32_t place) {
    const auto found = dirs_.find(place);
    if (found == dirs_.end()) return;
    const std::vector<EkXmlItem*> folders = std::move(found->second);
    dirs_.erase(found);
    std::vector<EkXmlItem*> tree;
    for (EkXmlItem* folder : folders) CollectTree(folder, tree);
    const std::unordered_set<EkXmlItem*> gone(tree.begin(), tree.end());
    const auto isGone = [&gone](EkXmlItem* item) { return gone.count(item) != 0; };
    for (auto* map : {&files_, &dirs_})
      for (auto& [key, list] : *map) list.erase(std::remove_if(list.begin(), list.end(), isGone), list.end());
    for (EkXmlItem* folder : folders) folder->Delete();
  }

  void OtherKinds(int32_t parent, int32_t at, const std::vector<EkString>& prefix,
                  std::vector<std::pair<const EkXmlItem*, EkString>>& found) {
    for (const size_t index : below_[static_cast<size_t>(parent + 1)]) {
      const Entry& entry = later_.entries[index];
      const std::vector<EkString> steps = StepsOf(entry.name);
      std::vector<EkString> path = prefix;
      path.insert(path.end(), steps.begin(), steps.end());
      const int32_t place = places_.EnterAll(at, steps);
      const auto& other = entry.dir ? files_ : dirs_;
      if (const auto o = other.find(place); Writes(entry) && o != other.end())
        for (const EkXmlItem* r : o->second) found.emplace_back(r, Joined(path, 0));
      if (entry.dir) OtherKinds(static_cast<int32_t>(index), place, path, found);
    }
  }

  // The later entries below its entry parent (-1: the group), whose folder
  // is the place at, into the element target.
  void Entries(EkXmlItem* target, int32_t parent, int32_t at) {
    for (const size_t index : below_[static_cast<size_t>(parent + 1)]) {
      const Entry& entry = later_.entries[index];
      const std::vector<EkString> steps = StepsOf(entry.name);
      if (!entry.dir) {
        // Every recorded file of the place goes (a folder too, when the
        // later entry writes a file or link there); the later one is recorded.
        const int32_t place = places_.EnterAll(at, steps);
        RemoveFiles(place);
        if (Writes(entry)) RemoveFolders(place);
        files_[place].push_back(AppendCopy(target, *entry.item));
        continue;
      }
      // A folder: a file or link recorded at its place goes when it makes
      // the folder; the deepest recorded folder on its way holds it; the one
      // of its own place takes the later attributes, else the rest of its
      // steps is recorded as a new entry there.
      if (Writes(entry)) RemoveFiles(places_.EnterAll(at, steps));
      EkXmlItem* in = nullptr;
      size_t matched = 0;
      int32_t place = at;
      for (size_t i = 0; i < steps.size(); ++i) {
        place = places_.Enter(place, steps[i]);
        const auto found = dirs_.find(place);
        if (found == dirs_.end() || found->second.empty()) continue;
        in = found->second.front();
        matched = i + 1;
      }
      if (in == nullptr || matched < steps.size()) {
        auto* made = new EkXmlItem(in != nullptr ? in : target, entry.item->GetName());
        for (const EkAttribute* a : entry.item->Attributes()) made->SetAttribute(a->name, a->value);
        made->SetAttribute(kName, Joined(steps, matched));
        Add(made, true, place);
        in = made;
      } else {
        const EkString name = in->GetAttribute(kName);
        in->Attributes().Clear();
        for (const EkAttribute* a : entry.item->Attributes()) in->SetAttribute(a->name, a->value);
        in->SetAttribute(kName, name);
      }
      Entries(in, static_cast<int32_t>(index), place);
    }
  }

  const Group& later_;
  std::vector<std::vector<size_t>> below_;  // the later entries below each entry; [0]: below the group
  EkXmlItem* group_ = nullptr;
  EntryPlaces places_;
  std::unordered_map<int32_t, std::vector<EkXmlItem*>> files_;  // the recorded files by place
  std::unordered_map<int32_t, std::vector<EkXmlItem*>> dirs_;   // the recorded folders by place
};

}  // namespace

EkXmlItem* AppendCopy(EkXmlItem* parent, const EkXmlItem& source) {
  auto* copy = new EkXmlItem(parent, source.GetName(), source.GetText());
  for (const EkAttribute* a : source.Attributes()) copy->SetAttribute(a->name, a->value);
  copy->CopySubItems(source, parent, copy->GetDepth());
  return copy;
}

void MergeEntries(const Group& recorded, const Group& later) { Merge(recorded, later).Run(); }

std::vector<std::pair<const EkXmlItem*, EkString>> OtherKinds(const Group& recorded, const Group& later) {
  return Merge(recorded, later).OtherKinds();
}

}  // namespace EkDefinition
