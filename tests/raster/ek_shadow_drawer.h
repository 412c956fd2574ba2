// Test support: a bitmap drawer on a target with a given text-shadow alpha.
#pragma once

#include "raster/ek_drawer_bitmap.h"

class EkShadowDrawer : public EkDrawerToEkBitmap {
 public:
  EkShadowDrawer(EkBitmap* target, int32_t shadow) {
    bitmap = target;
    textShadowAlpha_ = shadow;
  }
};
