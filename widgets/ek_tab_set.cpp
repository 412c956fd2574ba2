// The tab set: tabs and pages, geometry, scrolling, measuring, painting and
// the keys it passes to the selected page.
#include "widgets/ek_tab_set.h"

#include "controls/ek_help.h"
#include "controls/ek_layout.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "controls/ek_measuring_drawer.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_readable_content.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/menus/ek_menu.h"

#include <algorithm>

namespace {

constexpr int32_t kKeyKindDown = 1;
constexpr uint8_t kHoverBit = 4;

bool IsEmptyRect(const EkRect& r) { return r.right < r.left || r.bottom < r.top; }

// Tab widths are summed in 64 bits; results are held inside 32.
int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Shows or hides a control only when that changes anything.
void ShowControl(EkControl* control, bool show) {
  if (control->GetFlag(EkControlFlag::visible) != show) control->SetVisible(show);
}

}  // namespace

EkTabSet::EkTabSet(EkControl* parentControl, const EkString& controlId, bool fitAllButtons)
    : EkControl(parentControl, controlId) {
  Options() = static_cast<uint8_t>((fitAllButtons ? FitAllButtons : 0) | EqualWidths);
  controlType = EkControlType::TabSet;
  layoutRatio.height = 0;
  if (EkStyle* s = GetStyle()) s->GetDefaultSize(this, sizex, sizey);
  minimalSize = {0, 0};

  downButton = new EkRepeaterButton(this, "Down", EkContentHandle::FromStdIcon(EkStdIcon::Left));
  (new EkLayoutLeft(this))->Add(downButton);
  upButton = new EkRepeaterButton(this, "Up", EkContentHandle::FromStdIcon(EkStdIcon::Right));
  (new EkLayoutRight(this))->Add(upButton);
  for (EkRepeaterButton* button : {downButton, upButton}) {
    button->ComputeSize();
    button->SetFlag(EkControlFlag::useParentHelp, true);
  }
  downButton->OnButtonClick.Connect(this, &EkTabSet::ScrollBack);
  upButton->OnButtonClick.Connect(this, &EkTabSet::ScrollForward);
  UpdateScrollButtons();
}

EkTabSet::~EkTabSet() { delete tabMenu; }

// ---- Tabs and selection.

void EkTabSet::AddTab(const EkContentHandle& content, EkControl* page, int32_t width) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (width == 0 && !content.IsEmpty()) {
    EkMeasuringDrawer drawer(this);
    int32_t h = 0;
    if (drawer.Get() != nullptr) content->GetSize(content, drawer.Get(), width, h);
  }
  tabs.Add(Tab{page, content, width});
  // Also before the window is realised, so that the new page is hidden unless
  // its tab is the selected one; nothing is arranged or painted then.
  Refresh();
}

void EkTabSet::SetFitAllButtons(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (((Options() & FitAllButtons) != 0) == on) return;
  Options() = static_cast<uint8_t>(on ? Options() | FitAllButtons : Options() & ~FitAllButtons);
  if (on) scrollOffset = 0;
  if (!window->GetFlag(EkControlFlag::windowRealized)) return;
  Refresh();
  Invalidate();
}

void EkTabSet::SetValue(EkValueBinding<int32_t> binding, bool notify) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    if (!EkApplyBinding(binding, selected, &ownSelected)) return;
    *selected = std::clamp(*selected, 0, std::max(tabs.Count() - 1, 0));
    assign = 1;
    {
      // One arrangement for all the pages that change.
      EkWindowRealizedGuard guard(this);
      Refresh();
    }
    window->RequestLayout();
  }
  if (notify) PostChanged();
}

int32_t EkTabSet::GetSelected() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return *selected;
}

int32_t EkTabSet::TabCount() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return tabs.Count();
}

int32_t EkTabSet::SelectedTab() {
  int32_t index = *selected;
  return index >= 0 && index < tabs.Count() ? index : -1;
}

