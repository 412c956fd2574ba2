// The general tree: items held in memory, each with a content of its own and
// an optional attached object, filled from control-tree XML ("treecontrol")
// or by code.
//
// Accepted XML: the control's element holds one "item", the root; every
// "item" may hold further "item" elements, its children in order. An "item"
// carries the content attributes and
//   "check"       check state = the low two bits (0 off, 1 on, 2 grayed)
//   "hascheckbox" has a check box = value != 0
//   "enabled"     enabled = value != 0
//   "open"        open = value != 0
//   "selected"    value != 0 marks the item to select after loading; the last
//                 marked item in document order wins
// Missing attributes keep the defaults: enabled, open, with check box, off.
#pragma once

#include "controls/ek_content.h"
#include "core/ek_object.h"
#include "widgets/trees/ek_tree_control.h"

class EkTreeControlItem : public EkTreeItemBase<EkTreeControlItem> {
 public:
  // Flags 0x34; an empty single-line text placed left and centred vertically.
  EkTreeControlItem();
  ~EkTreeControlItem();

  // Reads this item and its subtree from element; gives the item marked
  // "selected", or null.
  EkTreeControlItem* LoadFromXml(EkXmlItem& element);
  void ClearChildren() { DeleteChildren(); }

  EkString GetText() const;
  EkContentHandle GetContent(EkControl* control, uint8_t itemFlags) const;

  EkContentHandle content;
  EkOwnedPointer data;  // deleted with the item in mode 2
};

extern template class EkTreeControlT<EkTreeControlItem>;

class EkTreeControl : public EkTreeControlT<EkTreeControlItem> {
 public:
  EkTreeControl(EkControl* parent, const EkString& id) : EkTreeControlT(parent, id) {}

  // A new root with the defaults, installed with SetRoot.
  EkTreeControlItem* CreateRoot();
  // The tree attributes, then the items; the root is owned from then on.
  void LoadFromXml(EkXmlItem& element) override;
};
