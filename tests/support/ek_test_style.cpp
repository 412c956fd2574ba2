/*
 * Stands in for the real style, renderer and control host in control tests, so that a suite can
 * check both the calls made and the pixels painted. Geometry comes from tables indexed by control
 * type, and the same border and arrow sizes serve layout, painting and hit testing. The drawing
 * slots log first and paint only with paintFrames and a drawer, so call records don't depend on
 * pixels. The renderer counts and optionally paints what it is asked to render, and can track
 * pending rectangles. The host hands all this to the controls while it is installed. Rectangles
 * are mostly inclusive of right and bottom.
 */
#include "tests/support/ek_test_style.h"

#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer.h"
#include "tests/common/ek_control_double.h"
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_value_controls.h"

#include <algorithm>
#include <cmath>

namespace EkTest {

namespace {

// Looks up a per-type table. A null control becomes type -1, and a type outside the table is
// treated alike: both give T{}, so a border is 0 there instead of an out-of-range read.
template <class T, size_t N>
T OfType(const std::array<T, N>& table, EkWindowClient* control) {
  int32_t type = control != nullptr ? control->GetControlType() : -1;
  return type >= 0 && static_cast<size_t>(type) < N ? table[type] : T{};
}

}  // namespace

// Tries the real control before the double, and always returns some text, so the record builders
// can pass any pointer, null included.
std::string ControlName(EkWindowClient* control) {
  if (control == nullptr) return "null";
  if (auto* c = dynamic_cast<EkControl*>(control)) return c->GetIdPath().Utf8();
  if (auto* d = dynamic_cast<EkControlDouble*>(control)) return d->name;
  return "?";
}

namespace {

// Joins rect into the control's pending rectangle; false when it held it already.
bool MarkPending(EkWindowClient* control, const EkRect& rect) {
  EkRect pending = control->GetPendingRect();
  bool has = control->GetPendingFlag();
  // The stored rectangle counts only while the flag is set; without it, even a rectangle inside
  // the old one is marked anew. Edges are inclusive, so an equal rectangle counts as covered.
  if (has && pending.left <= rect.left && pending.top <= rect.top && rect.right <= pending.right &&
      rect.bottom <= pending.bottom)
    return false;
  // The result is the bounding box, which may cover pixels neither rectangle had: {0,0,9,9} joined
  // with {5,5,14,7} gives {0,0,14,9}.
  control->SetPending(has ? EkRect{std::min(pending.left, rect.left), std::min(pending.top, rect.top),
                                   std::max(pending.right, rect.right), std::max(pending.bottom, rect.bottom)}
                          : rect,
                      true);
  return true;
}

}  // namespace

// Without markPending this only logs and returns the preset invalidateAnswer, leaving pending
// state alone. With it, a control of type 0 also marks the nearest ancestor of another type, and
// the answer is true if either rectangle grew. If no such ancestor exists, the control's own
// answer stands.
bool EkTestRenderer::InvalidateRect(EkWindowClient* control, const EkRect& rect) {
  if (recording) calls.push_back("InvalidateRect(" + ControlName(control) + "," + Describe(rect) + ")");
  if (!markPending) return invalidateAnswer;
  bool added = MarkPending(control, rect);
  if (control->GetControlType() != 0) return added;
  EkRect r = rect;
  // Each step adds c's layout position before looking at its parent, so r is in the parent's
  // coordinates when it is marked. A rectangle {0,0,4,4} in a control at 10,20 becomes
  // {10,20,14,24} there.
  for (EkWindowClient* c = control; c->GetParent() != nullptr; c = c->GetParent()) {
    EkPoint at = c->GetLayoutPosition();
    r = {r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y};
    // MarkPending has to stand left of the ||. With added first, a true value would short-circuit
    // the call and leave the ancestor unmarked.
    if (c->GetParent()->GetControlType() != 0) return MarkPending(c->GetParent(), r) || added;
  }
  return added;
}

// The counters are raised before the early return, so they include renders without a target and
// those of type 0 controls, which paint nothing here.
void EkTestRenderer::RenderControl(EkWindowClient* control, const EkRect& rect) {
  if (recording) calls.push_back("RenderControl(" + ControlName(control) + "," + Describe(rect) + ")");
  ++renders;
  // The edges are inclusive, hence the + 1: {0,0,9,4} counts 10 * 5 = 50 pixels. The int64_t
  // factor makes the multiplication 64-bit.
  renderedPixels += int64_t{rect.right - rect.left + 1} * (rect.bottom - rect.top + 1);
  if (target == nullptr || control->GetControlType() == 0) return;
  EkPoint at = control->GetAbsolutePosition();
  EkDrawerClip clip(target);
  // The view's origin is the control's absolute position, so the paint methods can draw in the
  // control's own coordinates. The background goes first because the content is painted over it.
  EkDrawer view(target, at.x, at.y);
  view.SetClipRect(rect);
  control->PaintBackground(&view);
  control->Paint(&view);
}

// Release calls are logged even when recording is off; that flag silences only the frequent
// invalidate and render records.
void EkTestRenderer::ReleaseControlBitmap(EkWindowClient* control) {
  calls.push_back("ReleaseControlBitmap(" + ControlName(control) + ")");
}

void EkTestRenderer::ReleaseControl(EkWindowClient* control) {
  calls.push_back("ReleaseControl(" + ControlName(control) + ")");
}

EkTestStyle::EkTestStyle() {
  // A distinct opaque grey per type.
  for (size_t i = 0; i < typeFrameColor.size(); ++i) {
    // Type 0 gets 0x10, type 1 gets 0x20, and so on. The cast keeps 8 bits, so the greys stay
    // distinct for up to 16 types.
    auto level = static_cast<uint8_t>(0x10 * (i + 1));
    typeFrameColor[i] = EkColor{level, level, level, 255};
  }
}

int32_t EkTestStyle::Border(EkWindowClient* control) const { return OfType(typeFrameBorder, control); }

// The border counts once per side and alike on both axes, so the direction flag is ignored: with a
// border of 3, 100 becomes 106.
int32_t EkTestStyle::AddFrameSize(EkWindowClient* control, bool, int32_t size) { return size + 2 * Border(control); }

// The inverse of AddFrameSize. The result isn't clamped, so a size below two borders comes out
// negative.
int32_t EkTestStyle::SubtractFrameSize(EkWindowClient* control, bool, int32_t size) {
  return size - 2 * Border(control);
}

// Both rectangles are relative to the control and inclusive. A 100 x 40 control with border 2 gets
// frame {0,0,99,39} and client {2,2,97,37}.
void EkTestStyle::GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) {
  EkSize size = control->GetEffectiveSize();
  int32_t b = Border(control);
  frame = {0, 0, size.width - 1, size.height - 1};
  client = {b, b, size.width - 1 - b, size.height - 1 - b};
}

