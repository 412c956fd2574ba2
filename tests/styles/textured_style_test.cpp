// The textured style: style images, the section loader, the style class with
// its configuration and geometry, and the style libraries.
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "core/ek_file_system.h"
#include "platform/ek_font.h"
#include "platform/ek_module.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "styles/ek_style_image.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_style_double.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_skin_builder.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using EkTest::EkTestSkinBuilder;
using EkTest::MessageOf;

// Reads the library into the style without interpreting it; the textures appear only after
// LoadDefinition.
void LoadBytes(EkBaseStyle& style, const std::vector<uint8_t>& bytes) {
  EkMemoryStream in;
  in.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the stream at its end, so it must be rewound before the style can read from it.
  in.Seek(0, EkSeekBegin);
  style.LoadResources(in);
}

std::array<int, 3> Rgb(EkColor c) { return {c.r, c.g, c.b}; }

// ---- style images

class StyleImageTest : public ::testing::Test {
 protected:
  StyleImageTest() {
    EkTestSkinBuilder skin;
    skin.AddImage("grey", 2, 1, EkColor{100, 100, 100, 200});
    // This image replaces the entry's bytes with one bright and one dark pixel, because contrast
    // and clamping need two levels. The alpha of 77 is unusual on purpose, so a change to it would
    // show.
    skin.Entry("pair").bytes = EkTest::MakeTga(2, 1, [](int32_t x, int32_t) {
      const auto v = static_cast<uint8_t>(x == 0 ? 200 : 100);
      return EkColor{v, v, v, 77};
    });
    LoadBytes(style, skin.Bytes());
    renderer = new EkTest::EkRendererDouble;
    style.renderer = renderer;
  }
  // The first pixel of image id after loading it with the element's attributes.
  EkTextureItem& Load(const char* id, std::initializer_list<std::pair<const char*, const char*>> attributes) {
    // Each call builds a new element, so attributes never carry over from an earlier load.
    element = values_test::ParseXml("<image/>");
    element->SetAttribute("id", id);
    for (const auto& [name, value] : attributes) element->SetAttribute(name, value);
    // Replacing the item destroys the previous one. A reference returned earlier is dead after the
    // next call, so tests must finish reading it first.
    item = std::make_unique<EkTextureItem>();
    EkStyleImage::Load(*item, *element, load, EkTextureImageSettings{});
    return *item;
  }
  // Counts over the whole life of the renderer, so a test has to compare with a running total.
  int Updates() const {
    return static_cast<int>(std::count(renderer->calls.begin(), renderer->calls.end(), "UpdateBitmap"));
  }

  EkTexturedStyle style;
  EkTest::EkRendererDouble* renderer;  // owned by the style
  EkStyleDefinition definition;
  EkTexturedStyleTextures textures;
  // Refers to the three members above and so must be declared after them. Tests can change the
  // definition's main colours just before a load and have them take effect.
  EkSkinLoad load{style, definition, textures};
  std::unique_ptr<EkXmlItem> element;
  std::unique_ptr<EkTextureItem> item;
};

TEST_F(StyleImageTest, ContrastBrightnessAndSaturation) {
  const struct {
    std::initializer_list<std::pair<const char*, const char*>> attributes;
    int first, second;  // each channel of the pixels 200 and 100
  } cases[] = {
      {{{"changecontrast", "2"}}, 255, 73},
      {{{"changebrightness", "0.1"}}, 225, 125},
      {{{"changebrightness", "0.3"}}, 255, 176},
      {{{"changesaturation", "0.9"}}, 200, 100},
  };
  int updates = 0;
  for (const auto& c : cases) {
    const EkTextureItem& image = Load("pair", c.attributes);
    EXPECT_EQ(Rgb(image.bitmap.Pixels()[0]), (std::array<int, 3>{c.first, c.first, c.first}));
    EXPECT_EQ(Rgb(image.bitmap.Pixels()[1]), (std::array<int, 3>{c.second, c.second, c.second}));
    // None of the adjustments may touch alpha.
    EXPECT_EQ(image.bitmap.Pixels()[1].a, 77);
    EXPECT_EQ(Updates(), ++updates);
  }
  // Values are compared as numbers and not by the presence of the attribute, so a contrast written
  // as 1.000000 still counts as the default.
  Load("pair", {{"changecontrast", "1.000000"}, {"changecolortomain2", "0"}});
  EXPECT_EQ(Updates(), updates) << "an item at defaults is not handed to the renderer";
  // The text is a readable number, but an infinite contrast is refused by the name of its
  // attribute.
  EXPECT_EQ(MessageOf([&] { Load("pair", {{"changecontrast", "inf"}}); }), "Invalid style value (changecontrast).");
}

