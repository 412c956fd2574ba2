// The preset folder tree: building from a presets document, search, contents.
#include "presets/ek_preset_tree.h"

#include "streams/ek_xml_item.h"
#include "widgets/trees/ek_tree_control_impl.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// The one instantiation behind the header's extern template declaration; it needs the
// implementation header included above.
template class EkTreeControlT<EkPresetTree>;

namespace {

constexpr int32_t kItalicFont = 2;  // EkStdFont "italic"

}  // namespace

EkPresetTree::EkPresetTree()
    : EkTreeItemBase(static_cast<uint8_t>(kEkTreeItemEnabled | kEkTreeItemOpen | kEkTreeItemHasCheckBox)) {}

void EkPresetTree::Build(EkPresetTree* node, EkXmlItem* element) {
  // Pairs of a node already in the tree and the element it is still to be filled from; this list
  // stands in for the call stack.
  std::vector<std::pair<EkPresetTree*, EkXmlItem*>> pending{{node, element}};
  while (!pending.empty()) {
    auto [folder, item] = pending.back();
    pending.pop_back();
    folder->data = item;
    const size_t first = pending.size();
    for (EkXmlItem* sub : item->SubItems()) {
      if (sub->GetName().CompareNoCase("Directory") != 0) continue;
      auto* child = new EkPresetTree();
      // Attached before its name is read: if "Name" is missing and the read throws, the child is
      // already reachable from the top node and is freed along with it.
      folder->AppendChild(child);
      child->name = sub->GetRequiredAttribute("Name");
      pending.emplace_back(child, sub);
    }
    // Children are built in document order: the first one is taken next.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  }
}

EkPresetTree* EkPresetTree::FindByData(EkPresetTree* top, const EkXmlItem* element) {
  if (top == nullptr) return nullptr;
  std::vector<EkPresetTree*> pending{top};
  while (!pending.empty()) {
    EkPresetTree* node = pending.back();
    pending.pop_back();
    if (node->data == element) return node;
    // Pushed last to first, so the first child is popped next. After a finished Build every node
    // has its data set, so a null element then finds nothing.
    for (int32_t i = node->children.Count() - 1; i >= 0; --i) pending.push_back(node->children[i]);
  }
  return nullptr;
}

// The root is told by its lack of a parent, so a name stored in it is never shown.
EkString EkPresetTree::GetText() const { return parent == nullptr ? EkTranslate("Default") : name; }

EkContentHandle EkPresetTree::GetContent(EkControl*, uint8_t) const {
  if (parent != nullptr) return EkContentHandle::FromText(name, EkContentData::kDefaultTextAlignment);
  EkContentHandle content = EkContentHandle::FromText(EkTranslate("Default"), EkContentData::kDefaultTextAlignment);
  content->fontIndex = kItalicFont;
  return content;
}
