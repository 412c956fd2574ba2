// Content measures and the sizing passes of the control base: minimal and
// preferred sizes, the plastic aspect search, arrangement, geometry and
// applying a size.
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_layout.h"
#include "core/ek_sync.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"
#include "raster/ek_window_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The outer size of a control from its layouts, client control, free
// children and content: minimal (the minimal-size pass) or preferred.
EkSize MeasureOuter(EkControl* c, bool minimal) {
  // The inner size is what the layouts consume plus the largest need of whatever shares the
  // remaining space; the style then turns that into an outer size. Needs are combined with max,
  // consumed space is added.
  EkStyle* style = c->GetStyle();
  EkSizeRecord rec;
  bool nothingInside = true;
  for (EkLayout* layout : c->layouts) {
    if (minimal)
      layout->ComputeMinimalSize(c, rec);
    else
      layout->ComputeCurrentSize(c, rec);
  }
  // Zero means no minimum is set on that axis. With a style the value is scaled first, without one
  // it is taken as it stands.
  if (c->minClientSize.width != 0)
    rec.needX = std::max(rec.needX, style != nullptr ? style->ScaleX(c->minClientSize.width) : c->minClientSize.width);
  if (c->minClientSize.height != 0)
    rec.needY =
        std::max(rec.needY, style != nullptr ? style->ScaleY(c->minClientSize.height) : c->minClientSize.height);

  EkControl* client = c->clientControl;
  if (client != nullptr && client->GetFlag(EkControlFlag::visible)) {
    if (client->GetFlag(EkControlFlag::plastic)) {
      // A: the height first; B: the width first. The cheaper growth wins, B on a tie.
      int32_t hA = std::max(rec.needY, client->minimalSize.height);
      // StyleAdjust with 1 yields a width for a height, with 0 a height for a width. Take needs of
      // 100 by 50 and a client minimum of 80 by 60. If height 60 requires width 130, A grows by 30
      // + 10 = 40; if width 100 requires height 80, B grows by 30 and wins.
      int32_t wA = std::max(rec.needX, client->StyleAdjust(1, hA));
      int32_t wB = std::max(rec.needX, client->minimalSize.width);
      int32_t hB = std::max(rec.needY, client->StyleAdjust(0, wB));
      auto cost = [&](int32_t w, int32_t h) {
        return int64_t{std::max(w - rec.needX, 0)} + std::max(h - rec.needY, 0);
      };
      bool takeA = cost(wA, hA) < cost(wB, hB);
      rec.needX = takeA ? wA : wB;
      rec.needY = takeA ? hA : hB;
    } else {
      EkSize size = minimal ? client->minimalSize : client->GetEffectiveSize();
      rec.needX = std::max(rec.needX, size.width);
      rec.needY = std::max(rec.needY, size.height);
    }
    const EkSize border = client->LayoutBorderPixels();
    // The border is added after the comparison, once for each side, so it widens the need even
    // when the client was not the largest item.
    rec.needX += 2 * border.width;
    rec.needY += 2 * border.height;
    nothingInside = false;
  }

  if (c->GetFlag(EkControlFlag::countFreeChildren)) {
    for (EkControl* child : c->children) {
      if (!child->GetFlag(EkControlFlag::visible) || child->GetFlag(EkControlFlag::layoutManaged) ||
          child->GetFlag(EkControlFlag::overlay))
        continue;
      EkSize size = child->GetEffectiveSize();
      // The far edge counts, not the size alone: a child at 30 with width 50 needs 80.
      rec.needX = std::max(rec.needX, child->posx + size.width);
      rec.needY = std::max(rec.needY, child->posy + size.height);
      nothingInside = false;
    }
  }

  bool adapt = c->GetFlag(EkControlFlag::plasticAdaptSize);
  if (adapt) {
    int32_t w = rec.needX, h = rec.needY;
    c->AdaptPlasticSize(w, h);
    rec.needX = std::max(rec.needX, w);
    rec.needY = std::max(rec.needY, h);
  }
  if (nothingInside) {
    // Only strips inside: their outermost trailing spacing goes.
    rec.consumedX -= rec.trailLeft + rec.trailRight;
    rec.consumedY -= rec.trailTop + rec.trailBottom;
  }
  // The plastic search above already starts from the minimal content size, so content is asked for
  // here only without it.
  if (!adapt) {
    int32_t w = 0, h = 0;
    if (minimal)
      c->GetContentMinimalSize(w, h);
    else
      c->GetContentSize(w, h);
    rec.needX = std::max(rec.needX, w);
    rec.needY = std::max(rec.needY, h);
  }

  int32_t innerW = rec.consumedX + rec.needX, innerH = rec.consumedY + rec.needY;
  EkSize outer{innerW, innerH};
  if (style != nullptr) {
    int32_t minW = 0, minH = 0;
    style->GetMinimalClientSize(c, minW, minH);
    // The style's minimum applies to the inner size, before the frame is added. Without a style
    // the outer size equals the inner one.
    style->SizeFromContent(c, std::max(innerW, minW), std::max(innerH, minH), outer.width, outer.height, 0);
  }
  return outer;
}

}  // namespace