void EkTestStyle::GetDefaultSize(EkWindowClient* control, int32_t& width, int32_t& height) {
  EkSize size = OfType(typeDefaultSize, control);
  width = size.width;
  height = size.height;
}

// Anything that isn't an EkControl, such as a control double, has no caption type to read and gets
// 0 x 0.
void EkTestStyle::GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) {
  auto* c = dynamic_cast<EkControl*>(control);
  bool hasCaption = c != nullptr && c->captionType != 0;
  width = hasCaption ? captionSize.width : 0;
  height = hasCaption ? captionSize.height : 0;
}

EkRenderer* EkTestStyle::GetRenderer(EkWindowClient*) {
  return backBufferRenderer != nullptr ? backBufferRenderer : &testRenderer;
}

// The record is written before the paint check, so it appears without a drawer too. Painting goes
// from the type's fill and outline to the details of the first matching widget class, then to a
// tracker's band; each layer overwrites what lies below.
void EkTestStyle::DrawFrame(EkWindowClient* control, EkDrawer* drawer) {
  EkColor color = OfType(typeFrameColor, control);
  calls.push_back("DrawFrame(" + ControlName(control) + "," + EkColor::ToHexText(color).Utf8() + ")");
  if (!paintFrames || drawer == nullptr) return;
  EkSize size = control->GetEffectiveSize();
  drawer->FillRectangle(0, 0, size.width - 1, size.height - 1, color, EkColorOp::Copy);
  if (Border(control) > 0)
    drawer->Rectangle(0, 0, size.width - 1, size.height - 1, EkColor{0, 0, 0, 255}, EkColorOp::Copy);
  if (auto* bar = dynamic_cast<EkProgressBar*>(control)) {
    // A light track, the done part from the left.
    drawer->FillRectangle(0, 0, size.width - 1, size.height - 1, EkColor{0xE0, 0xE0, 0xE0, 0xFF}, EkColorOp::Copy);
    // The fraction is clamped, so the fill can't leave the control. At width 200, 0.25 gives 50
    // and fills columns 0 to 49; below one whole pixel nothing is filled, as the right edge would
    // be -1.
    const double done = std::clamp(bar->GetFraction(), 0.0, 1.0) * size.width;
    if (done >= 1)
      drawer->FillRectangle(0, 0, static_cast<int32_t>(done) - 1, size.height - 1, EkColor{0x40, 0xB0, 0x40, 0xFF},
                            EkColorOp::Copy);
  } else if (auto* box = dynamic_cast<EkCheckBox*>(control)) {
    DrawCheckBox(box, drawer, size);
  } else if (auto* bar = dynamic_cast<EkScrollBar*>(control)) {
    DrawScrollBar(bar, drawer, size);
  } else if (dynamic_cast<EkButton*>(control) != nullptr) {
    uint8_t state = 0;
    control->GetStateFlags(state);
    static constexpr struct {
      uint8_t bit;
      EkColor color;
    } kBands[] = {{2, {0xFF, 0x80, 0x00, 0xFF}}, {4, {0x00, 0xC0, 0xFF, 0xFF}}, {8, {0x00, 0x00, 0xD0, 0xFF}}};
    // Bands stack without gaps: top advances only for bits that are set. With bits 2 and 8, the
    // first band takes rows 0 and 1 and the other rows 2 and 3.
    int32_t top = 0;
    for (const auto& band : kBands) {
      if ((state & band.bit) == 0) continue;
      drawer->FillRectangle(0, top, size.width - 1, top + 1, band.color, EkColorOp::Copy);
      top += 2;
    }
    if ((state & 1) == 0)
      drawer->FillRectangle(0, size.height - 2, size.width - 1, size.height - 1, EkColor{0xA0, 0xA0, 0xA0, 0xFF},
                            EkColorOp::Copy);
  }
  // Not part of the else chain, so a tracker gets its band over whatever was drawn above.
  if (auto* tracker = dynamic_cast<EkTracker*>(control)) DrawValueBand(tracker, drawer, size);
}

