// The menu bar: entries, geometry, measuring, painting, the mouse and keys,
// the drop-down of the entries' menus, and the bar of control-tree XML.
#include "widgets/menus/ek_menu_bar.h"

#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_readable_content.h"

#include <algorithm>
#include <memory>

namespace {

// Edges are inclusive, so a one-pixel rectangle has right == left and only right < left is empty.
// The {0, 0, -1, -1} that GetEntryRect returns for a bad index counts as empty here.
bool IsEmptyRect(const EkRect& r) { return r.right < r.left || r.bottom < r.top; }

constexpr int32_t kKeyF10 = 0x79;

// Entry positions are summed in 64 bits; a sum beyond the int32_t range is pinned to its end
// instead of wrapping round to the other side of the screen.
int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

// ---- Entries.

template <class M>
EkMenuBarT<M>::Item::Item(const EkContentHandle& content, M* menu, bool ownsMenu, bool enabled)
    : Content(content), Menu(menu), Flags(static_cast<uint8_t>((ownsMenu ? OwnsMenu : 0) | (enabled ? Enabled : 0))) {
  // The menu's property map owns the corrector, so deleting the menu anywhere runs its destructor,
  // which clears this entry's Menu. The cast to EkObject* comes before the integer cast because
  // ~Item reads the slot back as an EkObject*; both sides must use the same base pointer.
  if (menu != nullptr)
    menu->properties.Insert(kCorrectorKey, EkControlProperties::kOwned,
                            reinterpret_cast<intptr_t>(static_cast<EkObject*>(new ItemCorrector(this))));
}

template <class M>
EkMenuBarT<M>::Item::~Item() {
  if (Menu != nullptr) {
    if ((Flags & OwnsMenu) != 0) {
      delete Menu;  // its corrector clears Menu
    } else {
      // The menu lives on: its corrector must not reach this entry any more.
      EkControlProperties& map = Menu->properties;
      for (int32_t i = 0; i < EkControlProperties::kSlotCount; ++i) {
        EkSmallMapSlot& slot = map.slots[i];
        if (slot.key != kCorrectorKey) continue;
        // Only a corrector that names this entry is disarmed; one that belongs to another entry
        // keeps working.
        auto* corrector = dynamic_cast<ItemCorrector*>(reinterpret_cast<EkObject*>(slot.second));
        if (corrector != nullptr && corrector->entry == this) corrector->entry = nullptr;
      }
    }
  }
  Menu = nullptr;
  // Deleted with the entry; a null pointer is fine.
  delete OwnedObject;
}

// ---- Construction.

template <class M>
EkMenuBarT<M>::EkMenuBarT(EkControl* parentControl, const EkString& controlId) : EkControl(parentControl, controlId) {
  controlType = EkControlType::MenuBar;
  SetFlag(EkControlFlag::stateRedraw, true);
  ApplyStyleDefaultSize();
  // A bar that is itself the window, or has no window, registers no key handler.
  if (window != nullptr && window != this) RegisterWindowKeyHandler();
}

template <class M>
EkMenuBarT<M>::~EkMenuBarT() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Emptied while the lock is held. Left to the member's own destructor, the entries would go
  // after locker has released it.
  Entries.Clear();
}

template <class M>
void EkMenuBarT<M>::AddEntry(Item* entry) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Entries.Add(entry);
  // A new entry has Width and Height 0 until MeasureEntries runs, so it needs a new layout to get
  // its real place.
  RequestLayout();
}

// ---- Geometry.

template <class M>
typename EkMenuBarT<M>::Metrics EkMenuBarT<M>::GetMetrics() {
  EkStyle* style = GetStyle();
  // Without a style the entries have no margins and no overlap, and stand edge to edge.
  if (style == nullptr) return {0, 0, 0};
  return {style->GetMetric(EkStdSize::MenuBarLeftSize), style->GetMetric(EkStdSize::MenuBarRightSize),
          style->GetMetric(EkStdSize::MenuBarOverlapSize)};
}

template <class M>
EkRect EkMenuBarT<M>::GetClientRect() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return clientRect;
}

