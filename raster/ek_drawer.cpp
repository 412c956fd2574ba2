// The offset view: each slot shifts its destination and goes to the target
// (the placement slots, raster/ek_drawer_placement.cpp, draw through this
// drawer's own BitBlt and StretchBlt instead).
#include "raster/ek_drawer.h"

#include "core/ek_enum_tables.h"

// Adds the view's offset to destination coordinates and hands the call to the target, while source
// positions, sizes, radii and colours pass through unchanged. Clip rectangles are translated both
// ways, so callers work purely in view coordinates. The pen, the clip and the state are kept by
// the target, not here, so views over one target share them. A width or height of its own only
// changes what is reported and cuts nothing: with 0, a target 100 wide and an offset of 30 report
// 70.
int32_t EkDrawer::GetWidth() { return width_ != 0 ? width_ : target_->GetWidth() - offsetX_; }
int32_t EkDrawer::GetHeight() { return height_ != 0 ? height_ : target_->GetHeight() - offsetY_; }
EkBitmap* EkDrawer::GetIcon(int32_t index) { return target_->GetIcon(index); }
EkBitmap* EkDrawer::GetBitmap(int32_t index) { return target_->GetBitmap(index); }
EkFont* EkDrawer::GetFont(int32_t index) { return target_->GetFont(index); }
EkColor EkDrawer::GetColor(int32_t index) { return target_->GetColor(index); }
int32_t EkDrawer::GetMetric(int32_t index) { return target_->GetMetric(index); }
int32_t EkDrawer::GetStateAlpha() { return target_->GetStateAlpha(); }
int32_t EkDrawer::ScaleX(int32_t size) { return target_->ScaleX(size); }
int32_t EkDrawer::ScaleY(int32_t size) { return target_->ScaleY(size); }
uint8_t EkDrawer::GetState() { return target_->GetState(); }
// The view keeps no copy of the state, so what is set here is what the target answers from then
// on.
void EkDrawer::SetState(uint8_t state) { target_->SetState(state); }

// The inverse of SetClipRect, which is what lets EkDrawerClip save and restore through a view.
// With offset 10, a target clip starting at 0 reads as -10 here, so negative edges are normal.
EkRect EkDrawer::GetClipRect() {
  const EkRect c = target_->GetClipRect();
  return EkRect{c.left - offsetX_, c.top - offsetY_, c.right - offsetX_, c.bottom - offsetY_};
}

// Replaces the target's clip instead of narrowing it, and the view's own width and height are not
// applied. A caller that wants a smaller area must intersect with GetClipRect first.
void EkDrawer::SetClipRect(const EkRect& r) {
  target_->SetClipRect(EkRect{r.left + offsetX_, r.top + offsetY_, r.right + offsetX_, r.bottom + offsetY_});
}

void EkDrawer::BitBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t sx,
                      int32_t sy, int32_t alpha, int32_t op) {
  // Only the destination moves. With offset 5, left 2 becomes 7 while sx stays, so the same source
  // pixels arrive at the shifted place.
  target_->BitBlt(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, source, sx, sy, alpha, op);
}

void EkDrawer::DrawAlphaMask(int32_t left, int32_t top, int32_t right, int32_t bottom, EkAlphaMask& mask, int32_t mx,
                             int32_t my, EkColor color, int32_t op) {
  target_->DrawAlphaMask(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, mask, mx, my, color, op);
}

void EkDrawer::StretchBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                          int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) {
  // Both destination edges move by the same amount, so the width, and with it the scale, stays as
  // the caller gave it.
  target_->StretchBlt(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, source, srcLeft, srcTop,
                      srcRight, srcBottom, alpha, op);
}

void EkDrawer::AlignedTextOut(EkFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              const EkString& text, int32_t align, EkColor color, int32_t) {
  // The caller's operator is an unnamed parameter and is dropped, so even 0, which draws nothing
  // in other slots, reaches the target as Alphablend.
  target_->AlignedTextOut(font, left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, text, align,
                          color, EkColorOp::Alphablend);
}

// The pen is stored shifted, in target coordinates. A LineTo through a view with another offset
// still starts from this target point.
void EkDrawer::MoveTo(int32_t x, int32_t y) { target_->MoveTo(x + offsetX_, y + offsetY_); }

void EkDrawer::LineTo(int32_t x, int32_t y, EkColor color, int32_t op) {
  target_->LineTo(x + offsetX_, y + offsetY_, color, op);
}

// The integer offset is widened to double, so fractions survive: 1.5 with offset 10 gives 11.5.
void EkDrawer::MoveToF(double x, double y) { target_->MoveToF(x + offsetX_, y + offsetY_); }

void EkDrawer::LineToF(double x, double y, EkColor color, int32_t op) {
  target_->LineToF(x + offsetX_, y + offsetY_, color, op);
}

void EkDrawer::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color, int32_t op) {
  target_->Rectangle(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, color, op);
}

void EkDrawer::FillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color, int32_t op) {
  target_->FillRectangle(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, color, op);
}

void EkDrawer::FillRectangleGradient(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color1,
                                     EkColor color2, int32_t direction, int32_t op) {
  target_->FillRectangleGradient(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, color1, color2,
                                 direction, op);
}

void EkDrawer::RoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius, EkColor color,
                              int32_t op) {
  target_->RoundRectangle(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, radius, color, op);
}

void EkDrawer::FillRoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius,
                                  EkColor color, int32_t op) {
  target_->FillRoundRectangle(left + offsetX_, top + offsetY_, right + offsetX_, bottom + offsetY_, radius, color, op);
}

void EkDrawer::Circle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op) {
  target_->Circle(cx + offsetX_, cy + offsetY_, radius, color, op);
}

void EkDrawer::FillCircle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op) {
  target_->FillCircle(cx + offsetX_, cy + offsetY_, radius, color, op);
}

namespace {

// The caller's list itself when there is no offset, else a shifted copy.
template <class F>
void WithShifted(const EkList<EkPoint>& points, int32_t ox, int32_t oy, F&& f) {
  // Without an offset the list is passed on as it is, which saves a copy for each call.
  if (ox == 0 && oy == 0) {
    f(points);
    return;
  }
  // The caller's list is const and must keep its values, so the offset goes into a copy. That copy
  // ends with this call, so f must not keep a reference to it.
  EkList<EkPoint> shifted(points);
  for (EkPoint& p : shifted) {
    p.x += ox;
    p.y += oy;
  }
  f(shifted);
}

}  // namespace

void EkDrawer::PolyLine(const EkList<EkPoint>& points, EkColor color, int32_t op) {
  // The lambda captures by reference, which holds because WithShifted runs it before returning.
  WithShifted(points, offsetX_, offsetY_, [&](const EkList<EkPoint>& p) { target_->PolyLine(p, color, op); });
}

void EkDrawer::FillPolygon(const EkList<EkPoint>& points, EkColor color, int32_t op) {
  WithShifted(points, offsetX_, offsetY_, [&](const EkList<EkPoint>& p) { target_->FillPolygon(p, color, op); });
}

EkColor EkDrawer::GetPixel(int32_t x, int32_t y) { return target_->GetPixel(x + offsetX_, y + offsetY_); }

void EkDrawer::SetPixel(int32_t x, int32_t y, EkColor color) { target_->SetPixel(x + offsetX_, y + offsetY_, color); }