TEST_F(StyleImageTest, BlendTowardsAMainColour) {
  // The colour's alpha and the image's strength multiply: 39 * 200 / 255 = 30.6, rounded to 31.
  // The pixel keeps the remaining 255 - 31 = 224.
  definition.mainColors[1] = EkColor{0, 0, 255, 39};  // red at alpha 39: effective alpha 31
  const EkTextureItem& image = Load("grey", {{"changecolortomain1", "200"}});
  // Target: the main colour's hue and saturation at the pixel's largest channel, (100, 0, 0).
  EXPECT_EQ(Rgb(image.bitmap.Pixels()[0]),
            (std::array<int, 3>{(100 * 31 + 100 * 224) >> 8, (100 * 224) >> 8, (100 * 224) >> 8}));
  EXPECT_EQ(image.bitmap.Pixels()[0].a, 200);
  EXPECT_EQ(EkColor::ToHexText(EkStyleImage::EffectiveColor(EkColor{1, 2, 3, 255}, 255)), "030201FF");
}

TEST_F(StyleImageTest, StateColoursBlendLikeImages) {
  definition.mainColors[0] = EkColor{0, 255, 0, 255};  // green
  EkTextureImageSettings settings;
  EkColor color{10, 20, 30, 40};
  // A strength of 0 must leave the colour exactly alone, even though the main colour is fully
  // opaque.
  EkStyleImage::BlendTowardsMain(color, load, settings);
  EXPECT_EQ(EkColor::ToHexText(color), "1E140A28") << "strengths 0 keep the colour";
  settings.changecolortomain[0] = 255;
  EkStyleImage::BlendTowardsMain(color, load, settings);
  // Green hue and saturation at the largest channel 30: (0, 30, 0) x 255 >> 8.
  EXPECT_EQ(Rgb(color), (std::array<int, 3>{0, (30 * 255) >> 8, 0}));
  EXPECT_EQ(color.a, 40);
}

TEST_F(StyleImageTest, CornerRuleAndSettings) {
  const EkTextureItem& image =
      Load("grey", {{"hcorner", "5"}, {"minw", "4"}, {"vcorner", "2"}, {"minh", "20"}, {"fill", "Pattern"}});
  // Two corners and at least one pixel between them must fit, so a corner of 5 raises minw from 4
  // to 2 * 5 + 1 = 11. The vertical corner needs just 5, and the larger minh of 20 stays.
  EXPECT_EQ(image.settings.minw, 11);
  EXPECT_EQ(image.settings.minh, 20);
  EXPECT_EQ(image.settings.fill, EkBitmapFill::Pattern);
  EXPECT_EQ(MessageOf([&] { Load("grey", {{"hfill", "Tile"}}); }), "Invalid EkBitmapFill identifier to parse (Tile).");
  const EkTextureItem& missing = Load("nosuchimage", {});
  // An unknown image name is not an error: the item gets a bitmap of a single pixel.
  EXPECT_EQ(missing.bitmap.PixelCount(), 1);
}

// ---- sections

class TexturedLoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(EkFreeTypeInitialize()); }
  // Reads the library first and then builds the textures from it. Tests call it again on the same
  // style to see what a reload keeps and what it replaces.
  void Load(const EkTestSkinBuilder& builder) {
    LoadBytes(style, builder.Bytes());
    style.LoadDefinition(nullptr);
  }
  // Returns the text of the exception the load ends in, so a test can name the exact refusal.
  std::string Refusal(const EkTestSkinBuilder& builder) {
    return MessageOf([&] { Load(builder); });
  }

  EkTestSkinBuilder skin;
  EkTexturedStyle style;
};