void EkTabSet::Refresh() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  int32_t current = SelectedTab();
  EkControl* shown = current >= 0 ? tabs[current].page : nullptr;
  for (const Tab& tab : tabs)
    if (tab.page != nullptr && tab.page != shown) ShowControl(tab.page, false);
  if (shown != nullptr) ShowControl(shown, true);
  UpdateScrollButtons();
  ScrollToTab(current);
  Invalidate();
}

// ---- Geometry.

EkTabSet::Metrics EkTabSet::GetMetrics() {
  EkStyle* s = GetStyle();
  if (s == nullptr) return {0, 0, 0};
  return {s->GetMetric(EkStdSize::TabSetLeftSize), s->GetMetric(EkStdSize::TabSetRightSize),
          s->GetMetric(EkStdSize::TabSetOverlapSize)};
}

EkRect EkTabSet::TabRect(int32_t index, const Metrics& m) {
  const int32_t n = tabs.Count();
  const EkRect& strip = frameRect;
  if (n == 0) return strip;
  if (index < 0 || index >= n) return {0, 0, -1, -1};
  const int64_t step = int64_t{m.left} + m.right - m.overlap;
  const int64_t sides = int64_t{m.left} + m.right;
  EkRect r{0, strip.top, 0, strip.bottom};
  if ((Options() & FitAllButtons) == 0) {
    int64_t left = int64_t{strip.left} - scrollOffset;
    for (int32_t j = 0; j < index; ++j) left += step + tabs[j].width;
    r.left = Clamp32(left);
    r.right = Clamp32(left + tabs[index].width + sides - 1);
  } else if ((Options() & EqualWidths) != 0) {
    const int64_t g = int64_t{strip.right} - strip.left - sides - step * (n - 1);
    const int64_t base = strip.left + index * step;
    r.left = Clamp32(base + g * index / n);
    r.right = Clamp32(base + g * (index + 1) / n + sides);
  } else {
    int64_t spare = int64_t{strip.right} - strip.left - n + 1;
    for (const Tab& tab : tabs) spare -= step + tab.width;
    int64_t left = strip.left + index * step;
    int64_t share = 0;
    for (int32_t j = 0; j <= index; ++j) {
      share = spare / (n - j);
      spare -= share;
      if (j < index) left += share + tabs[j].width;
    }
    r.left = Clamp32(left);
    r.right = Clamp32(left + share + tabs[index].width + sides);
  }
  return r;
}

EkRect EkTabSet::GetTabRect(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return TabRect(index, GetMetrics());
}

int32_t EkTabSet::TabAtPoint(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  Metrics m = GetMetrics();
  for (int32_t i = 0; i < tabs.Count(); ++i)
    if (TabRect(i, m).Contains(x, y)) return i;
  return -1;
}

EkRect EkTabSet::GetTabArea(const EkRect& rect) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  Metrics m = GetMetrics();
  return {rect.left + m.left, rect.top, rect.right - m.right, rect.bottom};
}

void EkTabSet::ScrollToTab(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if ((Options() & FitAllButtons) != 0 || IsEmptyRect(frameRect)) return;
  const int32_t n = tabs.Count();
  const int32_t old = scrollOffset;
  if (n <= 1) {
    scrollOffset = 0;
  } else {
    Metrics m = GetMetrics();
    const EkRect& strip = frameRect;
    EkRect last = TabRect(n - 1, m);
    int64_t offset = scrollOffset;
    if (last.right < strip.right) offset -= int64_t{strip.right} - last.right;
    if (index >= 0 && index < n) {
      EkRect r = TabRect(index, m);
      if (r.left < strip.left || r.right > strip.right) {
        bool narrower = int64_t{r.right} - r.left < int64_t{strip.right} - strip.left;
        bool leftInside = r.left >= strip.left && r.left <= strip.right;
        offset += narrower && leftInside ? int64_t{r.right} - strip.right : int64_t{r.left} - strip.left;
      }
    }
    scrollOffset = Clamp32(std::max<int64_t>(offset, 0));
  }
  if (scrollOffset == old) return;
  Invalidate();
  UpdateScrollButtons();
}

