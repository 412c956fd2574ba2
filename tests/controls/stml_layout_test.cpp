// Rich-text layout and drawing: row widths, objects, paragraphs, inverted and
// highlighted text, and the width-for-height search.
#include "controls/ek_stml.h"
#include "core/ek_enum_tables.h"
#include "tests/common/ek_font_double.h"
#include "tests/controls/ek_recording_drawer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EkTest::EkRecordingDrawer;

// Fonts: every index a 7-pixel font of line height 12 (ascent 9), bold 8 pixels.
class STMLLayout : public ::testing::Test {
 protected:
  STMLLayout() : normal_(7, 12), bold_(8, 12), icon16_(16, 16, true), tall_(10, 20, true), wide_(32, 8, true) {
    for (auto& f : drawer_.fonts) f = &normal_;
    drawer_.fonts[EkStdFont::Bold] = &bold_;
    drawer_.icons[EkStdIcon::Bullet2] = &icon16_;
    drawer_.icons[EkStdIcon::Ok] = &tall_;
    drawer_.icons[EkStdIcon::Cancel] = &wide_;
  }

  EkSTMLContext Context(EkSTML& doc) {
    EkSTMLContext ctx;
    ctx.document = &doc;
    ctx.drawer = &drawer_;
    ctx.baseColor = drawer_.colors[EkStdColor::Text];
    return ctx;
  }

  // The colours of the glyph masks drawn for a mark-up text.
  std::vector<std::string> GlyphColours(const char* markup) {
    EkSTML doc;
    doc.Parse(markup);
    drawer_.calls.clear();
    doc.DrawInRect(&drawer_, 0, 0, 199, 99, false, -1, EkColor{});
    std::vector<std::string> out;
    for (const std::string& c : drawer_.With("Mask")) out.push_back(c.substr(c.find(' ') + 1, 8));
    return out;
  }

  EkTest::EkFontDouble normal_, bold_;
  EkBitmap icon16_, tall_, wide_;
  EkRecordingDrawer drawer_;
};

TEST_F(STMLLayout, RowWidths) {
  struct Case {
    const char* markup;
    std::vector<int32_t> widths;  // after AssignWidths(100)
  };
  const Case cases[] = {
      // Shares in order of assignment: 100 / 3, 67 / 2, 34 / 1.
      {"<tr><td>a</td><td>b</td><td>c</td></tr>", {33, 33, 34}},
      // Nothing left to share: the third cell takes 0.
      {"<tr><td width=60%>a</td><td width=40%>b</td><td>c</td></tr>", {60, 40, 0}},
      // Pixel cells take their width plus padding and border on both sides, first.
      {"<tr><td width=10 border=1>a</td><td>b</td></tr>", {16, 84}},
  };
  for (const Case& c : cases) {
    EkSTML doc;
    doc.Parse(c.markup);
    auto* row = static_cast<EkSTMLTableRow*>(doc.items[0]);
    EkSTMLContext ctx = Context(doc);
    row->AssignWidths(ctx, 100);
    std::vector<int32_t> got;
    for (const EkSTMLTableCell* cell : row->cells) got.push_back(cell->laidOutWidth);
    EXPECT_EQ(got, c.widths) << c.markup;
  }
}

TEST_F(STMLLayout, CellWithoutShareAddsNothingToTheRowNeeds) {
  EkSTML three, two;
  three.Parse("<tr><td width=60%>aaaa</td><td width=40%>bb</td><td>cccccc</td></tr>");
  two.Parse("<tr><td width=60%>aaaa</td><td width=40%>bb</td></tr>");
  EkSTMLContext c3 = Context(three), c2 = Context(two);
  EXPECT_EQ(three.GetMinimalWidth(c3), two.GetMinimalWidth(c2));
  int32_t used3 = 0, used2 = 0;
  three.Measure(c3, 500, used3);
  two.Measure(c2, 500, used2);
  EXPECT_EQ(used3, used2);
  // (4 * 7 + 4) * 100 / 60 rounded up, the widest need.
  EXPECT_EQ(two.GetMinimalWidth(c2), 54);
}

