// Painting a colour through an 8-bit coverage mask: every pixel of the clipped
// rectangle, or only the runs of the mask's span list when it has one.
#include "raster/ek_drawer_mask.h"

void EkDrawerToEkBitmap::DrawAlphaMask(int32_t left, int32_t top, int32_t right, int32_t bottom, EkAlphaMask& mask,
                                       int32_t mx, int32_t my, EkColor color, int32_t op) {
  EkWithPixelOp(op, color,
                [&](auto pixelOp) { DrawAlphaMaskT(*bitmap, left, top, right, bottom, mask, mx, my, pixelOp); });
}

#define EK_MASK_INSTANCE(prefix, n)                                                                             \
  template void EkDrawerToEkBitmap::DrawAlphaMaskT<EkPixelOp<n>>(EkBitmap&, int32_t, int32_t, int32_t, int32_t, \
                                                                 const EkAlphaMask&, int32_t, int32_t, EkPixelOp<n>);
EK_FOR_EACH_PIXEL_OP(EK_MASK_INSTANCE, )
