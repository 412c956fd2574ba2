// Bitmap placement written once on EkDrawer in terms of its own BitBlt,
// StretchBlt and gradient slots: tiles, bands, fitted images, nine-piece
// layouts and mirrored gradients. Pieces lying wholly outside the clip
// rectangle are skipped (they would draw nothing), so a huge destination costs
// only what is visible.
#include "raster/ek_drawer.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"

#include <algorithm>

namespace {

// Breaks a destination into rectangles with inclusive ends and hands each to the drawer's own
// transfer or gradient calls, so no pixel is written here directly. DrawBitmapLayout cuts source
// and destination into up to nine parts and sends the borders and the centre to DrawBitmapFill,
// which picks a stretch or a repeat by mode. The repeats run through ForPieces against the current
// clip rectangle.
bool Empty(const EkBitmap& source) { return source.width < 1 || source.height < 1; }

// Calls piece(first, last) for the pieces `size` long that run from `from` to
// `to` (the last one cut there), leaving out those that end before `lo` or
// start after `hi`.
template <class F>
void ForPieces(int64_t from, int64_t to, int64_t size, int64_t lo, int64_t hi, F piece) {
  int64_t at = from;
  // Skips whole pieces only, so the pattern keeps its phase from `from`: with from 0, size 10 and
  // lo 25, the walk starts at 20, the piece that holds 25.
  if (lo > from) at += (lo - from) / size * size;
  for (const int64_t last = std::min(to, hi); at <= last; at += size)
    piece(static_cast<int32_t>(at), static_cast<int32_t>(std::min(at + size - 1, to)));
}

}  // namespace

void EkDrawer::PatBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                      int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) {
  // A reversed source range would give ForPieces a size below 1, which it divides by and steps
  // with.
  if (Empty(source) || srcRight < srcLeft || srcBottom < srcTop) return;
  const EkRect clip = GetClipRect();
  ForPieces(top, bottom, int64_t{srcBottom} - srcTop + 1, clip.top, clip.bottom, [&](int32_t y, int32_t band) {
    ForPieces(left, right, int64_t{srcRight} - srcLeft + 1, clip.left, clip.right,
              [&](int32_t x, int32_t piece) { BitBlt(x, y, piece, band, source, srcLeft, srcTop, alpha, op); });
  });
}

void EkDrawer::StretchBltH(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                           int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) {
  if (Empty(source) || srcRight < srcLeft || srcBottom < srcTop) return;
  const EkRect clip = GetClipRect();
  ForPieces(top, bottom, int64_t{srcBottom} - srcTop + 1, clip.top, clip.bottom, [&](int32_t y, int32_t band) {
    // The source is cut to the height of the band, so rows stay one to one and only the width is
    // scaled. With source rows 4..13 on destination rows 0..24, the last band 20..24 takes rows
    // 4..8.
    StretchBlt(left, y, right, band, source, srcLeft, srcTop, srcRight, srcTop + (band - y), alpha, op);
  });
}

void EkDrawer::StretchBltV(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                           int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha, int32_t op) {
  if (Empty(source) || srcRight < srcLeft || srcBottom < srcTop) return;
  const EkRect clip = GetClipRect();
  ForPieces(left, right, int64_t{srcRight} - srcLeft + 1, clip.left, clip.right, [&](int32_t x, int32_t piece) {
    // The same cut across: a shortened last piece takes as many source columns as it covers,
    // leaving only the height scaled.
    StretchBlt(x, top, piece, bottom, source, srcLeft, srcTop, srcLeft + (piece - x), srcBottom, alpha, op);
  });
}

void EkDrawer::DrawBitmapFitted(const EkRect& r, EkBitmap& source, const EkRect& s, int32_t flags, int32_t alpha,
                                int32_t op) {
  if (Empty(source)) return;
  // Sizes are right - left, as in the rectangles themselves.
  const int64_t sw = int64_t{s.right} - s.left, sh = int64_t{s.bottom} - s.top;
  const int64_t dw = int64_t{r.right} - r.left, dh = int64_t{r.bottom} - r.top;
  // Also keeps sh and sw from being zero in the divisions below.
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
  int64_t fw = sw, fh = sh;  // never enlarged
  if (dw < sw || dh < sh) {
    // The tighter side decides the scale. A 200 by 100 source in 150 by 50 compares 10000 with
    // 15000, so the height rules and the result is 100 by 50; in 100 by 80 the width rules and
    // gives 100 by 50 too. The products can exceed 64 bits, hence the wide type.
    if (static_cast<__int128>(dh) * sw < static_cast<__int128>(sh) * dw) {
      fw = static_cast<int64_t>(static_cast<__int128>(dh) * sw / sh);
      fh = dh;
    } else {
      fw = dw;
      fh = static_cast<int64_t>(static_cast<__int128>(sh) * dw / sw);
    }
  }
  auto place = [](int64_t lo, int64_t hi, int64_t span, int64_t fitted, bool fill, bool first, bool last, int64_t& at,
                  int64_t& size) {
    if (fill) {
      at = lo;
      size = span;
    } else {
      // Filling wins over both edges, and the first edge wins over the last; with no flag the
      // image is centred, so span 99 and fitted 49 start 25 past lo.
      at = first ? lo : last ? hi - fitted : lo + (span - fitted) / 2;
      size = fitted;
    }
  };
  int64_t x, y, width, height;
  // Bits 1, 2 and 4 mean left, right and fill across; 8, 16 and 32 mean top, bottom and fill down.
  // Filling one axis leaves the other at its fitted size, so proportions may change.
  place(r.left, r.right, dw, fw, (flags & 4) != 0, (flags & 1) != 0, (flags & 2) != 0, x, width);
  place(r.top, r.bottom, dh, fh, (flags & 32) != 0, (flags & 8) != 0, (flags & 16) != 0, y, height);
  const auto x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
  const auto x1 = static_cast<int32_t>(x + width), y1 = static_cast<int32_t>(y + height);
  if (width == sw && height == sh)
    BitBlt(x0, y0, x1, y1, source, s.left, s.top, alpha, op);
  else
    StretchBlt(x0, y0, x1, y1, source, s.left, s.top, s.right, s.bottom, alpha, op);
}

