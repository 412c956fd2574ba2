// EkDrawerUsingStyle<EkDrawerToEkBitmap>: the bitmap drawer handed to a
// control when it paints or measures. Besides drawing it answers the style
// questions (slots 3-12) from the control and its style, for the state it
// keeps (taken from the control when made; SetState changes it).
#pragma once

#include "raster/ek_drawer_bitmap.h"

#include <cstdint>

class EkStyle;
class EkWindowClient;

template <class Drawer>
class EkDrawerUsingStyle;

template <>
class EkDrawerUsingStyle<EkDrawerToEkBitmap> : public EkDrawerToEkBitmap {
 public:
  // No bitmap yet. The control may be null (state 0, font -1 means font 0);
  // the text-shadow alpha is the style's for the control when the control
  // shows a text shadow, else 0.
  EkDrawerUsingStyle(EkWindowClient* control, EkStyle* style);

  EkBitmap* GetIcon(int32_t index) override;
  EkBitmap* GetBitmap(int32_t index) override;
  EkFont* GetFont(int32_t index) override;
  EkColor GetColor(int32_t index) override;
  int32_t GetMetric(int32_t index) override;
  // The style's "alphaenabled" metric (10) with state bit 0 set, else "alphadisabled" (11).
  int32_t GetStateAlpha() override;
  int32_t ScaleX(int32_t size) override;
  int32_t ScaleY(int32_t size) override;
  uint8_t GetState() override { return state; }
  void SetState(uint8_t value) override { state = value; }

  EkWindowClient* control = nullptr;  // not owned
  uint8_t state = 0;                  // bit 0 set: enabled
  EkStyle* style = nullptr;           // not owned
};
