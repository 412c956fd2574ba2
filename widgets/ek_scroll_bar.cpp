/*
 * Keeps an integer range, a page and a position, and turns keys, the wheel, the mouse and saved
 * state into changes of them. Steps and drags end in SetPosition, which clamps, repaints and
 * posts, while SetRange replaces the whole range at once. Mouse input goes from OnEvent to the
 * style, which calls back into HandleTrackMouse with its arrow length. That method and PartAt
 * compare the pointer with the thumbStart and thumbEnd left by the last UpdateThumb, so the thumb
 * must be current before they run. Methods call each other while holding the window lock, so holds
 * nest.
 */
#include "widgets/ek_scroll_bar.h"

#include "controls/ek_control_state.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>
#include <cmath>

int32_t EkScrollBar::ToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Only NaN differs from itself; it is caught first, and the rest is clamped before the cast,
// because converting an unrepresentable double to an integer is undefined. -2.7 gives -2.
int32_t EkScrollBar::ToInt32(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), double{INT32_MIN}, double{INT32_MAX}));
}

EkScrollBar::EkScrollBar(EkControl* parentArg, const EkString& idArg, int32_t orientation, int32_t minimumArg,
                         int32_t maximumArg, int32_t positionArg, int32_t page, int32_t lineStepArg)
    : EkControl(parentArg, idArg), pageSize(page), minimum(minimumArg), maximum(maximumArg), lineStep(lineStepArg) {
  SetFlag(EkControlFlag::tabStop, false);
  SetOrientation(orientation);
  // Comes last because the clamp reads the range and page set above.
  SetPosition(positionArg, false);
}

void EkScrollBar::SetPosition(int32_t value, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Held in 64 bits so that adding the page cannot overflow. With 0..100 and a page of 10, a value
  // of 95 would reach 104, so it becomes 91.
  int64_t p = value;
  if (p < minimum)
    p = minimum;
  else if (p + pageSize - 1 > maximum)
    p = int64_t{maximum} - pageSize + 1;
  int32_t clamped = ToInt32(p);
  // Compared after clamping, so a step against either end neither repaints nor posts.
  if (clamped == position) return;
  position = clamped;
  Invalidate();
  if (notify) PostChanged();
}

void EkScrollBar::Step(int64_t delta, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  SetPosition(ToInt32(position + delta), notify);
}

// Widened before the negation, since -INT32_MIN does not fit in 32 bits.
void EkScrollBar::LineUp(bool notify) { Step(-int64_t{lineStep}, notify); }
void EkScrollBar::LineDown(bool notify) { Step(lineStep, notify); }
void EkScrollBar::PageUp(bool notify) { Step(-int64_t{pageSize}, notify); }
void EkScrollBar::PageDown(bool notify) { Step(pageSize, notify); }

void EkScrollBar::ScrollToStart(bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  SetPosition(minimum, notify);
}

void EkScrollBar::ScrollToEnd(bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The clamp turns the maximum into the start of the last page: 91 for 0..100 with a page of 10.
  SetPosition(maximum, notify);
}

void EkScrollBar::SetRange(int32_t minimumArg, int32_t maximumArg, int32_t positionArg, int32_t page, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  minimum = minimumArg;
  maximum = maximumArg;
  // Both ends belong to the range, so 0..100 holds 101 values.
  int64_t n = int64_t{maximum} - minimum + 1;
  int64_t p = std::max<int64_t>(std::min<int64_t>(page, n), 0);
  // The minimum is applied last and therefore wins when the range is empty.
  int64_t pos = std::max<int64_t>(std::min<int64_t>(positionArg, maximum - p + 1), minimum);
  pageSize = static_cast<int32_t>(p);
  position = static_cast<int32_t>(pos);
  SetEnabled(int64_t{maximum} >= minimum + p);
  Invalidate();
  if (notify) PostChanged();
}

void EkScrollBar::ResetRange(bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  SetRange(0, 100, 0, 100, notify);
  // A page of 100 covers only 100 of the 101 values, so SetRange has just enabled the bar; this
  // call must follow it.
  SetEnabled(false);
}

void EkScrollBar::SetOrientation(int32_t value) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  bool horizontal = value == Horizontal;
  controlType = horizontal ? EkControlType::HScrollBar : EkControlType::VScrollBar;
  layoutRatio = horizontal ? EkSize{100, 0} : EkSize{0, 100};
  // Must follow the change of controlType, on which the default size depends.
  ApplyStyleDefaultSize();
}

