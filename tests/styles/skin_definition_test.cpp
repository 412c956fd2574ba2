// Reading a skin definition into the base style: sizes, metrics, icons and
// bitmaps, fonts, cursors, colours, content rendering, refusals of hostile
// values, and the staging that keeps a refused skin from changing anything.
#include "core/ek_enum_tables.h"
#include "platform/ek_font.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_skin_builder.h"
#include "tests/styles/style_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using EkTest::EkTestSkinBuilder;
using EkTest::MessageOf;

// GoogleTest builds a new fixture for each TEST_F, so edits to the skin and the loaded style do
// not leak between tests. Within one test both persist: changes to the builder add up, and a later
// load runs on a style that already holds the results of the earlier one.
class SkinDefinitionTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because the styles open font faces while
  // loading. The function returns void, which the ASSERT macros require.
  static void SetUpTestSuite() { ASSERT_TRUE(EkFreeTypeInitialize()); }

  // Writes the built skin into a memory stream and hands it over as the resource library. The
  // bytes and the stream are locals that are gone when this returns, so whatever LoadDefinition
  // needs later has to be held by the style itself.
  void Use(const EkTestSkinBuilder& skin) {
    const std::vector<uint8_t> bytes = skin.Bytes();
    EkMemoryStream in;
    in.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, so without the rewind the library would be read from
    // there and find no data.
    in.Seek(0, EkSeekBegin);
    style.LoadResources(in);
  }
  // The library has to be in place first, since the definition and the images and faces it names
  // are read from it.
  void Load(const EkTestSkinBuilder& skin) {
    Use(skin);
    style.LoadDefinition(nullptr);
  }
  // Runs the full load and returns the message of the refusal, so a test can check which element,
  // attribute or resource was blamed. The library is replaced before the definition is read, so it
  // changes even when the definition is refused.
  std::string Refusal(const EkTestSkinBuilder& skin) {
    return MessageOf([&] { Load(skin); });
  }

  EkTestSkinBuilder skin;
  styles_test::TableStyle style;
};

TEST_F(SkinDefinitionTest, BuilderSkinLoadsEverything) {
  Load(skin);
  EXPECT_EQ(EkColor::ToHexText(style.mainColors[3]), "3060C0FF");
  EXPECT_EQ(EkColor::ToHexText(style.iconColor), "000000FF");
  EXPECT_EQ(EkSize(style.icons[EkStdIcon::Phone].width, style.icons[EkStdIcon::Phone].height), EkSize(16, 16));
  EXPECT_EQ(style.icons[EkStdIcon::Phone].Pixels()[0].b, 52 * 4);
  EXPECT_EQ(style.bitmaps[EkStdBitmap::Exclamation].width, 32);
  EXPECT_EQ(style.metrics[EkStdSize::DefLayoutSpace], 4);
  EXPECT_EQ(EkColor::ToHexText(style.colors[EkStdColor::Red]), "FF0000FF");
  EXPECT_EQ(style.alphaFactors, (std::array<float, 4>{0.5f, 1, 1, 1}));
  EXPECT_EQ(style.contentRendering[EkControlType::Edit].invert, 0);
  EXPECT_EQ(style.contentRendering[EkControlType::Edit].textShadowAlpha, 100);
  EXPECT_EQ(style.contentRendering[EkControlType::Button].invert, -1);
  for (int32_t f = 0; f < EkStdFont::Count; ++f) EXPECT_GT(style.fonts[f].lineHeight, 0) << f;
  EXPECT_EQ(style.fonts[EkStdFont::Large3].requestedHeight, 20);
  EXPECT_GT(style.fonts[EkStdFont::Bold].TextWidth("Wide"), style.fonts[EkStdFont::Normal].TextWidth("Wide"));
  for (int32_t c = 0; c < EkStdCursor::Count; ++c) {
    const EkCursor& cursor = style.cursors[c];
    // Stops the test on a missing image, since the next lines dereference it.
    ASSERT_NE(cursor.image, nullptr);
    EXPECT_EQ(cursor.image->width, 32);
    // The two hot spot coordinates differ by one on purpose: a reader that swapped the axes would
    // fail here.
    EXPECT_EQ(cursor.hotSpotX, c);
    EXPECT_EQ(cursor.hotSpotY, c + 1);
    EXPECT_EQ(cursor.alphaThreshold, 50);
    // The lookup takes a non-const map, hence the cast. The entry found carries the cursor's own
    // index in its second value, which ties each cursor to its slot.
    const EkSmallMapSlot* tag = EkSmallMapFind(const_cast<EkSmallMap8&>(cursor.attachments), 0x69726353);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->first, 1);
    EXPECT_EQ(tag->second, c);
  }
}

