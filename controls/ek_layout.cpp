/*
 * Divides an owner's rectangle among its child controls and works out how much room they need. For
 * sizes, AccumulateSize runs with one of two size computers and adds the layout's share to an
 * EkSizeRecord; for placement, Arrange gives each control its cell through PlaceInCell and returns
 * what is left of the rectangle. Side strips and client layouts both sum their controls in
 * MeasureStack, then hand the sums to PlaceStack or StackNeed. Plastic controls get one dimension
 * from the other through StyleAdjust, so measuring writes sizes into the controls and has to come
 * before placing.
 */
#include "controls/ek_layout.h"

#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "raster/ek_style.h"
#include "streams/ek_xml_item.h"

#include <algorithm>

namespace {

bool Visible(EkControl* c) { return c->GetFlag(EkControlFlag::visible); }
bool Plastic(EkControl* c) { return c->GetFlag(EkControlFlag::plastic); }
bool Collapsed(EkControl* c) { return c->GetFlag(EkControlFlag::collapsed); }

// The product is taken in 64 bits and the division truncates. PlaceStack takes each share off both
// the space and the ratio sum, so rounding is not lost: 100 pixels over ratios 1, 1, 1 give 33, 33
// and 34.
int32_t Share(int64_t available, int32_t ratio, int32_t ratioSum) {
  return ratioSum > 0 ? static_cast<int32_t>(available * ratio / ratioSum) : 0;
}

// Axis accessors: y selects the vertical axis (height, top, bottom), else the
// horizontal one (width, left, right).
template <class S>
auto& Dim(S& s, bool y) {
  return y ? s.height : s.width;
}
template <class R>
auto& Lo(R& r, bool y) {
  return y ? r.top : r.left;
}
template <class R>
auto& Hi(R& r, bool y) {
  return y ? r.bottom : r.right;
}
// Edges are inclusive: left 0 and right 9 make 10, and right = left - 1 makes an empty extent of
// 0.
int32_t Extent(const EkRect& r, bool y) { return Hi(r, y) - Lo(r, y) + 1; }
int32_t Outer(const EkLayout::SizeComputer& computer, EkControl* c, bool y) {
  return y ? computer.Height(c) : computer.Width(c);
}

}  // namespace

// A missing attribute leaves value as it was, so callers keep their defaults; the result tells
// them when to apply a fallback of their own.
bool EkReadIntegerAttribute(EkXmlItem& element, const char* name, int32_t& value) {
  if (!element.HasAttribute(EkString(name))) return false;
  value = static_cast<int32_t>(element.GetAttribute(EkString(name)).ToInteger());
  return true;
}

int32_t EkSizeRecord::TakeStrip(bool column, int32_t thickness, int32_t length) {
  int32_t& consumed = column ? consumedX : consumedY;
  int32_t& need = column ? needX : needY;
  int32_t& along = column ? needY : needX;
  consumed += thickness;
  need -= thickness;
  // Taken before the need is clamped, so it is negative while some need remains. A need of 30 and
  // a thickness of 50 give 20; a need of 80 gives -30, and 30 stays as need.
  int32_t overshoot = -need;
  need = std::max(need, 0);
  along = std::max(along, length);
  return overshoot;
}

// ---- Size computers.

int32_t EkLayout::CurrentSizeComputer::Width(EkControl* c) const {
  int32_t w = Plastic(c) ? c->minimalSize.width : c->GetEffectiveSize().width;
  return w + 2 * c->LayoutBorderPixels().width;
}

int32_t EkLayout::CurrentSizeComputer::Height(EkControl* c) const {
  int32_t h = Plastic(c) ? c->minimalSize.height : c->GetEffectiveSize().height;
  return h + 2 * c->LayoutBorderPixels().height;
}

int32_t EkLayout::MinimalSizeComputer::Width(EkControl* c) const {
  int32_t w = c->minimalSize.width;
  // A collapsed width replaces the minimal one even when it is smaller. If it is 0, the control is
  // measured as though it were not collapsed.
  if (Collapsed(c) && c->collapsedSize.width != 0) {
    w = c->collapsedSize.width;
  } else if (c->layoutRatio.width == 0 && !Plastic(c)) {
    w = std::max(w, c->sizex);
  }
  return w + 2 * c->LayoutBorderPixels().width;
}