int32_t EkScrollBar::GetLength() {
  EkSize size = GetEffectiveSize();
  return IsHorizontal() ? size.width : size.height;
}

void EkScrollBar::UpdateThumb(int32_t a, int32_t m) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The bar is disabled exactly when there is nothing to scroll.
  if (thumbOnlyWhenScrolling && !GetFlag(EkControlFlag::enabled)) {
    // An empty span: every coordinate from 0 up lies past thumbEnd, so no point counts as being on
    // the thumb.
    thumbStart = 0;
    thumbEnd = -1;
    return;
  }
  double n = static_cast<double>(maximum) - minimum + 1;
  // An empty range keeps these values, and the thumb fills the track.
  double s = 0, e = 1;
  if (n > 0) {
    s = std::clamp((static_cast<double>(position) - minimum) / n, 0.0, 1.0);
    e = std::clamp((static_cast<double>(position) + pageSize - minimum) / n, 0.0, 1.0);
  }
  // For 0..100, position 50, page 10, length 200 and arrows of 10, the track is 180 and the thumb
  // runs from 89.1 to 106.9 on it, which gives pixels 99 to 117 along the bar.
  double track = static_cast<double>(GetLength()) - 2.0 * a;
  s *= track;
  e *= track;
  // A short thumb grows equally on both sides and is then pushed back inside the track. With s 0,
  // e 9 and m 20, h is 5, giving -5..14, which shifts to 0..19.
  if (m > e - s + 1) {
    double h = (m - (e - s + 1)) / 2;
    s -= h;
    e += h;
    if (s < 0) {
      e -= s;
      s = 0;
    }
    if (e > track) {
      s -= e - track;
      e = track;
    }
    // A minimal thumb longer than the track would otherwise start before it.
    s = std::max(s, 0.0);
  }
  thumbStart = ToInt32(RoundHalfUp(a + s));
  thumbEnd = ToInt32(RoundHalfUp(a + e));
}

void EkScrollBar::PageStep(int32_t c) {
  // Without a grab offset, later held moves page again instead of dragging.
  grabOffset = -1;
  if (c < thumbStart)
    PageUp(true);
  else
    PageDown(true);
}

int32_t EkScrollBar::HandleTrackMouse(int32_t a, const EkSystemEvent& event) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  int32_t length = GetLength();
  int64_t along = IsHorizontal() ? int64_t{event.x} - absolutePosition.x : int64_t{event.y} - absolutePosition.y;
  // A pointer beyond the bar counts as being at its nearest end; the inner max keeps the clamp's
  // bounds in order for a bar of no length.
  int32_t c = static_cast<int32_t>(std::clamp<int64_t>(along, 0, std::max(length - 1, 0)));
  // A drag skips the arrow and track tests, so it goes on when the pointer leaves the thumb.
  if (dragging == 0) {
    if (c < a) {
      LineUp(true);
      return c;
    }
    if (c > length - a) {
      LineDown(true);
      return c;
    }
    if (c < thumbStart || c > thumbEnd) {
      PageStep(c);
      return c;
    }
  }
  switch (event.type) {
    case EkSystemEvent::LeftDown:
      // Remembers where inside the thumb the press fell, so that the thumb does not jump to the
      // pointer on the first move.
      grabOffset = c - thumbStart;
      dragging = 1;
      break;
    case EkSystemEvent::LeftUp:
      grabOffset = -1;
      dragging = 0;
      break;
    case EkSystemEvent::MouseMove: {
      if (grabOffset < 0) {
        PageStep(c);
        break;
      }
      // No track, nothing to drag along.
      int64_t track = int64_t{length} - 2 * int64_t{a};
      if (track <= 0) break;
      double range = static_cast<double>(maximum) - minimum + 1;
      // The inverse of UpdateThumb's scaling. With 0..100, length 200, arrows of 10 and a grab
      // offset of 9, c = 109 gives 101 x 90 / 180 = 50.5, cut to 50. Overshoot is left to
      // SetPosition's clamp.
      double moved = std::trunc(range * (static_cast<double>(c) - grabOffset - a) / static_cast<double>(track));
      SetPosition(ToInt32(minimum + moved), true);
      break;
    }
    default: break;
  }
  return c;
}

