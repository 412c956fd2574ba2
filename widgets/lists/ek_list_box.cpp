// The list items, the general list of control-tree XML, the list's help text,
// the state-id index, and the two instances the widgets build themselves.
#include "widgets/lists/ek_list_box.h"

#include "core/ek_char.h"

#include <memory>
#include <vector>

template class EkListBoxT<EkList<EkListBoxItem, 2>>;
template class EkListBoxT<EkList<EkStringListBoxItem, 2>>;

namespace {

// Text flags of a list row: single line (0x10), centred vertically (0x08).
constexpr uint8_t kRowTextFlags = 0x18;

void ReadItemBit(EkXmlItem& element, const char* name, uint8_t bit, uint8_t& bits) {
  bool on = false;
  if (EkListBoxDetail::ReadFlagAttribute(element, name, on)) bits = static_cast<uint8_t>(on ? bits | bit : bits & ~bit);
}

}  // namespace

// ---- Items.

int32_t EkListItemContentHeight(const EkContentHandle& content, EkDrawer* drawer, int32_t width) {
  if (content.IsEmpty() || drawer == nullptr) return 0;
  return width > 0 ? content->GetHeightForWidth(content, drawer, width) : content->GetMinimumHeight(content, drawer);
}

void EkListBoxItem::LoadFromXml(EkXmlItem& element) {
  EkContentData::ReplaceFromXml(content, element);
  if (element.HasAttribute("check")) {
    const auto check = static_cast<uint8_t>(element.GetAttribute("check").ToInteger() & EkListItemFlags::CheckState);
    flags = static_cast<uint8_t>((flags & ~EkListItemFlags::CheckState) | check);
  }
  ReadItemBit(element, "hascheckbox", EkListItemFlags::HasCheckBox, flags);
  ReadItemBit(element, "enabled", EkListItemFlags::Enabled, flags);
  ReadItemBit(element, "selected", EkListItemFlags::Selected, flags);
}

EkString EkListItemTraits<EkListBoxItem>::GetStateId(EkListBoxItem& item, EkControl*) {
  return item.content.IsEmpty() ? EkString() : item.content->GetText(item.content);
}

EkContentHandle EkListItemTraits<EkStringListBoxItem>::GetContent(EkStringListBoxItem& item, EkControl*, uint32_t) {
  return EkContentHandle::FromText(item.text, kRowTextFlags);
}

// ---- The general list.

void EkListBox::LoadFromXml(EkXmlItem& element) {
  EkListBoxOfItems::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  ItemList* list = EnsureItems();
  SetListFlag(OwnsItems, true);
  // The items are appended without a layout each and laid out once at the
  // end. What a layout per item would have done on the way, selecting the
  // current item of a multi-selection list while none is selected, is done
  // as the items come.
  const bool multi = HasListFlag(MultiSelection);
  bool anySelected = multi && GetFirstSelectedIndex() >= 0;
  const EkString itemName("item");
  for (EkXmlItem* sub : element.SubItems()) {
    if (!sub->GetName().EqualsNoCase(itemName)) continue;
    EkContentHandle content = EkContentHandle::FromText(EkString(), kRowTextFlags);
    if (EkContentData* data = content.Get()) data->alignment = EkAlignment::LeftCenter;
    auto item = std::make_unique<EkListBoxItem>(content);
    content.Release();
    item->LoadFromXml(*sub);
    const bool selected = (item->flags & EkListItemFlags::Selected) != 0;
    list->Add(item.get());
    item.release();
    if (!multi || anySelected) continue;
    anySelected = true;
    if (selected) continue;
    ClampCurrent();
    MarkSelected(current);
  }
  Refresh();
  ApplySelectedAttribute(element);
}

// ---- Help.

void EkStoreListBoxHelp(EkXmlItem& item, bool multiSelection, bool movableItems) {
  struct Line {
    const char* text;
    bool shown;
  };
  const Line lines[] = {
      {"<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
       "checked/unchecked.",
       true},
      {"<control>Left mouse button drag</control> changes the order of items by moving selected item(s).",
       movableItems},
      {"<control>Mouse-wheel</control> scrolls the view.", true},
      {"<control>Arrow keys</control>, <control>page-up</control> and <control>page-down</control> move the "
       "selection.",
       true},
      {"<control>Space</control> checks or unchecks selected item(s).", true},
      {"<control>Home</control> key selects the first item, <control>End</control> selects the last one.", true},
      {"<control>Click with Ctrl</control> switches items selection state.", multiSelection},
      {"<control>Click with Shift</control> selects all items from the clicked one to the selected one.",
       multiSelection},
  };
  item.SetAttribute("controlname", EkTranslate(multiSelection ? "Multi-selection listbox" : "Listbox", ""));
  for (const Line& line : lines)
    if (line.shown) new EkXmlItem(&item, "controlitem", EkTranslate(line.text, ""));
}

