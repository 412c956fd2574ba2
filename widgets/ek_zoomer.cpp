/*
 * Keeps a movable, resizable view inside a range and mirrors it in a scroll bar, the zoom buttons
 * and two optional bound doubles. The zoom, position and range methods first write the wanted
 * viewStart and viewSize, which may lie outside the range, and then call UpdateZoom, which
 * corrects them and passes the result on. Movement of the bar comes back through OnScroll and ends
 * in UpdateZoom as well. The callers hold the window lock exclusively while UpdateZoom takes it
 * again, so that lock has to allow the same thread to enter twice.
 */
#include "widgets/ek_zoomer.h"

#include "controls/ek_control_state.h"
#include "controls/ek_help.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>
#include <cmath>

namespace {

// The buttons' strips: beside a horizontal bar, below a vertical one.
int32_t ButtonSide(int32_t orientation) { return orientation == EkScrollBar::Horizontal ? 2 : 3; }

}  // namespace

EkZoomer::EkZoomer(EkControl* parentArg, const EkString& idArg, int32_t orientationArg, double minimumArg,
                   double maximumArg, double minimalSizeArg, EkZoomButtons buttons)
    : EkControl(parentArg, idArg),
      minimum(minimumArg),
      maximum(maximumArg),
      minimalSize(minimalSizeArg),
      viewStart(minimumArg),
      viewSize(maximumArg - minimumArg),
      orientation(orientationArg) {
  SetFlag(EkControlFlag::tabStop, false);
  controlType = EkControlType::Empty;
  Build(buttons, 1);
  UpdateZoom(false);
}

// Leaves scrollBar null, which is how LoadFromXml knows that nothing is built yet. UpdateZoom
// copes with this state by skipping the bar and the buttons.
EkZoomer::EkZoomer(EkControl* parentArg, const EkString& idArg)
    : EkControl(parentArg, idArg),
      minimum(0),
      maximum(1.0),
      minimalSize(0.1),
      viewStart(0),
      viewSize(1.0),
      orientation(EkScrollBar::Vertical) {
  SetFlag(EkControlFlag::tabStop, false);
  controlType = EkControlType::Empty;
}

// The bar's range here is provisional. Callers must run UpdateZoom afterwards to put it on the
// kScale scale.
void EkZoomer::Build(EkZoomButtons buttons, uint8_t barPlacement) {
  scrollBar = new EkScrollBar(this, "ScrollBar", orientation, 0, 100, 0, 10, 1);
  scrollBar->layoutPlacement = barPlacement;
  SetClientControl(scrollBar);
  scrollBar->SetFlag(EkControlFlag::useParentHelp, true);
  scrollBar->OnChanged.Connect(this, &EkZoomer::OnScroll);
  AddButtons(buttons);
}

void EkZoomer::RemoveButtons() {
  for (EkButton** button : {&zoomInButton, &zoomOutButton, &zoomDefaultButton}) {
    if (*button == nullptr) continue;
    // Read before the delete, because the pointer to the strip is a member of the button.
    EkLayout* strip = (*button)->managingLayout;
    delete *button;
    *button = nullptr;
    // A strip that is not in layouts gives -1 and is passed over.
    int32_t index = strip != nullptr ? layouts.IndexOf(strip) : -1;
    if (index >= 0) layouts.RemoveAt(index);
  }
}

void EkZoomer::AddButtons(EkZoomButtons buttons) {
  // Each button takes a strip of its own, so the first one ends up outermost.
  if (buttons & EkZoomButtons::ZoomDefault)
    zoomDefaultButton = AddButton("ZoomDefault", EkStdIcon::ZoomDefault, &EkZoomer::OnZoomDefault);
  // With all three buttons, ZoomIn is added last and so lies nearest to the bar. A button that is
  // not asked for keeps its old pointer, which is why RemoveButtons runs first on a rebuild.
  if (buttons & EkZoomButtons::ZoomOut) zoomOutButton = AddButton("ZoomOut", EkStdIcon::ZoomOut, &EkZoomer::OnZoomOut);
  if (buttons & EkZoomButtons::ZoomIn) zoomInButton = AddButton("ZoomIn", EkStdIcon::ZoomIn, &EkZoomer::OnZoomIn);
}

