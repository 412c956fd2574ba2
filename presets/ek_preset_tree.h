// The folder tree of a presets file: one EkPresetTree node for the document's
// top element (shown as "Default") and one for every "Directory" element below
// it, nested as in the file. Every preset kind uses this one node type and the
// one tree-control instance over it.
//
// Nodes are built, searched and freed without recursion: the parser admits
// folders nested thousands of levels deep.
#pragma once

#include "controls/ek_content.h"
#include "core/ek_string.h"
#include "widgets/trees/ek_tree_control.h"

#include <cstdint>

class EkControl;
class EkXmlItem;

class EkPresetTree : public EkTreeItemBase<EkPresetTree> {
 public:
  // Flags 0x34: enabled, open, check-box capable; every folder starts open.
  EkPresetTree();
  ~EkPresetTree() = default;

  // node's data becomes element; one child per "Directory" sub-element (name
  // compared without regard to case) in document order, named by its required
  // "Name", then each child built from its element likewise. A missing "Name"
  // throws the reader's "Could not find required attribute (Name).".
  static void Build(EkPresetTree* node, EkXmlItem* element);
  // Depth first from top (top included): the node whose data is element, or null.
  static EkPresetTree* FindByData(EkPresetTree* top, const EkXmlItem* element);

  EkString GetText() const;
  // The root: the translated "Default" in the italic standard font; any other
  // node: its name in the control's font.
  EkContentHandle GetContent(EkControl* control, uint8_t itemFlags) const;

  EkString name;
  EkXmlItem* data = nullptr;  // the folder's element in the window's document; not owned
};

extern template class EkTreeControlT<EkPresetTree>;

// The folder tree control of the preset window; it owns its root.
using EkPresetTreeControl = EkTreeControlT<EkPresetTree>;