bool EkTabSet::ShowScrollButtons() {
  const bool show = (Options() & FitAllButtons) == 0 && tabs.Count() > 0;
  ShowControl(downButton, show);
  ShowControl(upButton, show);
  return show;
}

void EkTabSet::UpdateScrollButtons() {
  if (!ShowScrollButtons() || IsEmptyRect(frameRect)) return;
  // Each is enabled while there is something to scroll to on its side.
  downButton->SetEnabled(scrollOffset > 0);
  // A single tab never scrolls, however wide it is.
  upButton->SetEnabled(tabs.Count() > 1 && TabRect(tabs.Count() - 1, GetMetrics()).right > frameRect.right);
}

void EkTabSet::ScrollBack(EkOnClickParams&) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (scrollOffset < 1) return;
  ScrollToTab(std::max(TabAtPoint(frameRect.left, frameRect.top) - 1, 0));
}

void EkTabSet::ScrollForward(EkOnClickParams&) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  int32_t last = TabAtPoint(frameRect.right, frameRect.bottom);
  if (last >= 0) ScrollToTab(std::min(last + 1, tabs.Count() - 1));
}

void EkTabSet::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  {
    // The buttons' visibility decides the strip; the arrangement below takes it in.
    EkWindowRealizedGuard guard(this);
    ShowScrollButtons();
  }
  EkControl::UpdateGeometry();
  ScrollToTab(SelectedTab());
  UpdateScrollButtons();
}

void EkTabSet::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int32_t given = height;
  const int32_t n = tabs.Count();
  width = height = 0;
  if (n == 0) return;
  EkMeasuringDrawer drawer(this);
  int32_t tallest = given, widest = 0;
  int64_t sum = 0;
  for (const Tab& tab : tabs) {
    int32_t w = 0, h = 0;
    if (drawer.Get() != nullptr && !tab.content.IsEmpty()) {
      tab.content->GetSize(tab.content, drawer.Get(), w, h);
      if (h < tallest && tab.content->CanWrap(drawer.Get())) {
        int32_t narrower = tab.content->GetWidthForHeight(tab.content, drawer.Get(), given);
        if (narrower < w) {
          w = narrower;
          h = given;
        }
      }
    }
    tallest = std::max(tallest, h);
    widest = std::max(widest, w);
    sum += w;
  }
  Metrics m = GetMetrics();
  const int64_t sides = int64_t{m.left} + m.right;
  const int64_t overlaps = int64_t{m.overlap} * (n - 1);
  if ((Options() & FitAllButtons) == 0)
    width = Clamp32(widest + sides);
  else if ((Options() & EqualWidths) != 0)
    width = Clamp32(n * (widest + sides) - overlaps);
  else
    width = Clamp32(n * sides + sum - overlaps);
  height = tallest;
}

void EkTabSet::GetLayoutDrivenAxes(uint8_t& bits) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bits = (Options() & FitAllButtons) != 0 ? 0 : 3;
}

// ---- Painting and input.

