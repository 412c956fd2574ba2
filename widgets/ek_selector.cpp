// The selector: items from an enumerated value, the chosen index, item
// geometry and measuring, painting, input and saved state.
#include "widgets/ek_selector.h"

#include "controls/ek_measuring_drawer.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_drawer.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_value_controls.h"

#include <algorithm>

EkSelector::EkSelector(EkControl* parentControl, const EkString& controlId, EkValue* valueArg, uint8_t flagBits)
    : EkControl(parentControl, controlId) {
  controlType = EkControlType::NoBackground;
  // Written before SetEnumValue, which consults OwnsValue. The value pointer is still null at that
  // point, so the delete there does nothing on this first call.
  Options() = static_cast<uint8_t>(flagBits & OwnsValue);
  SetEnumValue(valueArg);
}

EkSelector::~EkSelector() {
  // Without OwnsValue the value belongs to the caller and has to stay alive while it is set here,
  // since SetValue and Refresh use it.
  if ((Options() & OwnsValue) != 0) delete value;
}

void EkSelector::SetEnumValue(EkValue* newValue) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    items.Clear();
    // Setting the same value again rebuilds the items without deleting it. For a different one the
    // old owned value goes here, before the pointer is replaced.
    if ((Options() & OwnsValue) != 0 && newValue != value) delete value;
    value = newValue;
    if (value != nullptr) {
      // Items are added in step order, so an item's index is also the value's step index; SetValue
      // and Refresh pass indices across without translating them. With a null value the list stays
      // empty and the chosen index is left as it was.
      for (int32_t i = 0; i < value->GetStepCount(); ++i)
        AddItem(EkContentHandle::FromValueContent(value->GetContentForIndex(i)));
      *selected = EkGetStepIndex(*value);
    }
  }
  RequestLayout();
}

void EkSelector::AddItem(const EkContentHandle& content) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // An empty handle gets fresh content instead of being skipped, which would shift the later items
  // against the value's steps.
  EkContentHandle copy = content.IsEmpty() ? EkContentHandle::Create() : content;
  // The copy is detached before its alignment is changed, otherwise content shared with the caller
  // would change too.
  copy.MakeUnique();
  if (EkContentData* data = copy.Get()) data->alignment = 0;
  items.Add(std::move(copy));
}

// The one path by which clicks, keys, Refresh and LoadState change the index. The binding is
// applied first, then the result is clamped in whatever variable selected points to: among five
// items 7 becomes 4 and -2 becomes 0, and with no items the index is 0. A binding that reports
// nothing to do ends the call without repaint or event.
void EkSelector::SetValue(EkValueBinding<int32_t> binding, bool notify) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    if (!EkApplyBinding(binding, selected, &ownSelected)) return;
    *selected = std::clamp(*selected, 0, std::max(items.Count() - 1, 0));
    assign = 1;
    if (value != nullptr) value->SetIndex(*selected);
    Invalidate();
  }
  // Posted after the block has released the lock taken above.
  if (notify) PostChanged();
}

int32_t EkSelector::GetSelected() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return *selected;
}

void EkSelector::SetVertical(bool on) {
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // An unchanged direction returns early and saves a layout.
    if (((Options() & Vertical) != 0) == on) return;
    Options() = static_cast<uint8_t>(on ? Options() | Vertical : Options() & ~Vertical);
  }
  RequestLayout();
}

// Each step divides what is left by the items still to place, so rounding leaves neither gaps nor
// overlaps. For three items in 100 pixels the parts are 100 / 3 = 33, 67 / 2 = 33 and 34 / 1 = 34,
// and the last item covers 66..99.
EkRect EkSelector::GetItemRect(int32_t index) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const int32_t n = items.Count();
  if (index < 0 || index >= n) return {0, 0, -1, -1};
  const bool vertical = (Options() & Vertical) != 0;
  EkRect r = frameRect;
  int32_t start = vertical ? r.top : r.left;
  int32_t remaining = vertical ? r.bottom - r.top + 1 : r.right - r.left + 1;
  for (int32_t j = 0; j < index; ++j) {
    int32_t part = remaining / (n - j);
    start += part;
    remaining -= part;
  }
  const int32_t end = start + remaining / (n - index) - 1;
  if (vertical) {
    r.top = start;
    r.bottom = end;
  } else {
    r.left = start;
    r.right = end;
  }
  return r;
}

int32_t EkSelector::ItemAtPoint(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  for (int32_t i = 0; i < items.Count(); ++i)
    if (GetItemRect(i).Contains(x, y)) return i;
  return -1;
}

// Pulls the index from the value after it was changed elsewhere. Passing false keeps this from
// posting a change event, as the change did not start here.
void EkSelector::Refresh() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Invalidate();
  if (value != nullptr) SetValue(EkValueBinding<int32_t>(EkGetStepIndex(*value)), false);
}

void EkSelector::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Refresh and the SetValue inside it lock the window again, so the lock has to allow nesting in
  // one thread.
  Refresh();
  EkControl::UpdateGeometry();
}

// Items share the space evenly, so the largest one sets the size for all. With three items, the
// widest 40 and the tallest 16, a row needs 126 by 18 and a column 42 by 54, counting 2 extra
// pixels per item. Without a drawer the contents count as 0.
void EkSelector::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkMeasuringDrawer drawer(this);
  int32_t widest = 0, tallest = 0;
  for (const EkContentHandle& item : items) {
    int32_t w = 0, h = 0;
    if (drawer.Get() != nullptr) item->GetSize(item, drawer.Get(), w, h);
    widest = std::max(widest, w);
    tallest = std::max(tallest, h);
  }
  const int32_t n = items.Count();
  if ((Options() & Vertical) != 0) {
    width = widest + 2;
    height = (tallest + 2) * n;
  } else {
    width = (widest + 2) * n;
    height = tallest + 2;
  }
}

