// EkStyleImage: one texture image of a skin, read from its image element and
// the style library, then changed in place: contrast and brightness,
// saturation, and blends towards the style's four main colours.
#pragma once

#include "core/ek_color.h"

#include <cstdint>

class EkXmlItem;
struct EkSkinLoad;
struct EkTextureImageSettings;
struct EkTextureItem;

class EkStyleImage {
 public:
  // Settings from the element over the inherited ones, the corner rule, the
  // required "id" (unresized), then the pixel steps; a changed image is handed
  // to the style's renderer.
  static void Load(EkTextureItem& item, const EkXmlItem& element, EkSkinLoad& load, EkTextureImageSettings inherited);
  // Blends color towards main colours 0..3 by the strengths, in turn; its alpha stays.
  static void BlendTowardsMain(EkColor& color, const EkSkinLoad& load, const EkTextureImageSettings& settings);
  // The main colour with the effective alpha of a blend of strength k.
  static EkColor EffectiveColor(EkColor main, uint8_t strength);
};