void EkTabSet::PaintTab(EkDrawer* drawer, int32_t index, const EkRect& clip, uint8_t state, int32_t height,
                        bool isSelected, const Metrics& m) {
  EkRect r = TabRect(index, m);
  EkRect cut{std::max({r.left, frameRect.left, clip.left}), std::max(clip.top, 0),
             std::min({r.right, frameRect.right, clip.right}), std::min(clip.bottom, height - 1)};
  if (IsEmptyRect(cut)) return;
  EkDrawerClip restore(drawer);
  drawer->SetClipRect(cut);
  EkStyle* style = GetStyle();
  const bool skinned = controlType == EkControlType::TabSet;
  if (skinned) {
    if (style != nullptr) style->DrawTabSetItem(this, drawer, r.left, 0, r.right, height - 1, isSelected);
  } else if (isSelected) {
    drawer->FillRectangle(r.left, 0, r.right, height - 1, drawer->GetColor(EkStdColor::Shape), EkColorOp::Alphablend);
  }
  const Tab& tab = tabs[index];
  if (tab.content.IsEmpty()) return;
  const uint8_t savedState = drawer->GetState();
  drawer->SetState(!isSelected && index == hover ? static_cast<uint8_t>(state | kHoverBit) : state);
  const bool mark = isSelected && !skinned;
  if (mark) SetFlag(EkControlFlag::highlighted, true);
  const EkRect contentRect{r.left + m.left, r.top, r.right - m.right, r.bottom};
  if (isSelected && skinned) {
    // The selected tab's face is a highlight fill: the label reads on it,
    // its colour chosen clear of the face's rim.
    EkDrawReadableContent(drawer, tab.content, contentRect,
                          {contentRect.left, r.top + 3, contentRect.right, std::max(r.top + 3, r.bottom - 3)});
  } else {
    tab.content.Draw(drawer, contentRect);
  }
  if (mark) SetFlag(EkControlFlag::highlighted, false);
  drawer->SetState(savedState);
}

void EkTabSet::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (tabs.Count() == 0) return;
  const EkRect clip = drawer->GetClipRect();
  uint8_t state = 0;
  GetStateFlags(state);
  state &= static_cast<uint8_t>(~kHoverBit);
  const int32_t height = GetEffectiveSize().height;
  if (controlType != EkControlType::TabSet) {
    EkColor c = drawer->GetColor(EkStdColor::Shape);
    c.a = static_cast<uint8_t>((c.a * 30 + 30) >> 8);
    drawer->FillRectangle(clip.left, clip.top, clip.right, clip.bottom, c, EkColorOp::Alphablend);
  }
  const Metrics m = GetMetrics();
  const int32_t current = SelectedTab();
  for (int32_t i = 0; i < tabs.Count(); ++i)
    if (i != current) PaintTab(drawer, i, clip, state, height, false, m);
  if (current >= 0) PaintTab(drawer, current, clip, state, height, true, m);
}

int32_t EkTabSet::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  if (TabAtPoint(x, y) >= 0) return EkStdCursor::Link;
  return EkControl::HitTest(x, y, cursor);
}

int32_t EkTabSet::OnInputEvent(EkControl*, const EkSystemEvent& event) {
  EkControl* page;
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    int32_t current = SelectedTab();
    page = current >= 0 ? tabs[current].page : nullptr;
  }
  if (page == nullptr) return 0;
  const auto key = static_cast<uint32_t>(event.keyCode);
  if (event.type == EkSystemEvent::KeyDown)
    return page->shortcuts.Post(EventProcessor(), this, key, event.modifiers, 0, 0, kKeyKindDown) ? 1 : 0;
  if (event.type == EkSystemEvent::KeyUp)
    return page->shortcuts.Matches(kKeyKindDown, key,
                                   static_cast<uint8_t>(event.modifiers & EkOnKeyboardShortcut::kModifierMask))
               ? 1
               : 0;
  return 0;
}