TEST_F(TexturedLoadTest, BuilderSkinFillsEverySection) {
  skin.Set("panel/image", "borderx", "3").Set("panel/image", "bordery", "2").Set("panel/image", "contentoffsety", "1");
  Load(skin);
  EXPECT_EQ(style.button.image.states[EkTextureSet::Normal].loaded, 1);
  EXPECT_EQ(style.button.image.states[EkTextureSet::Normal].shape.width, 8);
  EXPECT_EQ(style.edit.Caption(3).captionheight, 20);
  EXPECT_EQ(style.controlCheckBox.on.width, 12);
  EXPECT_EQ(style.hscrollbar.arrowsize, 12);
  EXPECT_EQ(style.hscrollbar.locatorsize, 8);
  EXPECT_EQ(EkColor::ToHexText(style.tree.linecolor), "000000A0");
  EXPECT_EQ(style.frames[EkControlType::Panel].borderx, 3);
  EXPECT_EQ(style.frames[EkControlType::Panel].contentoffsety, 1);
  EXPECT_EQ(style.frames[EkControlType::Static].borderx, 0);
  EkRenderer* renderer = style.GetRenderer(nullptr);
  ASSERT_NE(renderer, nullptr);
  // Loading again must keep the renderer that was already created, so a pointer taken before the
  // reload remains the current one.
  Load(skin);
  EXPECT_EQ(style.GetRenderer(nullptr), renderer);
}

TEST_F(TexturedLoadTest, RadioButtonWithoutSectionIsADeepCopyOfTheCheckBox) {
  skin.Remove("radiobutton");
  // The check mark gets its own image, 12 pixels wide, so the copied radio mark can be recognised
  // by its width.
  skin.TextureSet("checkbox/on", "checkon");
  Load(skin);
  const EkTextureItem* check = style.checkbox.on.states[0].images[0];
  const EkTextureItem* radio = style.radiobutton.on.states[0].images[0];
  ASSERT_NE(radio, nullptr);
  // The two sections must not share items. Changing a pixel of the check box below and finding the
  // radio button's unchanged proves that the bitmap was copied too.
  EXPECT_NE(radio, check);
  EXPECT_EQ(radio->bitmap.width, 12);
  check->bitmap.Pixels()[0] = EkColor{9, 9, 9, 9};
  EXPECT_EQ(radio->bitmap.Pixels()[0].a, 255);
}

TEST_F(TexturedLoadTest, AbsentStateIsUnloadedWithItsShapeKept) {
  skin.Set("button/image/disabled/image", "id", "tex").Set("button/image/disabled", "cornersize", "5");
  Load(skin);
  // The reference stays usable across the second load because the state is updated in place.
  const EkTextureState& disabled = style.button.image.states[EkTextureSet::Disabled];
  EXPECT_EQ(disabled.loaded, 1);
  EXPECT_EQ(disabled.images.Count(), 1);
  skin.Remove("button/image/disabled");
  Load(skin);
  // Without its element the state loses its images and counts as not loaded, but the shape values
  // from the earlier load remain and are not reset to defaults.
  EXPECT_EQ(disabled.loaded, 0);
  EXPECT_TRUE(disabled.images.IsEmpty());
  EXPECT_EQ(disabled.shape.cornersize, 5);
  EXPECT_EQ(disabled.shape.width, 8);
}

// Values pass from the set to the state and on to the image, and the nearest one given wins. The
// first image inherits the set's corner 4 and needs 2 * 4 + 1 = 9 pixels; the second has its own
// corner 6 and needs 13.
TEST_F(TexturedLoadTest, InheritanceFromSetToStateToImage) {
  skin.Set("button/image", "hcorner", "4").Set("button/image", "color", "102030FF").Set("button/image", "op", "Copy");
  EkXmlItem& normal = skin.Element("button/image/normal");
  normal.SetAttribute("color", "");
  normal.SetAttribute("op", "");
  (new EkXmlItem(&normal, "image"))->SetAttribute("id", "tex");
  // Index 1 is the image just appended, behind the one the skin already has in this state.
  normal.SubItems()[1]->SetAttribute("hcorner", "6");
  skin.Set("button/image/hl/image", "id", "tex").Set("button/image/hl", "hcorner", "1");
  Load(skin);
  const EkTextureState& state = style.button.image.states[EkTextureSet::Normal];
  ASSERT_EQ(state.images.Count(), 2);
  EXPECT_EQ(state.images[0]->settings.hcorner, 4);
  EXPECT_GE(state.images[0]->settings.minw, 9);
  EXPECT_EQ(state.images[1]->settings.hcorner, 6);
  EXPECT_GE(state.images[1]->settings.minw, 13);
  EXPECT_EQ(EkColor::ToHexText(state.shape.color), "102030FF") << "an empty state colour keeps the set's";
  EXPECT_EQ(state.shape.op, EkColorOp::Copy);
  // Here the state itself gives a corner, and its 1 replaces the set's 4 for the image below it.
  EXPECT_EQ(style.button.image.states[EkTextureSet::Highlighted].images[0]->settings.hcorner, 1);
}