// With one value the band runs from 0 to it; with a second, from the first to the second. A
// tracker without a value gets no band.
void EkTestStyle::DrawValueBand(EkTracker* tracker, EkDrawer* drawer, EkSize size) {
  EkValue* value = tracker->GetValue();
  if (value == nullptr) return;
  EkValue* top = tracker->GetSecondValue();
  const double from = top != nullptr ? value->GetNormalized() : 0.0;
  const double to = (top != nullptr ? top : value)->GetNormalized();
  // The distance between the first and last pixel inside the border, matching PositionToValue.
  // With width 109 and border 4 the span is 100, so 0.25 lands on column 29. Both ends are filled,
  // so a value of 0 still shows one column.
  const int32_t span = size.width - 1 - 2 * valueBorder;
  auto at = [&](double v) { return valueBorder + static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * span)); };
  drawer->FillRectangle(at(from), valueBorder, at(to), size.height - 1 - valueBorder, valueBandColor, EkColorOp::Copy);
}

void EkTestStyle::DrawCheckBox(EkCheckBox* box, EkDrawer* drawer, EkSize size) {
  const int32_t icon = GetMetric(EkStdSize::CheckBoxIconSize);
  // Smaller icons leave no useful room for a box with a mark inside, so nothing is drawn.
  if (icon < 5) return;
  const int32_t top = (size.height - icon) / 2;
  // The box is centred vertically and inset a pixel from the icon area. Icon 13 in height 21 gives
  // top 4 and a box {1,5,11,15}, with the mark at {3,7,9,13}.
  const EkRect r{1, top + 1, icon - 2, top + icon - 2};
  const bool enabled = box->IsEnabled();
  drawer->FillRectangle(r.left, r.top, r.right, r.bottom, EkColor{0xFF, 0xFF, 0xFF, 0xFF}, EkColorOp::Copy);
  drawer->Rectangle(r.left, r.top, r.right, r.bottom,
                    enabled ? EkColor{0, 0, 0, 0xFF} : EkColor{0xA0, 0xA0, 0xA0, 0xFF}, EkColorOp::Copy);
  const uint8_t state = box->GetState();
  if (state == 0) return;
  // State 1 gets the dark mark, every other nonzero state the light one.
  const EkColor mark = state == 1 ? EkColor{0x20, 0x20, 0x20, 0xFF} : EkColor{0xB0, 0xB0, 0xB0, 0xFF};
  drawer->FillRectangle(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, mark, EkColorOp::Copy);
}