int32_t EkTabSet::OnEvent(const EkSystemEvent& event) {
  const int32_t x = event.x - absolutePosition.x, y = event.y - absolutePosition.y;
  switch (event.type) {
    case EkSystemEvent::LeftDown: {
      {
        EkSyncLocker locker(WindowLock(), EkSyncShared);
        if (!clientRect.Contains(x, y)) break;
      }
      // A click beside the tabs selects nothing.
      const int32_t tab = TabAtPoint(x, y);
      if (tab >= 0) SetValue(EkValueBinding<int32_t>(tab), true);
      SetHover(TabAtPoint(x, y));
      return 1;
    }
    case EkSystemEvent::MouseMove: SetHover(TabAtPoint(x, y)); return 1;
    case EkSystemEvent::MouseLeave: SetHover(-1); break;
    case EkSystemEvent::RightDown: return 1;
    case EkSystemEvent::RightUp: {
      HandleClickRelease(event);
      bool fitAll;
      {
        EkSyncLocker locker(WindowLock(), EkSyncShared);
        fitAll = (Options() & FitAllButtons) != 0;
      }
      if (!fitAll) ShowTabMenu();
      return 1;
    }
    case EkSystemEvent::KeyDown: {
      if (event.keyCode != EkKey::Left && event.keyCode != EkKey::Right) break;
      int32_t next;
      {
        EkSyncLocker locker(WindowLock(), EkSyncShared);
        next = *selected + (event.keyCode == EkKey::Left ? -1 : 1);
        if (next < 0 || next >= tabs.Count()) return 1;
      }
      SetValue(EkValueBinding<int32_t>(next), true);
      return 1;
    }
    case EkSystemEvent::KeyUp:
      if (event.keyCode == EkKey::Left || event.keyCode == EkKey::Right) return 1;
      break;
    default: break;
  }
  return EkControl::OnEvent(event);
}

void EkTabSet::ShowTabMenu() {
  auto* menu = new EkMenu(nullptr, "MixerModeMenu");
  {
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    for (int32_t i = 0; i < tabs.Count(); ++i) menu->AddItemValue(new EkMenuItem(tabs[i].content, i));
  }
  delete tabMenu;
  tabMenu = menu;
  menu->OnClosed.Connect(this, &EkTabSet::OnTabMenuClosed);
  menu->Show(this);
}

void EkTabSet::OnTabMenuClosed(EkOnNotifyParams&) {
  const int32_t chosen = tabMenu != nullptr ? tabMenu->ChosenValue : -1;
  if (chosen >= 0 && chosen < TabCount()) SetValue(EkValueBinding<int32_t>(chosen), true);
}

void EkTabSet::SetHover(int32_t tab) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (tab == hover) return;
  hover = tab;
  Invalidate();
}

// ---- XML, state and help.

void EkTabSet::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  int32_t fitAll = 0;
  if (element.HasAttribute("fitallbuttons")) {
    EkReadIntAttribute(element, "fitallbuttons", INT32_MIN, INT32_MAX, fitAll);
    SetFitAllButtons(fitAll != 0);
  }
  EkXmlItem* items = element.FindSubItem("items");
  if (items == nullptr) return;
  EkList<EkXmlItem, 2>& list = items->SubItems();
  for (int32_t i = 0; i < list.Count(); ++i) {
    EkXmlItem& item = *list[i];
    if (item.GetName().CompareNoCase("item") != 0) continue;
    int32_t width = 0;
    EkReadIntAttribute(item, "size", 0, 65535, width);
    EkContentHandle content = EkXmlLoader::NewContent();
    EkContentData::ReplaceFromXml(content, item);
    AddTab(content, LoadPage(item), width);
  }
}

EkControl* EkTabSet::LoadPage(EkXmlItem& item) {
  if (parent == nullptr) return nullptr;
  EkList<EkXmlItem, 2>& subs = item.SubItems();
  for (int32_t i = 0; i < subs.Count(); ++i) {
    EkXmlLoader::Creator* creator = EkXmlLoader::FindCreator(*subs[i]);
    if (creator == nullptr) continue;
    const int32_t before = parent->children.Count();
    creator->Create(parent, *subs[i], true);
    return parent->children.Count() > before ? parent->children.Last() : nullptr;
  }
  return nullptr;
}

bool EkTabSet::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::SaveState(item);
  item.SetAttributeInteger("selected", *selected);
  return true;
}

void EkTabSet::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  const int64_t saved = item.GetAttribute("selected", EkString::FromInt64(*selected)).ToInteger();
  SetValue(EkValueBinding<int32_t>(static_cast<int32_t>(std::clamp<int64_t>(saved, 0, std::max(tabs.Count() - 1, 0)))),
           false);
}

void EkTabSet::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkStoreTabSetHelp(item);
}
