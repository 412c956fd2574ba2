/*
 * Turns scroll bar positions into the place and size of a container during layout. A bar change
 * does no moving itself: it requests a layout, and UpdateGeometry then runs the base arrangement,
 * settles which bars show, sets their ranges and writes the negated positions as the container's
 * offset. Two optional modes let that layout choose the bars, one by measuring the children at the
 * view's width, the other by comparing the container's minimal size with the view on both axes.
 * The viewer uses the second mode. Because ranges and bar choices come from the container's
 * minimal size, that size has to be current before a layout runs.
 */
#include "widgets/ek_scroller.h"

#include "controls/ek_help.h"
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "raster/ek_style.h"
#include "raster/ek_system_event.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int32_t kLineStep = 16;
constexpr int32_t kViewerBorder = 10;
constexpr int32_t kViewerMinimalWidth = 200;

// One axis of the arrangement: the bar (when shown) ranges over the extent
// and the container's offset and length along the axis follow.
void ScrollAxis(EkScrollBar* bar, int32_t client, int32_t minimal, int32_t& offset, int32_t& length) {
  // Without a shown bar the axis cannot scroll, so the container takes exactly the client length
  // at offset 0, which also undoes an offset left from a time when the bar was visible.
  if (!bar->GetFlag(EkControlFlag::visible)) {
    offset = 0;
    length = client;
    return;
  }
  // The container is at least as long as the view. With client 300 and minimal 800 the bar ranges
  // over 0..799 with a page of 300; with minimal 200 the extent equals the client and the range is
  // reset.
  int32_t extent = std::max(minimal, client);
  if (client < extent)
    bar->SetRange(0, extent - 1, bar->position, client, false);
  else
    bar->ResetRange(false);
  // Read after the range calls, so it follows whatever position the bar holds now. Position 120
  // puts the container at -120, showing its pixels from 120 on.
  offset = -bar->position;
  length = extent;
}

}  // namespace

// ---- EkScroller.

EkScroller::EkScroller(EkControl* parentArg, const EkString& idArg, int32_t type, EkScrollerBars bars)
    : EkControl(parentArg, idArg) {
  SetFlag(EkControlFlag::tabStop, false);
  controlType = type;
  auto* corner = new EkLayoutCorner(this);
  if (EkStyle* s = GetStyle()) corner->layoutSpace = s->GetMetric(EkStdSize::ScrollerLayoutSpace);
  // Both bars are created whatever the argument says, and an unwanted one is merely hidden; the
  // other methods use both pointers without a null check.
  horizontalBar = new EkScrollBar(this, "hscrollbar", EkScrollBar::Horizontal, 0, 100, 0, 10, 1);
  horizontalBar->lineStep = kLineStep;
  // The enumerators work as bits: Both is 3, so testing 1 and 2 shows both bars, while Vertical,
  // 2, leaves this one hidden.
  horizontalBar->SetFlag(EkControlFlag::visible, (static_cast<uint8_t>(bars) & 1) != 0);
  corner->bottom->Add(horizontalBar);
  verticalBar = new EkScrollBar(this, "vscrollbar", EkScrollBar::Vertical, 0, 100, 0, 10, 1);
  verticalBar->lineStep = kLineStep;
  verticalBar->SetFlag(EkControlFlag::visible, (static_cast<uint8_t>(bars) & 2) != 0);
  corner->right->Add(verticalBar);
  // A bar stays while the container fits, without a thumb.
  for (EkScrollBar* bar : {horizontalBar, verticalBar}) bar->thumbOnlyWhenScrolling = true;
  horizontalBar->OnChanged.Connect(this, &EkScroller::OnBarChanged);
  verticalBar->OnChanged.Connect(this, &EkScroller::OnBarChanged);
  container = new EkContainer(this, "container", false);
  container->SetFlag(EkControlFlag::helpFromChildren, true);
  SetClientControl(container);
  SetFlag(EkControlFlag::countFreeChildren, false);
  ApplyStyleDefaultSize();
}

// The new position is not applied here; UpdateGeometry reads it from the bar in the layout
// requested.
void EkScroller::OnBarChanged(EkOnNotifyParams&) { RequestLayout(); }

void EkScroller::GetContentMinimalSize(int32_t& width, int32_t& height) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Here a hidden bar appears as soon as it is needed, so its being hidden now must not force the
  // container's minimum on the scroller.
  if (barsOnlyWhenNeeded) return;
  if (!horizontalBar->GetFlag(EkControlFlag::visible)) width = container->minimalSize.width;
  if (!verticalBar->GetFlag(EkControlFlag::visible) && !verticalBarOnlyWhenNeeded)
    height = container->minimalSize.height;
}

