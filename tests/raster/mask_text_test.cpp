// Alpha-mask drawing (with and without span lists) and text output through the
// font double (fixed advances, solid glyph masks at the line's top).
#include "core/ek_exception.h"
#include "platform/ek_font.h"
#include "platform/ek_text_layout.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/raster/ek_shadow_drawer.h"
#include "raster/ek_drawer_mask.h"
#include "tests/common/ek_font_double.h"
#include "tests/raster/ek_recording_op.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using D = EkDrawerToEkBitmap;
using Copy = EkPixelOp<EkColorOp::Copy>;
using Count = EkPixelOp<EkColorOp::AddAndOverflow>;
constexpr Count kOne{EkColor{1, 0, 0, 255}};

bool Same(EkColor x, EkColor y) { return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a; }

// 6 x 5: row y holds 10y + 1 and 10y + 2 at columns 2 and 3, 200 + y at column
// 5, zero elsewhere; its spans are (y, 2, 3) and (y, 5, 5).
void MakeMask(EkAlphaMask& mask, bool spans) {
  mask.Allocate(6, 5);
  for (int32_t y = 0; y < 5; ++y) {
    mask.Set(2, y, static_cast<uint8_t>(10 * y + 1));
    mask.Set(3, y, static_cast<uint8_t>(10 * y + 2));
    mask.Set(5, y, static_cast<uint8_t>(200 + y));
  }
  if (spans) mask.BuildSpans();
}

struct Canvas {
  EkBitmap bitmap;
  Canvas(int32_t w, int32_t h, EkColor fill = EkColor{0, 0, 0, 0}) : bitmap(w, h, false) { bitmap.SetAll(fill); }
  EkColor At(int32_t x, int32_t y) const { return bitmap.Pixels()[y * bitmap.width + x]; }
  int32_t CountWhere(EkColor c) const {
    int32_t n = 0;
    for (int64_t i = 0; i < bitmap.PixelCount(); ++i) n += Same(bitmap.Pixels()[i], c) ? 1 : 0;
    return n;
  }
};

std::vector<EkPlot> Plots(const EkAlphaMask& mask, EkBitmap& bitmap, EkRect r, int32_t mx, int32_t my) {
  std::vector<EkPlot> plots;
  D::DrawAlphaMaskT(bitmap, r.left, r.top, r.right, r.bottom, mask, mx, my, EkRecordingOp{&plots});
  return plots;
}

TEST(AlphaMask, SpansOfARow) {
  EkAlphaMask mask;
  mask.Allocate(6, 2);
  const uint8_t row[6] = {0, 0, 7, 9, 0, 255};
  for (int32_t x = 0; x < 6; ++x) mask.Set(x, 1, row[x]);
  mask.BuildSpans();
  ASSERT_EQ(mask.spans->Count(), 2);
  EXPECT_EQ(((*mask.spans)[0].y), 1);
  EXPECT_EQ(((*mask.spans)[0].x0), 2);
  EXPECT_EQ(((*mask.spans)[0].x1), 3);
  EXPECT_EQ(((*mask.spans)[1].x0), 5);
  EXPECT_EQ(((*mask.spans)[1].x1), 5);

  // Constant zero tiles: no spans, nothing drawn.
  EkAlphaMask empty;
  empty.Allocate(40, 20);
  empty.BuildSpans();
  EXPECT_EQ(empty.spans->Count(), 0);
  Canvas c(10, 10);
  D::DrawAlphaMaskT(c.bitmap, 0, 0, 9, 9, empty, 0, 0, kOne);
  EXPECT_EQ(c.CountWhere(EkColor{0, 0, 0, 0}), 100);
}

TEST(AlphaMask, WindowAndClipping) {
  EkAlphaMask withSpans, without;
  MakeMask(withSpans, true);
  MakeMask(without, false);
  EkBitmap bitmap(10, 10, false);
  // Mask rows 3-4, columns 3-5 onto (0, 0)-(2, 1): rows 0-2 of the mask are
  // skipped and the window's right edge cuts the span (3, 2, 3) to column 3.
  EXPECT_EQ(Plots(withSpans, bitmap, {0, 0, 2, 1}, 3, 3),
            (std::vector<EkPlot>{{0, 0, 32}, {2, 0, 203}, {0, 1, 42}, {2, 1, 204}}));
  EXPECT_EQ(Plots(without, bitmap, {0, 0, 2, 1}, 3, 3),
            (std::vector<EkPlot>{{0, 0, 32}, {1, 0, 0}, {2, 0, 203}, {0, 1, 42}, {1, 1, 0}, {2, 1, 204}}));
  EXPECT_EQ(Plots(withSpans, bitmap, {0, 0, 1, 0}, 1, 0), (std::vector<EkPlot>{{1, 0, 1}}));
  // Clipped at the left, (mx, my) moves with the rectangle: the visible
  // pixels land where they would have without the clip.
  bitmap.SetClipRect({3, 1, 9, 9});
  EXPECT_EQ(Plots(withSpans, bitmap, {1, 0, 6, 1}, 0, 0), (std::vector<EkPlot>{{3, 1, 11}, {4, 1, 12}, {6, 1, 201}}));
  EXPECT_EQ(Plots(without, bitmap, {1, 0, 6, 1}, 0, 0),
            (std::vector<EkPlot>{{3, 1, 11}, {4, 1, 12}, {5, 1, 0}, {6, 1, 201}}));
  // Past the mask or the clip: nothing.
  EXPECT_TRUE(Plots(withSpans, bitmap, {0, 0, 2, 0}, 0, 0).empty());
  EXPECT_TRUE(Plots(withSpans, bitmap, {3, 3, 9, 9}, 6, 0).empty());
}