int32_t EkLayout::MinimalSizeComputer::Height(EkControl* c) const {
  // Returns before the border is added, so a collapsed control reserves no height at all.
  if (Collapsed(c)) return 0;
  int32_t h = c->minimalSize.height;
  if (c->layoutRatio.height == 0 && !Plastic(c)) h = std::max(h, c->sizey);
  return h + 2 * c->LayoutBorderPixels().height;
}

// ---- Base.

EkLayout::EkLayout(EkControl* owner) {
  // Without an owner the layout is on no list, and whoever created it must delete it.
  if (owner != nullptr) owner->layouts.Add(this);
}

// Controls outlive the layout, so each must lose its managingLayout pointer here or it would
// dangle. The call names the base version because overrides of derived classes no longer apply
// during this destructor.
EkLayout::~EkLayout() {
  while (controls.Count() > 0) EkLayout::RemoveControl(controls.Last());
}

void EkLayout::LoadFromXml(EkXmlItem& element) {
  EkReadIntegerAttribute(element, "layoutspace", layoutSpace);
  EkReadIntegerAttribute(element, "deflayoutborderx", defaultBorderX);
  EkReadIntegerAttribute(element, "deflayoutbordery", defaultBorderY);
}

void EkLayout::LoadControlAttributes(EkControl*, EkXmlItem&) {}

void EkLayout::AddControl(EkControl* control) {
  control->SetFlag(EkControlFlag::layoutManaged, true);
  // A negative default means not set, and the control then keeps its own border on that axis; 0 is
  // a real value and removes the border.
  if (defaultBorderX >= 0) control->layoutBorder.width = defaultBorderX;
  if (defaultBorderY >= 0) control->layoutBorder.height = defaultBorderY;
  control->managingLayout = this;
  controls.Add(control);
}

void EkLayout::RemoveControl(EkControl* control) {
  // Comes first: for a control that is not on the list this throws, and the control's flag and
  // managing layout stay untouched.
  controls.RemoveAt(controls.IndexOf(control));
  control->SetFlag(EkControlFlag::layoutManaged, false);
  control->managingLayout = nullptr;
}

void EkLayout::Add(EkControl* control) {
  AddControl(control);
  // AddControl alone keeps the old value; clearing it here means a spacing has to be set after
  // Add, not before.
  control->layoutSpace = 0;
}

// Goes through the virtual RemoveControl, so a kind with extra bookkeeping needs to override only
// that one.
void EkLayout::Remove(EkControl* control) { RemoveControl(control); }

EkRect EkLayout::Arrange(EkControl*, const EkRect& rect) { return rect; }

void EkLayout::AccumulateSize(EkControl*, EkSizeRecord&, const SizeComputer&) {}

void EkLayout::ComputeMinimalSize(EkControl* owner, EkSizeRecord& record) {
  AccumulateSize(owner, record, MinimalSizeComputer());
}

void EkLayout::ComputeCurrentSize(EkControl* owner, EkSizeRecord& record) {
  AccumulateSize(owner, record, CurrentSizeComputer());
}

uint8_t EkLayout::GetDrivenAxes() { return 0; }

void EkLayout::SetDefaultBorder(int32_t x, int32_t y) {
  defaultBorderX = x;
  defaultBorderY = y;
}

int32_t EkLayout::CountVisible(const SizeComputer& computer, bool heights, int32_t& largest) {
  int32_t n = 0;
  // Stays 0 when nothing is visible, which the side layouts treat like an empty strip.
  largest = 0;
  for (EkControl* c : controls)
    if (Visible(c)) {
      ++n;
      largest = std::max(largest, Outer(computer, c, heights));
    }
  return n;
}

int32_t EkLayout::CountVisibleChildren(const SizeComputer& computer, int32_t& maxWidth) {
  return CountVisible(computer, false, maxWidth);
}

int32_t EkLayout::CountVisibleChildrenOther(const SizeComputer& computer, int32_t& maxHeight) {
  return CountVisible(computer, true, maxHeight);
}

int32_t EkLayout::Spacing(EkControl* owner) {
  // The test is on the list, not on visibility: hidden controls still give a spacing.
  if (controls.Count() == 0) return 0;
  EkStyle* style = owner != nullptr ? owner->GetStyle() : nullptr;
  return (style != nullptr ? style->GetMetric(0) : 0) + EkDesktopPixels(layoutSpace);
}

// ---- Stacking routines.