void EkDrawer::DrawBitmapFill(const EkRect& r, EkBitmap& source, const EkRect& s, uint8_t mode, int32_t alpha,
                              int32_t op) {
  if (Empty(source)) return;
  switch (mode) {
    case EkBitmapFill::Stretch:
      StretchBlt(r.left, r.top, r.right, r.bottom, source, s.left, s.top, s.right, s.bottom, alpha, op);
      return;
    // The pattern modes name the axis that repeats, while the StretchBlt variants name the one
    // that is scaled: HPattern repeats across and stretches down.
    case EkBitmapFill::HPattern:
      StretchBltV(r.left, r.top, r.right, r.bottom, source, s.left, s.top, s.right, s.bottom, alpha, op);
      return;
    case EkBitmapFill::VPattern:
      StretchBltH(r.left, r.top, r.right, r.bottom, source, s.left, s.top, s.right, s.bottom, alpha, op);
      return;
    case EkBitmapFill::Pattern:
      PatBlt(r.left, r.top, r.right, r.bottom, source, s.left, s.top, s.right, s.bottom, alpha, op);
      return;
    default: throw EkException(EkTranslate("Invalid bitmap layout flags specified for processing."));
  }
}

void EkDrawer::DrawBitmapLayout(const EkRect& d, EkBitmap& source, const EkRect& s, int32_t bx, int32_t by,
                                uint8_t centreMode, uint8_t topBottomMode, uint8_t leftRightMode, int32_t alpha,
                                int32_t op) {
  if (Empty(source)) return;
  // At equal size one plain copy does, and the three modes are not looked at, not even to reject
  // an invalid one.
  if (int64_t{d.right} - d.left == int64_t{s.right} - s.left &&
      int64_t{d.bottom} - d.top == int64_t{s.bottom} - s.top) {
    BitBlt(d.left, d.top, d.right, d.bottom, source, s.left, s.top, alpha, op);
    return;
  }
  if (by > 0) {
    DrawBitmapFill({d.left + bx, d.top, d.right - bx, d.top + by - 1}, source,
                   {s.left + bx, s.top, s.right - bx, s.top + by - 1}, topBottomMode, alpha, op);
    DrawBitmapFill({d.left + bx, d.bottom - by + 1, d.right - bx, d.bottom}, source,
                   {s.left + bx, s.bottom - by + 1, s.right - bx, s.bottom}, topBottomMode, alpha, op);
    // Corners exist only when both borders do, and are copied unscaled. With bx 3 and columns
    // 0..99 they take 0..2 and 97..99, leaving 3..96 to the bands.
    if (bx > 0) {
      BitBlt(d.left, d.top, d.left + bx - 1, d.top + by - 1, source, s.left, s.top, alpha, op);
      BitBlt(d.left, d.bottom - by + 1, d.left + bx - 1, d.bottom, source, s.left, s.bottom - by + 1, alpha, op);
      BitBlt(d.right - bx + 1, d.top, d.right, d.top + by - 1, source, s.right - bx + 1, s.top, alpha, op);
      BitBlt(d.right - bx + 1, d.bottom - by + 1, d.right, d.bottom, source, s.right - bx + 1, s.bottom - by + 1, alpha,
             op);
    }
  }
  if (bx > 0) {
    DrawBitmapFill({d.left, d.top + by, d.left + bx - 1, d.bottom - by}, source,
                   {s.left, s.top + by, s.left + bx - 1, s.bottom - by}, leftRightMode, alpha, op);
    DrawBitmapFill({d.right - bx + 1, d.top + by, d.right, d.bottom - by}, source,
                   {s.right - bx + 1, s.top + by, s.right, s.bottom - by}, leftRightMode, alpha, op);
  }
  // With a zero border the centre reaches the edge on that axis, so it takes over the area of the
  // bands left out above.
  DrawBitmapFill({d.left + bx, d.top + by, d.right - bx, d.bottom - by}, source,
                 {s.left + bx, s.top + by, s.right - bx, s.bottom - by}, centreMode, alpha, op);
}

void EkDrawer::FillRectangleDoubleGradient(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color1,
                                           EkColor color2, int32_t direction, int32_t op) {
  if (direction == 2) {
    // Summed in 64 bits so that large coordinates do not overflow. Rows 0..9 split into 0..4 and
    // 5..9; with an odd count from zero, such as 0..10, the first half gets the extra row.
    const auto m = static_cast<int32_t>((int64_t{top} + bottom) / 2);
    FillRectangleGradient(left, top, right, m, color1, color2, 2, op);
    FillRectangleGradient(left, m + 1, right, bottom, color2, color1, 2, op);
    return;
  }
  const auto m = static_cast<int32_t>((int64_t{left} + right) / 2);
  FillRectangleGradient(left, top, m, bottom, color1, color2, direction, op);
  // The colours are exchanged for the second half, so color2 meets itself at the middle and color1
  // lies at both outer edges.
  FillRectangleGradient(m + 1, top, right, bottom, color2, color1, direction, op);
}