namespace {

constexpr uint8_t kSelectedBit = 8;

// Darker for a light colour, lighter for a dark one, hue kept.
EkColor ShiftedColor(EkColor c) {
  // The largest channel is moved by 40 and the others scaled along. With a maximum of 200 the
  // target is 160, so a channel of 100 becomes 80; with a maximum of 100 the target is 140, so 50
  // becomes 70. Black has no ratio to keep and turns into 40 in each channel, which also avoids
  // dividing by zero. No channel exceeds the maximum, so results fit a byte.
  int32_t m = std::max({c.r, c.g, c.b});
  int32_t t = m >= 128 ? m - 40 : m + 40;
  auto shift = [m, t](uint8_t v) { return static_cast<uint8_t>(m == 0 ? t : v * t / m); };
  // The channels are given in the order blue, green, red, alpha, which has to match the fields of
  // EkColor.
  return EkColor{shift(c.b), shift(c.g), shift(c.r), c.a};
}

EkColor WithAlpha(EkColor c, int32_t alpha) {
  c.a = static_cast<uint8_t>(alpha);
  return c;
}

}  // namespace

// Backgrounds go under the content, so an item's fill comes before its Draw. The strengths scale
// with the shape colour's alpha: at 255 they are 15 for the faint fill, 90 for the current item
// and 30 for the hovered one; at 127 the current item gets 45. With GradientSelection the hovered
// item is not marked.
void EkSelector::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  const EkColor c = drawer->GetColor(EkStdColor::Shape);
  if (IsFocused() || (Options() & AlwaysFillBackground) != 0)
    drawer->FillRectangle(clientRect.left, clientRect.top, clientRect.right, clientRect.bottom,
                          WithAlpha(c, (c.a * 15 + 15) / 256), EkColorOp::Alphablend);
  const bool gradient = (Options() & GradientSelection) != 0;
  const uint8_t state = drawer->GetState();
  for (int32_t i = 0; i < items.Count(); ++i) {
    const EkRect r = GetItemRect(i);
    const bool current = i == *selected;
    if (gradient && current) {
      drawer->FillRectangleDoubleGradient(r.left, r.top, r.right, r.bottom, c, ShiftedColor(c), 2,
                                          EkColorOp::Alphablend);
      // The extra state bit applies to this item's content alone; the saved state is put back so
      // that the following items draw as before.
      drawer->SetState(static_cast<uint8_t>(state | kSelectedBit));
      items[i].Draw(drawer, r);
      drawer->SetState(state);
      continue;
    }
    if (!gradient && current)
      drawer->FillRectangle(r.left, r.top, r.right, r.bottom, WithAlpha(c, 90 * (c.a + 1) / 256),
                            EkColorOp::Alphablend);
    else if (!gradient && i == hover)
      drawer->FillRectangle(r.left, r.top, r.right, r.bottom, WithAlpha(c, 30 * (c.a + 1) / 256),
                            EkColorOp::Alphablend);
    items[i].Draw(drawer, r);
  }
}

int32_t EkSelector::OnEvent(const EkSystemEvent& event) {
  switch (event.type) {
    case EkSystemEvent::LeftDown:
    case EkSystemEvent::MouseMove: {
      // Events carry coordinates in the space of absolutePosition, while item rectangles are
      // local.
      const int32_t x = event.x - absolutePosition.x, y = event.y - absolutePosition.y;
      const int32_t under = ItemAtPoint(x, y);
      if (event.type == EkSystemEvent::LeftDown) {
        if (!clientRect.Contains(x, y)) break;
        // Called before the lock below is taken, so the change event is not posted under that
        // lock.
        if (under >= 0) SetValue(EkValueBinding<int32_t>(under), true);
      }
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      if (under != hover) {
        hover = under;
        Invalidate();
      }
      return 1;
    }
    case EkSystemEvent::MouseLeave: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      if (hover != -1) {
        hover = -1;
        Invalidate();
      }
      return 1;
    }
    case EkSystemEvent::KeyDown:
      if (event.keyCode == EkKey::Left) {
        // At the first item the key is still consumed, so it does nothing rather than reaching the
        // base control; Right does the same at the last item.
        if (GetSelected() >= 1) SetValue(EkValueBinding<int32_t>(GetSelected() - 1), true);
        return 1;
      }
      if (event.keyCode == EkKey::Right) {
        if (GetSelected() < items.Count() - 1) SetValue(EkValueBinding<int32_t>(GetSelected() + 1), true);
        return 1;
      }
      break;
    case EkSystemEvent::KeyUp:
      // The releases are consumed like the presses, so the base control sees neither half of the
      // keystroke.
      if (event.keyCode == EkKey::Left || event.keyCode == EkKey::Right) return 1;
      break;
    default: break;
  }
  return EkControl::OnEvent(event);
}

bool EkSelector::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::SaveState(item);
  item.SetAttributeInteger("selected", *selected);
  return true;
}

void EkSelector::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  // The current index serves as the default, so a state without the attribute changes nothing.
  int64_t saved = item.GetAttribute("selected", EkString::FromInt64(*selected)).ToInteger();
  // Narrowed to 32 bits by clamping, not by the cast alone: a saved 5000000000 becomes INT32_MAX
  // and SetValue then brings it to the last item. The items have to exist before loading, as an
  // empty list turns any index into 0.
  SetValue(EkValueBinding<int32_t>(static_cast<int32_t>(std::clamp<int64_t>(saved, INT32_MIN, INT32_MAX))), false);
}