// The strip takes its side from the orientation at this moment. A later change of orientation
// therefore needs new buttons, as LoadFromXml makes them.
EkButton* EkZoomer::AddButton(const char* buttonId, int32_t icon, void (EkZoomer::*handler)(EkOnClickParams&)) {
  auto* button = new EkButton(this, buttonId, EkContentHandle::FromStdIcon(icon));
  button->SetFlag(EkControlFlag::useParentHelp, true);
  button->controlType = EkControlType::NoBackground;
  button->SetFlag(EkControlFlag::tabStop, false);
  button->layoutPlacement = 0;
  button->OnButtonClick.Connect(this, handler);
  (new EkLayoutSide(this, ButtonSide(orientation)))->Add(button);
  return button;
}

void EkZoomer::OnZoomIn(EkOnClickParams&) { ZoomIn(true); }
void EkZoomer::OnZoomOut(EkOnClickParams&) { ZoomOut(true); }
void EkZoomer::OnZoomDefault(EkOnClickParams&) { ZoomDefault(true); }

void EkZoomer::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (element.HasAttribute(EkString("vertical")))
    orientation =
        element.GetAttribute(EkString("vertical")).ToInteger() != 0 ? EkScrollBar::Vertical : EkScrollBar::Horizontal;
  // The values are only stored here; UpdateZoom at the end fits them together. An element giving
  // just ekmax="10" to a zoomer made by the XML constructor keeps the page size 1, so it shows
  // 0..1 of 0..10.
  EkReadDoubleAttribute(element, "ekmin", minimum);
  EkReadDoubleAttribute(element, "ekmax", maximum);
  EkReadDoubleAttribute(element, "minpagesize", 0.0, minimalSize);
  EkReadDoubleAttribute(element, "pagesize", viewSize);
  EkReadDoubleAttribute(element, "position", viewStart);
  if (scrollBar == nullptr) {
    Build(EkZoomButtons::All, 0);
  } else {
    // Built already: the bar follows the orientation and is placed as one
    // built here; all three buttons are made again beside it.
    scrollBar->SetOrientation(orientation);
    scrollBar->layoutPlacement = 0;
    RemoveButtons();
    AddButtons(EkZoomButtons::All);
  }
  UpdateZoom(false);
}

// The zoomer keeps these pointers without owning them, so the doubles must outlive it or be
// unbound first. Either pointer may be null, which turns that write off. The current view is
// written at once.
void EkZoomer::BindView(double* start, double* end) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  boundStart = start;
  boundEnd = end;
  UpdateZoom(false);
}

void EkZoomer::SetEnabledIfPresent(EkButton* button, bool enabled) {
  if (button != nullptr) button->SetEnabled(enabled);
}

void EkZoomer::UpdateZoom(bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  double span = maximum - minimum;
  // The size is settled first because the limit for the start depends on it. In a range 0..100, a
  // start of 95 with size 20 becomes 80, giving 80..100. The minimal size wins over the range:
  // with span 1 and minimal size 2 the size is 2 and the start is the minimum.
  viewSize = std::max(std::min(span, viewSize), minimalSize);
  viewStart = std::max(std::min(maximum - viewSize, viewStart), minimum);
  // Turns range units into fractions of the range. An empty range uses 1 to avoid dividing by
  // zero.
  double g = std::fabs(span) < 1e-50 ? 1.0 : 1.0 / span;
  if (scrollBar != nullptr) {
    // A page covers at least one unit, however small the view is. A view of a quarter of the range
    // gives about 268 million units.
    int32_t page = EkScrollBar::ToInt32(std::max(EkScrollBar::RoundHalfUp(viewSize * g * kScale), 1.0));
    scrollBar->SetRange(0, kScale, EkScrollBar::ToInt32((viewStart - minimum) * g * kScale), page, false);
    // One line step moves by lineFraction of the view, not of the range, so steps get finer as the
    // view shrinks: with 0.15 and a view of 20 it is 3.
    scrollBar->lineStep = EkScrollBar::ToInt32(lineFraction * viewSize * g * kScale);
  }
  SetEnabledIfPresent(zoomInButton, viewSize > minimalSize + 2.3e-308);
  SetEnabledIfPresent(zoomOutButton, span - 2.3e-308 > viewSize);
  SetEnabledIfPresent(zoomDefaultButton, span - 2.3e-308 > viewSize);
  if (boundStart != nullptr) *boundStart = viewStart;
  if (boundEnd != nullptr) *boundEnd = viewStart + viewSize;
  if (!notify) return;
  PostChanged();
  if (boundControl != nullptr) boundControl->Invalidate();
}