TEST_F(TexturedLoadTest, ValueButtonLocatorPanelAndCaptionSizes) {
  skin.Set("", "ResizeX", "2.0").Set("", "ResizeY", "1.5");
  skin.Set("tracker", "enablevaluebutton", "1");
  skin.TextureSet("tracker/valuebutton");
  skin.Set("tracker/valuebutton/normal/image", "minw", "10");
  skin.AddImage("locator", 5, 12, EkColor{});
  skin.TextureSet("vscrollbar/locator", "locator");
  skin.Set("vscrollbar/locator/normal", "height", "40");
  skin.Set("defaultcontrolsizes", "panelx", "10").Set("defaultcontrolsizes", "panely", "33");
  skin.Set("minimalcontrolsizes", "panelx", "0").Set("minimalcontrolsizes", "panely", "0");
  skin.Set("panel/image", "minimalsizebycorners", "1");
  skin.Set("panel/image/normal/image", "minw", "30").Set("panel/image/normal/image", "minh", "40");
  skin.Set("edit/normalcaption", "captionheight", "20");
  Load(skin);
  // The button's minimum width follows ResizeX: 10 * 2 = 20.
  EXPECT_EQ(style.tracker.valuebutton.states[0].images[0]->settings.minw, 20);
  // The size comes from the 12 rows of the locator image. Neither the state's height of 40 nor
  // ResizeY changes it.
  EXPECT_EQ(style.vscrollbar.locatorsize, 12);
  // The height is 33 * 1.5 = 49.5, cut to 49 and already above 40. The width of 20 is raised to
  // the image's minimum of 30, which is compared unscaled.
  EXPECT_EQ(style.defaultSizes[EkControlType::Panel], EkSize(30, 49)) << "(10 x 2, 33 x 1.5) raised to (30, 40)";
  EXPECT_EQ(style.minimalSizes[EkControlType::Panel], EkSize(30, 40));
  // Caption heights scale vertically: 20 * 1.5 = 30.
  EXPECT_EQ(style.edit.Caption(2).captionheight, 30);
  EXPECT_EQ(style.edit.Caption(2).captionimageheight, 30);
  skin.Set("tracker", "enablevaluebutton", "0");
  // With the value button switched off its section may be absent, and the load neither fails nor
  // clears the textures it had.
  skin.Remove("tracker/valuebutton");
  Load(skin);
  EXPECT_EQ(style.tracker.valuebutton.states[0].images.Count(), 1) << "kept from the earlier load";
}

TEST_F(TexturedLoadTest, CaptionValues) {
  skin.Set("window/smallcaption", "captiontextcolor", "").Set("window/smallcaption", "captiontextop", "");
  skin.Set("window/smallcaption", "captionfont", "huge").Set("window/normalcaption", "captionfont", "bold");
  skin.Set("window/largecaption", "captionimageheight", "7");
  Load(skin);
  // An empty text colour falls back to opaque black and an empty operation to Alphablend. The
  // unknown font name also falls back, to the normal font, whereas an unknown operation name is
  // refused with an exception.
  EXPECT_EQ(EkColor::ToHexText(style.window.Caption(1).captiontextcolor), "000000FF");
  EXPECT_EQ(EkColor::ToHexText(style.window.Caption(2).captiontextcolor), "FFFFFFFF");
  EXPECT_EQ(style.window.Caption(1).captiontextop, EkColorOp::Alphablend);
  EXPECT_EQ(style.window.Caption(1).captionfont, EkStdFont::Normal);
  EXPECT_EQ(style.window.Caption(2).captionfont, EkStdFont::Bold);
  // An image height given in the skin stands on its own and need not match the caption's height.
  EXPECT_EQ(style.window.Caption(3).captionimageheight, 7);
  EXPECT_EQ(style.window.Caption(3).centertext, 1);
}

