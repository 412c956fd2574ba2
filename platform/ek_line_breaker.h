// The line rule of text in one or more fonts with inline objects: where a line
// ends in a box of a given width, and its width and metrics. Plain text
// (EkTextLayout) and styled paragraphs break lines through it alike.
//
// A source reads the elements of the text in order:
//   bool Next(EkLineElement& element)  the next element; false at the end
//   int64_t Advance(const EkLineElement& element)  the width it adds
// Advance is asked only of the element just read, and only when it is drawn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// A character with its font's metrics, or an inline object: an object is no
// break opportunity and adds its height to the line, but no ascent.
struct EkLineElement {
  char16_t ch = 0;
  bool object = false;
  int32_t ascent = 0;  // characters
  int32_t height = 0;  // the font's line height, or the object's height
};

struct EkLineMetrics {
  int64_t width = 0;          // without the break character
  int32_t ascent = -1;        // -1 while the line holds no character
  int32_t height = 0;         // with inline objects
  int32_t textHeight = 0;     // the characters' fonts only
  int32_t drawCount = 0;      // elements to draw
  int32_t consumedCount = 0;  // elements taken, with the break character
  int32_t gapCount = 0;       // spaces and tabs inside the line
  bool endedByLineFeed = false;
  bool endOfText = false;
};

namespace eklinebreak {

inline void TakeMetrics(EkLineMetrics& line, const EkLineElement& e) {
  line.ascent = std::max(line.ascent, e.ascent);
  line.height = std::max(line.height, e.height);
  line.textHeight = std::max(line.textHeight, e.height);
}

}  // namespace eklinebreak

// One line by the wrapping rule. A line ends at a line feed (consumed, not
// drawn), or before the element that does not fit; then it goes back to its
// last break opportunity (a character up to the blank; consumed, not drawn)
// when it has one. A line's first element is always taken, also when it does
// not fit, so every line but the one at the end of the text consumes
// something. With clampWidth the width is cut to 32 bits after every element.
template <class Source>
EkLineMetrics EkBreakLine(Source& source, int64_t boxWidth, bool clampWidth) {
  EkLineMetrics line;
  EkLineMetrics kept;  // the line up to and with the last break opportunity
  int32_t read = 0;
  int32_t breakPoint = 0;  // elements up to and with it
  bool breakIsGap = false;
  auto widen = [&](int64_t trial) {
    line.width = clampWidth ? std::clamp<int64_t>(trial, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max())
                            : trial;
  };
  EkLineElement e;
  for (;;) {
    if (!source.Next(e)) {
      line.endedByLineFeed = line.endOfText = true;
      line.consumedCount = line.drawCount = read;
      return line;
    }
    ++read;
    if (e.object) {
      const int64_t trial = line.width + source.Advance(e);
      if (trial > boxWidth && read > 1) break;
      widen(trial);
      line.height = std::max(line.height, e.height);
      continue;
    }
    eklinebreak::TakeMetrics(line, e);
    if (e.ch <= 32) {
      kept = line;
      breakPoint = read;
      breakIsGap = e.ch == u' ' || e.ch == u'\t';
      if (e.ch == u'\n') {
        line.endedByLineFeed = true;
        break;
      }
      if (!breakIsGap) continue;
      ++line.gapCount;
    }
    const int64_t trial = line.width + source.Advance(e);
    if (trial > boxWidth && read > 1) break;
    widen(trial);
  }
  if (breakPoint > 0) {
    line.width = kept.width;
    line.ascent = kept.ascent;
    line.height = kept.height;
    line.textHeight = kept.textHeight;
    line.consumedCount = breakPoint;
    line.drawCount = breakPoint - 1;
    if (breakIsGap) --line.gapCount;  // the break character is no gap
  } else {
    line.consumedCount = line.drawCount = read - 1;
  }
  return line;
}

// The whole text as one line that ends at the first line feed (consumed, not
// drawn); control characters other than the tab add no width, and a trailing
// one at the end of the text is not drawn.
template <class Source>
EkLineMetrics EkSingleLine(Source& source) {
  EkLineMetrics line;
  int32_t read = 0;
  bool trailingBreak = false;
  EkLineElement e;
  while (source.Next(e)) {
    ++read;
    if (e.object) {
      line.width += source.Advance(e);
      line.height = std::max(line.height, e.height);
      trailingBreak = false;
      continue;
    }
    eklinebreak::TakeMetrics(line, e);
    if (e.ch == u'\n') {
      line.endedByLineFeed = true;
      line.consumedCount = line.drawCount = read - 1;
      return line;
    }
    trailingBreak = e.ch <= 32;
    if (e.ch < 32 && e.ch != u'\t') continue;
    if (e.ch == u' ' || e.ch == u'\t') ++line.gapCount;
    line.width += source.Advance(e);
  }
  line.endedByLineFeed = line.endOfText = true;
  line.consumedCount = line.drawCount = read - (trailingBreak ? 1 : 0);
  return line;
}

// The widest run of elements between characters up to the blank.
template <class Source>
int64_t EkWidestWord(Source& source) {
  int64_t widest = 0, word = 0;
  EkLineElement e;
  while (source.Next(e)) {
    if (e.object || e.ch > 32) {
      word += source.Advance(e);
    } else {
      widest = std::max(widest, word);
      word = 0;
    }
  }
  return std::max(widest, word);
}
