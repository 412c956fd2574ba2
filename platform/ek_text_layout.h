// Plain text in one font: line breaking, alignment in a box, justification and
// measuring. The drawer's text output and the controls' content data share this
// engine, so drawn and measured text agree.
#pragma once

#include "core/ek_string.h"

#include <cstdint>

class EkFont;
struct EkLineMetrics;

// Text flags, one byte.
enum EkTextFlag : uint8_t {
  EkTextCenter = 0x01,
  EkTextRight = 0x02,
  EkTextJustify = 0x03,  // both bits
  EkTextBottom = 0x04,
  EkTextCenterVertically = 0x08,  // tested before EkTextBottom
  EkTextSingleLine = 0x10,
};

// A text with the font that measures it and a read position.
struct EkTextCursor {
  EkTextCursor() = default;
  EkTextCursor(const EkString& text, EkFont* font) : text(text), font(font) {}

  bool AtEnd() const { return position >= text.Length(); }
  char16_t Next() { return text[position++]; }

  EkString text;  // a counted copy of the caller's text
  EkFont* font = nullptr;
  int32_t position = 0;
};

class EkTextLayout {
 public:
  // Measures the whole text, places the block vertically and lays out and
  // places the first line. Afterwards the cursor's position is 0, the consumed
  // total is the first line's consumed count and next y lies below that line.
  // A first line that consumes nothing leaves nothing to draw.
  void Start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const EkTextCursor& cursor, uint8_t flags);
  // Lays out and places the line after the current one (wrapping mode), from
  // the consumed total: adds it to the consumed total, moves the line's top to
  // next y and next y below it, and puts the cursor at the line's first
  // character. False, with nothing changed but the line state, when it consumes
  // nothing.
  bool NextLine();

  // Total height of the text in a box of the given width; the widest line goes
  // through widest when that is not null.
  static int32_t MeasureLines(EkTextCursor& cursor, int32_t width, int32_t* widest, uint8_t flags);
  // The widest run of characters above the blank.
  static int32_t WidestWord(EkTextCursor& cursor);
  // Without the single-line flag the widest word, with it the line's width.
  static int32_t GetMinimumWidth(EkTextCursor& cursor, uint8_t flags);
  // The narrowest width at which the text fits the height, found by halving;
  // never below the widest word, and the unwrapped width when nothing fits.
  static int32_t GetWidthForHeight(EkTextCursor& cursor, int32_t height, uint8_t flags);

  bool SingleLine() const { return (flags & EkTextSingleLine) != 0; }

  // The current line, after alignment.
  int32_t x = 0;
  int32_t y = 0;
  int32_t ascent = -1;  // -1 while the line holds no character
  int32_t width = 0;    // without the break character
  int32_t height = 0;
  int32_t drawCount = 0;      // characters to draw
  int32_t consumedCount = 0;  // characters taken from the text, with the break character
  uint8_t endedByLineFeed = 0;
  uint8_t endOfText = 0;
  EkTextCursor cursor;
  int32_t gapCount = 0;  // spaces and tabs inside the line
  int32_t justifyRemainder = 0;
  int32_t justifyExtra = 0;  // added to every drawn character's advance
  // The box, inclusive.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t nextY = 0;
  int32_t boxWidth = 0;
  int32_t boxHeight = 0;
  // The whole text.
  int32_t consumedTotal = 0;
  int32_t totalHeight = 0;
  int32_t widestLine = 0;
  int32_t lineCount = 0;
  uint8_t flags = 0;

 private:
  void ClearLine();
  // One line from the cursor's position, by the wrapping rule. A line's first
  // character is always taken, also when it does not fit, so every line but
  // the one at the end of the text consumes something.
  void LayoutLine();
  void LayoutSingleLine();
  // The line state from a broken line.
  void TakeLine(const EkLineMetrics& line);
  // x and the justification values of the current line.
  void PlaceLine();
};