void EkLayoutSideBase::LoadControlAttributes(EkControl* control, EkXmlItem& element) {
  // Stored unscaled; the stacking routines convert it with EkDesktopPixels when they use it.
  EkReadIntegerAttribute(element, "space", control->layoutSpace);
}

// The stacking routines run along one axis: down a column (vertical) or along
// a row. A column treats collapsed controls as fixed; a row lets a collapsed
// control with a ratio take its share.
EkLayoutSideBase::Measure EkLayoutSideBase::MeasureStack(bool vertical, int32_t across, const SizeComputer& computer,
                                                         int32_t spacing) {
  Measure m;
  for (EkControl* c : controls) {
    if (!Visible(c)) continue;
    int32_t ratio = Dim(c->layoutRatio, vertical);
    if (Plastic(c)) {
      EkSize border = c->LayoutBorderPixels();
      // The length along the stack follows from the room across it, less the border on both sides.
      // It is stored in the control's sizey (column) or sizex (row), so measuring changes the
      // control.
      int32_t length = c->StyleAdjust(vertical ? 0 : 1, across - 2 * Dim(border, !vertical));
      (vertical ? c->sizey : c->sizex) = length;
      (ratio != 0 ? m.plasticWithRatio : m.plasticWithoutRatio) += length;
      m.ratioSum += ratio;
    } else if (ratio == 0 || (vertical && Collapsed(c))) {
      m.fixed += Outer(computer, c, vertical);
    } else {
      m.ratioSum += ratio;
    }
    // Adds a spacing after the last control too; PlaceStack and StackNeed each give that one back.
    // Three controls of 20 with spacing 4 make 72 here, but occupy 68.
    m.fixed += spacing + EkDesktopPixels(c->layoutSpace);
  }
  return m;
}

void EkLayoutSideBase::PlaceStack(bool vertical, const EkRect& rect, int32_t fixed, int32_t ratioSum, int32_t spacing) {
  // The room shared by ratio controls. In 100 pixels with fixed 72 and spacing 4 it is 32. When
  // the fixed part is too long it stops at 0, so ratio controls get empty cells while fixed ones
  // keep their length.
  int64_t available = std::max<int64_t>(0, int64_t{Hi(rect, vertical)} - Lo(rect, vertical) + 1 - fixed + spacing);
  int32_t at = Lo(rect, vertical);
  for (EkControl* c : controls) {
    if (!Visible(c)) continue;
    int32_t ratio = Dim(c->layoutRatio, vertical);
    int32_t length;
    if (ratio == 0 || (vertical && Collapsed(c))) {
      EkSize size = c->GetEffectiveSize();
      length = Dim(size, vertical);
    } else {
      // Both running values must shrink together, or later controls would be given a share of
      // space already handed out.
      length = Share(available, ratio, ratioSum);
      available -= length;
      ratioSum -= ratio;
    }
    // Across the stack the cell keeps the full rectangle; only the edges along it change.
    EkRect cell = rect;
    Lo(cell, vertical) = at;
    Hi(cell, vertical) = at + length - 1;
    c->PlaceInCell(cell);
    at += length + EkDesktopPixels(c->layoutSpace) + spacing;
  }
}

int32_t EkLayoutSideBase::StackNeed(bool vertical, int32_t base, int32_t ratioSum, const SizeComputer& computer,
                                    int32_t spacing) {
  // Finds the shared length at which the most demanding ratio control still gets its size. Ratios
  // 1 and 3 with sizes 50 and 90 ask for 4 * 50 / 1 = 200 and 4 * 90 / 3 = 120; 200 wins and is
  // split into 50 and 150.
  int64_t r = 0;
  if (ratioSum >= 1)
    for (EkControl* c : controls) {
      int32_t ratio = Dim(c->layoutRatio, vertical);
      if (Visible(c) && !Plastic(c) && !(vertical && Collapsed(c)) && ratio != 0)
        r = std::max(r, int64_t{ratioSum} * Outer(computer, c, vertical) / ratio);
    }
  return static_cast<int32_t>(std::max<int64_t>(0, base + r - spacing));
}

// bit is 1 for width and 2 for height. A control without a ratio along the axis has a fixed length
// there, so its own driven axes do not count.
bool EkLayoutSideBase::DrivesAxis(uint8_t bit) {
  for (EkControl* c : controls) {
    if (!Visible(c)) continue;
    if (Dim(c->layoutRatio, bit != 1) <= 0) continue;
    // Starts at 0 for each control, so bits reported by one cannot leak into the next.
    uint8_t axes = 0;
    c->GetLayoutDrivenAxes(axes);
    if ((axes & bit) != 0) return true;
  }
  return false;
}