// Adds up the entries before index. With L = 6, R = 6, O = 2, client left 0 and widths 40 and 30,
// entry 0 covers 0 to 51; entry 1 starts at 6 + 40 + 6 - 2 = 50 and ends at 50 + 6 + 30 + 6 - 1 =
// 91. Columns 50 and 51 belong to both.
template <class M>
EkRect EkMenuBarT<M>::GetEntryRect(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (Entries.Count() == 0) return clientRect;
  if (!IsValidEntry(index)) return EkRect{0, 0, -1, -1};
  const Metrics m = GetMetrics();
  int64_t left = clientRect.left;
  for (int32_t j = 0; j < index; ++j) left += int64_t{m.left} + Entries[j]->Width + m.right - m.overlap;
  const int64_t right = left + m.left + Entries[index]->Width + m.right - 1;
  return EkRect{Clamp32(left), clientRect.top, Clamp32(right), clientRect.bottom};
}

// Expects a rectangle from GetEntryRect. Taking L and R off 50 to 91 with margins of 6 leaves 56
// to 85, the 30 columns of the entry's measured Width.
template <class M>
EkRect EkMenuBarT<M>::GetEntryContentRect(const EkRect& r) {
  const Metrics m = GetMetrics();
  return EkRect{Clamp32(int64_t{r.left} + m.left), r.top, Clamp32(int64_t{r.right} - m.right), r.bottom};
}

template <class M>
int32_t EkMenuBarT<M>::EntryAtPoint(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (y < clientRect.top || y > clientRect.bottom) return -1;
  const Metrics m = GetMetrics();
  // One walk along the entries.
  int64_t left = clientRect.left;
  // The step must match GetEntryRect, or clicks and painting drift apart. In a shared column the
  // lower index wins, even when the higher entry is highlighted and painted on top.
  for (int32_t i = 0; i < Entries.Count(); ++i) {
    const int64_t width = int64_t{m.left} + Entries[i]->Width + m.right;
    if (x >= left && x <= left + width - 1) return i;
    left += width - m.overlap;
  }
  return -1;
}

template <class M>
void EkMenuBarT<M>::MeasureEntries(int32_t h) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkMeasuringDrawer measure(this);
  EkDrawer* drawer = measure.Get();
  for (Item* entry : Entries) {
    // Comes before Get and before the alignment is written, so that the write goes to this entry's
    // own content.
    entry->Content.MakeUnique();
    EkContentData* content = entry->Content.Get();
    if (content == nullptr) continue;
    content->alignment = 0;  // centred
    // Without a drawer the alignment is still set, but Width and Height keep their earlier values.
    if (drawer == nullptr) continue;
    content->GetSize(entry->Content, drawer, entry->Width, entry->Height);
    // Content lower than the bar that can wrap is fitted to the bar's height, but never made
    // narrower than its natural width: 40 x 16 in a bar of 24 for which 30 would do stays 40 wide
    // and gets Height 24.
    if (entry->Height < h && content->CanWrap(drawer)) {
      entry->Width = std::max(entry->Width, content->GetWidthForHeight(entry->Content, drawer, h));
      entry->Height = h;
    }
  }
}

template <class M>
void EkMenuBarT<M>::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (Entries.Count() == 0) {
    width = height = 0;
    return;
  }
  // On entry, height is the bar height to measure for; it is replaced by the result only at the
  // end.
  MeasureEntries(height);
  const Metrics m = GetMetrics();
  // n entries share n - 1 overlaps. For widths 40 and 30 with margins of 6 and overlap 2 the sum
  // is -2 + 52 + 42 = 92, which matches the columns 0 to 91 that GetEntryRect gives.
  int64_t sum = -int64_t{m.overlap} * (Entries.Count() - 1);
  int32_t highest = 0;
  for (Item* entry : Entries) {
    sum += int64_t{m.right} + entry->Width + m.left;
    highest = std::max(highest, entry->Height);
  }
  width = Clamp32(sum);
  height = highest;
}

template <class M>
void EkMenuBarT<M>::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::UpdateGeometry();
  // Runs after the base call, so it measures with the client rectangle that call leaves behind.
  // The + 1 turns inclusive edges into a height.
  MeasureEntries(clientRect.bottom - clientRect.top + 1);
}

