// The definition of EkDrawerToEkBitmap::DrawAlphaMaskT, for operators other
// than the sixteen instances the library holds (raster/ek_drawer_mask.cpp).
#pragma once

#include "raster/ek_drawer_bitmap.h"

#include <algorithm>

// Clips the destination and the mask origin together, then plots the mask's coverage pixel by
// pixel over the clipped window. When the mask has a span list, only its runs are visited, and
// that path relies on the list being ordered by row.
template <class PixelOp>
void EkDrawerToEkBitmap::DrawAlphaMaskT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        const EkAlphaMask& mask, int32_t mx, int32_t my, PixelOp op) {
  EkRect dst{x0, y0, x1, y1};
  EkPoint src{mx, my};
  if (EkClipBlit(bitmap, dst, src, mask)) return;
  if (mask.spans == nullptr) {
    for (int32_t y = dst.top; y <= dst.bottom; ++y)
      for (int32_t x = dst.left; x <= dst.right; ++x)
        op.PlotCoverage(bitmap, x, y, mask.Get(src.x + x - dst.left, src.y + y - dst.top));
    return;
  }
  // The mask window: columns src.x..lastColumn, rows src.y..lastRow.
  const int32_t lastColumn = src.x + (dst.right - dst.left);
  const int32_t lastRow = src.y + (dst.bottom - dst.top);
  const EkList<EkAlphaSpan>& spans = *mask.spans;
  int32_t i = 0;
  while (i < spans.Count() && spans[i].y < src.y) ++i;
  for (; i < spans.Count() && spans[i].y <= lastRow; ++i) {
    const EkAlphaSpan& s = spans[i];
    const int32_t y = s.y + dst.top - src.y;
    // Mask columns are cut to the window first and shifted after: with src.x 5 and dst.left 20, a
    // run 3..9 starts at column 5 and lands on 20.
    for (int32_t x = std::max(s.x0, src.x), last = std::min(s.x1, lastColumn); x <= last; ++x)
      op.PlotCoverage(bitmap, x + dst.left - src.x, y, mask.Get(x, s.y));
  }
}
