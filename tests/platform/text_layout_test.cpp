// Plain-text layout with a font of fixed advances (7 pixels, line height 12).
#include "platform/ek_text_layout.h"

#include "platform/ek_font.h"
#include "tests/common/ek_font_double.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kAdvance = 7;
constexpr int32_t kLine = 12;

struct Line {
  int32_t x, y, draw, consumed, width;
};

// Start and then every further line, as the text output walks them.
std::vector<Line> LayOut(EkFont& font, const char* text, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t flags,
                         EkTextLayout* out = nullptr) {
  EkTextLayout layout;
  layout.Start(x0, y0, x1, y1, EkTextCursor(EkString(text), &font), flags);
  if (out != nullptr) *out = layout;
  std::vector<Line> lines;
  if (layout.consumedCount == 0) return lines;
  lines.push_back({layout.x, layout.y, layout.drawCount, layout.consumedCount, layout.width});
  if (layout.SingleLine()) return lines;
  while (layout.NextLine()) lines.push_back({layout.x, layout.y, layout.drawCount, layout.consumedCount, layout.width});
  return lines;
}

TEST(TextLayout, LinesAndPlacement) {
  struct Case {
    const char* name;
    const char* text;
    int32_t x0, y0, x1, y1;
    uint8_t flags;
    int32_t lineCount, totalHeight;
    std::vector<Line> lines;
  } cases[] = {
      {"empty", "", 0, 0, 99, 99, 0, 0, 0, {}},
      {"trailing line feed", "ab\n", 0, 0, 99, 99, 0, 1, kLine, {{0, 0, 2, 3, 14}}},
      {"empty lines have height",
       "\n\nab",
       0,
       0,
       99,
       99,
       0,
       3,
       3 * kLine,
       {{0, 0, 0, 1, 0}, {0, 12, 0, 1, 0}, {0, 24, 2, 2, 14}}},
      {"break after the space, 3 wide",
       "abc def",
       0,
       0,
       3 * kAdvance - 1,
       99,
       0,
       2,
       2 * kLine,
       {{0, 0, 3, 4, 21}, {0, 12, 3, 3, 21}}},
      {"break after the space, 6 wide",
       "abc def",
       0,
       0,
       6 * kAdvance - 1,
       99,
       0,
       2,
       2 * kLine,
       {{0, 0, 3, 4, 21}, {0, 12, 3, 3, 21}}},
      {"long word cut", "abcdef", 0, 0, 4 * kAdvance - 1, 99, 0, 2, 2 * kLine, {{0, 0, 4, 4, 28}, {0, 12, 2, 2, 14}}},
      // A box narrower than one advance still takes a character a line.
      {"box narrower than a character",
       "abc",
       10,
       0,
       14,
       99,
       0,
       3,
       3 * kLine,
       {{10, 0, 1, 1, 7}, {10, 12, 1, 1, 7}, {10, 24, 1, 1, 7}}},
      {"single line drops a trailing space", "ab cd ", 0, 0, 9, 99, EkTextSingleLine, 1, kLine, {{0, 0, 5, 5, 42}}},
      {"single line ends at a line feed", "ab\ncd", 0, 0, 99, 99, EkTextSingleLine, 1, kLine, {{0, 0, 2, 2, 14}}},
      {"centre", "ab", 0, 0, 99, 99, EkTextCenter, 1, kLine, {{43, 0, 2, 2, 14}}},
      {"right", "ab", 0, 0, 99, 99, EkTextRight, 1, kLine, {{86, 0, 2, 2, 14}}},
      // (100 - 196 + 1) >> 1 = -48: a line wider than the box starts left of it.
      {"wide single line centred",
       "abcdefghijklmnopqrstuvwxyz12",
       0,
       0,
       99,
       9,
       EkTextCenter | EkTextSingleLine,
       1,
       kLine,
       {{-48, 0, 28, 28, 196}}},
      {"centred vertically",
       "ab\ncd",
       0,
       10,
       99,
       109,
       EkTextCenterVertically,
       2,
       2 * kLine,
       {{0, 48, 2, 3, 14}, {0, 60, 2, 2, 14}}},
      {"bottom", "ab", 0, 10, 99, 109, EkTextBottom, 1, kLine, {{0, 98, 2, 2, 14}}},
      {"block taller than the box",
       "a\nb\nc",
       0,
       10,
       99,
       19,
       EkTextCenterVertically,
       3,
       3 * kLine,
       {{0, 10, 1, 2, 7}, {0, 22, 1, 2, 7}, {0, 34, 1, 1, 7}}},
      {"carriage return takes no space", "a\r\nb", 0, 0, 99, 99, 0, 2, 2 * kLine, {{0, 0, 2, 3, 7}, {0, 12, 1, 1, 7}}},
  };
  EkTest::EkFontDouble font(kAdvance, kLine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkTextLayout start;
    const std::vector<Line> lines = LayOut(font, c.text, c.x0, c.y0, c.x1, c.y1, c.flags, &start);
    EXPECT_EQ(start.lineCount, c.lineCount);
    EXPECT_EQ(start.totalHeight, c.totalHeight);
    EXPECT_EQ(start.cursor.position, 0);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(lines[i].x, c.lines[i].x);
      EXPECT_EQ(lines[i].y, c.lines[i].y);
      EXPECT_EQ(lines[i].draw, c.lines[i].draw);
      EXPECT_EQ(lines[i].consumed, c.lines[i].consumed);
      EXPECT_EQ(lines[i].width, c.lines[i].width);
    }
  }
}