// The given length is a height for a column and yields a width, and the other way round for a row.
// The size computers read minimalSize for plastic controls, so this must run before they are
// asked.
void EkLayoutSideBase::FitAcross(EkControl* c, bool vertical, int32_t length) {
  Dim(c->minimalSize, !vertical) = c->StyleAdjust(vertical ? 1 : 0, length);
}

// ---- Side strips.

EkLayoutSide::EkLayoutSide(EkControl* owner, int32_t sideValue) : EkLayoutSideBase(owner), side(sideValue) {}

// side is a public field and can change after construction, so it is checked on use;
// AccumulateSize also indexes an array with it.
void EkLayoutSide::CheckSide() const {
  if (side < 0 || side > 3) throw EkException(EkTranslate("Invalid side-layout direction."));
}

EkControl* EkLayoutSide::SinglePlasticControl() {
  // Hidden controls count here, so a second control switches the fitting off even while it is
  // invisible.
  if (controls.Count() != 1) return nullptr;
  EkControl* c = controls[0];
  return Plastic(c) && Visible(c) ? c : nullptr;
}

EkRect EkLayoutSide::Arrange(EkControl* owner, const EkRect& r) {
  CheckSide();
  bool vertical = side == 0 || side == 2;  // a column of controls
  // Must precede the count below, which takes the strip's thickness from the minimal size set
  // here.
  if (EkControl* c = SinglePlasticControl()) FitAcross(c, vertical, Extent(r, vertical));
  int32_t spacing = Spacing(owner);
  CurrentSizeComputer current;
  int32_t extent = 0;
  int32_t n = vertical ? CountVisibleChildren(current, extent) : CountVisibleChildrenOther(current, extent);
  // With nothing to show, no spacing is taken either and the whole rectangle passes on.
  if (n == 0 || extent < 1) return r;
  Measure m = MeasureStack(vertical, extent, current, spacing);
  // The strip is cut across the stack from the near edge (left, top) or the far one.
  bool nearEdge = side < 2;
  EkRect strip = r;
  if (nearEdge)
    Hi(strip, !vertical) = Lo(r, !vertical) + extent - 1;
  else
    Lo(strip, !vertical) = Hi(r, !vertical) - extent + 1;
  // Plastic controls with a ratio are left out of the fixed part because PlaceStack gives them a
  // share instead.
  PlaceStack(vertical, strip, m.fixed + m.plasticWithoutRatio, m.ratioSum, spacing);
  // The spacing comes off together with the strip: a left strip of 30 with spacing 4 in 0..99
  // covers 0..29 and leaves 34..99.
  EkRect rest = r;
  if (nearEdge)
    Lo(rest, !vertical) = Lo(r, !vertical) + extent + spacing;
  else
    Hi(rest, !vertical) = Hi(r, !vertical) - extent - spacing;
  return rest;
}

void EkLayoutSide::AccumulateSize(EkControl* owner, EkSizeRecord& rec, const SizeComputer& computer) {
  CheckSide();
  bool vertical = side == 0 || side == 2;
  int32_t spacing = Spacing(owner);
  int32_t extent = 0, arranged = 0;
  int32_t n = vertical ? CountVisibleChildren(computer, extent) : CountVisibleChildrenOther(computer, extent);
  if (n == 0 || extent < 1) return;
  // The strip is arranged as thick as its controls are now (a control with a
  // ratio across it fills it); counted so, it never takes more than measured.
  if (vertical)
    CountVisibleChildren(CurrentSizeComputer(), arranged);
  else
    CountVisibleChildrenOther(CurrentSizeComputer(), arranged);
  extent = std::max(extent, arranged);
  Measure m = MeasureStack(vertical, extent, computer, spacing);
  int32_t need = StackNeed(vertical, m.fixed + m.plasticWithoutRatio, m.ratioSum, computer, spacing);
  // Indexed by side. The entry gets the part of the spacing that goes beyond the need still open:
  // with need 32, extent 30 and spacing 4 the strip takes 34, so 2 stick out. The limits keep it
  // at 0 when need remains and at the spacing when the controls themselves stick out. The two
  // sides along the strip are reset, the opposite one is kept.
  int32_t* trails[4] = {&rec.trailLeft, &rec.trailTop, &rec.trailRight, &rec.trailBottom};
  *trails[side] = std::clamp(rec.TakeStrip(vertical, spacing + extent, need), 0, spacing);
  *trails[vertical ? 1 : 0] = *trails[vertical ? 3 : 2] = 0;
}