TEST_F(TexturedLoadTest, RefusalsChangeNoTexture) {
  Load(skin);
  // Each refused skin must leave this very item in place. The same pointer after the exception
  // shows that nothing was replaced on the way to the error.
  const EkTextureItem* before = style.button.image.states[0].images[0];
  // A null value takes the attribute away, and a null attribute takes the whole element away. The
  // base angle 3.1415927 is just above pi and is therefore already out of range, as is a negative
  // one.
  const struct {
    const char* path;
    const char* attribute;
    const char* value;
    const char* message;
  } cases[] = {
      {"hscrollbar", "arrowsize", nullptr, "Could not find required attribute (arrowsize)."},
      {"button/image/normal", "op", "Bogus", "Invalid EkColorOp identifier to parse (Bogus)."},
      {"button/image", "vfill", "Tile", "Invalid EkBitmapFill identifier to parse (Tile)."},
      {"rotator", "baseangle", "3.1415927", "Invalid style value (baseangle)."},
      {"rotator", "baseangle", "-0.5", "Invalid style value (baseangle)."},
      {"rotator", "selectorratio", "nan", "Invalid style value (selectorratio)."},
      {"splitter/himage", nullptr, nullptr, "Could not find required subitem (himage)."},
      {"controlcheckbox", "iconon", nullptr, "Could not find required attribute (iconon)."},
  };
  for (const auto& c : cases) {
    EkTestSkinBuilder bad;
    // The border of 9 is a valid change placed in every bad skin. Finding 0 afterwards proves that
    // valid parts of a refused skin are not applied either.
    bad.Set("button/image", "borderx", "9").Change(c.path, c.attribute, c.value);
    EXPECT_EQ(Refusal(bad), c.message) << c.path;
    EXPECT_EQ(style.button.image.states[0].images[0], before);
    EXPECT_EQ(style.button.image.borderx, 0);
  }
}

// ---- the style class

TEST(TexturedStyle, InfoAndGeometry) {
  EkTest::EkTestControlHost host;
  EkTexturedStyle style;
  EkStyleInfo info;
  style.GetInfo(info);
  EXPECT_EQ(info.className, "EkTexturedStyle");
  EXPECT_EQ(info.description, "Universal textured style using XML definition");
  EXPECT_EQ(info.version, 1);
  EXPECT_EQ(info.author, "");

  style.edit.Caption(1).captionheight = 14;
  style.edit.Caption(1).topborder = 3;
  style.frames[EkControlType::Switcher] = {2, 5, 0, 0};
  style.frames[EkControlType::Edit] = {2, 5, 0, 0};
  // The height includes the top border, 14 + 3 = 17, unless the last argument is true. Types
  // without a caption of their own and caption type 0 give 0.
  EXPECT_EQ(style.GetCaptionHeight(EkControlType::Edit, 1, false), 17);
  EXPECT_EQ(style.GetCaptionHeight(EkControlType::Edit, 1, true), 14);
  EXPECT_EQ(style.GetCaptionHeight(EkControlType::Switcher, 1, false), 0);
  EXPECT_EQ(style.GetCaptionHeight(EkControlType::Edit, 0, false), 0);
  EkControl control(nullptr, "c");
  control.controlType = EkControlType::Switcher;
  control.captionType = 1;
  // Starting at -1 shows that both results are really written, including the width of 0.
  int32_t w = -1, h = -1;
  style.GetCaptionSize(&control, w, h);
  // The caption of 14 takes the place of the upper border and the lower border of 5 is added,
  // giving 19. Without a caption the height is the two borders, 2 * 5 = 10.
  EXPECT_EQ(EkSize(w, h), EkSize(0, 19)) << "the switcher's caption comes from the edit section";
  control.captionType = 0;
  style.GetCaptionSize(&control, w, h);
  EXPECT_EQ(h, 10);

  control.controlType = EkControlType::Rotator;
  control.sizex = 40;
  control.sizey = 30;
  style.frames[EkControlType::Rotator] = {4, 4, 3, -2};
  EkRect frame, client;
  style.GetClientRects(&control, frame, client);
  // A rotator ignores its borders and just moves by the content offset: 0 to 39 becomes 3 to 42,
  // and 0 to 29 becomes -2 to 27.
  EXPECT_EQ(frame, (EkRect{3, -2, 42, 27}));
  EXPECT_EQ(client, frame);
  control.controlType = EkControlType::Edit;
  style.frames[EkControlType::Edit] = {2, 5, 1, 1};
  style.GetClientRects(&control, frame, client);
  // Other types shrink by the border first and then move: the left edge is 0 + 2 + 1 = 3, the
  // right edge 39 - 2 + 1 = 38.
  EXPECT_EQ(frame, (EkRect{3, 6, 38, 25}));
}

