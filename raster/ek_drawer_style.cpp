/*
 * Passes a control's style queries on to the style: icons, bitmaps, fonts and colours go with the
 * control and the state byte read in the constructor, while metrics and scaling depend on the
 * style alone.
 */
#include "raster/ek_drawer_style.h"

#include "raster/ek_style.h"
#include "raster/ek_window_client.h"

namespace {
constexpr int32_t kMetricAlphaEnabled = 10;
constexpr int32_t kMetricAlphaDisabled = 11;
}  // namespace

EkDrawerUsingStyle<EkDrawerToEkBitmap>::EkDrawerUsingStyle(EkWindowClient* control_, EkStyle* style_)
    : control(control_), style(style_) {
  // Without a control the style is not touched here, but every query below dereferences it, so
  // style must be non-null before the first one.
  if (control == nullptr) return;
  control->GetStateFlags(state);
  if (control->HasTextShadow()) textShadowAlpha_ = style->GetTextShadowAlpha(control);
}

EkBitmap* EkDrawerUsingStyle<EkDrawerToEkBitmap>::GetIcon(int32_t index) {
  return style->GetIcon(index, control, state);
}

EkBitmap* EkDrawerUsingStyle<EkDrawerToEkBitmap>::GetBitmap(int32_t index) {
  return style->GetBitmap(index, control, state);
}

EkFont* EkDrawerUsingStyle<EkDrawerToEkBitmap>::GetFont(int32_t index) {
  if (index == -1) index = control != nullptr ? control->GetFontIndex() : 0;
  return style->GetFont(index, control, state);
}

EkColor EkDrawerUsingStyle<EkDrawerToEkBitmap>::GetColor(int32_t index) {
  EkColor color{};
  return style->GetColor(color, index, control, state);
}

int32_t EkDrawerUsingStyle<EkDrawerToEkBitmap>::GetMetric(int32_t index) { return style->GetMetric(index); }

int32_t EkDrawerUsingStyle<EkDrawerToEkBitmap>::GetStateAlpha() {
  // State 5 has bit 0 set and reads metric 10; state 4 reads metric 11.
  return style->GetMetric((state & 1) != 0 ? kMetricAlphaEnabled : kMetricAlphaDisabled);
}

int32_t EkDrawerUsingStyle<EkDrawerToEkBitmap>::ScaleX(int32_t size) { return style->ScaleX(size); }

int32_t EkDrawerUsingStyle<EkDrawerToEkBitmap>::ScaleY(int32_t size) { return style->ScaleY(size); }
