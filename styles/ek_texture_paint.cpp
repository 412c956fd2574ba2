// Painting of the texture records: one state (nine-piece image, fill and
// outline), a set by state flags, and a value control's track and selector.
// Skin values reach here unchecked, so every number is taken as it comes and
// nothing throws: a fill mode the drawer does not know skips the image.
#include "styles/ek_texture.h"

#include "raster/ek_drawer.h"

#include <algorithm>
#include <cmath>

namespace {

// Scales without loss at the top: value 255 gives alpha itself, so 255 with 128 is 128, and 0
// stays 0.
uint8_t Scaled(uint8_t value, uint8_t alpha) { return static_cast<uint8_t>(((value + 1) * alpha) >> 8); }

EkColor WithAlpha(EkColor color, uint8_t alpha) {
  color.a = alpha;
  return color;
}

// The second colour of a gradient fill: the colour's value moved by g toward
// the middle, hue kept.
EkColor GradientPartner(EkColor color, int32_t gradient) {
  const int32_t g = gradient & 0xFF;
  const int32_t m = std::max({color.b, color.g, color.r});
  // Bright colours get darker and dark ones lighter. With g 16, a largest channel of 200 becomes
  // 184, and a channel of 100 beside it becomes 92.
  const int32_t v = m >= 128 ? m - g : m + g;
  // Black has no ratio to keep, so it turns to the grey v instead of dividing by zero; the clamp
  // catches v below 0, as with m 130 and g 200.
  auto channel = [m, v](int32_t c) { return static_cast<uint8_t>(std::clamp(m == 0 ? v : c * v / m, 0, 255)); };
  return {channel(color.b), channel(color.g), channel(color.r), color.a};
}

bool KnownFill(uint8_t mode) { return mode <= EkBitmapFill::Pattern; }

// Takes the first fit rather than the closest: an image with minimum 10x10 listed before one with
// 40x40 hides it at every size. Null means no image is drawn, though the shape still is.
const EkTextureItem* FirstFitting(const EkTextureState& state, int32_t w, int32_t h) {
  for (const EkTextureItem* item : state.images)
    if (item->settings.minw <= w && item->settings.minh <= h) return item;
  return nullptr;
}

// The fill (square with an optional gradient, or rounded) and the outline.
void DrawShape(EkDrawer* drawer, const EkTextureShape& shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               uint8_t alpha, bool gradient) {
  const int32_t op = shape.op;
  const bool filled = shape.color.a != 0, outlined = shape.rectanglecolor.a != 0;
  const EkColor fill = WithAlpha(shape.color, Scaled(shape.color.a, alpha));
  const EkColor outline = WithAlpha(shape.rectanglecolor, Scaled(shape.rectanglecolor.a, alpha));
  // The gradient exists for square corners alone; a cornersize of 1 or more is filled flat.
  if (shape.cornersize < 1) {
    if (filled) {
      if (!gradient || shape.gradient == 0)
        drawer->FillRectangle(x1, y1, x2, y2, fill, op);
      else
        drawer->FillRectangleDoubleGradient(x1, y1, x2, y2, fill, GradientPartner(fill, shape.gradient), 2, op);
    }
    if (outlined) drawer->Rectangle(x1, y1, x2, y2, outline, op);
  } else {
    if (filled) drawer->FillRoundRectangle(x1, y1, x2, y2, shape.cornersize, fill, op);
    if (outlined) drawer->RoundRectangle(x1, y1, x2, y2, shape.cornersize, outline, op);
  }
}

EkRect WholeBitmap(const EkBitmap& bitmap) { return {0, 0, bitmap.width - 1, bitmap.height - 1}; }

}  // namespace

EkSize EkTextureState::GetFirstImageSize() const {
  if (images.IsEmpty()) return {};
  return {images[0]->bitmap.width, images[0]->bitmap.height};
}

void EkTextureState::Draw(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha) const {
  const int32_t op = shape.op;
  if (const EkTextureItem* item = FirstFitting(*this, x2 - x1 + 1, y2 - y1 + 1)) {
    const EkTextureImageSettings& s = item->settings;
    // An unknown mode drops just the image; the fill and outline below are still drawn.
    if (KnownFill(s.fill) && KnownFill(s.hfill) && KnownFill(s.vfill)) {
      auto& bitmap = const_cast<EkBitmap&>(item->bitmap);
      drawer->DrawBitmapLayout({x1, y1, x2, y2}, bitmap, WholeBitmap(bitmap), std::max(0, s.hcorner),
                               std::max(0, s.vcorner), s.fill, s.hfill, s.vfill, Scaled(shape.alpha, alpha), op);
    }
  }
  x1 += shape.rectangleborderx;
  x2 -= shape.rectangleborderx;
  y1 += shape.rectanglebordery;
  y2 -= shape.rectanglebordery;
  DrawShape(drawer, shape, x1, y1, x2, y2, alpha, true);
}