void EkTestStyle::DrawScrollBar(EkScrollBar* bar, EkDrawer* drawer, EkSize size) {
  // Must come before the thumb is drawn, since thumbStart and thumbEnd are read below and depend
  // on the arrow size.
  bar->UpdateThumb(scrollArrowSize, scrollMinimalThumb);
  const EkColor arrow{0x40, 0x40, 0x40, 0xFF};
  const EkColor thumb{0xC0, 0x60, 0x20, 0xFF};
  const int32_t a = scrollArrowSize;
  if (bar->IsHorizontal()) {
    drawer->FillRectangle(0, 0, a - 1, size.height - 1, arrow, EkColorOp::Copy);
    drawer->FillRectangle(size.width - a, 0, size.width - 1, size.height - 1, arrow, EkColorOp::Copy);
    // thumbEnd is exclusive, unlike the rectangle edges: 10 to 16 fills pixels 10 to 15.
    drawer->FillRectangle(bar->thumbStart, 1, bar->thumbEnd - 1, size.height - 2, thumb, EkColorOp::Copy);
  } else {
    drawer->FillRectangle(0, 0, size.width - 1, a - 1, arrow, EkColorOp::Copy);
    drawer->FillRectangle(0, size.height - a, size.width - 1, size.height - 1, arrow, EkColorOp::Copy);
    drawer->FillRectangle(1, bar->thumbStart, size.width - 2, bar->thumbEnd - 1, thumb, EkColorOp::Copy);
  }
}

// Passes the arrow size used for painting, so dragging agrees with the drawn arrows. Other
// controls get 0.
int32_t EkTestStyle::ScrollBarMouseEvent(EkWindowClient* scrollBar, const EkSystemEvent& event) {
  auto* bar = dynamic_cast<EkScrollBar*>(scrollBar);
  return bar != nullptr ? bar->HandleTrackMouse(scrollArrowSize, event) : 0;
}

int32_t EkTestStyle::ScrollBarHitTest(EkWindowClient* scrollBar, int32_t x, int32_t y, int32_t) {
  auto* bar = dynamic_cast<EkScrollBar*>(scrollBar);
  return bar != nullptr ? bar->PartAt(scrollArrowSize, x, y) : 0;
}

namespace {

// Trees and lists paint their items in flat colours of their own.
bool IsTree(EkWindowClient* control) {
  auto* c = dynamic_cast<EkControl*>(control);
  return c != nullptr && c->controlType == EkControlType::TreeControl;
}

}  // namespace

void EkTestStyle::DrawSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                               bool isCurrent) {
  // Trees take their own path, which logs the drawer's state as well and bypasses the double's
  // record.
  if (IsTree(control)) return DrawTreeSelector(control, drawer, rect, itemFlags, isCurrent);
  EkStyleDouble::DrawSelector(control, drawer, rect, itemFlags, isCurrent);
  if (!paintFrames || drawer == nullptr) return;
  const int32_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // Bit 0x08 marks a selected item and a clear bit 0x04 a disabled one. The order matters: the
  // fill would hide a strike-through or outline drawn earlier.
  if ((itemFlags & 0x08) != 0) drawer->FillRectangle(l, t, r, b, EkColor{0xC0, 0x60, 0x20, 255}, EkColorOp::Copy);
  if ((itemFlags & 0x04) == 0)
    drawer->FillRectangle(l, (t + b) / 2, r, (t + b) / 2, EkColor{0x80, 0x80, 0x80, 255}, EkColorOp::Copy);
  if (isCurrent) drawer->Rectangle(l, t, r, b, EkColor{0x20, 0x20, 0xD0, 255}, EkColorOp::Copy);
}