// ---- Painting.

template <class M>
void EkMenuBarT<M>::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (Entries.Count() == 0 || drawer == nullptr) return;
  // Read once, before paintOne starts replacing the clip; each entry is cut against this rectangle
  // and not against what the previous entry left.
  const EkRect clip = drawer->GetClipRect();
  uint8_t state = 0;
  GetStateFlags(state);
  const EkRect client = clientRect;
  const int32_t height = GetEffectiveSize().height;
  EkStyle* style = GetStyle();
  EkDrawerClip restore(drawer);
  auto paintOne = [&](int32_t i) {
    const EkRect r = GetEntryRect(i);
    // Across, the part is held inside the client area; downwards it spans the full height of the
    // control, because the entry's face is drawn from 0 to height - 1.
    const EkRect part{std::max({client.left, r.left, clip.left}), std::max(clip.top, 0),
                      std::min({client.right, r.right, clip.right}), std::min(clip.bottom, height - 1)};
    if (IsEmptyRect(part)) return;
    drawer->SetClipRect(part);
    if (style != nullptr)
      style->DrawMenuBarItem(this, drawer, r.left, 0, r.right, height - 1, i == CurrentEntry, Entries[i]->IsEnabled());
    DrawItemContent(drawer, i, GetEntryContentRect(r), state);
  };
  for (int32_t i = 0; i < Entries.Count(); ++i)
    if (i != CurrentEntry) paintOne(i);
  if (IsValidEntry(CurrentEntry)) paintOne(CurrentEntry);
}

template <class M>
void EkMenuBarT<M>::DrawItemContent(EkDrawer* drawer, int32_t index, const EkRect& r, uint8_t state) {
  if (!IsValidEntry(index) || Entries[index]->Content.IsEmpty()) return;
  const uint8_t saved = drawer->GetState();
  drawer->SetState(state);
  // The label reads on the entry's face (a highlight fill for the highlighted
  // one): its colour is chosen on the rows of the centred content, clear of
  // the face's rim.
  const Item* entry = Entries[index];
  // Centres the content but stays two rows inside the face. In rows 0 to 23, content 16 high gets
  // top 4 and bottom 19; content 30 high would start at -3 and is held to 2 and 21. The max in the
  // call below keeps the sample rectangle at least one row high.
  const int32_t top = std::max(r.top + 2, r.top + (r.bottom - r.top + 1 - entry->Height) / 2);
  const int32_t bottom = std::min(r.bottom - 2, top + entry->Height - 1);
  EkDrawReadableContent(drawer, entry->Content, r, EkRect{r.left, top, r.right, std::max(top, bottom)});
  drawer->SetState(saved);
}

template <class M>
int32_t EkMenuBarT<M>::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int32_t i = EntryAtPoint(x, y);
  // Disabled entries and the bar's empty part fall through to the base class.
  if (IsValidEntry(i) && Entries[i]->IsEnabled()) {
    cursor = nullptr;
    return EkStdCursor::Link;
  }
  return EkControl::HitTest(x, y, cursor);
}

// ---- Highlight and drop-down.

template <class M>
M* EkMenuBarT<M>::DroppableMenu(int32_t index) {
  // Null for -1, an index past the end, a disabled entry and an entry without a menu, so callers
  // can pass CurrentEntry unchecked and test only the result.
  if (!IsValidEntry(index) || !Entries[index]->IsEnabled()) return nullptr;
  return Entries[index]->Menu;
}

template <class M>
void EkMenuBarT<M>::SelectEntry(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (index != -1 && !IsValidEntry(index)) return;
  // Passing the current index again is meaningful: with DropDownMode 0 it closes that entry's menu
  // and keeps the highlight. This must run before CurrentEntry changes, as the menu to close is
  // found through the old index.
  if (index != CurrentEntry || DropDownMode == 0) {
    if (M* open = DroppableMenu(CurrentEntry)) {
      // Hiding the menu can send MenuClosed back into OnEvent before CloseSubMenus returns.
      // Without this flag that call could clear DropDownMode and select -1 in the middle of the
      // move, and the next menu would not open.
      closingMenu_ = true;
      M::CloseSubMenus(open);
      closingMenu_ = false;
      menuDropped = false;
    }
  }
  if (index != CurrentEntry) {
    CurrentEntry = index;
    Invalidate();
    PostChanged();
  }
  // Called for any index; OpenEntryMenu itself does nothing outside drop-down mode or for an entry
  // with no menu to drop.
  OpenEntryMenu(index);
}

