// Pixel-exact drawings of contents and rich text, compared with the PNG images
// in tests/controls/golden/. A mismatch writes "<name>.actual.png" into the
// working directory; EK_UPDATE_GOLDEN=1 rewrites the fixtures instead. Glyphs
// come from the font double, so the images do not depend on a font rasteriser.
#include "controls/ek_content.h"
#include "controls/ek_stml.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// From the source tree, not __FILE__: a compiler cache may make that relative
// to the build directory.
std::string GoldenPath(const std::string& name) {
  const char* root = std::getenv("EK_SOURCE_DIR");
  return std::string(root != nullptr ? root : EK_SOURCE_DIR) + "/tests/controls/golden/" + name + ".png";
}

class ContentGolden : public ::testing::Test {
 protected:
  ContentGolden() : normal_(6, 11, 200), bold_(7, 11, 255) {}

  // A white canvas with the fonts and colours of the drawings.
  void Prepare(EkTest::EkFixedStyleDrawer& d) {
    d.fonts.fill(&normal_);
    d.fonts[EkStdFont::Bold] = &bold_;
    d.colors[EkStdColor::Text] = EkColor{0x30, 0x20, 0x10, 0xFF};
    d.colors[EkStdColor::Shape] = EkColor{0x80, 0x60, 0x40, 0xFF};
    d.colors[EkStdColor::Red] = EkColor{0x20, 0x20, 0xE0, 0xFF};
    d.metrics[EkStdSize::XBorderInEkContent] = 2;
    d.metrics[EkStdSize::YBorderInEkContent] = 1;
    EkDrawerToEkBitmap::FillRectangleCopy(d.target, 0, 0, d.target.width - 1, d.target.height - 1,
                                          EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  }

  void Compare(EkBitmap& actual, const std::string& name) {
    const std::string path = GoldenPath(name);
    const char* update = std::getenv("EK_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      actual.SavePngFile(EkString::FromUtf8(path));
      return;
    }
    EkBitmap expected;
    try {
      expected.LoadPngFile(EkString::FromUtf8(path));
    } catch (const EkException& e) {
      FAIL() << path << ": " << e.Message().Utf8();
    }
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    int32_t differing = 0;
    for (int32_t i = 0; i < actual.width * actual.height; ++i) {
      const EkColor a = actual.Pixels()[i], e = expected.Pixels()[i];
      differing += a.b != e.b || a.g != e.g || a.r != e.r || a.a != e.a;
    }
    if (differing != 0) actual.SavePngFile(EkString::FromUtf8(name + ".actual.png"));
    EXPECT_EQ(differing, 0) << name << ": see " << name << ".actual.png";
  }

  EkTest::EkFontDouble normal_, bold_;
};

TEST_F(ContentGolden, TextCentredInItsMeasuredBox) {
  EkTest::EkFixedStyleDrawer d(120, 40);
  Prepare(d);
  EkContentHandle h = EkContentHandle::FromText("Setup 1.0");
  h->alignment = 0;
  h.Draw(&d, EkRect{0, 0, 119, 39});
  Compare(d.target, "content_alignment0");
}

TEST_F(ContentGolden, TextAndIconInEachPlacement) {
  // A 12x10 opaque icon, shaded across and with a dark top row, so a flipped
  // or shifted blit shows.
  EkBitmap icon(12, 10, true);
  for (int32_t y = 0; y < icon.height; ++y)
    for (int32_t x = 0; x < icon.width; ++x)
      icon.Pixels()[y * icon.width + x] =
          y == 0 ? EkColor{0x00, 0x00, 0x00, 0xFF}
                 : EkColor{static_cast<uint8_t>(0x20 + x * 16), 0x90, static_cast<uint8_t>(0xF0 - y * 12), 0xFF};
  const struct {
    int32_t placement;
    const char* name;
  } cases[] = {{EkContentData::ImageRight, "content_icon_right"},
               {EkContentData::ImageLeft, "content_icon_left"},
               {EkContentData::ImageBelow, "content_icon_below"},
               {EkContentData::ImageAbove, "content_icon_above"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EkTest::EkFixedStyleDrawer d(72, 40);
    Prepare(d);
    EkContentHandle h = EkContentHandle::FromTextAndBitmap("Setup", &icon, c.placement);
    h->textImageSpacing = 3;
    h.Draw(&d, EkRect{0, 0, 71, 39});
    Compare(d.target, c.name);
  }
}

TEST_F(ContentGolden, RichTextWithBoldColourAndTable) {
  EkTest::EkFixedStyleDrawer d(160, 90);
  Prepare(d);
  EkContentHandle h = EkContentHandle::Create();
  h->SetSTML(
      "<left><b>Bold</b> and <cred>red</cred> text, <ci>marked</ci>.<tr border=1 padding=1><td>cell one</td>"
      "<td width=40% fill=E0E0FFFF>two</td></tr><hline><p invert=1>inverted</p>");
  h.Draw(&d, EkRect{0, 0, 159, 89});
  Compare(d.target, "stml_paragraph_table");
}

}  // namespace