void EkTestStyle::DrawItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState, const EkRect& rect) {
  if (IsTree(control)) return DrawTreeItemCheckBox(control, drawer, checkState, rect);
  EkStyleDouble::DrawItemCheckBox(control, drawer, checkState, rect);
  if (!paintFrames || drawer == nullptr) return;
  const EkColor black{0, 0, 0, 255};
  drawer->Rectangle(rect.left, rect.top, rect.right, rect.bottom, black, EkColorOp::Copy);
  const int32_t middle = (rect.top + rect.bottom) / 2;
  if (checkState == 1)
    drawer->FillRectangle(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2, black, EkColorOp::Copy);
  else if (checkState == 2)
    drawer->FillRectangle(rect.left + 2, middle, rect.right - 2, rect.bottom - 2, black, EkColorOp::Copy);
}

double EkTestStyle::PositionToValue(EkWindowClient* control, int32_t x) {
  const int32_t span = control->GetEffectiveSize().width - 1 - 2 * valueBorder;
  // Guards the division when the control is too narrow for its borders. With width 109 and border
  // 4, x = 29 gives 25 / 100 = 0.25.
  return span > 0 ? static_cast<double>(x - valueBorder) / span : 0.0;
}

// Fills the caller's rectangle and returns that same reference, whichever control asks.
EkRect& EkTestStyle::GetValueButtonRect(EkRect& rect, EkWindowClient*) {
  rect = valueButton;
  return rect;
}

void EkTestStyle::DrawTabSetItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, bool selected) {
  EkStyleDouble::DrawTabSetItem(control, drawer, x1, y1, x2, y2, selected);
  if (!paintFrames || drawer == nullptr) return;
  drawer->FillRectangle(x1, y1, x2, y2, selected ? tabSelectedColor : tabColor, EkColorOp::Copy);
  drawer->Rectangle(x1, y1, x2, y2, EkColor{0, 0, 0, 255}, EkColorOp::Copy);
}

void EkTestStyle::DrawSplitterBar(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2, int32_t orientation, bool active) {
  EkStyleDouble::DrawSplitterBar(control, drawer, x1, y1, x2, y2, orientation, active);
  if (!paintFrames || drawer == nullptr) return;
  drawer->FillRectangle(x1, y1, x2, y2, active ? splitterActiveColor : splitterBarColor, EkColorOp::Copy);
}

void EkTestStyle::DrawMenuBarItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2, bool selected, bool enabled) {
  EkStyleDouble::DrawMenuBarItem(control, drawer, x1, y1, x2, y2, selected, enabled);
  if (!paintFrames || drawer == nullptr) return;
  const EkColor fill = selected ? menuBarSelectedColor : enabled ? menuBarColor : menuBarDisabledColor;
  drawer->FillRectangle(x1, y1, x2, y2, fill, EkColorOp::Copy);
}

void EkTestStyle::ReleaseControl(EkWindowClient* control) {
  calls.push_back("ReleaseControl(" + ControlName(control) + ")");
}

void EkTestStyle::PrepareControl(EkWindowClient* control) {
  calls.push_back("PrepareControl(" + ControlName(control) + ")");
}

namespace {

// Serves both tree lines and the mark of a tree check box in state 2.
constexpr EkColor kItemLineColor{0x80, 0x80, 0x80, 0xFF};
constexpr EkColor kItemMarkColor{0x20, 0x20, 0x20, 0xFF};
constexpr EkColor kSelectorColor{0xD0, 0x90, 0x40, 0xFF};
constexpr EkColor kCheckFillColor{0xFF, 0xFF, 0xFF, 0xFF};

std::string Number(int64_t value) { return std::to_string(value); }

// Gives "-" for a null drawer, so the tree slots can log calls that come without one.
std::string StateOf(EkDrawer* drawer) { return drawer != nullptr ? Number(drawer->GetState()) : "-"; }

}  // namespace

