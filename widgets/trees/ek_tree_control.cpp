// The general tree and its items, the XML that fills it, and the help every
// tree shows.
#include "widgets/trees/ek_tree_control_item.h"

#include "streams/ek_xml_item.h"
#include "widgets/trees/ek_tree_control_impl.h"

#include <algorithm>
#include <utility>
#include <vector>

// Builds a tree of items from nested "item" elements and writes the usage lines that trees store
// as their help. The control's loader reads the common settings, puts a fresh root in place, and
// lets that root's loader walk the elements and make one child for each nested "item". The item
// marked as selected travels back as a return value, because the selection is kept by the control
// and not by the items.
template class EkTreeControlT<EkTreeControlItem>;

// Adjacent string literals join, so a comma is what ends a help line; dropping one would merge two
// lines into a single "controlitem".
void EkTreeControlShared::StoreHelp(EkXmlItem& item) {
  static constexpr const char* kLines[] = {
      "<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
      "checked/unchecked.",
      "<control>Mouse-wheel</control> scrolls the tree by three rows and leaves the selection.",
      "<control>Up</control> and <control>down</control> arrow keys, <control>page-up</control> and "
      "<control>page-down</control> move the selection.",
      "<control>Enter</control> opens/closes selected item.",
      "<control>Right</control> arrow key opens selected item or goes to its first child, <control>left</control> "
      "closes it or goes to its parent.",
      "<control>Space</control> checks or unchecks selected item.",
      "<control>Home</control> key selects the topmost item, <control>End</control> selects the last one.",
  };
  item.SetAttribute("controlname", EkTranslate("Tree-control"));
  for (const char* line : kLines) new EkXmlItem(&item, "controlitem", EkTranslate(line));
}

// ---- Items.

EkTreeControlItem::EkTreeControlItem()
    : EkTreeItemBase(static_cast<uint8_t>(kEkTreeItemEnabled | kEkTreeItemOpen | kEkTreeItemHasCheckBox)),
      content(EkContentHandle::Create()) {
  content->textAlignment |= 0x10;
  content->alignment = 1;
}

EkTreeControlItem::~EkTreeControlItem() {
  data.Reset();
  DeleteChildren();
}

EkString EkTreeControlItem::GetText() const { return content->GetText(content); }

EkContentHandle EkTreeControlItem::GetContent(EkControl*, uint8_t) const { return content; }

EkTreeControlItem* EkTreeControlItem::LoadFromXml(EkXmlItem& element) {
  EkTreeControlItem* marked = nullptr;
  // Walked with a stack: the parser admits thousands of levels.
  std::vector<std::pair<EkTreeControlItem*, EkXmlItem*>> pending{{this, &element}};
  while (!pending.empty()) {
    EkTreeControlItem* item = pending.back().first;
    EkXmlItem* e = pending.back().second;
    pending.pop_back();
    EkContentData::ReplaceFromXml(item->content, *e);
    // Tells whether the attribute is there, so that a missing one leaves the constructor's
    // setting: enabled, open and with a check box.
    auto flag = [e](const char* name, bool& value) {
      if (!e->HasAttribute(name)) return false;
      value = EkTreeDetail::ReadInteger(*e, name) != 0;
      return true;
    };
    bool on = false;
    // The cast keeps the low eight bits, so 2 stays 2 but 256 becomes 0.
    if (e->HasAttribute("check")) item->SetCheckState(static_cast<uint8_t>(EkTreeDetail::ReadInteger(*e, "check")));
    if (flag("hascheckbox", on)) item->SetFlag(kEkTreeItemHasCheckBox, on);
    if (flag("enabled", on)) item->SetFlag(kEkTreeItemEnabled, on);
    if (flag("open", on)) item->SetFlag(kEkTreeItemOpen, on);
    if (EkTreeDetail::ReadInteger(*e, "selected") != 0) marked = item;
    // Children are made in order and pushed reversed, so that items are read
    // in document order and the last marked one wins.
    const size_t mark = pending.size();
    for (EkXmlItem* sub : e->SubItems()) {
      if (sub->GetName() != "item") continue;
      auto* child = new EkTreeControlItem;
      item->AppendChild(child);
      pending.push_back({child, sub});
    }
    // Entries below mark belong to outer levels and stay put. With children A and B, A ends on top
    // and its own children later land above B, giving A, A's subtree, B.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  }
  return marked;
}

// ---- The general tree.

EkTreeControlItem* EkTreeControl::CreateRoot() {
  // Takes no lock itself; LoadFromXml calls it with the exclusive lock held.
  auto* item = new EkTreeControlItem;
  SetRoot(item);
  return item;
}

void EkTreeControl::LoadFromXml(EkXmlItem& element) {
  EkTreeControlT::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Set before the root is replaced, so that SetRoot frees the previous root and the destructor
  // later frees this one.
  SetOption(OwnsRoot, true);
  EkTreeControlItem* item = CreateRoot();
  EkTreeControlItem* marked = item->LoadFromXml(*element.GetOrAddSubItem("item"));
  Refresh();
  // Refresh may have selected the first shown item by default; the marked one replaces it here
  // without posting OnSelect.
  if (marked != nullptr) SelectItem(marked, false);
}