class StyleFolders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(EkFreeTypeInitialize()); }
  std::string Folder(EkFileSystem::Folder kind) {
    // Cutting three characters removes the drive prefix such as C:/, so the rest can be appended
    // to the temporary root on the host.
    return (sysroot.Root() + "/" + EkFileSystem::GetSystemPath(kind).Utf8().substr(3));
  }
  EkString Directory() {
    EkString directory;
    return style.GetStylesDirectory(directory);
  }
  // The main colour serves as a fingerprint: reading it back tells which library was loaded.
  void WriteStyle(const std::string& directory, const std::string& name, const char* color) {
    EkTestSkinBuilder skin;
    skin.Set("", "maincolor0", color);
    std::filesystem::create_directories(directory);
    skin.WriteFile(directory + "/" + name);
  }

  EkTest::TempSysroot sysroot;
  EkTexturedStyle style;
};

TEST_F(StyleFolders, UserFolderOnlyWhenItExists) {
  const EkString common =
      EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Data), "EkTexturedStyles");
  EXPECT_EQ(Directory(), common);
  // The common folder is the answer even when it does not exist, and asking for it does not create
  // it.
  EXPECT_FALSE(EkFileSystem::DirectoryExists(common));
  const EkString user =
      EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData), "EkTexturedStyles");
  std::filesystem::create_directories(Folder(EkFileSystem::Folder::UserData) + "/EkTexturedStyles");
  EXPECT_EQ(Directory(), user);
  // A directory set on the style goes before both system folders, without a check that it exists.
  style.stylesDirectory = "C:/mine";
  EXPECT_EQ(Directory(), "C:/mine");
}

TEST_F(StyleFolders, ConfigurationChoosesTheLibrary) {
  const std::string folder = Folder(EkFileSystem::Folder::Data) + "/EkTexturedStyles";
  EkXmlItem config;
  EXPECT_EQ(MessageOf([&] { style.LoadConfiguration(config); }),
            "No styles are available. Please reinstall the software.");
  // The failed attempt must leave the style empty, with neither a name nor a library.
  EXPECT_EQ(style.styleName, "");
  EXPECT_EQ(style.resources, nullptr);

  WriteStyle(folder, "b.ekrf", "000000B0");
  WriteStyle(folder, "A.ekrf", "000000A0");
  std::filesystem::create_directories(folder);
  EkTest::WriteHost(folder + "/notes.txt", "not a style");
  const EkList<EkString> styles = EkBaseStyle::ListStyles(Directory());
  // Just the two libraries count. The text file is skipped, the names lose their extension and
  // come back sorted, not in the order they were written.
  ASSERT_EQ(styles.Count(), 2);
  EXPECT_EQ(styles[0], "A");
  EXPECT_EQ(styles[1], "b");
  // A name that is not in the list falls back to the first style as long as there is none called
  // Default.
  config.SetAttribute("Style", "Missing");
  style.LoadConfiguration(config);
  EXPECT_EQ(style.styleName, "A");
  EXPECT_EQ(style.GetResources()->Index().GetAttribute("maincolor0"), "000000A0");

  WriteStyle(folder, "Default.ekrf", "0000D0D0");
  WriteStyle(folder, "Dark.ekrf", "0000DADA");
  // Once Default exists it is the fallback. Names with path parts or a drive prefix are not
  // resolved to Dark, although that file is there: a name has to match a listed style exactly.
  for (const char* name : {"", "../Dark", "x/../Dark", "C:Dark"}) {
    config.SetAttribute("Style", name);
    style.LoadConfiguration(config);
    EXPECT_EQ(style.styleName, "Default") << name;
  }
  config.SetAttribute("Style", "Dark");
  // A main colour in the configuration is written over the one in the library's index, while the
  // colours it does not mention stay as the library has them.
  config.SetAttribute("maincolor1", "12345678");
  style.LoadConfiguration(config);
  EXPECT_EQ(style.GetResources()->Index().GetAttribute("maincolor0"), "0000DADA");
  EXPECT_EQ(style.GetResources()->Index().GetAttribute("maincolor1"), "12345678");
  EkXmlItem saved;
  style.LoadDefinition(nullptr);
  style.SaveConfiguration(saved);
  EXPECT_EQ(saved.GetAttribute("Style"), "Dark");
  EXPECT_EQ(saved.GetAttribute("maincolor1"), "12345678");

  // The file is found by its name but cannot be read. The load throws, and the style must go on
  // naming the library it still holds.
  EkTest::WriteHost(folder + "/Broken.ekrf", "junk");
  config.SetAttribute("Style", "Broken");
  EXPECT_NE(MessageOf([&] { style.LoadConfiguration(config); }), "(no exception)");
  EXPECT_EQ(style.styleName, "Dark") << "the name follows the library";
}