TEST(TextLayout, Justification) {
  EkTest::EkFontDouble font(kAdvance, kLine);
  // The first line draws "aaaa aaaaa" (70 pixels) and consumes the space after
  // it: 11 characters, 23 spare pixels in a box 93 wide.
  EkTextLayout layout;
  layout.Start(5, 0, 97, 99, EkTextCursor(EkString("aaaa aaaaa bbbbb"), &font), EkTextJustify);
  EXPECT_EQ(layout.consumedCount, 11);
  EXPECT_EQ(layout.drawCount, 10);
  EXPECT_EQ(layout.x, 5);
  EXPECT_EQ(layout.justifyExtra, 2);
  EXPECT_EQ(layout.justifyRemainder, 3);
  EXPECT_EQ(layout.gapCount, 1);  // the space at the break is no gap
  // The paragraph's last line is left-aligned without extra.
  ASSERT_TRUE(layout.NextLine());
  EXPECT_EQ(layout.x, 5);
  EXPECT_EQ(layout.justifyExtra, 0);
  EXPECT_EQ(layout.justifyRemainder, 0);
  EXPECT_EQ(layout.cursor.position, 11);
  EXPECT_FALSE(layout.NextLine());

  // A line broken at a control character keeps the count of its spaces.
  layout.Start(0, 0, 34, 99, EkTextCursor(EkString("a b\rcccccc"), &font), EkTextJustify);
  EXPECT_EQ(layout.consumedCount, 4);
  EXPECT_EQ(layout.gapCount, 1);
  // A line ended by a line feed is left-aligned.
  layout.Start(0, 0, 99, 99, EkTextCursor(EkString("a b\ncc"), &font), EkTextJustify);
  EXPECT_EQ(layout.justifyExtra, 0);
  EXPECT_EQ(layout.justifyRemainder, 0);
}

TEST(TextLayout, Measuring) {
  EkTest::EkFontDouble font(kAdvance, kLine);
  EkTextCursor cursor(EkString("ab cdef\tgh"), &font);
  EXPECT_EQ(EkTextLayout::WidestWord(cursor), 28);
  int32_t widest = -1;
  EXPECT_EQ(EkTextLayout::MeasureLines(cursor, 28, &widest, 0), 3 * kLine);  // "ab " "cdef" "gh"
  EXPECT_EQ(widest, 28);
  EXPECT_EQ(EkTextLayout::MeasureLines(cursor, 1000, nullptr, 0), kLine);
  EXPECT_EQ(EkTextLayout::GetMinimumWidth(cursor, 0), 28);
  EXPECT_EQ(EkTextLayout::GetMinimumWidth(cursor, EkTextSingleLine), 70);
  // Two lines: "ab cdef" (49) over "gh"; at 48 it takes three.
  EXPECT_EQ(EkTextLayout::GetWidthForHeight(cursor, 2 * kLine, 0), 49);
  EXPECT_EQ(EkTextLayout::GetWidthForHeight(cursor, 3 * kLine, 0), 28);
  // Below one line nothing fits: the unwrapped width.
  EXPECT_EQ(EkTextLayout::GetWidthForHeight(cursor, kLine - 1, 0), 70);
  EXPECT_EQ(EkTextLayout::GetWidthForHeight(cursor, 0, EkTextSingleLine), 70);
  EXPECT_EQ(cursor.position, 0);

  EkTextCursor one(EkString("abcdef"), &font);
  EXPECT_EQ(EkTextLayout::GetWidthForHeight(one, 1, 0), 42);  // never below the widest word

  EXPECT_EQ(font.GetTextExtent(EkString("ab\ncdef gh")), (EkSize{49, 2 * kLine}));
  EXPECT_EQ(font.GetTextExtent(EkString("")), (EkSize{0, 0}));
}

}  // namespace