int32_t EkScrollBar::PartAt(int32_t a, int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (dragging != 0) return EkStdCursor::Move;
  int32_t c = IsHorizontal() ? x : y;
  // The same bounds as in HandleTrackMouse, so the cursor agrees with what a press there does;
  // change the two together.
  if (c < a || c > GetLength() - a) return EkStdCursor::Link;
  if (c < thumbStart || c > thumbEnd) return EkStdCursor::Arrow;
  return EkStdCursor::Move;
}

int32_t EkScrollBar::HitTest(int32_t x, int32_t y, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  EkStyle* s = GetStyle();
  if (s == nullptr) return EkControl::HitTest(x, y, cursor);
  return s->ScrollBarHitTest(this, x, y, 0);
}

int32_t EkScrollBar::OnEvent(const EkSystemEvent& event) {
  switch (event.type) {
    case EkSystemEvent::MouseMove:
      // Moves without the button held go to the base; held ones fall through to the style like a
      // press.
      if (!GetFlag(EkControlFlag::leftPressed)) break;
      [[fallthrough]];
    case EkSystemEvent::LeftDown:
      if (EkStyle* s = GetStyle()) s->ScrollBarMouseEvent(this, event);
      return 1;
    case EkSystemEvent::LeftUp:
      if (EkStyle* s = GetStyle()) s->ScrollBarMouseEvent(this, event);
      // Unhandled, so that the base completes the release: the pressed mark
      // and the capture go, and held moves stop reaching the track.
      return 0;
    case EkSystemEvent::MouseWheel: {
      // One wheel notch is 120. With a line step of 1, half a notch gives 0.5 and moves by 1,
      // while -0.5 rounds to 0.
      double a = event.wheelDelta / 120.0 * lineStep;
      double r = RoundHalfUp(a);
      // Taken before the position is read, so no other thread can move it between the read and the
      // set.
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      // Away from the user: up, or right on a horizontal bar.
      double target = IsHorizontal() ? position + r : position - r;
      SetPosition(ToInt32(target), true);
      return 1;
    }
    case EkSystemEvent::KeyDown:
      switch (event.keyCode) {
        case EkKey::PageUp: PageUp(true); return 1;
        case EkKey::PageDown: PageDown(true); return 1;
        case EkKey::End: ScrollToEnd(true); return 1;
        case EkKey::Home: ScrollToStart(true); return 1;
        case EkKey::Left:
        case EkKey::Up: LineUp(true); return 1;
        case EkKey::Right:
        case EkKey::Down: LineDown(true); return 1;
        default: break;
      }
      break;
    case EkSystemEvent::KeyUp:
      // The codes 33 to 40 are contiguous and are exactly the keys handled above.
      if (event.keyCode >= EkKey::PageUp && event.keyCode <= EkKey::Down) return 1;
      break;
    default: break;
  }
  return EkControl::OnEvent(event);
}

void EkScrollBar::LoadFromXml(EkXmlItem& element) {
  // The orientation first: it takes the style's default size, which the
  // element's own size attributes then override.
  bool vertical = true;
  EkReadFlagAttribute(element, "vertical", vertical);
  SetOrientation(vertical ? Vertical : Horizontal);
  EkControl::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // These fields are written directly, bypassing SetRange and SetPosition: nothing is clamped, the
  // enabled state is not recomputed and OnChanged is not posted.
  EkReadIntAttribute(element, "ekmin", INT32_MIN, INT32_MAX, minimum);
  EkReadIntAttribute(element, "ekmax", INT32_MIN, INT32_MAX, maximum);
  EkReadIntAttribute(element, "pagesize", 0, INT32_MAX, pageSize);
  EkReadIntAttribute(element, "increase", 0, INT32_MAX, lineStep);
  EkReadIntAttribute(element, "position", INT32_MIN, INT32_MAX, position);
  Invalidate();
}

// A double holds every 32-bit integer exactly, so the conversion loses nothing.
EkRangeState EkScrollBar::CurrentRange() const {
  return {static_cast<double>(minimum), static_cast<double>(maximum), static_cast<double>(position),
          static_cast<double>(pageSize)};
}

bool EkScrollBar::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::SaveState(item);
  EkSaveRangeState(item, CurrentRange(), true);
  // The answer is true whatever the base returned, since the range has been written.
  return true;
}

void EkScrollBar::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  EkRangeState range = EkLoadRangeState(item, CurrentRange(), true);
  // ToInt32 brings the loaded doubles into 32 bits, then SetRange fits page and position to the
  // range and recomputes the enabled state.
  SetRange(ToInt32(range.minimum), ToInt32(range.maximum), ToInt32(range.position), ToInt32(range.pageSize), false);
}