template <class M>
void EkMenuBarT<M>::OpenEntryMenu(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (DropDownMode == 0) return;
  M* menu = DroppableMenu(index);
  if (menu == nullptr) return;
  const EkRect r = GetEntryRect(index);
  // Screen position is window plus bar plus entry: a window at 100, the bar at 10 and an entry at
  // 50 give 160.
  const int64_t x = int64_t{window->posx} + absolutePosition.x + r.left;
  const int64_t y = int64_t{window->posy} + absolutePosition.y + GetEffectiveSize().height;
  // The bar is passed both as owner, for window and style, and as notify target. The second makes
  // the menu report choices, cancels and lost focus to OnEvent as MenuClosed instead of closing
  // itself.
  menu->ShowAt(Clamp32(x), Clamp32(y), this, this);
  menuDropped = true;
}

template <class M>
bool EkMenuBarT<M>::IsActiveMenuBar() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return window->focusedControl == this;
}

template <class M>
bool EkMenuBarT<M>::PointerOnBar() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkPoint at = GetCursorPositionLocal();
  const EkSize size = GetEffectiveSize();
  return at.x >= 0 && at.y >= 0 && at.x < size.width && at.y < size.height;
}

template <class M>
void EkMenuBarT<M>::PostMenu(M* menu, EkMenuItem* item, EkObject* entry) {
  // A choice passes the menu and item with a null entry; a click on an entry without a menu passes
  // only the entry.
  OnMenu.Post(EventProcessor(), static_cast<EkMenuBarT<EkMenu>*>(this), static_cast<EkMenu*>(menu), item, entry);
}

template <class M>
void EkMenuBarT<M>::HighlightFirstItem(M* menu) {
  // ShowAt clears the menu's highlight, so this works only after the menu has been opened. A menu
  // that did not open is left alone.
  if (menu == nullptr || !menu->GetFlag(EkControlFlag::visible)) return;
  for (int32_t i = 0; i < menu->GetItemCount(); ++i)
    if ((menu->GetItemAt(i)->flags & EkListItemFlags::Enabled) != 0) {
      menu->SetSelectedItem(i, false);
      return;
    }
}

template <class M>
void EkMenuBarT<M>::DropByKeys(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!IsValidEntry(index)) return;
  // Must be set before SelectEntry, since OpenEntryMenu returns at once while the mode is 0.
  DropDownMode = 1;
  SelectEntry(index);
  HighlightFirstItem(DroppableMenu(index));
}

template <class M>
int32_t EkMenuBarT<M>::EntryForLetter(int32_t letter) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
  const int32_t count = Entries.Count();
  // The search starts after the highlighted entry and ends on it: with three entries and
  // CurrentEntry 1 the order is 2, 0, 1, and with -1 it is 0, 1, 2. Repeating a letter therefore
  // steps through the entries that share it. With no entries the loop, and its division by count,
  // never runs.
  for (int32_t step = 1; step <= count; ++step) {
    const int32_t i = static_cast<int32_t>((int64_t{CurrentEntry} + step + count) % count);
    Item* entry = Entries[i];
    if (!entry->IsEnabled() || entry->Content.IsEmpty()) continue;
    // The first letter or digit of the text, mark-up tags skipped.
    const EkString text = entry->Content->GetText(entry->Content);
    bool inTag = false;
    for (int32_t k = 0; k < text.Length(); ++k) {
      const char16_t c = upper(text[k]);
      if (c == u'<') inTag = true;
      if (inTag) {
        inTag = c != u'>';
        continue;
      }
      // Only the first such character decides: "<b>File</b>" is matched by F alone. Characters
      // above 0x7F count as letters, so a text starting with an accented letter is not matched by
      // a later plain one.
      if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c > 0x7F) {
        if (c == letter) return i;
        break;
      }
    }
  }
  return -1;
}