void EkLayoutSide::ComputeMinimalSize(EkControl* owner, EkSizeRecord& record) {
  // An invalid side is only passed over here; the exception comes from AccumulateSize. With a
  // single plastic control the owner must not be null.
  if (EkControl* c = SinglePlasticControl(); c != nullptr && side >= 0 && side <= 3) {
    bool vertical = side == 0 || side == 2;
    EkStyle* style = owner->GetStyle();
    int32_t length = Dim(owner->minClientSize, vertical);
    if (style != nullptr) length = vertical ? style->ScaleY(length) : style->ScaleX(length);
    // Without a minimum given, wrapped text measured across nothing would stand
    // one character a line: it is measured across the owner as it is.
    if (length == 0) {
      EkSize size = owner->GetEffectiveSize();
      int32_t across = Dim(size, vertical);
      if (style != nullptr) across = style->SubtractFrameSize(owner, vertical, across);
      EkSize border = c->LayoutBorderPixels();
      length = std::max(across - 2 * Dim(border, vertical), Dim(c->minimalSize, vertical));
    }
    // Done before the base call, whose size computer starts from this minimal size.
    FitAcross(c, vertical, length);
  }
  EkLayout::ComputeMinimalSize(owner, record);
}

// A strip can stretch only along itself: top and bottom rows in width, left and right columns in
// height.
uint8_t EkLayoutSide::GetDrivenAxes() {
  if (side == 1 || side == 3) return DrivesAxis(1) ? 1 : 0;
  return DrivesAxis(2) ? 2 : 0;
}

// ---- Client layouts.

EkLayoutClient::EkLayoutClient(EkControl* owner, int32_t directionValue)
    : EkLayoutSideBase(owner), direction(directionValue) {}

EkRect EkLayoutClient::Arrange(EkControl* owner, const EkRect& r) {
  // Right before left and bottom before top: an empty rectangle under inclusive edges.
  constexpr EkRect kNothing{0, 0, -1, -1};
  // Only an empty list leaves nothing taken in the sums, yet the rectangle is used up either way,
  // even when every control is hidden.
  if (controls.Count() == 0) return kNothing;
  bool vertical = direction != 0;
  int32_t spacing = Spacing(owner);
  CurrentSizeComputer current;
  // Controls are measured across the full rectangle, not across the widest control as in a side
  // strip.
  Measure m = MeasureStack(vertical, Extent(r, !vertical), current, spacing);
  PlaceStack(vertical, r, m.fixed + m.plasticWithoutRatio, m.ratioSum, spacing);
  return kNothing;
}

void EkLayoutClient::AccumulateSize(EkControl* owner, EkSizeRecord& rec, const SizeComputer& computer) {
  if (controls.Count() == 0) return;
  bool vertical = direction != 0;
  int32_t spacing = Spacing(owner);
  int32_t extent = 0;
  int32_t n = vertical ? CountVisibleChildren(computer, extent) : CountVisibleChildrenOther(computer, extent);
  if (n > 0) {
    Measure m = MeasureStack(vertical, extent, computer, spacing);
    // Plastic controls with a ratio are added here because StackNeed passes over plastic controls.
    int32_t base = m.fixed + m.plasticWithRatio + m.plasticWithoutRatio;
    rec.TakeStrip(vertical, spacing + extent, StackNeed(vertical, base, m.ratioSum, computer, spacing));
  }
  // The trails describe the last strip, so values from earlier layouts must not survive this one.
  rec.trailLeft = rec.trailTop = rec.trailRight = rec.trailBottom = 0;
}

uint8_t EkLayoutClient::GetDrivenAxes() {
  return static_cast<uint8_t>((DrivesAxis(1) ? 1 : 0) | (DrivesAxis(2) ? 2 : 0));
}

// ---- Switch.

