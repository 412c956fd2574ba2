// A font without a face: every character has the same advance and a solid
// rectangular mask (with its spans) of advance x glyph height, placed at the
// line's top. Control characters and the blank have no mask. Header-only, so
// only suites that link ek_platform include it.
#pragma once

#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"

namespace EkTest {

class EkFontDouble : public EkFont {
 public:
  explicit EkFontDouble(int32_t advance = 7, int32_t glyphHeight = 12, uint8_t coverage = 255)
      : advance_(advance), coverage_(coverage) {
    name = "Double";
    SetMetrics(glyphHeight);
  }

  // Metrics of a glyph height: ascent 3/4 of it, the rest descent.
  void SetMetrics(int32_t glyphHeight) {
    ClearGlyphCaches();
    ascent = glyphHeight * 3 / 4;
    descent = glyphHeight - ascent;
    lineHeight = glyphHeight;
  }
  void SetSize(double height, double) override { SetMetrics(static_cast<int32_t>(height < 0 ? -height : height)); }

  void RenderGlyph(char16_t character, EkFontGlyph& glyph) override {
    glyph.valid = 1;
    glyph.advanceX = advance_;
    glyph.advanceY = 0;
    glyph.left = 0;
    glyph.top = 0;
    delete glyph.mask;
    glyph.mask = nullptr;
    ++rendered;
    if (character <= 32 || advance_ <= 0 || lineHeight <= 0) return;
    auto* mask = new EkAlphaMask();
    mask->Allocate(advance_, lineHeight);
    for (int32_t y = 0; y < lineHeight; ++y)
      for (int32_t x = 0; x < advance_; ++x) mask->Set(x, y, coverage_);
    mask->BuildSpans();
    glyph.mask = mask;
  }

  int32_t rendered = 0;  // RenderGlyph calls

 private:
  int32_t advance_;
  uint8_t coverage_;
};

}  // namespace EkTest
