// Menu items, the menu of control-tree XML and the instance of the template
// over EkMenuItem.
#include "widgets/menus/ek_menu.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_widgets_xml.h"

#include <memory>
#include <utility>
#include <vector>

// Builds menu rows as mark-up and turns an XML element into a tree of menus. LoadFromXml runs
// CheckNesting over the whole element before LoadItems, which recurses for items that have items
// below them and checks no limits itself. Each sub-menu made this way belongs to its item, so
// deleting the item frees the branch below it.
template class EkMenuT<EkList<EkMenuItem, 2>>;

namespace {

// The icon cell of a row: a standard icon by name, empty for none.
EkString IconCell(int32_t icon) {
  // Only the icon is dropped here; the row keeps its fixed-width first cell, so texts with and
  // without icons line up.
  if (icon < 0) return EkString();
  return EkFormat("<img icon={0} align=center valign=center>", EkStdIconName(icon));
}

const EkString kItemName("item");

// Looks at direct children only. CheckNesting and LoadItems share this test, so they agree on
// which items become sub-menus.
bool HasItemChildren(const EkXmlItem& element) {
  for (const EkXmlItem* sub : element.SubItems())
    if (sub->GetName().EqualsNoCase(kItemName)) return true;
  return false;
}

// Walks the item elements below a menu's element without recursion, before
// any menu window is made: each level of items with items of their own is
// one more menu.
void CheckNesting(const EkXmlItem& top) {
  struct Level {
    const EkXmlItem* element;
    int32_t depth;  // of the menu this element describes
  };
  // The top menu counts as depth 1.
  std::vector<Level> stack{{&top, 1}};
  int64_t subMenus = 0;
  while (!stack.empty()) {
    const Level level = stack.back();
    stack.pop_back();
    for (const EkXmlItem* sub : level.element->SubItems()) {
      if (!sub->GetName().EqualsNoCase(kItemName) || !HasItemChildren(*sub)) continue;
      // With a limit of 16, a parent item in menu 15 still passes, but one in menu 16 would need
      // depth 17 and throws.
      if (level.depth + 1 > EkMenu::kMaxDepth) throw EkException(EkTranslate("Menu is nested too deeply."));
      // Counts across the whole tree, without the top menu: number 1,024 passes and number 1,025
      // throws.
      if (++subMenus > EkMenu::kMaxSubMenus)
        throw EkException(EkFormat(EkTranslate("Too many sub-menus ({0})."), subMenus));
      stack.push_back({sub, level.depth + 1});
    }
  }
}

}  // namespace

// ---- Items.

EkContentHandle EkMenuItemRow(const EkString& cells) {
  EkContentHandle content = EkContentHandle::Create();
  if (EkContentData* data = content.Get()) {
    data->SetBorders(0, 0);
    data->SetSTML(cells);
  }
  return content;
}

EkMenuItem::EkMenuItem(const EkContentHandle& content, int32_t value) : Value(value), Content(content) {}

EkMenuItem::EkMenuItem(const EkString& text, int32_t icon, int32_t value)
    : Value(value),
      Content(EkMenuItemRow(EkFormat("<tr padding=0 cellspaces=0 height=100%><td valign=center "
                                     "width=MaxStdIconSizeX fillalpha=50 padding=3>{0}</td>"
                                     "<td valign=center>{1}</td></tr>",
                                     IconCell(icon), text))) {}

EkMenuItem::EkMenuItem(const EkString& title, const EkString& description, int32_t icon, int32_t value)
    : Value(value),
      Content(EkMenuItemRow(EkFormat("<tr padding=0 cellspaces=0 height=100%><td valign=center "
                                     "width=MaxStdIconSizeX fillalpha=50 padding=3>{0}</td>"
                                     "<td valign=center autosize=1><p><b>{1}</b><p>{2}</td></tr>",
                                     IconCell(icon), title, description))) {}

EkMenuItem::~EkMenuItem() {
  // A sub-menu that is not owned is left alone, so whoever set it must free it.
  if (OwnsSubMenu != 0) delete SubMenu;
  SubMenu = nullptr;
  delete OwnedObject;
}

int32_t EkMenuItem::GetHeight(EkControl* list, int32_t width, bool) {
  EkMeasuringDrawer measure(list);
  return EkListItemContentHeight(Content, measure.Get(), width);
}

// ---- XML.

void EkMenu::LoadFromXml(EkXmlItem& element) {
  CheckNesting(element);
  LoadItems(element);
}

void EkMenu::LoadItems(EkXmlItem& element) {
  EkMenuOfItems::LoadFromXml(element);
  for (EkXmlItem* sub : element.SubItems()) {
    if (!sub->GetName().EqualsNoCase(kItemName)) continue;
    int32_t value = 0;
    EkReadIntAttribute(*sub, "id", INT32_MIN, INT32_MAX, value);
    const EkString iconKey("icon");
    const int32_t icon = sub->HasAttribute(iconKey) ? EkStdIcon::Parse(sub->GetAttribute(iconKey)) : -1;
    auto item = std::make_unique<EkMenuItem>(sub->GetAttribute("text"), icon, value);
    if (HasItemChildren(*sub)) {
      auto menu = std::make_unique<EkMenu>(nullptr, EkString());
      // Calls LoadItems directly because the check made from the top already covered this branch.
      menu->LoadItems(*sub);
      item->SubMenu = menu.release();
      // Without this mark the item's destructor would leave the released menu undeleted.
      item->OwnsSubMenu = 1;
    }
    AddItem(item.release());
  }
}