// Both size elements start empty, so the fallback of 12 shows through. Default sizes are scaled,
// 12 x 1.5 = 18 wide and 12 x 1.25 = 15 high, while minimal sizes stay at 12.
TEST_F(SkinDefinitionTest, ControlSizes) {
  skin.Remove("defaultcontrolsizes").Remove("minimalcontrolsizes");
  skin.Element("defaultcontrolsizes");
  skin.Element("minimalcontrolsizes");
  skin.Set("", "ResizeX", "1.5").Set("", "ResizeY", "1.25");
  Load(skin);
  for (int32_t t = 0; t < EkControlType::Count; ++t) {
    // Control types up to and including Window have no size, whatever the skin says.
    const bool none = t <= EkControlType::Window;
    // The check box is raised to checkboxiconsize 13.
    EXPECT_EQ(style.minimalSizes[t], none ? EkSize(0, 0) : EkSize(t == EkControlType::CheckBox ? 13 : 12, 12)) << t;
    EXPECT_EQ(style.defaultSizes[t], none ? EkSize(0, 0) : EkSize(18, 15)) << t;
  }
  // 15 x 1.5 = 22.5 ends as 22, while the minimal 9 is taken unscaled.
  skin.Set("defaultcontrolsizes", "buttonx", "15").Set("minimalcontrolsizes", "buttonx", "9");
  // An icon size of 20 lifts both check box widths: the minimal one from 10, and the default one
  // from 12 x 1.5 = 18.
  skin.Set("minimalcontrolsizes", "checkboxx", "10").Set("", "checkboxiconsize", "20");
  skin.Set("defaultcontrolsizes", "windowx", "50").Set("defaultcontrolsizes", "knobx", "50");
  Load(skin);
  EXPECT_EQ(style.defaultSizes[EkControlType::Button].width, 22);
  EXPECT_EQ(style.minimalSizes[EkControlType::Button].width, 9);
  EXPECT_EQ(style.minimalSizes[EkControlType::CheckBox].width, 20);
  EXPECT_EQ(style.defaultSizes[EkControlType::CheckBox].width, 20);
  EXPECT_EQ(style.defaultSizes[EkControlType::Window].width, 0);
}

// The two factors differ so that a metric scaled by the wrong axis shows. The horizontal splitter
// follows Y, 6 x 1.25 = 7.5, kept as 7; with X it would be 9. The content spacing of 4 is not
// scaled at all, as Y would have made it 5.
TEST_F(SkinDefinitionTest, MetricsScaledByTheirAxis) {
  skin.Set("", "ResizeY", "1.25").Set("", "ResizeX", "1.5").Set("", "hsplittersize", "6");
  skin.Set("", "windowbordersizey", "1").Set("", "windowbordersizex", "4").Set("", "yspaceinekcontent", "4");
  Load(skin);
  EXPECT_EQ(style.metrics[EkStdSize::HSplitterSize], 7);
  EXPECT_EQ(style.metrics[EkStdSize::WindowBorderSizeY], 1);
  EXPECT_EQ(style.metrics[EkStdSize::WindowBorderSizeX], 6);
  EXPECT_EQ(style.metrics[EkStdSize::YSpaceInEkContent], 4);
  EXPECT_EQ(style.resizeX, 1.5);
  // Icons are scaled too: 16 x 1.5 = 24.
  EXPECT_EQ(style.icons[0].width, 24);
}

TEST_F(SkinDefinitionTest, IconsBitmapsColoursAndRendering) {
  // A missing icon is not an error. It becomes a single fully transparent white pixel.
  skin.RemoveResource("iconleft");
  skin.Set("", "inverticons", "1");
  skin.Remove("contentrendering/edit");
  Load(skin);
  ASSERT_EQ(style.icons[EkStdIcon::Left].PixelCount(), 1);
  EXPECT_EQ(EkColor::ToHexText(style.icons[EkStdIcon::Left].Pixels()[0]), "FFFFFF00");
  // The builder's blue value of 52 x 4 = 208 is inverted to 47.
  EXPECT_EQ(style.icons[EkStdIcon::Phone].Pixels()[0].b, 255 - 52 * 4);
  EXPECT_EQ(style.bitmaps[0].Pixels()[0].g, 0);
  // Without its element, edit falls back to -1 instead of the 0 that the builder's skin gives it.
  EXPECT_EQ(style.contentRendering[EkControlType::Edit].invert, -1);
  EXPECT_EQ(style.contentRendering[EkControlType::Edit].textShadowAlpha, 100);
}

