// Plain-text layout: the line rule, block and line placement, justification
// and the measurements built on them.
#include "platform/ek_text_layout.h"

#include "platform/ek_font.h"
#include "platform/ek_line_breaker.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The largest box the measurements use: lines end only at line feeds.
constexpr int32_t kUnbounded = 0x7FFFFFFD;

// Saturates instead of wrapping: positions and sums are formed in 64 bits and pass through here
// before they are stored in 32.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The spacing is part of each character's advance, the last one of a line included.
int32_t Advance(EkFont* font, char16_t c) { return font->GetGlyph(c)->advanceX + font->charSpacing; }

// The characters of a cursor's text in its font, from its position.
struct PlainSource {
  // A reference, so reading through the source moves the position of the layout's own cursor;
  // callers set the position again after a line is broken.
  EkTextCursor& cursor;

  bool Next(EkLineElement& e) {
    if (cursor.AtEnd()) return false;
    e.ch = cursor.Next();
    e.ascent = cursor.font->ascent;
    e.height = cursor.font->lineHeight;
    return true;
  }
  // The leading :: is needed: inside the struct the plain name would find this member and not the
  // free function.
  int64_t Advance(const EkLineElement& e) const { return ::Advance(cursor.font, e.ch); }
};

}  // namespace

// Resets the line's metrics only. x, y, nextY and consumedTotal stay, which lets NextLine fail
// without losing the place of the last line.
void EkTextLayout::ClearLine() {
  ascent = -1;
  width = 0;
  height = 0;
  drawCount = 0;
  consumedCount = 0;
  endedByLineFeed = 0;
  endOfText = 0;
  gapCount = 0;
  justifyRemainder = 0;
  justifyExtra = 0;
}

void EkTextLayout::TakeLine(const EkLineMetrics& line) {
  ascent = line.ascent;
  width = Clamp32(line.width);
  height = line.height;
  drawCount = line.drawCount;
  consumedCount = line.consumedCount;
  gapCount = line.gapCount;
  endedByLineFeed = line.endedByLineFeed ? 1 : 0;
  endOfText = line.endOfText ? 1 : 0;
}

void EkTextLayout::LayoutLine() {
  PlainSource source{cursor};
  TakeLine(EkBreakLine(source, boxWidth, true));
}

void EkTextLayout::LayoutSingleLine() {
  PlainSource source{cursor};
  TakeLine(EkSingleLine(source));
}

void EkTextLayout::PlaceLine() {
  // Negative when the line is wider than the box, for example when a single character does not
  // fit.
  const int64_t spare = int64_t{boxWidth} - width;
  justifyExtra = 0;
  justifyRemainder = 0;
  // The mask holds both alignment bits, so center, right and justify are three separate values and
  // 0 falls to left alignment.
  switch (flags & EkTextJustify) {
    case EkTextCenter: x = Clamp32(x0 + ((spare + 1) >> 1)); break;
    case EkTextRight: x = Clamp32(x0 + spare); break;
    case EkTextJustify:
      x = x0;
      // The last line of a paragraph stays left-aligned.
      if (!endedByLineFeed && !endOfText) {
        // The spare width is shared over the consumed characters less one. With spare 7 and 4
        // consumed there are 3 steps, so extra is 2 and the remainder 1. A line of one character
        // has no steps and gets no extra, which also avoids a division by zero.
        const int64_t steps = consumedCount - 1;
        const int64_t extra = steps > 0 ? spare / steps : 0;
        justifyExtra = Clamp32(extra);
        justifyRemainder = Clamp32(spare - steps * extra);
      }
      break;
    default: x = x0; break;
  }
}