void EkControl::GetContentMinimalSize(int32_t& width, int32_t& height) { width = height = 0; }

// Falling back to the minimal size gives both measuring passes the same content by default.
void EkControl::GetContentSize(int32_t& width, int32_t& height) { GetContentMinimalSize(width, height); }

void EkControl::GetLayoutDrivenAxes(uint8_t& bits) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bits = 0;
  // The client control must come before the layouts: the nested call resets bits to 0 and would
  // wipe out anything they had added. Bit 1 stands for the width, bit 2 for the height, so 3 ends
  // the loop early.
  if (clientControl != nullptr && clientControl->GetFlag(EkControlFlag::visible))
    clientControl->GetLayoutDrivenAxes(bits);
  for (int32_t i = 0; i < layouts.Count() && bits != 3; ++i) bits |= layouts[i]->GetDrivenAxes();
}

void EkControl::UpdateMinimalSizes() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Children go first because measuring a control reads the minimal size of its client control.
  for (EkControl* child : children) child->UpdateMinimalSizes();
  EkSize outer = MeasureOuter(this, true);
  if (GetFlag(EkControlFlag::autoDetectMinimalSize)) minimalSize = outer;
  if (GetFlag(EkControlFlag::styleDefaultSize) && !GetFlag(EkControlFlag::overlay)) {
    int32_t w = std::max(sizex, outer.width), h = std::max(sizey, outer.height);
    if (window == this) {
      // A window keeps its minimum along the axes nothing inside can use.
      uint8_t axes = 0;
      GetLayoutDrivenAxes(axes);
      // On an axis nothing drives, the measured size replaces the maximum and may shrink the
      // window: with a width of 400, a measured 250 and only the height driven, the width becomes
      // 250.
      if ((axes & 1) == 0) w = outer.width;
      if ((axes & 2) == 0) h = outer.height;
    }
    ApplySize(w, h);
  }
}

void EkControl::ComputeSize() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkSize outer = MeasureOuter(this, false);
  // The size can only grow here, while the minimum takes the bare measurement: a width of 300 with
  // 200 measured stays 300 and gets a minimum of 200.
  ApplySize(std::max(sizex, outer.width), std::max(sizey, outer.height));
  minimalSize = outer;
}

// Mode 0 takes a width and returns a height, mode 1 the reverse. A control with plasticAdaptSize
// set must supply its own version, as this one throws.
int32_t EkControl::ComputePlasticSize(int32_t, int32_t) { ThrowNotImplemented("compute plastic control size"); }