TEST_F(SkinDefinitionTest, Fonts) {
  // A missing large4 is derived as three times large3: 20 x 3 = 60.
  skin.Remove("fonts/large4");
  Load(skin);
  EXPECT_EQ(style.fonts[EkStdFont::Large4].requestedHeight, 60);
  // Without a height, large3 falls back to 12, giving 12 x 1.5 = 18. Large4 must be derived from
  // the unscaled 12; tripling 18 and scaling again would give 81.
  skin.RemoveAttribute("fonts/large3", "height").Set("", "ResizeY", "1.5");
  Load(skin);
  EXPECT_EQ(style.fonts[EkStdFont::Large4].requestedHeight, 54) << "12 x 3 x 1.5, scaled once";
  EXPECT_EQ(style.fonts[EkStdFont::Large3].requestedHeight, 18);

  skin.RemoveAttribute("fonts/small", "id");
  EXPECT_EQ(Refusal(skin), "Could not find required attribute (id).");
  skin.Set("fonts/small", "id", "nosuchface");
  EXPECT_EQ(Refusal(skin), "Cannot find requested resource (nosuchface).");
  skin.Set("fonts/small", "id", "face");
  // A font face must be stored unpacked, unlike images, which the cursor test loads packed.
  skin.Entry("face").packed = true;
  EXPECT_EQ(Refusal(skin), "Attempt to attach compressed resource using memory-stream.");
}

TEST_F(SkinDefinitionTest, SystemFaceBeforeTheLibraryFace) {
  EkTest::TempSysroot sysroot;
  std::filesystem::create_directories(sysroot.Host("usr/local/share/fonts"));
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                             sysroot.Host("usr/local/share/fonts/DejaVuSansMono.ttf"));
  // The unknown name and the empty name must not keep the third face from being used. Only the
  // normal font gets these children, so bold still uses the library face.
  EkXmlItem& normal = skin.Element("fonts/normal");
  (new EkXmlItem(&normal, "face"))->SetAttribute("name", "No Such Font");
  (new EkXmlItem(&normal, "face"))->SetAttribute("name", "");
  auto* mono = new EkXmlItem(&normal, "face");
  mono->SetAttribute("name", "DejaVu Sans Mono Book");
  skin.Set("", "ResizeY", "2");
  Load(skin);
  // Equal widths for narrow and wide letters prove that the monospaced system face was picked; the
  // bold font below must still show a difference.
  EXPECT_EQ(style.fonts[EkStdFont::Normal].TextWidth("iiii"), style.fonts[EkStdFont::Normal].TextWidth("MMMM"));
  EXPECT_EQ(style.fonts[EkStdFont::Normal].requestedHeight, 24) << "the face takes its element's size, scaled once";
  EXPECT_NE(style.fonts[EkStdFont::Bold].TextWidth("iiii"), style.fonts[EkStdFont::Bold].TextWidth("MMMM"));
}

TEST_F(SkinDefinitionTest, Cursors) {
  // Assigning the list replaces every attribute of the entry, so the hot spot is gone as well and
  // falls back to 0.
  skin.Entry("cursorwait").attributes = {{"minalpha", "80"}};
  skin.packImages = true;
  skin.AddImage("cursorarrow", 8, 8, EkColor{1, 2, 3, 4});
  Load(skin);
  EXPECT_EQ(style.cursors[EkStdCursor::Wait].alphaThreshold, 80);
  EXPECT_EQ(style.cursors[EkStdCursor::Wait].hotSpotX, 0);
  EXPECT_EQ(style.cursors[EkStdCursor::Arrow].image->width, 8);
  // The red channel reads 3, the third initialiser, so EkColor lists blue and green before red.
  EXPECT_EQ(style.cursors[EkStdCursor::Arrow].image->Pixels()[0].r, 3);
  skin.RemoveResource("cursorwait");
  EXPECT_EQ(Refusal(skin), "Cannot find requested resource (cursorwait).");
}

