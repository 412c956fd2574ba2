/*
 * Fills one texture item from its skin element: the settings are parsed first, then the bitmap is
 * loaded and changed in place, and a changed bitmap goes to the renderer last. Each pixel step is
 * skipped at its neutral setting, so an untouched image costs no pass and no update.
 * BlendTowardsMain sends a single colour through the same Blend helper, so it changes just as an
 * image pixel would.
 */
#include "styles/ek_style_image.h"

#include "platform/ek_bitmap.h"
#include "raster/ek_renderer.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_skin_values.h"
#include "styles/ek_textured_style.h"

#include <cmath>

namespace {

// A processing number of the element, in single precision; it must be finite
// before it is truncated or multiplied.
float Setting(const EkXmlItem& element, const char* name, const char* defaultText) {
  // Checked after narrowing, because 1e39 is finite as a double but infinite as a float.
  const auto value = static_cast<float>(EkSkinValues::Number(element, name, defaultText));
  if (!std::isfinite(value)) EkSkinValues::ThrowInvalid(name);
  return value;
}

// value toward zero, held inside +-2^20 (beyond that every channel result is
// already clamped, so the images do not change).
int32_t Truncated(double value) {
  // The limits come before the cast, as converting an out-of-range double to int32_t is undefined;
  // -25.5 gives -25.
  return static_cast<int32_t>(std::trunc(std::fmax(-1048576.0, std::fmin(1048576.0, value))));
}

void Blend(EkBitmap& bitmap, EkColor effective, bool withSaturation) {
  if (withSaturation)
    bitmap.ColorizeWithSaturation(effective);
  else
    bitmap.Colorize(effective);
}

}  // namespace

EkColor EkStyleImage::EffectiveColor(EkColor main, uint8_t strength) {
  // Adding 1 lets full alpha keep the strength intact: alpha 255 with strength 128 gives 128,
  // alpha 127 gives 64.
  main.a = static_cast<uint8_t>(((main.a + 1) * strength) >> 8);
  return main;
}

void EkStyleImage::BlendTowardsMain(EkColor& color, const EkSkinLoad& load, const EkTextureImageSettings& settings) {
  // The same arithmetic as an image's, on one pixel.
  EkBitmap pixel;
  pixel.CreateSystemBitmap(1, 1, true);
  pixel.Pixels()[0] = color;
  for (int32_t i = 0; i < 4; ++i)
    if (settings.changecolortomain[i] != 0)
      Blend(pixel, EffectiveColor(load.definition.mainColors[i], settings.changecolortomain[i]),
            settings.colorizewithsaturation != 0);
  color = pixel.Pixels()[0];
}

void EkStyleImage::Load(EkTextureItem& item, const EkXmlItem& element, EkSkinLoad& load,
                        EkTextureImageSettings inherited) {
  EkTextureImageSettings& settings = item.settings;
  EkTexturedStyle::ParseBitmapElement(settings, element, inherited);
  // Keeps at least one pixel between the corners before scaling: hcorner 4 with minw 8 makes minw
  // 9, which a desktop scale of 1.5 turns into 6 and 13.
  if (settings.minw <= 2 * settings.hcorner) settings.minw = 2 * settings.hcorner + 1;
  if (settings.minh <= 2 * settings.vcorner) settings.minh = 2 * settings.vcorner + 1;
  // The image is resampled by the desktop scale, so its lengths are too.
  for (int32_t* length : {&settings.minw, &settings.minh, &settings.hcorner, &settings.vcorner})
    *length = static_cast<int32_t>(*length * load.definition.desktopScale);
  load.style.LoadSkinImage(item.bitmap, element.GetRequiredAttribute("id"), load.definition);
  EkBitmap& bitmap = item.bitmap;
  bool changed = false;

  const float contrast = Setting(element, "changecontrast", "1");
  const float brightness = Setting(element, "changebrightness", "0");
  if (std::fabs(contrast - 1.0) >= 1e-20 || std::fabs(brightness) >= 1e-20) {
    // Both go over in units of 255, cut toward zero: contrast 0.5 becomes 127, brightness 0.1
    // becomes 25.
    bitmap.AdjustContrastBrightness(Truncated(contrast * 255.0), Truncated(brightness * 255.0));
    changed = true;
  }
  const float add = Setting(element, "changesaturation", "0");
  const float multiply = Setting(element, "multiplysaturation", "1");
  if (std::fabs(add) >= 1e-20 || std::fabs(multiply - 1.0) >= 1e-20) {
    bitmap.ChangeSaturation(Truncated(add), multiply);
    changed = true;
  }
  // The blends come last and in index order, each working on the pixels the steps before it left.
  for (int32_t i = 0; i < 4; ++i) {
    if (settings.changecolortomain[i] == 0) continue;
    Blend(bitmap, EffectiveColor(load.definition.mainColors[i], settings.changecolortomain[i]),
          settings.colorizewithsaturation != 0);
    changed = true;
  }
  if (changed && load.style.renderer != nullptr) load.style.renderer->UpdateBitmap(bitmap);
}