// The base arrangement comes first because it sets the client rectangle that the fitting and the
// ranges are computed from. The fitting follows, since showing a bar changes that rectangle, and
// the ranges are set last, from the final view.
void EkScroller::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::UpdateGeometry();
  const int32_t contentHeight = verticalBarOnlyWhenNeeded ? FitVerticalBar() : container->minimalSize.height;
  if (barsOnlyWhenNeeded) FitBars();
  // With both bars hidden the arrangement made so far stands. With barsOnlyWhenNeeded the code
  // goes on even then, because a bar hidden just now may have left an offset that ScrollAxis has
  // to clear.
  if (!horizontalBar->GetFlag(EkControlFlag::visible) && !verticalBar->GetFlag(EkControlFlag::visible) &&
      !barsOnlyWhenNeeded)
    return;
  // Rectangles hold their last pixel, hence the + 1: left 0 and right 299 make a view of 300.
  ScrollAxis(horizontalBar, clientRect.right - clientRect.left + 1, container->minimalSize.width,
             container->layoutOffset.x, container->sizex);
  ScrollAxis(verticalBar, clientRect.bottom - clientRect.top + 1, contentHeight, container->layoutOffset.y,
             container->sizey);
  // Offsets and sizes were written straight into the container, so its absolute position has to be
  // derived again afterwards.
  container->UpdateAbsolutePosition();
}

void EkScroller::ShowVerticalBarOnlyWhenNeeded() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  verticalBarOnlyWhenNeeded = true;
  verticalBar->SetFlag(EkControlFlag::visible, false);
  // Placed here rather than as the client control, whose height the minimal
  // size would take.
  SetClientControl(nullptr);
  // From here on StackedHeight and ScrollAxis place the container, so the general layout has to
  // leave it alone.
  container->SetFlag(EkControlFlag::layoutManaged, false);
}

// Measures by really arranging: the container is put at the client origin without vertical offset,
// given this width, and its children are laid out. The container keeps that arrangement
// afterwards, so the last call made decides the width the children are left with.
int32_t EkScroller::StackedHeight(int32_t width) {
  container->posx = clientRect.left;
  container->posy = clientRect.top;
  container->layoutOffset.y = 0;
  container->sizex = width;
  container->sizey = clientRect.bottom - clientRect.top + 1;
  container->ArrangeChildren();
  int32_t lowest = 0;
  // Hidden children and those outside the layout do not count. A child at 40 with height 100 and a
  // border height of 10 reaches down to 150; without a counted child the result is 0.
  for (EkControl* child : container->children)
    if (child->GetFlag(EkControlFlag::visible) && child->GetFlag(EkControlFlag::layoutManaged))
      lowest = std::max(lowest, child->posy + child->GetEffectiveSize().height + child->LayoutBorderPixels().height);
  return lowest;
}

// Measures once at the full width and, if that overflows, again at the width left beside the bar.
// In a view 300 high, children reaching 280 keep the bar hidden; children reaching 450 show it,
// and the second height, perhaps 470 because texts wrap sooner, is the one UpdateGeometry scrolls
// over.
int32_t EkScroller::FitVerticalBar() {
  // Measured without the bar: a bar that narrows the view can only make the
  // children taller, so the choice holds once it is shown.
  if (verticalBar->GetFlag(EkControlFlag::visible)) {
    verticalBar->SetFlag(EkControlFlag::visible, false);
    EkControl::UpdateGeometry();
  }
  int32_t height = StackedHeight(clientRect.right - clientRect.left + 1);
  if (height <= clientRect.bottom - clientRect.top + 1) {
    // With everything in view the bar goes back to the start, so it does not reappear later at an
    // old position.
    verticalBar->SetPosition(0, false);
    return height;
  }
  verticalBar->SetFlag(EkControlFlag::visible, true);
  EkControl::UpdateGeometry();
  return StackedHeight(clientRect.right - clientRect.left + 1);
}

// Starts with both bars hidden, which lets a bar that is no longer needed disappear. Take a view
// of 400 by 300, bars 16 thick and a container minimum of 390 by 500. The first pass finds it too
// tall, the second shows the vertical bar and finds 390 wider than the remaining 384, and the
// third shows both and ends.
void EkScroller::FitBars() {
  // A shown bar only narrows the view, so bars are added, never taken back,
  // until the choice holds: at most both. Positions stay while a bar is
  // hidden on the way.
  bool horizontal = false, vertical = false;
  for (;;) {
    bool changed = false;
    for (auto [bar, on] : {std::pair{horizontalBar, horizontal}, std::pair{verticalBar, vertical}}) {
      if (bar->GetFlag(EkControlFlag::visible) == on) continue;
      bar->SetFlag(EkControlFlag::visible, on);
      changed = true;
    }
    if (changed) EkControl::UpdateGeometry();
    const bool wider = container->minimalSize.width > clientRect.right - clientRect.left + 1;
    const bool taller = container->minimalSize.height > clientRect.bottom - clientRect.top + 1;
    // The exit asks for equality, so it counts on a need once found being found again in the
    // smaller view of a later pass.
    if (wider == horizontal && taller == vertical) break;
    horizontal = horizontal || wider;
    vertical = vertical || taller;
  }
  for (EkScrollBar* bar : {horizontalBar, verticalBar})
    if (!bar->GetFlag(EkControlFlag::visible)) bar->SetPosition(0, false);
}

void EkScroller::Refresh() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // UpdateGeometry takes the extents from these sizes, so they are brought up to date before the
  // layout is requested.
  container->UpdateMinimalSizes();
  RequestLayout();
}

