// A drawer that answers the style's questions from settable tables and records
// the drawing calls of contents and rich text as text lines.
#pragma once

#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace EkTest {

// Turns drawing calls into text lines that a test can compare. The drawing overrides hand their
// rectangle, colour and op to Log, which appends one line to calls in call order, and With picks
// lines out by prefix. Masks, fonts and source rectangles are left out of the lines. Colours print
// as eight hex digits, red first and alpha last.
inline std::string Hex(EkColor c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return text;
}

// The style's answers come from the fixed-style tables; the drawing slots
// only record.
class EkRecordingDrawer : public EkFixedStyleDrawer {
 public:
  EkRecordingDrawer() : EkFixedStyleDrawer(1000, 1000) {
    // These initialisers list blue first while Hex prints red first, so Text shows up in a line as
    // 302010ff.
    colors[EkStdColor::Text] = EkColor{0x10, 0x20, 0x30, 0xFF};  // B, G, R, A
    colors[EkStdColor::Shape] = EkColor{0x40, 0x50, 0x60, 0xFF};
    colors[EkStdColor::Red] = EkColor{0, 0, 0xFF, 0xFF};
    metrics[EkStdSize::AlphaEnabled] = 255;
  }

  EkRect GetClipRect() override { return clip; }
  void SetClipRect(const EkRect& rect) override {
    clip = rect;
    // The clip is stored either way, so GetClipRect returns the last one set even when nothing is
    // logged.
    if (recordClip) Log("Clip", rect);
  }

  void DrawAlphaMask(int32_t l, int32_t t, int32_t r, int32_t b, EkAlphaMask&, int32_t, int32_t, EkColor color,
                     int32_t op) override {
    Log("Mask", {l, t, r, b}, color, op);
  }
  void StretchBlt(int32_t l, int32_t t, int32_t r, int32_t b, EkBitmap& source, int32_t, int32_t, int32_t, int32_t,
                  int32_t alpha, int32_t op) override {
    // The width identifies the source bitmap, so bitmaps need different widths to be told apart:
    // Stretch16a255 is width 16 at alpha 255.
    Log("Stretch" + std::to_string(source.width) + "a" + std::to_string(alpha), {l, t, r, b}, EkColor{}, op);
  }
  void DrawBitmapFitted(const EkRect& rect, EkBitmap& source, const EkRect&, int32_t flags, int32_t alpha,
                        int32_t op) override {
    Log("Fitted" + std::to_string(source.width) + "f" + std::to_string(flags) + "a" + std::to_string(alpha), rect,
        EkColor{}, op);
  }
  void AlignedTextOut(EkFont*, int32_t l, int32_t t, int32_t r, int32_t b, const EkString& text, int32_t align,
                      EkColor color, int32_t op) override {
    Log("Text\"" + text.Utf8() + "\"" + std::to_string(align), {l, t, r, b}, color, op);
  }
  void Rectangle(int32_t l, int32_t t, int32_t r, int32_t b, EkColor color, int32_t op) override {
    Log("Outline", {l, t, r, b}, color, op);
  }
  void FillRectangle(int32_t l, int32_t t, int32_t r, int32_t b, EkColor color, int32_t op) override {
    Log("Fill", {l, t, r, b}, color, op);
  }
  void FillRectangleGradient(int32_t l, int32_t t, int32_t r, int32_t b, EkColor c1, EkColor c2, int32_t direction,
                             int32_t op) override {
    // Log takes one colour, so c2 goes into the prefix and c1 follows the rectangle.
    Log("Gradient" + std::to_string(direction) + ":" + Hex(c2), {l, t, r, b}, c1, op);
  }

  // The calls whose line starts with prefix.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start of the line.
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  EkRect clip{0, 0, 999, 999};
  bool recordClip = false;
  std::vector<std::string> calls;

 private:
  void Log(const std::string& what, const EkRect& r, EkColor color = EkColor{}, int32_t op = -1) {
    std::string line = what + "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                       std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    // The default op of -1 drops both colour and op, as for Clip lines.
    if (op >= 0) line += " " + Hex(color) + " op" + std::to_string(op);
    calls.push_back(line);
  }
};

}  // namespace EkTest