// ---- Input.

template <class M>
int32_t EkMenuBarT<M>::OnEvent(const EkSystemEvent& event) {
  using Ev = EkSystemEvent;
  switch (event.type) {
    case Ev::LeftDown:
    case Ev::MouseMove: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      const int32_t x = event.x - absolutePosition.x;
      // The pointer's own y is ignored in favour of the middle of the client area, so a press on
      // the rim above or below an entry still reaches it.
      const int32_t y = clientRect.top + (clientRect.bottom - clientRect.top) / 2;
      // A press toggles the mode; moves leave it. On the open entry it turns to 0, and SelectEntry
      // with the same index then closes the menu.
      if (event.type == Ev::LeftDown) DropDownMode = DropDownMode != 0 ? 0 : 1;
      const int32_t i = EntryAtPoint(x, y);
      if (event.type == Ev::LeftDown && IsValidEntry(i) && Entries[i]->Menu == nullptr) {
        Item* entry = Entries[i];
        entry->OnClick.Post(EventProcessor(), static_cast<EkObject*>(entry));
        PostMenu(nullptr, nullptr, entry);
        DropDownMode = 0;
        SelectEntry(-1);
      } else {
        // i is -1 past the last entry, which removes the highlight and closes any open menu.
        SelectEntry(i);
      }
      if (event.type == Ev::LeftDown) {
        // The press does all that a click on the bar does. Its release goes
        // to the menu it dropped, or is dropped as the menu hides: the bar
        // keeps neither the pointer nor its pressed look.
        SetFlag(EkControlFlag::leftPressed, false);
        ReleaseMouse();
        Invalidate();
      }
      return 1;
    }
    case Ev::MouseLeave:
      // The highlight stays while the bar has the focus or a menu is dropped, since the pointer
      // leaves the bar to reach that menu.
      if (!IsActiveMenuBar() && DropDownMode == 0) SelectEntry(-1);
      return EkControl::OnEvent(event);
    case Ev::KeyDown:
    case Ev::KeyUp: {
      const int32_t key = event.keyCode;
      const bool drops = (key == EkKey::Enter || key == EkKey::Space || key == EkKey::Down) &&
                         (event.modifiers & (Ev::AltKey | Ev::CtrlKey)) == 0;
      const bool own = drops || key == EkKey::Left || key == EkKey::Right;
      // The press was handled here, so the release is swallowed too and the base class never sees
      // half a keystroke.
      if (own && event.type == Ev::KeyUp) return 1;
      if (!own) {
        if (CurrentEntry == -1) SelectEntry(0);
        return EkControl::OnEvent(event);
      }
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      if (drops) {
        DropByKeys(CurrentEntry == -1 ? 0 : CurrentEntry);
        return 1;
      }
      // Left and Right stop at the ends; with nothing highlighted both go to the first.
      const int64_t next =
          std::min<int64_t>(Entries.Count() - 1, int64_t{CurrentEntry} + (key == EkKey::Left ? -1 : 1));
      // With three entries, Right on 2 stays at 2 and Left on 0 gives -1, raised to 0. On an empty
      // bar next is at most -1, and SelectEntry then refuses index 0.
      SelectEntry(next < 0 ? 0 : static_cast<int32_t>(next));
      // Reached from a dropped menu by keys: its neighbour's opens as keys open it.
      if (DropDownMode != 0) HighlightFirstItem(DroppableMenu(CurrentEntry));
      return 1;
    }
    case Ev::FocusGained:
      // The first focus a window hands out as it opens highlights nothing:
      // only focus moved to the bar in an active window does.
      if (CurrentEntry == -1 && window->GetFlag(EkControlFlag::active)) SelectEntry(0);
      return EkControl::OnEvent(event);
    case Ev::FocusLost: SelectEntry(-1); return EkControl::OnEvent(event);
    case Ev::MenuClosed: {
      // Sent by the menu's OnFocusMoved, which leaves the closing to the bar; the other results
      // come from the menu's Close.
      if (event.menuResult == Ev::MenuFocusLeft) {
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        // A menu the bar hid itself (its highlight moved on) let the focus go
        // as it hid, now or, reported late, before: the bar goes on as it was.
        if (const M* menu = dynamic_cast<M*>(event.menu);
            closingMenu_ || (menu != nullptr && !menu->GetFlag(EkControlFlag::visible)))
          return 1;
        // A press on the bar works the bar (on the open entry it closes the
        // menu). Anywhere else the menu closes with nothing highlighted, and
        // the focus stays where it went.
        if (event.otherControl == static_cast<EkWindowClient*>(window) && PointerOnBar()) return 1;
        DropDownMode = 0;
        SelectEntry(-1);
        return 1;
      }
      {
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        // Cleared first, so that SelectEntry closes the menu even for an unchanged index and does
        // not open it again.
        DropDownMode = 0;
        if (event.menuResult == Ev::MenuChosen) {
          M* menu = dynamic_cast<M*>(event.menu);
          // event.menu is the top of the chain, where ActivateCurrentItem stores ChosenItem even
          // for a choice made in a sub-menu.
          PostMenu(menu, menu != nullptr ? menu->ChosenItem : nullptr, nullptr);
          SelectEntry(-1);
        } else {
          SelectEntry(CurrentEntry);  // closes the menu, keeps the highlight
        }
      }
      // Reached only after a choice or a cancel, and after the lock above is released. The
      // focus-left cases return earlier, so focus that went elsewhere is not pulled back.
      window->ActivateWindow();
      return 1;
    }
    default: return EkControl::OnEvent(event);
  }
}