// ---- State ids.

namespace {

// Equal under EkString::CompareNoCase: accents folded, A-Z lowered, up to the
// first NUL.
inline char16_t FoldForCompare(char16_t c) {
  if (c >= 0xC0) c = EkChar::FoldAccent(c);
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

uint32_t NoCaseHash(const EkString& s) {
  uint64_t hash = 14695981039346656037ull;
  for (int32_t i = 0; i < s.Length() && s[i] != 0; ++i) {
    hash ^= FoldForCompare(s[i]);
    hash *= 1099511628211ull;
  }
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

// Open addressing over a power-of-two table of {hash, entry + 1} slots (0:
// free), at most half full. Ids are kept in the order they came and entered
// into the table in one go when the first is looked up, with the slots of
// later ids fetched ahead: a long list's table is larger than the caches.
struct EkListStateIdIndex::Map {
  struct Slot {
    uint32_t hash = 0;
    int32_t entry = 0;
  };
  std::vector<Slot> slots;
  std::vector<EkString> ids;
  std::vector<int32_t> indexes;
  std::vector<uint32_t> hashes;
  std::vector<uint8_t> repeated;  // an earlier entry has the same id
  size_t entered = 0;             // entries in the table
  size_t next = 0;                // the entry after the last one found

  size_t Mask() const { return slots.size() - 1; }
  // The slot of id or the first free slot of its chain.
  size_t Probe(uint32_t hash, const EkString& id) const {
    for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = slots[i];
      if (slot.entry == 0) return i;
      if (slot.hash != hash) continue;
      // Saved ids mostly come back as they were written; the exact test is cheaper.
      const EkString& kept = ids[static_cast<size_t>(slot.entry - 1)];
      if (kept == id || kept.EqualsNoCase(id)) return i;
    }
  }
  void Enter() {
    if (entered == ids.size() && !slots.empty()) return;
    size_t size = 16;
    while (size < 2 * ids.size()) size *= 2;
    if (size > slots.size()) {
      slots.assign(size, Slot{});
      entered = 0;
    }
    constexpr size_t kAhead = 16;
    for (size_t k = entered; k < ids.size(); ++k) {
      if (k + kAhead < ids.size()) __builtin_prefetch(&slots[hashes[k + kAhead] & Mask()]);
      Slot& slot = slots[Probe(hashes[k], ids[k])];
      repeated[k] = slot.entry != 0 ? 1 : 0;  // the first item of an id wins
      if (slot.entry == 0) slot = {hashes[k], static_cast<int32_t>(k + 1)};
    }
    entered = ids.size();
  }
};

EkListStateIdIndex::EkListStateIdIndex(int32_t expected) : map_(new Map) {
  if (expected <= 0) return;
  const auto n = static_cast<size_t>(expected);
  map_->ids.reserve(n);
  map_->indexes.reserve(n);
  map_->hashes.reserve(n);
  map_->repeated.reserve(n);
}

EkListStateIdIndex::~EkListStateIdIndex() { delete map_; }

void EkListStateIdIndex::Add(const EkString& id, int32_t index) {
  if (id.IsEmpty()) return;
  map_->ids.push_back(id);
  map_->indexes.push_back(index);
  map_->hashes.push_back(NoCaseHash(id));
  map_->repeated.push_back(0);
}

int32_t EkListStateIdIndex::Find(const EkString& id) {
  if (id.IsEmpty()) return -1;
  Map& m = *map_;
  m.Enter();
  // Saved states list their ids in the list's order: the id after the last
  // one found is tried first, without a probe.
  const size_t next = m.next;
  if (next < m.ids.size() && m.repeated[next] == 0 && m.ids[next] == id) {
    m.next = next + 1;
    return m.indexes[next];
  }
  const Map::Slot& slot = m.slots[m.Probe(NoCaseHash(id), id)];
  if (slot.entry == 0) return -1;
  m.next = static_cast<size_t>(slot.entry);
  return m.indexes[static_cast<size_t>(slot.entry - 1)];
}