// Works in two passes: the first breaks the whole text for its totals, which the vertical
// placement needs, and the second lays out the first line again for drawing.
void EkTextLayout::Start(int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, const EkTextCursor& textCursor,
                         uint8_t textFlags) {
  x0 = bx0;
  y0 = by0;
  x1 = bx1;
  y1 = by1;
  cursor = textCursor;
  flags = textFlags;
  // Both edges belong to the box, so 0 to 9 is 10 wide. The sum is formed in 64 bits because x1 -
  // x0 + 1 can exceed 32.
  boxWidth = Clamp32(int64_t{x1} - x0 + 1);
  boxHeight = Clamp32(int64_t{y1} - y0 + 1);

  // Totals.
  int64_t total = 0;
  widestLine = 0;
  lineCount = 0;
  cursor.position = 0;
  ClearLine();
  if (SingleLine()) {
    LayoutSingleLine();
    total = height;
    widestLine = width;
    lineCount = height > 0 ? 1 : 0;  // an empty text gives no line
  } else {
    for (int32_t at = 0;;) {
      // Each line starts from the sum of the consumed counts, wherever breaking the previous line
      // left the cursor.
      cursor.position = at;
      ClearLine();
      LayoutLine();
      // A line that consumes nothing marks the end of the text. Any other line moves the position
      // on, so the loop ends.
      if (consumedCount == 0) break;
      at += consumedCount;
      total += height;
      widestLine = std::max(widestLine, width);
      ++lineCount;
    }
  }
  totalHeight = Clamp32(total);

  // The block.
  int64_t offset = 0;
  if ((flags & EkTextCenterVertically) != 0)
    offset = (int64_t{boxHeight} - totalHeight) / 2;
  else if ((flags & EkTextBottom) != 0)
    offset = int64_t{boxHeight} - totalHeight;
  // A text taller than the box starts at its top edge and runs over the bottom. A box 100 high
  // with 30 of text gives an offset of 35 centered or 70 at the bottom.
  y = Clamp32(y0 + std::max<int64_t>(offset, 0));

  // The first line.
  if (!SingleLine()) {
    // The measuring loop ended on an empty line, so the first one has to be broken again. In
    // single-line mode the line state still holds the line.
    cursor.position = 0;
    ClearLine();
    LayoutLine();
  }
  consumedTotal = consumedCount;
  cursor.position = 0;
  if (consumedCount == 0) {
    x = x0;
    nextY = y;
    return;
  }
  PlaceLine();
  nextY = Clamp32(int64_t{y} + height);
}

bool EkTextLayout::NextLine() {
  const int32_t first = consumedTotal;
  cursor.position = first;
  ClearLine();
  LayoutLine();
  if (consumedCount == 0) return false;
  consumedTotal += consumedCount;
  PlaceLine();
  // The line moves to the old nextY before nextY is advanced by the new line's height; swapped,
  // the line would be placed one line too low.
  y = nextY;
  nextY = Clamp32(int64_t{nextY} + height);
  cursor.position = first;
  return true;
}

int32_t EkTextLayout::MeasureLines(EkTextCursor& cursor, int32_t width, int32_t* widest, uint8_t flags) {
  EkTextLayout layout;
  // Start takes inclusive edges, so a width of 100 becomes x1 = 99. The layout works on its own
  // copy of the cursor; the caller's is only rewound.
  layout.Start(0, 0, Clamp32(int64_t{width} - 1), 0x7FFFFFFE, cursor, flags);
  cursor.position = 0;
  if (widest != nullptr) *widest = layout.widestLine;
  return layout.totalHeight;
}

int32_t EkTextLayout::WidestWord(EkTextCursor& cursor) {
  cursor.position = 0;
  PlainSource source{cursor};
  const int64_t widest = EkWidestWord(source);
  cursor.position = 0;
  return Clamp32(widest);
}

int32_t EkTextLayout::GetMinimumWidth(EkTextCursor& cursor, uint8_t flags) {
  if ((flags & EkTextSingleLine) == 0) return WidestWord(cursor);
  EkTextLayout layout;
  layout.Start(0, 0, kUnbounded, kUnbounded, cursor, flags);
  cursor.position = 0;
  return layout.widestLine;
}

int32_t EkTextLayout::GetWidthForHeight(EkTextCursor& cursor, int32_t height, uint8_t flags) {
  if ((flags & EkTextSingleLine) != 0) {
    EkTextLayout layout;
    layout.Start(0, 0, kUnbounded, kUnbounded, cursor, 0);
    cursor.position = 0;
    return layout.widestLine;
  }
  int32_t lo = WidestWord(cursor);
  int32_t hi = 0;
  MeasureLines(cursor, 0x7FFFFFFE, &hi, 0);
  // lo is the widest word or a width that was too narrow, hi the unwrapped width or one taken from
  // a measurement that fit. With lo 40 and hi 200, mid is 120: if that fits with a widest line of
  // 110, hi becomes 110, otherwise lo becomes 120. A gap above 1 puts mid strictly between them,
  // so each turn narrows the range.
  while (int64_t{hi} - lo > 1) {
    const int32_t mid = Clamp32((int64_t{hi} + lo) / 2);
    int32_t widest = 0;
    if (MeasureLines(cursor, mid, &widest, 0) <= height)
      hi = std::clamp(widest, lo, mid);  // the widest line may be narrower than mid
    else
      lo = mid;
  }
  return hi;
}

// In the unbounded box only line feeds end a line, so the result is the widest line and the summed
// height of all lines.
EkSize EkFont::GetTextExtent(const EkString& text) {
  EkTextLayout layout;
  layout.Start(0, 0, kUnbounded, kUnbounded, EkTextCursor(text, this), 0);
  return EkSize{layout.widestLine, layout.totalHeight};
}