TEST_F(STMLLayout, BulletCellOfSixteenPixelIcon) {
  EkSTML doc;
  doc.Parse("<li>text</li>");
  auto* row = static_cast<EkSTMLTableRow*>(doc.items[0]);
  EkSTMLContext ctx = Context(doc);
  row->AssignWidths(ctx, 300);
  // The measured cell holds its padding already; the row adds it once more.
  EXPECT_EQ(row->cells[0]->laidOutWidth, 16 + 4 + 4);
  EXPECT_EQ(row->cells[1]->laidOutWidth, 300 - 24);
}

TEST_F(STMLLayout, CentredObjectWiderThanItsRectangleStartsAtTheLeftAndIsClipped) {
  EkSTML doc;
  EkSTMLContext ctx = Context(doc);
  EkSTMLImage image;
  image.kind = EkSTMLImage::StdIcon;
  image.value = EkStdIcon::Cancel;  // 32 x 8
  image.align = 1;
  image.Draw(ctx, 10, 0, 29, 9, false);
  image.align = 2;
  image.Draw(ctx, 10, 0, 59, 9, false);
  EXPECT_EQ(drawer_.calls, (std::vector<std::string>{"Stretch32a255(10,0,29,7) 00000000 op1",
                                                     "Stretch32a255(28,0,59,7) 00000000 op1"}));
}

TEST_F(STMLLayout, ParagraphOfOneImage) {
  EkSTML doc;
  doc.Parse("<img icon=ok>");  // 10 x 20
  auto* p = static_cast<EkSTMLParagraph*>(doc.items[0]);
  EkSTMLContext ctx = Context(doc);
  EXPECT_EQ(p->Layout(ctx, 100, 1000), 20);
  EXPECT_EQ(p->GetMinimalHeight(ctx), 12);
  EXPECT_EQ(p->GetMinimalWidth(ctx), 10);
  // An empty paragraph is one line of its font high.
  EkSTML empty;
  empty.Parse("<p/>");
  EkSTMLContext ctx2 = Context(empty);
  EXPECT_EQ(empty.Layout(ctx2, 100, 1000), 12);
}

TEST_F(STMLLayout, LineBreaksAndMeasures) {
  struct Case {
    const char* markup;
    int32_t width;
    int32_t height;
    int32_t used;
  };
  const Case cases[] = {
      {"abc def", 28, 24, 21},       // breaks after the space; the line's width leaves it out
      {"abc def", 49, 12, 49},       // fits
      {"abc", 3, 36, 7},             // narrower than a character: one per line
      {"ab<b>cd</b>", 100, 12, 30},  // 2 x 7 + 2 x 8
      {"<p singleline=1>abc def", 10, 12, 49},
  };
  for (const Case& c : cases) {
    EkSTML doc;
    doc.Parse(c.markup);
    int32_t used = 0;
    EXPECT_EQ(doc.HeightForWidth(&drawer_, c.width, &used, -1), c.height) << c.markup;
    EXPECT_EQ(used, c.used) << c.markup;
  }
  // A line feed in a run breaks the line.
  EkSTML fed;
  fed.Parse("x");
  static_cast<EkSTMLParagraph*>(fed.items[0])->runs[0]->text = "ab\n\ncd";
  int32_t used = 0;
  EXPECT_EQ(fed.HeightForWidth(&drawer_, 100, &used, -1), 36);  // the empty line too
  EXPECT_EQ(used, 14);
  EkSTML words;
  words.Parse("ab cdef<img icon=ok>g h");
  EXPECT_EQ(words.MinimalWidth(&drawer_, -1), 4 * 7 + 10 + 7);
}

TEST_F(STMLLayout, JustifiedLinesSpreadTheirSpareWidth) {
  EkSTML doc;
  doc.Parse("ab cd ef");  // justified by default
  doc.DrawInRect(&drawer_, 0, 0, 39, 99, false, -1, EkColor{});
  std::vector<std::string> masks;
  for (const std::string& c : drawer_.With("Mask")) masks.push_back(c.substr(0, c.find(' ')));
  // First line: 5 spare pixels over 5 characters; the last line is left-aligned.
  EXPECT_EQ(masks, (std::vector<std::string>{"Mask(0,0,6,11)", "Mask(8,0,14,11)", "Mask(24,0,30,11)",
                                             "Mask(32,0,38,11)", "Mask(0,12,6,23)", "Mask(7,12,13,23)"}));
}