void EkControl::AdaptPlasticSize(int32_t& needX, int32_t& needY) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  bool wasPlastic = GetFlag(EkControlFlag::plastic);
  // The flag stays set during the search, and the destructor of Restore puts the old value back
  // even when ComputePlasticSize throws.
  SetFlag(EkControlFlag::plastic, true);
  struct Restore {
    EkControl* control;
    bool value;
    ~Restore() { control->SetFlag(EkControlFlag::plastic, value); }
  } restore{this, wasPlastic};

  // The search keeps two candidates, a narrow one (wN, hN) from the minimal content and a wide one
  // (wW, hW) from the work area.
  int32_t wN = 0, contentHeight = 0;
  GetContentMinimalSize(wN, contentHeight);
  int32_t hN = ComputePlasticSize(0, wN);

  EkRect area = GetWindowWorkArea();
  int32_t areaW = area.right - area.left + 1, areaH = area.bottom - area.top + 1;
  double aspect = (areaH > 0 && areaW > 0 ? static_cast<double>(areaW) / areaH : 1.0) * layoutScale;

  EkStyle* style = GetStyle();
  int32_t wideWidth = style != nullptr ? style->SubtractFrameSize(this, false, areaW) : areaW;
  int32_t hW = ComputePlasticSize(0, wideWidth);
  // The wide candidate is pulled in to the width its height really requires, which may be less
  // than the work area offers.
  int32_t wW = ComputePlasticSize(1, hW);

  // How far a candidate is from the aspect, as a factor of at least 1.
  auto deviation = [aspect](int32_t w, int32_t h) {
    double d = aspect * h / std::max(w, 1);
    return d > 0 && d < 1 ? 1 / d : d;
  };
  for (int round = 0; round < 4; ++round) {
    // The next width is the mean of the widths that would suit both heights: with aspect 2 and
    // heights 100 and 300, m is 800 and w is 400.
    double m = aspect * hW + aspect * hN;
    int32_t w = static_cast<int32_t>(std::floor(m + 0.5)) / 2;
    int32_t h = ComputePlasticSize(0, w);
    int32_t w2 = ComputePlasticSize(1, h);
    // A guess that lands on an existing end would add no new candidate, so the midpoint of the two
    // widths is tried instead.
    if (w2 == wN || w2 == wW) {
      w = (wN + wW) / 2;
      h = ComputePlasticSize(0, w);
      w2 = ComputePlasticSize(1, h);
    }
    // The candidate further from the aspect is replaced; on a tie it is the wide one. After four
    // rounds the wide one is the result.
    if (deviation(wN, hN) > deviation(wW, hW)) {
      wN = w2;
      hN = h;
    } else {
      wW = w2;
      hW = h;
    }
  }
  needX = std::max(needX, wW);
  needY = std::max(needY, hW);
}

void EkControl::ArrangeChildren() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  UpdateClientRects();
  UpdateAbsolutePosition();
  EkStyle* style = GetStyle();
  for (EkControl* child : children)
    if (child->GetFlag(EkControlFlag::collapsed) && style != nullptr)
      style->GetCaptionSize(child, child->collapsedSize.width, child->collapsedSize.height);
  EkRect r = clientRect;
  // Each layout receives the rectangle the previous one left over, so their order matters. What
  // remains at the end goes to the client control.
  for (EkLayout* layout : layouts) r = layout->Arrange(this, r);
  clientRect = r;
  frameRect = EkRect::Intersect(frameRect, r);
  if (clientControl != nullptr) clientControl->PlaceInCell(clientRect);
}

void EkControl::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if ((captionFlags & CaptionHelp) != 0 && !GetFlag(EkControlFlag::useParentHelp)) UpdateHelpButton();
  if (EkStyle* style = GetStyle()) {
    style->PrepareControl(this);
    if (EkRenderer* renderer = style->GetRenderer(this)) renderer->GeometryChanged(this);
    SetFlag(EkControlFlag::styleResources, true);
  }
  ArrangeChildren();
  if (parent == nullptr) {
    EkSize size = GetEffectiveSize();
    visibleRect = {0, 0, size.width - 1, size.height - 1};
    return;
  }
  // This reads the parent's visible and client rectangles, so the parent's geometry must be
  // updated first. An overlay is clipped to the visible part alone, not to the client area.
  EkRect r = EkRect::Intersect(GetPosition(), parent->visibleRect);
  if (!GetFlag(EkControlFlag::overlay))
    r = EkRect::Intersect(r, GetFlag(EkControlFlag::layoutManaged) ? parent->layoutClientRect : parent->clientRect);
  int32_t dx = GetLayoutX(), dy = GetLayoutY();
  // The result moves into the control's own coordinates: a control at x 30, visible up to 99 in
  // its parent, gets 0 to 69.
  visibleRect = {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

void EkControl::ApplySize(int32_t width, int32_t height) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (width == sizex && height == sizey) return;
  EkSize oldSize{sizex, sizey};
  sizex = width;
  sizey = height;
  bool realized = window->GetFlag(EkControlFlag::windowRealized);
  if (window == this) {
    // A realized window requests a layout rather than arranging at once; an unrealized one just
    // keeps the new size.
    if (realized) RequestLayout();
    EkWindowSystem* system = EkGetWindowSystem();
    if (GetFlag(EkControlFlag::nativeWindow) && system != nullptr) {
      system->ResizeSystemWindow(this, {width, height});
      OnResize(oldSize, {width, height});
    }
    return;
  }
  // Before realization the stored size is enough, because RealizeLayout arranges the whole tree at
  // its end.
  if (!realized) return;
  if (GetFlag(EkControlFlag::layoutManaged) && parent != nullptr) {
    // A managed child's new size can move its siblings, so the parent is arranged and repainted as
    // a whole.
    parent->RearrangeTree();
    parent->Invalidate();
  } else {
    Invalidate();
  }
}