// ---- style libraries

class TestProgram : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
};

class StyleLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(EkFreeTypeInitialize()); }
  void SetUp() override {
    // The factory must be in place before the instance is created. Both are global to the process,
    // so TearDown has to undo them for the tests that follow.
    EkSetModuleFactory([]() -> EkModule* { return new TestProgram; });
    EkCreateModuleInstance();
    module = EkCurrentModule();
    // The search beside the program starts from the folder of this path, C:/program. It differs
    // from the working folder, so the two places can be told apart.
    module->filePath = "C:/program/app";
    std::filesystem::create_directories(sysroot.Host("program"));
    std::filesystem::create_directories(sysroot.Host("work"));
    previousDirectory = EkFileSystem::CurrentDirectory();
    EkFileSystem::SetCurrentDirectory("C:/work");
  }
  void TearDown() override {
    EkFileSystem::SetCurrentDirectory(previousDirectory);
    DeleteModuleInstance();
    EkSetModuleFactory(nullptr);
  }
  // Puts a skin into the program's own resources, which is where a built-in style is looked for
  // first.
  void Register(bool packed) {
    EkTestSkinBuilder skin;
    skin.Set("", "maincolor0", "BB1111FF");
    EkTest::EkTestLibraryWriter program;
    program.Add("ekstyle", skin.Bytes(), packed);
    program.LoadInto(module->resources);
  }
  std::string Loaded() {
    // A new style for each call, so no library from an earlier search can answer in its place.
    EkTexturedStyle style;
    style.LoadStyleLibrary();
    return style.GetResources()->Index().GetAttribute("maincolor0").Utf8();
  }
  void WriteSkin(const std::string& relative, const char* color) {
    EkTestSkinBuilder skin;
    skin.Set("", "maincolor0", color);
    skin.WriteFile(sysroot.Host(relative));
  }

  EkTest::TempSysroot sysroot;
  EkModule* module = nullptr;
  EkString previousDirectory;
};

TEST_F(StyleLibraryTest, BuiltInThenBesideTheProgramThenCurrentDirectory) {
  EXPECT_EQ(MessageOf([&] { Loaded(); }), "No style definition has been found.");
  // The places are filled from the lowest rank to the highest, so each new one must win over those
  // already there.
  WriteSkin("work/ekstyle.ekrf", "CC2222FF");
  EXPECT_EQ(Loaded(), "CC2222FF");
  WriteSkin("program/ekstyle.ekrf", "DD3333FF");
  EXPECT_EQ(Loaded(), "DD3333FF");
  // The readable skin in the working folder still exists here. The search must stop at the damaged
  // file and not pass on to the next place.
  EkTest::WriteHost(sysroot.Host("program/ekstyle.ekrf"), "corrupt");
  EXPECT_NE(MessageOf([&] { Loaded(); }), "(no exception)") << "a file that exists but is unreadable is an error";
  for (bool packed : {false, true}) {
    Register(packed);
    EXPECT_EQ(Loaded(), "BB1111FF") << "the corrupt file beside the program is never read";
  }
}

TEST_F(StyleLibraryTest, LoadDefinitionTakesTheDefaultLibraryOnce) {
  Register(true);
  EkTexturedStyle style;
  // No library was loaded beforehand, so this call fetches the default one itself. The style name
  // stays empty, because the library was not chosen by name.
  style.LoadDefinition(nullptr);
  EXPECT_EQ(EkColor::ToHexText(style.mainColors[0]), "BB1111FF");
  EXPECT_EQ(style.styleName, "");
  EkResourceLibrary* library = style.GetResources();
  style.LoadDefinition(nullptr);
  // A second call finds a library already present and builds from it again instead of loading
  // another.
  EXPECT_EQ(style.GetResources(), library);
}

}  // namespace