EkRect EkLayoutSwitch::Arrange(EkControl* owner, const EkRect& r) {
  for (EkControl* c : controls) {
    if (!Visible(c)) continue;
    int32_t spacing = Spacing(owner);
    EkSize size = c->GetEffectiveSize();
    EkRect slot = r;
    EkRect rest = r;
    for (bool y : {false, true})
      if (Dim(c->layoutRatio, y) == 0) {
        // An axis without a ratio gets the control's own size, cut at the rectangle: size 30 in
        // 0..99 ends at 29, size 120 at 99. With a ratio the slot keeps the full axis.
        Hi(slot, y) = std::min(Hi(r, y), Lo(r, y) + Dim(size, y) - 1);
        Lo(rest, y) = std::min(Hi(r, y), Lo(r, y) + Dim(size, y) + spacing - 1);
      }
    c->PlaceInCell(slot);
    // A control that stretches both ways fills the rectangle, so nothing is left over.
    if (c->layoutRatio.width > 0 && c->layoutRatio.height > 0) return {0, 0, -1, -1};
    return rest;
  }
  return r;
}

void EkLayoutSwitch::AccumulateSize(EkControl*, EkSizeRecord& rec, const SizeComputer& computer) {
  // Heights come first because a plastic control's width is derived from the final common height.
  // Hidden alternatives count too, so there is room for the largest, not just the one shown.
  int32_t h = 0;
  for (EkControl* c : controls) h = std::max(h, computer.Height(c));
  int32_t w = 0;
  for (EkControl* c : controls) w = std::max(w, Plastic(c) ? c->StyleAdjust(1, h) : computer.Width(c));
  rec.needX = std::max(rec.needX, w);
  rec.needY = std::max(rec.needY, h);
  rec.trailLeft = rec.trailTop = rec.trailRight = rec.trailBottom = 0;
}

// Joins the axes of all alternatives, hidden ones included, and does not look at ratios as
// DrivesAxis does.
uint8_t EkLayoutSwitch::GetDrivenAxes() {
  uint8_t bits = 0;
  for (EkControl* c : controls) {
    uint8_t axes = 0;
    c->GetLayoutDrivenAxes(axes);
    bits |= axes;
  }
  return bits;
}

// ---- Occupied border.

EkLayoutOccupyBorder::EkLayoutOccupyBorder(EkControl* owner, int32_t left, int32_t top, int32_t right, int32_t bottom)
    : EkLayout(owner), borderLeft(left), borderTop(top), borderRight(right), borderBottom(bottom) {}

void EkLayoutOccupyBorder::LoadFromXml(EkXmlItem& element) {
  EkLayout::LoadFromXml(element);
  EkReadIntegerAttribute(element, "x1", borderLeft);
  EkReadIntegerAttribute(element, "y1", borderTop);
  EkReadIntegerAttribute(element, "x2", borderRight);
  // Must follow the reading of "y1". Without "y2" the bottom takes the top's value, even over one
  // given to the constructor; the other borders keep theirs when their attribute is missing.
  if (!EkReadIntegerAttribute(element, "y2", borderBottom)) borderBottom = borderTop;
}

void EkLayoutOccupyBorder::Add(EkControl*) {
  throw EkException(EkFormat(EkTranslate("Service \"{0}\" is not implemented."), "add control to occupy-space layout"));
}

EkRect EkLayoutOccupyBorder::Arrange(EkControl*, const EkRect& r) {
  int32_t left = r.left + EkDesktopPixels(borderLeft), top = r.top + EkDesktopPixels(borderTop);
  // The far edges never pass the near ones, so at least one pixel remains: borders of 8 on both
  // sides of 0..9 give 8..8.
  return {left, top, std::max(left, r.right - EkDesktopPixels(borderRight)),
          std::max(top, r.bottom - EkDesktopPixels(borderBottom))};
}

void EkLayoutOccupyBorder::AccumulateSize(EkControl* owner, EkSizeRecord& rec, const SizeComputer&) {
  int32_t spacing = Spacing(owner);
  // Each axis: the borders become a need first, then are taken as consumed.
  auto axis = [spacing](int32_t& consumed, int32_t& need, int32_t borders) {
    need = std::max(need, borders);
    consumed += borders + spacing;
    need = std::max(0, need - borders - spacing);
  };
  // Each border is scaled by itself before adding, as in Arrange, so both round alike. With need
  // 50, borders adding up to 16 and no spacing, 16 is consumed and 34 is still needed.
  axis(rec.consumedX, rec.needX, EkDesktopPixels(borderLeft) + EkDesktopPixels(borderRight));
  axis(rec.consumedY, rec.needY, EkDesktopPixels(borderTop) + EkDesktopPixels(borderBottom));
  rec.trailLeft = rec.trailTop = rec.trailRight = rec.trailBottom = 0;
}