void EkZoomer::ZoomIn(bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The start moves before the size changes, since the step is half of what the old size loses.
  // With factor 0.5 the view 20..60 becomes 30..50 and keeps its centre at 40.
  viewStart += (1 - zoomFactor) * viewSize * 0.5;
  viewSize *= zoomFactor;
  UpdateZoom(notify);
}

void EkZoomer::ZoomOut(bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Here the size changes first, because the shift is measured on the new size: 30..50 grows to 40
  // and moves back by 10, to 20..60. The factor is a divisor and must not be zero.
  viewSize /= zoomFactor;
  viewStart -= viewSize * (1 - zoomFactor) * 0.5;
  UpdateZoom(notify);
}

void EkZoomer::ZoomInAt(double x, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The distance from x to the start shrinks by the same factor as the size, so x keeps its
  // relative place. For x = 30 in 20..60 the view becomes 25..45, with x still a quarter of the
  // way in.
  viewStart = x - (x - viewStart) * zoomFactor;
  viewSize *= zoomFactor;
  UpdateZoom(notify);
}

void EkZoomer::ZoomOutAt(double x, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  viewSize /= zoomFactor;
  viewStart = x - (x - viewStart) / zoomFactor;
  UpdateZoom(notify);
}

void EkZoomer::ZoomDefault(bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  viewSize = maximum - minimum;
  viewStart = minimum;
  UpdateZoom(notify);
}

// The fraction is a share of the whole range and leaves the member zoomFactor alone. In 0..100,
// the view 20..60 with fraction 0.2 becomes 30..50.
void EkZoomer::SetZoomFactor(double fraction, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  double size = (maximum - minimum) * fraction;
  viewStart = viewStart + viewSize * 0.5 - size * 0.5;
  viewSize = size;
  UpdateZoom(notify);
}

void EkZoomer::SetPosition(double start, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Compares with the corrected start, so asking again for a start outside the range does run the
  // update.
  if (start == viewStart) return;
  viewStart = start;
  UpdateZoom(notify);
}

void EkZoomer::SetVisibleSize(double size, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (size == viewSize) return;
  viewSize = size;
  UpdateZoom(notify);
}

// All four values are stored before the single update. Setting them one by one would limit a new
// view by the old range.
void EkZoomer::SetRangeAndView(double minimumArg, double maximumArg, double start, double size, bool notify) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  minimum = minimumArg;
  maximum = maximumArg;
  viewStart = start;
  viewSize = size;
  UpdateZoom(notify);
}

void EkZoomer::OnScroll(EkOnNotifyParams&) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (scrollBar == nullptr) return;
  // Reverses the conversion in UpdateZoom: in a range 0..100, a position halfway along kScale
  // gives a start of about 50. The view's size is unchanged.
  viewStart = minimum + scrollBar->position * (maximum - minimum) * (1.0 / kScale);
  UpdateZoom(true);
}

bool EkZoomer::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::SaveState(item);
  EkSaveRangeState(item, {minimum, maximum, viewStart, viewSize}, false);
  return true;
}

void EkZoomer::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  // The current values are passed in as the starting point, and the lambda below falls back to
  // them for each number separately.
  EkRangeState range = EkLoadRangeState(item, {minimum, maximum, viewStart, viewSize}, false);
  auto finite = [](double read, double current) { return std::isfinite(read) ? read : current; };
  SetRangeAndView(finite(range.minimum, minimum), finite(range.maximum, maximum), finite(range.position, viewStart),
                  finite(range.pageSize, viewSize), false);
}

void EkZoomer::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkStoreZoomerHelp(item);
}