void EkTestStyle::DrawTreeLine(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2) {
  calls.push_back("DrawTreeLine(" + ControlName(control) + "," + Number(x1) + "," + Number(y1) + "," + Number(x2) +
                  "," + Number(y2) + ")");
  // The ends may come in either order; min and max sort them for the inclusive fill.
  if (paintFrames && drawer != nullptr)
    drawer->FillRectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), kItemLineColor,
                          EkColorOp::Copy);
}

void EkTestStyle::DrawTreeExpander(EkWindowClient* control, EkDrawer* drawer, const EkRect& box, int32_t x, int32_t y,
                                   bool expanded) {
  calls.push_back("DrawTreeExpander(" + ControlName(control) + "," + Describe(box) + "," + Number(x) + "," + Number(y) +
                  "," + (expanded ? "open" : "closed") + ")");
  if (!paintFrames || drawer == nullptr) return;
  // Here box.right and box.bottom are exclusive, hence the - 1. A box {0,0,9,9} is outlined from 0
  // to 8, and its bar runs from 2 to 6 on row y.
  drawer->FillRectangle(box.left, box.top, box.right - 1, box.bottom - 1, kCheckFillColor, EkColorOp::Copy);
  drawer->Rectangle(box.left, box.top, box.right - 1, box.bottom - 1, kItemMarkColor, EkColorOp::Copy);
  drawer->FillRectangle(box.left + 2, y, box.right - 3, y, kItemMarkColor, EkColorOp::Copy);
  if (!expanded) drawer->FillRectangle(x, box.top + 2, x, box.bottom - 3, kItemMarkColor, EkColorOp::Copy);
}

void EkTestStyle::DrawTreeSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                                   bool isCurrent) {
  // Logged under the name of the slot that was called, DrawSelector. The current flag appears only
  // in this record and isn't painted.
  calls.push_back("DrawSelector(" + ControlName(control) + "," + Describe(rect) + "," + Number(itemFlags) + "," +
                  (isCurrent ? "current" : "-") + ",state " + StateOf(drawer) + ")");
  if (paintFrames && drawer != nullptr && (itemFlags & 0x08) != 0)
    drawer->FillRectangle(rect.left, rect.top, rect.right, rect.bottom, kSelectorColor, EkColorOp::Copy);
}

void EkTestStyle::DrawTreeItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState,
                                       const EkRect& rect) {
  // Only the low two bits are the check state, in the record and the painting: 5 is logged and
  // drawn as 1.
  calls.push_back("DrawItemCheckBox(" + ControlName(control) + "," + Number(checkState & 3) + "," + Describe(rect) +
                  ",state " + StateOf(drawer) + ")");
  if (!paintFrames || drawer == nullptr) return;
  drawer->FillRectangle(rect.left, rect.top, rect.right, rect.bottom, kCheckFillColor, EkColorOp::Copy);
  drawer->Rectangle(rect.left, rect.top, rect.right, rect.bottom, kItemMarkColor, EkColorOp::Copy);
  const EkRect inner{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
  if ((checkState & 3) == 1)
    drawer->FillRectangle(inner.left, inner.top, inner.right, inner.bottom, kItemMarkColor, EkColorOp::Copy);
  else if ((checkState & 3) == 2)
    drawer->FillRectangle(inner.left, inner.top, inner.right, inner.bottom, kItemLineColor, EkColorOp::Copy);
}

// previous_ is declared last, so the queue, style and window system are already built when the
// host is installed.
EkTestControlHost::EkTestControlHost() : previous_(EkSetControlHost(this)) {}

// Puts the earlier host back while this one's members still exist. Nested hosts must therefore end
// in reverse order of creation.
EkTestControlHost::~EkTestControlHost() { EkSetControlHost(previous_); }

// Drops every entry equal to window, and logs the call even if there was none. The list doesn't
// own its windows.
void EkTestControlHost::RemoveWindow(EkWindowClient* window) {
  calls.push_back("RemoveWindow(" + ControlName(window) + ")");
  std::erase(windows, window);
}

void EkTestControlHost::ShowControlHelp(EkWindowClient* context, EkWindowClient* control) {
  calls.push_back("ShowControlHelp(" + ControlName(context) + "," + ControlName(control) + ")");
}

}  // namespace EkTest