TEST_F(STMLLayout, InvertedAndHighlightedText) {
  const std::string text = EkTest::Hex(drawer_.colors[EkStdColor::Text]);
  // Inverted: the value becomes 255 - 0x30, hue and saturation stay.
  std::vector<std::string> inverted = GlyphColours("<p invert=1>a");
  ASSERT_EQ(inverted.size(), 1u);
  EXPECT_EQ(inverted[0].substr(0, 2), "cf");
  EXPECT_EQ(inverted[0].substr(6, 2), "ff");
  // Two inverted items inside each other: normal again.
  EXPECT_EQ(GlyphColours("<tr><td invert=1><p invert=1>a</td></tr>"), std::vector<std::string>{text});
  // A highlighted run inside an inverted item: the run's colour over the block.
  EXPECT_EQ(GlyphColours("<p invert=1><ci><cred>a"), std::vector<std::string>{"ff0000ff"});
  EXPECT_EQ(drawer_.With("Fill").size(), 1u);
  EXPECT_NE(drawer_.With("Fill")[0].find(text), std::string::npos);
  // Highlighted in a normal item: the value inverted over the block.
  EXPECT_NE(GlyphColours("<ci><cred>a")[0], "ff0000ff");
}

TEST_F(STMLLayout, WidthForHeightIsTheNarrowestFittingWidth) {
  EkSTML doc;
  doc.Parse("<p>aaa bb cccc d ee<p>ffff g hh iii");
  int32_t unwrapped = 0;
  doc.HeightForWidth(&drawer_, 100000, &unwrapped, -1);
  for (int32_t height : {24, 36, 48, 60, 84, 200}) {
    int32_t brute = unwrapped;
    for (int32_t w = 1; w <= unwrapped; ++w) {
      int32_t used = 0;
      if (doc.HeightForWidth(&drawer_, w, &used, -1) <= height) {
        brute = w;
        break;
      }
    }
    if (brute < doc.MinimalWidth(&drawer_, -1)) brute = doc.MinimalWidth(&drawer_, -1);
    EXPECT_EQ(doc.WidthForHeight(&drawer_, height, -1), brute) << height;
  }
}

TEST_F(STMLLayout, ObjectsAndBackgrounds) {
  EkSTML doc;
  doc.Parse(
      "<hline size=2 color=red><rectangle width=20 height=10 bordercolor=00FF00><indicator width=50 height=10 "
      "value=0.5 middle=0 bordercolor=000000><indicator width=50 height=10 min=1 max=1>");
  doc.DrawInRect(&drawer_, 0, 0, 99, 199, false, -1, EkColor{});
  const std::vector<std::string> expected = {
      // The line: centred rows, inset by its horizontal space, alpha (255 + 1) * 200 >> 8.
      "Fill(6,5,93,6) ff0000c8 op1",
      // The rectangle: outline, then the fill inside it.
      "Outline(0,14,19,23) 00ff00ff op1",
      "Fill(1,15,18,22) ff0000ff op1",
      // The indicator: the bar from the middle to the value, its frame and the middle mark.
      "Gradient2:ef0000ff(0,25,24,28) ff0000ff op1",
      "Gradient2:ff0000ff(0,29,24,32) ef0000ff op1",
      "Outline(1,25,48,32) 000000ff op1",
      "Fill(-1,26,1,31) 000000ff op1",
      // A range of width 0: only the frame.
      "Outline(1,35,48,42) 000000ff op1",
  };
  EXPECT_EQ(drawer_.calls, expected);
}

TEST_F(STMLLayout, ItemBackgroundBorderAndFill) {
  EkSTML doc;
  doc.Parse("<tr border=2 borderalpha=80><td fill=FF000080>a</td></tr>");
  doc.DrawInRect(&drawer_, 0, 0, 49, 99, false, -1, EkColor{});
  ASSERT_GE(drawer_.calls.size(), 4u);
  // Two outlines in the text colour at alpha 0x80 * 256 >> 8, each a pixel further in.
  EXPECT_EQ(drawer_.calls[0], "Outline(0,0,49,19) 30201080 op1");
  EXPECT_EQ(drawer_.calls[1], "Outline(1,1,48,18) 30201080 op1");
  // The cell's own fill, from its colour to one 16 steps darker and back.
  EXPECT_EQ(drawer_.calls[2].substr(0, 19), "Gradient2:ef000080(");
}

}  // namespace