void EkControl::ComputeSizes() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Children are sized first so that the parent measures their new sizes.
  for (EkControl* child : children) child->ComputeSizes();
  if (GetFlag(EkControlFlag::adaptSize)) ComputeSize();
}

namespace {

// A top-level window starts no larger than the work area of its monitor,
// its minimum included, so that all of it can be seen and reached.
void FitInWorkArea(EkControl* w) {
  if (!EkIsTopLevelWindow(w)) return;
  EkRect work = w->GetWindowWorkArea();
  // The extents are computed in 64 bits because right minus left can overflow 32. An empty or
  // oversized area leaves the window as it is.
  int64_t wideExtent = int64_t{work.right} - work.left + 1, highExtent = int64_t{work.bottom} - work.top + 1;
  if (wideExtent < 1 || highExtent < 1 || wideExtent > INT32_MAX || highExtent > INT32_MAX) return;
  auto wide = static_cast<int32_t>(wideExtent), high = static_cast<int32_t>(highExtent);
  w->minimalSize = {std::min(w->minimalSize.width, wide), std::min(w->minimalSize.height, high)};
  w->ApplySize(std::min(w->sizex, wide), std::min(w->sizey, high));
}

void ApplyDefaultSizes(EkControl* c, EkStyle* style) {
  // Sizes are written directly, without ApplySize, so no layout or repaint starts while the
  // defaults are being set.
  if (c->GetFlag(EkControlFlag::layoutManaged) && c->GetFlag(EkControlFlag::styleDefaultSize))
    style->GetDefaultSize(c, c->sizex, c->sizey);
  for (EkControl* child : c->children) ApplyDefaultSizes(child, style);
}

}  // namespace

void EkControl::RealizeLayout() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl* w = window;
  // Clearing the flag keeps the ApplySize calls below from arranging or repainting halfway
  // through.
  w->SetFlag(EkControlFlag::windowRealized, false);
  bool first = !w->GetFlag(EkControlFlag::initialSizeDone);
  if (first) {
    w->SetFlag(EkControlFlag::initialSizeDone, true);
    w->ComputeSizes();
  }
  if (!w->GetFlag(EkControlFlag::minimalSizesDetected) && w->GetFlag(EkControlFlag::autoDetectMinimalSize)) {
    w->SetFlag(EkControlFlag::minimalSizesDetected, true);
    // Defaults must be in place before the minimal sizes are measured, since measuring and growing
    // start from the current sizes.
    if (EkStyle* style = w->GetStyle()) ApplyDefaultSizes(w, style);
    w->UpdateMinimalSizes();
    uint8_t axes = 0;
    w->GetLayoutDrivenAxes(axes);
    w->SetFlag(EkControlFlag::resizableX, (axes & 1) != 0);
    w->SetFlag(EkControlFlag::resizableY, (axes & 2) != 0);
  }
  // The fit comes after both measuring passes, as either could enlarge the window again.
  if (first) FitInWorkArea(w);
  w->SetFlag(EkControlFlag::windowRealized, true);
  w->RearrangeTree();
}

void EkControl::RearrangeTree() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  UpdateGeometry();
  SetFlag(EkControlFlag::geometryDone, true);
  // Parents are finished before their children, which clip against them. An invisible child is
  // skipped with its whole subtree.
  for (EkControl* child : children)
    if (child->GetFlag(EkControlFlag::visible)) child->RearrangeTree();
}

EkSize EkControl::GetMinimalClientSize() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  // Each axis falls back on its own: a client minimum of 200 by 0 with a minimal size of 150 by 90
  // gives 200 by 90.
  return {minClientSize.width > 0 ? minClientSize.width : minimalSize.width,
          minClientSize.height > 0 ? minClientSize.height : minimalSize.height};
}

void EkControl::GetSizeLimits(EkSize& minimal, EkSize& maximal) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  minimal = minimalSize;
  maximal = GetMaximalSize();
}