void EkTextureState::DrawClipped(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 uint8_t alpha) const {
  EkDrawerClip scope(drawer);
  // Cut from the saved clip so that drawing cannot leave the area the caller allowed.
  drawer->SetClipRect(EkRect::Intersect(scope.Saved(), {x1, y1, x2, y2}));
  // A 40 pixel state in 25 rows is laid out over 40 and loses its last 15 to the clip; a 10 pixel
  // state is laid out over all 25.
  const int32_t height = std::max(GetMinimalSize().height, y2 - y1 + 1);
  Draw(drawer, x1, y1, x2, y1 + height - 1, alpha);
}

void EkTextureState::DrawFitted(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t fitFlags,
                                uint8_t alpha) const {
  const int32_t op = shape.op;
  if (const EkTextureItem* item = FirstFitting(*this, x2 - x1 + 1, y2 - y1 + 1)) {
    auto& bitmap = const_cast<EkBitmap&>(item->bitmap);
    drawer->DrawBitmapFitted({x1, y1, x2, y2}, bitmap, WholeBitmap(bitmap), fitFlags, Scaled(shape.alpha, alpha), op);
  }
  DrawShape(drawer, shape, x1, y1, x2, y2, alpha, false);
}

void EkTextureSet::Draw(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t stateFlags) const {
  TextureForState(stateFlags).Draw(drawer, x1, y1, x2, y2, AlphaForState(stateFlags));
}

void EkTextureSet::DrawFitted(EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t fitFlags,
                              uint8_t stateFlags) const {
  TextureForState(stateFlags).DrawFitted(drawer, x1, y1, x2, y2, fitFlags, AlphaForState(stateFlags));
}

bool EkValueTexture::ShowsValueButton(bool asked, int32_t width, int32_t least) const {
  // A 40 pixel button shows in a control 60 wide but not in one 50 wide.
  return enablevaluebutton != 0 && asked && width >= 1.3 * ValueButtonWidth(least);
}

void EkValueTexture::Draw(EkDrawer* drawer, bool valueButtonAsked, int32_t buttonLeast, double from, double to,
                          int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t s) const {
  EkDrawerClip scope(drawer);
  const EkRect saved = scope.Saved();
  int32_t d = x2;
  if (ShowsValueButton(valueButtonAsked, x2 - x1 + 1, buttonLeast)) {
    const int32_t vbw = ValueButtonWidth(buttonLeast);
    // Drawn before any drawClippedTo call, which leaves its narrowed clip set.
    valuebutton.Draw(drawer, x2 - vbw, y1, x2, y2, s);
    d = x2 - vbw - 1;
  }
  const int32_t e = d - 2 * bordersize - x1;
  // Maps 0..1 to a column inside the borders. With x1 0, d 99 and bordersize 3, e is 93, so 0
  // gives 3, 0.5 gives 49 and 1 gives 96.
  auto at = [e, this](double v) {
    const double x = std::trunc(e * v);
    // Limited before the cast, since a large product may not fit an int32_t.
    return static_cast<int32_t>(std::clamp(x, -1e9, 1e9)) + bordersize;
  };
  const int32_t f = at(from), g = at(to);
  // The track where the selector does not cover it (or whole under an overlay).
  auto drawClippedTo = [&](const EkTextureSet& set, int32_t left, int32_t right) {
    const EkRect clip = EkRect::Intersect(saved, {left, saved.top, right, saved.bottom});
    if (clip.right < clip.left || clip.bottom < clip.top) return;
    drawer->SetClipRect(clip);
    // The set is laid out over the whole track and just uncovered by the clip, so its pieces do
    // not shift or stretch as the value moves.
    set.Draw(drawer, x1, y1, d, y2, s);
  };
  if (selectoroverlay != 0) {
    image.Draw(drawer, x1, y1, d, y2, s);
  } else {
    // The track ends at f - 1 and resumes at g + 1, so a translucent selector does not show it
    // beneath.
    drawClippedTo(image, x1, f - 1);
    drawClippedTo(image, g + 1, d);
  }
  // Equal ends still leave one column, as both edges are inclusive.
  drawClippedTo(selector, f, g);
}