// Each row breaks one thing in an otherwise loadable skin. An empty path addresses the root
// element. The rows cover missing parts, values that are too large, too small or negative, and a
// factor that is not a number.
TEST_F(SkinDefinitionTest, MissingAndHostileValuesAreRefused) {
  const struct {
    const char* path;
    const char* attribute;
    const char* value;  // null removes the element or attribute
    const char* message;
  } cases[] = {
      {"colors", nullptr, nullptr, "Could not find required attribute (text)."},
      {"", "iconcolor", nullptr, "Could not find required attribute (iconcolor)."},
      {"fonts", nullptr, nullptr, "Could not find required subitem (fonts)."},
      {"fonts/large3", nullptr, nullptr, "Could not find required subitem (large3)."},
      {"minimalcontrolsizes", nullptr, nullptr, "Could not find required subitem (minimalcontrolsizes)."},
      {"", "ResizeX", "1e308", "Invalid style value (ResizeX)."},
      {"", "ResizeY", "0.1", "Invalid style value (ResizeY)."},
      {"", "ResizeX", "nan", "Invalid style value (ResizeX)."},
      {"fonts/normal", "height", "1e9", "Invalid style value (height)."},
      {"fonts/normal", "width", "-3", "Invalid style value (width)."},
      {"defaultcontrolsizes", "buttonx", "99999999", "Invalid style value (buttonx)."},
      {"", "hsplittersize", "-40000", "Invalid style value (hsplittersize)."},
  };
  for (const auto& c : cases) {
    // A fresh builder for each row keeps one row's damage from causing the next row's refusal.
    EkTestSkinBuilder bad;
    bad.Change(c.path, c.attribute, c.value);
    EXPECT_EQ(Refusal(bad), c.message) << c.path << " " << (c.attribute ? c.attribute : "");
  }
  skin.Entry("cursorno").attributes = {{"hotx", "5000"}};
  EXPECT_EQ(Refusal(skin), "Invalid style value (hotx).");
  skin.Entry("cursorno").attributes = {{"hoty", "-1"}};
  EXPECT_EQ(Refusal(skin), "Invalid style value (hoty).");
}

TEST_F(SkinDefinitionTest, RefusedDefinitionChangesNothing) {
  Load(skin);
  // These pointers are taken before the refused load and read after it, so they also check that
  // the style's objects stay where they are.
  EkFont* font = style.GetFont(EkStdFont::Normal, nullptr, 0);
  EkCursor* cursor = style.GetCursor(EkStdCursor::Move, nullptr, 0);
  EkBitmap* icon = style.GetIcon(EkStdIcon::Ok, nullptr, 0);
  const EkBitmap* cursorImage = cursor->image;
  const int32_t width = font->TextWidth("Unchanged");
  const auto sizes = style.defaultSizes;

  EkTestSkinBuilder other;
  other.Set("", "ResizeX", "2")
      .Set("", "ResizeY", "2")
      .Set("", "deflayoutspace", "9")
      .Set("fonts/normal", "height", "30");
  other.Set("colors", "red", "00FF00FF").Set("contentrendering/button", "invert", "1");
  other.AddImage("iconok", 4, 4, EkColor{7, 7, 7, 7});
  other.Entry("cursormove").attributes = {{"hotx", "1"}};
  // The missing text colour is the only fault. The other changes are valid and would show up below
  // if any were applied before the refusal.
  other.RemoveAttribute("colors", "text");
  EXPECT_EQ(Refusal(other), "Could not find required attribute (text).");

  EXPECT_EQ(style.resizeX, 1.0);
  EXPECT_EQ(style.metrics[EkStdSize::DefLayoutSpace], 4);
  EXPECT_EQ(style.defaultSizes, sizes);
  EXPECT_EQ(EkColor::ToHexText(style.colors[EkStdColor::Red]), "FF0000FF");
  EXPECT_EQ(style.contentRendering[EkControlType::Button].invert, -1);
  EXPECT_EQ(icon->width, 16);
  EXPECT_EQ(cursor->image, cursorImage);
  EXPECT_EQ(cursor->hotSpotX, EkStdCursor::Move);
  // The new library replaced the old one; the fonts keep their own face bytes.
  EXPECT_EQ(style.GetResources()->Index().GetAttribute("deflayoutspace"), "9");
  EXPECT_EQ(font->TextWidth("Unchanged"), width);
  // Widths may come from the caches, so they are dropped to make the font measure from its face
  // again, now that the library it was loaded from has been replaced.
  font->ClearGlyphCaches();
  EXPECT_EQ(font->TextWidth("Unchanged"), width);

  // A good load keeps every object's address.
  Load(other.Set("colors", "text", "000000FF"));
  EXPECT_EQ(style.GetFont(EkStdFont::Normal, nullptr, 0), font);
  EXPECT_EQ(style.GetIcon(EkStdIcon::Ok, nullptr, 0), icon);
  // The new icon is 4 wide and doubled to 8, and the font height below is 30 x 2 = 60. The hot
  // spot stays at 1, so it is not scaled.
  EXPECT_EQ(icon->width, 8);
  EXPECT_EQ(cursor->hotSpotX, 1);
  EXPECT_EQ(style.fonts[EkStdFont::Normal].requestedHeight, 60);
}

}  // namespace