TEST(AlphaMask, CopyAndAddAndOverflow) {
  const EkColor grey{50, 50, 50, 255};
  const EkColor colour{10, 20, 30, 255};
  for (bool spans : {false, true}) {
    SCOPED_TRACE(spans);
    EkAlphaMask mask;
    MakeMask(mask, spans);
    Canvas c(10, 10, grey);
    EkDrawerToEkBitmap drawer;
    drawer.bitmap = &c.bitmap;
    drawer.DrawAlphaMask(0, 0, 5, 4, mask, 0, 0, colour, EkColorOp::Copy);
    // Zero coverage: the colour at alpha 0 without spans, untouched with them.
    EXPECT_TRUE(Same(c.At(0, 0), spans ? grey : EkColor{10, 20, 30, 0}));
    EXPECT_TRUE(Same(c.At(5, 1), EkColor{10, 20, 30, 201}));
    EXPECT_TRUE(Same(c.At(6, 0), grey));

    Canvas n(10, 10);
    n.bitmap.SetClipRect({0, 0, 3, 9});
    D::DrawAlphaMaskT(n.bitmap, 0, 0, 5, 4, mask, 0, 0, kOne);
    // Without spans the whole clipped rectangle is tinted, with them the runs.
    EXPECT_EQ(n.CountWhere(EkColor{1, 0, 0, 0}), spans ? 10 : 20);
  }
  // Operator 0 draws nothing.
  EkAlphaMask mask;
  MakeMask(mask, false);
  Canvas c(10, 10);
  EkDrawerToEkBitmap drawer;
  drawer.bitmap = &c.bitmap;
  drawer.DrawAlphaMask(0, 0, 5, 4, mask, 0, 0, EkColor{1, 1, 1, 255}, 0);
  EXPECT_EQ(c.CountWhere(EkColor{0, 0, 0, 0}), 100);
}

TEST(AlphaMask, WritingCoverageDropsTheSpans) {
  EkAlphaMask mask;
  MakeMask(mask, true);
  mask.Set(0, 0, 99);
  EXPECT_EQ(mask.spans, nullptr);
  Canvas c(10, 10);
  D::DrawAlphaMaskT(c.bitmap, 0, 0, 5, 4, mask, 0, 0, Copy{EkColor{10, 20, 30, 255}});
  EXPECT_TRUE(Same(c.At(0, 0), EkColor{10, 20, 30, 99}));
}

const EkColor kBack{0, 0, 0, 0};
const EkColor kInk{10, 20, 30, 255};