void EkScroller::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  bool on = false;
  // When the read returns false the bar keeps the visibility it already has.
  if (EkReadFlagAttribute(element, "hscrollbar", on)) horizontalBar->SetVisible(on);
  if (EkReadFlagAttribute(element, "vscrollbar", on)) verticalBar->SetVisible(on);
}

int32_t EkScroller::OnEvent(const EkSystemEvent& event) {
  // A hidden bar does not scroll.
  if (event.type == EkSystemEvent::MouseWheel && verticalBar->GetFlag(EkControlFlag::visible))
    return verticalBar->OnEvent(event);
  // A wheel turn over a hidden vertical bar also ends up here and is left to the base control.
  return EkControl::OnEvent(event);
}

// Moves the view by the least amount that works. With a view of 300 at position 0, an item at 350
// of height 50 ends at 400, so the position becomes 100. The descendant must not be null, as its
// height is read unconditionally.
void EkScroller::ScrollIntoView(EkControl* descendant) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (!verticalBar->GetFlag(EkControlFlag::visible)) return;
  int32_t top = 0;
  // Positions are relative to the parent, so they are added up to the container to get the
  // distance from its top.
  for (EkControl* c = descendant; c != nullptr && c != container; c = c->parent) top += c->posy;
  const int32_t height = descendant->GetEffectiveSize().height;
  const int32_t view = clientRect.bottom - clientRect.top + 1;
  int32_t position = verticalBar->position;
  if (top + height > position + view) position = top + height - view;
  // Tested second so that the top wins for a tall item: at 350 with height 500 in a view of 300,
  // the line above gives 550 and this one brings it back to 350.
  if (top < position) position = top;
  verticalBar->SetPosition(position, false);
  // The container's offset is derived from the bar during arrangement; without this step the new
  // position would not move it.
  RearrangeTree();
  Invalidate();
}

// ---- EkViewer.

EkViewer::EkViewer(EkControl* parentArg, const EkString& idArg, const EkContentHandle& content, bool fitToScreen)
    : EkScroller(parentArg, idArg, EkControlType::Control, EkScrollerBars::Both) {
  new EkLayoutOccupyBorder(container, kViewerBorder, kViewerBorder, kViewerBorder, kViewerBorder);
  text = new EkStaticMultiLine(container, "static", EkString(), 0);
  text->SetContent(content);
  text->layoutRatio = {100, 100};
  text->minClientSize.width = kViewerMinimalWidth;
  container->SetClientControl(text);
  barsOnlyWhenNeeded = true;
  // Has to come after the content is set and before the text becomes plastic, because it asks for
  // the text's unwrapped preferred size first.
  if (fitToScreen) FitToScreen();
  text->SetFlag(EkControlFlag::plastic, true);
  for (EkControl* part : {static_cast<EkControl*>(container), static_cast<EkControl*>(text)})
    part->SetFlag(EkControlFlag::useParentHelp, true);
}

void EkViewer::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  static constexpr const char* kLines[] = {
      "<control>Mouse wheel</control> scrolls the text up and down.",
      "<control>Scroll bars</control> move the view when the text does not fit.",
  };
  EkStoreTypeHelp(item, "Viewer", "Viewer shows a text that may not fit in the window. ", kLines);
}

// Picks a text width whose height roughly follows the proportions of the work area, then measures
// the height at that width.
void EkViewer::FitToScreen() {
  // The label measures with a drawer from the style's renderer: its preferred
  // size while it is not plastic yet, and its height for a width.
  EkRect area = GetWorkArea(window);
  int32_t halfWidth = (area.right - area.left + 1) / 2;
  int32_t halfHeight = (area.bottom - area.top + 1) / 2;
  int32_t eighthWidth = (area.right - area.left + 1) / 8;
  int32_t w = 0, h = 0;
  text->GetContentMinimalSize(w, h);
  bool fitted = false;
  // A text wider than half the work area is wrapped at that half first. If the wrapped height is
  // acceptable, it still goes through the reshaping below, now with the wrapped size as its area.
  if (halfWidth < w) {
    w = halfWidth;
    h = text->ComputePlasticSize(0, w);
    if (h > halfHeight) {
      // Taller than half the screen even at half its width: the text scrolls.
      h = halfHeight;
      fitted = true;
    }
  }
  if (!fitted) {
    // Keeps the text's area but gives it the work area's shape. For a work area of 1920 by 1080
    // and a text of 600 by 100, 60000 * 960 / 540 is about 106667, whose root gives a width near
    // 326. The max avoids a division by zero.
    double aspect = static_cast<double>(h) * w * halfWidth / std::max(halfHeight, 1);
    // A text of 100 by 20 would come out about 60 wide; the lower bound, an eighth of 1920, makes
    // it 240.
    w = std::max(EkScrollBar::ToInt32(std::sqrt(aspect)), eighthWidth);
    h = text->ComputePlasticSize(0, w);
  }
  // Measured in pixels; minClientSize is in the style's unscaled units.
  text->minClientSize = text->UnscaledSize({w, h});
  minClientSize = UnscaledSize({w, h});
}
