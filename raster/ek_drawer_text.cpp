// Text output: the shadow and main passes, the line layout and the glyph
// masks drawn line by line.
#include "platform/ek_font.h"
#include "platform/ek_text_layout.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_drawer_system.h"
#include "raster/ek_text_probe.h"

#include <limits>
#include <optional>

// While this is null, AlignedTextOut collects no run. When set, it is called after the main pass,
// not for the shadow.
EkTextRunProbe ekTextRunProbe = nullptr;

template <class PixelOp>
void EkDrawerToEkBitmap::AlignedTextOutT(EkBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                         const EkString& text, EkFont* font, int32_t flags, PixelOp op,
                                         EkTextRun* run) {
  EkTextLayout layout;
  layout.Start(x0, y0, x1, y1, EkTextCursor(text, font), static_cast<uint8_t>(flags));
  TextOutT(bitmap, layout, op, run);
}

// The layout is taken by value because drawing uses it up: the cursor, the gap count and the
// justification remainder all change as glyphs are placed.
template <class PixelOp>
void EkDrawerToEkBitmap::TextOutT(EkBitmap& bitmap, EkTextLayout layout, PixelOp op, EkTextRun* run) {
  if (layout.consumedCount == 0) return;  // nothing laid out
  if (run != nullptr) {
    run->text = layout.cursor.text;
    run->box = {layout.x0, layout.y0, layout.x1, layout.y1};
  }
  EkFont* font = layout.cursor.font;
  EkTextCursor& cursor = layout.cursor;
  for (int32_t line = 0; line < layout.lineCount; ++line) {
    // The pen is 64 bits wide so that large coordinates plus advances cannot wrap before the range
    // test below.
    int64_t penX = layout.x;
    int64_t penY = layout.y;
    for (int32_t left = layout.drawCount; left > 0 && !cursor.AtEnd(); --left) {
      const char16_t c = cursor.Next();
      // Control characters other than tab draw nothing and move nothing, yet still use up one of
      // drawCount.
      if (c < 32 && c != u'\t') continue;
      const EkFontGlyph* glyph = font->GetGlyph(c);
      const int64_t gx = penX + glyph->left;
      // Lines the glyph up on the line's ascent: with layout.ascent 14, font->ascent 12 and
      // glyph->top 3 the mask starts at penY + 5.
      const int64_t gy = penY + layout.ascent - font->ascent + glyph->top;
      int64_t advance = int64_t{glyph->advanceX} + font->charSpacing;
      if ((c == u' ' || c == u'\t') && layout.gapCount > 0) {
        // Dividing what is left by the gaps left spreads the rounding: a remainder of 10 over 4
        // gaps gives 2, 2, 3 and 3, so the last gap uses it up. The gapCount test above also
        // prevents a division by zero.
        const int32_t share = layout.justifyRemainder / layout.gapCount;
        layout.justifyRemainder -= share;
        advance += share;
        --layout.gapCount;
      }
      penY += glyph->advanceY;
      // The pen moves before the mask is tested, so a glyph without a mask still takes its width.
      penX += layout.justifyExtra + advance;
      const EkAlphaMask* mask = glyph->mask;
      if (mask == nullptr) continue;
      // Right and bottom are inclusive: a mask 8 wide at 100 ends at 107.
      const int64_t gr = gx + mask->width - 1;
      const int64_t gb = gy + mask->height - 1;
      constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
      if (gx < kMin || gy < kMin || gr > kMax || gb > kMax) continue;  // off every bitmap
      if (run != nullptr)
        EkTextRunAddInk(*run, static_cast<int32_t>(gx), static_cast<int32_t>(gy), static_cast<int32_t>(gr),
                        static_cast<int32_t>(gb));
      DrawAlphaMaskT(bitmap, static_cast<int32_t>(gx), static_cast<int32_t>(gy), static_cast<int32_t>(gr),
                     static_cast<int32_t>(gb), *mask, 0, 0, op);
    }
    if (layout.SingleLine()) return;
    // A nextY equal to y1 still continues. The single-line return above comes first, so linesLeft
    // is set only for layouts of several lines.
    if (layout.nextY > layout.y1) {
      if (run != nullptr) run->linesLeft = line + 1 < layout.lineCount;
      return;
    }
    if (!layout.NextLine()) return;
  }
}

void EkDrawerToEkBitmap::AlignedTextOut(EkFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        const EkString& text, int32_t align, EkColor color, int32_t op) {
  EkCatchAll("EkDrawerToEkBitmap::AlignedTextOut", [&] {
    if (font == nullptr || op < EkColorOp::Alphablend || op > EkColorOp::AddAndOverflow) return;
    // The shadow is the inverse colour, its alpha scaled by the text's own: color.a 127 with
    // textShadowAlpha_ 128 gives (128 * 128) >> 8 = 64.
    const EkColor shadow{static_cast<uint8_t>(255 - color.b), static_cast<uint8_t>(255 - color.g),
                         static_cast<uint8_t>(255 - color.r),
                         static_cast<uint8_t>(((color.a + 1) * textShadowAlpha_) >> 8)};
    // The shadow pass comes first so that the text lands on top of it; fonts with a lineHeight of
    // 10 or less get none.
    if (font->lineHeight > 10 && shadow.a != 0) {
      EkWithPixelOp(op, shadow, [&](auto pixelOp) {
        AlignedTextOutT(*bitmap, left + 1, top + 1, right + 1, bottom + 1, text, font, align, pixelOp);
      });
    }
    if (color.a != 0) {
      std::optional<EkTextRun> probed;
      if (ekTextRunProbe != nullptr) probed.emplace();
      EkTextRun* run = probed ? &*probed : nullptr;
      EkWithPixelOp(op, color, [&](auto pixelOp) {
        AlignedTextOutT(*bitmap, left, top, right, bottom, text, font, align, pixelOp, run);
      });
      if (run != nullptr && run->box.right >= run->box.left) {
        run->drawer = this;
        ekTextRunProbe(*run);
      }
    }
  });
}

// The template bodies live in this file, so the instances have to be made here for other files to
// link to them.
#define EK_TEXT_INSTANCE(prefix, n)                                                                                \
  template void EkDrawerToEkBitmap::AlignedTextOutT<EkPixelOp<n>>(                                                 \
      EkBitmap&, int32_t, int32_t, int32_t, int32_t, const EkString&, EkFont*, int32_t, EkPixelOp<n>, EkTextRun*); \
  template void EkDrawerToEkBitmap::TextOutT<EkPixelOp<n>>(EkBitmap&, EkTextLayout, EkPixelOp<n>, EkTextRun*);
EK_FOR_EACH_PIXEL_OP(EK_TEXT_INSTANCE, )