TEST(TextOut, ShadowAndPasses) {
  struct Case {
    const char* name;
    int32_t lineHeight, shadowAlpha;
    EkColor colour;
    int32_t op;
    bool text, shadow;
  } cases[] = {
      {"line 11, shadow 128", 11, 128, kInk, EkColorOp::Copy, true, true},
      {"line 10: no shadow", 10, 128, kInk, EkColorOp::Copy, true, false},
      {"alpha 0: nothing", 11, 255, EkColor{10, 20, 30, 0}, EkColorOp::Copy, false, false},
      {"shadow alpha 0: text only", 11, 0, kInk, EkColorOp::Copy, true, false},
      {"operator 0: nothing", 11, 128, kInk, 0, false, false},
      {"operator 17: nothing", 11, 128, kInk, 17, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EkTest::EkFontDouble font(7, k.lineHeight);
    Canvas c(40, 30);
    EkShadowDrawer drawer(&c.bitmap, k.shadowAlpha);
    drawer.AlignedTextOut(&font, 5, 5, 30, 25, "a", 0, k.colour, k.op);
    // The glyph covers (5, 5)-(11, 4 + line); the shadow (6, 6)-(12, 5 + line),
    // drawn first, in the inverted colour at ((255 + 1) 128) >> 8.
    EXPECT_TRUE(Same(c.At(5, 5), k.text ? kInk : kBack));
    EXPECT_TRUE(Same(c.At(11, 6), k.text ? kInk : kBack));
    EXPECT_TRUE(Same(c.At(12, 6), k.shadow ? EkColor{245, 235, 225, 128} : kBack));
    EXPECT_TRUE(Same(c.At(6, 5 + k.lineHeight), k.shadow ? EkColor{245, 235, 225, 128} : kBack));
    EXPECT_EQ(c.CountWhere(kBack), 40 * 30 - (k.text ? 7 * k.lineHeight : 0) - (k.shadow ? k.lineHeight + 6 : 0));
  }
}

TEST(TextOut, LinesAndPlacement) {
  EkTest::EkFontDouble font(7, 12);
  auto draw = [&](const char* text, EkRect box, int32_t flags, int32_t width = 60) {
    auto c = std::make_unique<Canvas>(width, 60);
    EkDrawerToEkBitmap drawer;
    drawer.bitmap = &c->bitmap;
    drawer.AlignedTextOut(&font, box.left, box.top, box.right, box.bottom, text, flags, kInk, EkColorOp::Copy);
    return c;
  };
  auto inked = [](const Canvas& c) { return c.CountWhere(kInk); };
  const int32_t glyph = 7 * 12;

  // A carriage return takes no space and draws nothing.
  auto crlf = draw("a\r\nb c", {0, 0, 59, 59}, 0);
  auto lf = draw("a\nb c", {0, 0, 59, 59}, 0);
  EXPECT_EQ(std::memcmp(crlf->bitmap.Pixels(), lf->bitmap.Pixels(), 60 * 60 * 4), 0);
  EXPECT_EQ(inked(*lf), 3 * glyph);
  // Copy changes only the glyphs' pixels: the space between "b" and "c" stays.
  EXPECT_TRUE(Same(lf->At(7, 12), kBack));
  EXPECT_TRUE(Same(lf->At(14, 12), kInk));

  // A line whose top lies below y1 is not drawn; one that starts inside is
  // drawn whole.
  EXPECT_EQ(inked(*draw("a\nb\nc", {0, 0, 59, 11}, 0)), glyph);
  EXPECT_EQ(inked(*draw("a\nb\nc", {0, 0, 59, 12}, 0)), 2 * glyph);
  EXPECT_EQ(inked(*draw("", {0, 0, 59, 59}, 0)), 0);

  // A single line 210 pixels wide centred in a box 100 wide starts at
  // x0 + ((100 - 210 + 1) >> 1) = x0 - 55 and runs past both edges.
  auto wide = draw("abcdefghijklmnopqrstuvwxyz1234", {70, 0, 169, 20}, EkTextSingleLine | EkTextCenter, 300);
  EXPECT_TRUE(Same(wide->At(14, 0), kBack));
  EXPECT_TRUE(Same(wide->At(15, 0), kInk));
  EXPECT_TRUE(Same(wide->At(224, 0), kInk));
  EXPECT_TRUE(Same(wide->At(225, 0), kBack));

  // Justified: the first line draws "aaaa aaaaa" in a box 93 wide, 23 spare
  // pixels over 10 steps: 2 after every glyph, the remainder 3 to its gap. The
  // last line ("bbbbb bb") keeps its plain space.
  auto just = draw("aaaa aaaaa bbbbb bb", {0, 0, 92, 59}, EkTextJustify, 100);
  EXPECT_TRUE(Same(just->At(27, 0), kInk));   // fourth "a" at 3 x 9
  EXPECT_TRUE(Same(just->At(34, 0), kBack));  // the gap: 7 + 2 + 3
  EXPECT_TRUE(Same(just->At(47, 0), kBack));
  EXPECT_TRUE(Same(just->At(48, 0), kInk));  // fifth "a" at 36 + 12
  EXPECT_TRUE(Same(just->At(35, 12), kBack));
  EXPECT_TRUE(Same(just->At(42, 12), kInk));
}

// A font whose sixth glyph lookup fails: "ab" is measured (four lookups), "a"
// is drawn, "b" fails.
class FailingFont : public EkTest::EkFontDouble {
 public:
  explicit FailingFont(bool ekException) : EkFontDouble(7, 12), ekException_(ekException) {}
  EkFontGlyph* GetGlyph(char16_t c) override {
    if (++lookups_ == 6) {
      if (ekException_) throw EkException(EkString("no glyph"));
      throw std::bad_alloc();
    }
    return EkFontDouble::GetGlyph(c);
  }

 private:
  bool ekException_;
  int32_t lookups_ = 0;
};

TEST(TextOut, FailuresEndTheCallAndKeepWhatWasDrawn) {
  std::vector<std::string> reports;
  EkSetDiagnosticSink([&](const EkString& text) { reports.push_back(text.Utf8()); });
  for (bool ekException : {true, false}) {
    FailingFont font(ekException);
    Canvas c(40, 20);
    EkDrawerToEkBitmap drawer;
    drawer.bitmap = &c.bitmap;
    EXPECT_NO_THROW(drawer.AlignedTextOut(&font, 0, 0, 39, 19, "ab", 0, kInk, EkColorOp::Copy));
    EXPECT_EQ(c.CountWhere(kInk), 7 * 12);  // "a" only
  }
  EkSetDiagnosticSink({});
  EXPECT_EQ(reports, std::vector<std::string>{"SYSTEM EXCEPTION! EkDrawerToEkBitmap::AlignedTextOut"});
}

}  // namespace
