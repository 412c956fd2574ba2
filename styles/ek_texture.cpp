/*
 * Measures a texture state and maps a control's state flags to the state and the alpha to paint.
 * Disabled wins over the other flags, then clicked, focused and highlighted.
 */
#include "styles/ek_texture.h"

#include "raster/ek_style.h"

#include <algorithm>

EkSize EkTextureState::GetMinimalSize() const {
  if (images.IsEmpty()) return {shape.width, shape.height};
  if (shape.minimalsizebycorners == 0) return {images.Last()->bitmap.width, images.Last()->bitmap.height};
  EkSize size{images[0]->settings.minw, images[0]->settings.minh};
  for (const EkTextureItem* item : images) {
    // Width and height are taken separately, so images of 20x10 and 12x30 give 20x30.
    size.width = std::max(size.width, item->settings.minw);
    size.height = std::max(size.height, item->settings.minh);
  }
  return size;
}

const EkTextureState& EkTextureSet::TextureForState(uint8_t state) const {
  auto loaded = [this](StateIndex i) { return states[i].loaded != 0; };
  const bool highlighted = (state & EkStyleStateFlags::Highlighted) != 0;
  if ((state & EkStyleStateFlags::Enabled) == 0) return states[loaded(Disabled) ? Disabled : Normal];
  // A missing state falls through to the next weaker one: clicked and focused with just Focused
  // loaded paints Focused.
  if ((state & EkStyleStateFlags::Clicked) != 0) {
    if (highlighted && loaded(ClickedHighlighted)) return states[ClickedHighlighted];
    if (loaded(Clicked)) return states[Clicked];
  }
  if ((state & EkStyleStateFlags::Focused) != 0) {
    if (highlighted && loaded(FocusedHighlighted)) return states[FocusedHighlighted];
    if (loaded(Focused)) return states[Focused];
  }
  if (highlighted && loaded(Highlighted)) return states[Highlighted];
  return states[Normal];
}

// Ignores loaded, so a focused control that falls back to the Normal texture still uses the
// Focused alpha.
uint8_t EkTextureSet::AlphaForState(uint8_t state) const {
  const bool highlighted = (state & EkStyleStateFlags::Highlighted) != 0;
  if ((state & EkStyleStateFlags::Enabled) == 0) return alphas[Disabled];
  if ((state & EkStyleStateFlags::Clicked) != 0) return alphas[highlighted ? ClickedHighlighted : Clicked];
  if ((state & EkStyleStateFlags::Focused) != 0) return alphas[highlighted ? FocusedHighlighted : Focused];
  return alphas[highlighted ? Highlighted : Normal];
}