template <class M>
int32_t EkMenuBarT<M>::OnUnhandledInput(const EkSystemEvent& event) {
  using Ev = EkSystemEvent;
  if (event.type != Ev::KeyDown || !GetFlag(EkControlFlag::visible) || !IsEnabled())
    return EkControl::OnUnhandledInput(event);
  const uint8_t modifiers = event.modifiers & (Ev::AltKey | Ev::CtrlKey | Ev::ShiftKey);
  if (event.keyCode == kKeyF10 && modifiers == 0) {
    SetFocus();
    if (CurrentEntry == -1) SelectEntry(0);
    return 1;
  }
  // Shift is ignored, so Alt and Alt+Shift both work, while Ctrl+Alt goes to the base class.
  if ((modifiers & ~Ev::ShiftKey) != Ev::AltKey) return EkControl::OnUnhandledInput(event);
  const int32_t i = EntryForLetter(event.keyCode);
  if (i == -1) return EkControl::OnUnhandledInput(event);
  if (Entries[i]->Menu != nullptr) {
    // The keys stay with the bar once its menu closes.
    SetFocus();
    DropByKeys(i);
    return 1;
  }
  // As a click on the entry.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Item* entry = Entries[i];
  entry->OnClick.Post(EventProcessor(), static_cast<EkObject*>(entry));
  // Unlike the menu case above, this moves neither the focus nor the highlight.
  PostMenu(nullptr, nullptr, entry);
  return 1;
}

// After every member's definition, so that each is instantiated.
template class EkMenuBarT<EkMenu>;

// ---- XML.

void EkMenuBar::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  const EkString itemName("item");
  for (EkXmlItem* sub : element.SubItems()) {
    if (!sub->GetName().EqualsNoCase(itemName)) continue;
    EkContentHandle content = EkContentHandle::Create();
    EkContentData::ReplaceFromXml(content, *sub);
    std::unique_ptr<EkMenu> menu;
    for (const EkXmlItem* child : sub->SubItems())
      if (child->GetName().EqualsNoCase(itemName)) {
        menu = std::make_unique<EkMenu>(nullptr, EkString());
        // The menu reads the same element as the entry and picks out the nested items itself, so
        // finding one of them is enough and the loop stops.
        menu->LoadFromXml(*sub);
        break;
      }
    // The unique_ptr keeps the menu until the entry exists, so it is freed if the construction
    // throws; release then leaves the entry as sole owner. Without nested items the menu is null
    // and the entry acts as a button.
    auto entry = std::make_unique<Item>(content, menu.get(), true, true);
    menu.release();
    AddEntry(entry.release());
  }
}
