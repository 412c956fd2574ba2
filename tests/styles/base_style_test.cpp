// The base style: state colours, content inversion, frame and caption
// geometry from the two per-type answers, scaling, configuration in the
// definition, the style library and style bitmaps.
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_library.h"
#include "tests/support/ek_test_style.h"
#include "tests/styles/style_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using EkTest::MessageOf;
using styles_test::TableStyle;

// Checks the base style by filling the tables of a TableStyle and comparing its answers with
// numbers worked out by hand. The geometry tests share one control and one set of borders and vary
// a setting between expectations. The configuration and bitmap tests build a library in memory,
// load it through LoadBytes and read the style's index or a bitmap. Without a loaded library,
// configuration, saving and bitmap calls throw.
constexpr uint8_t kEnabled = EkStyleStateFlags::Enabled;
constexpr uint8_t kFocused = EkStyleStateFlags::Focused;
constexpr uint8_t kHighlighted = EkStyleStateFlags::Highlighted;
constexpr uint8_t kClicked = EkStyleStateFlags::Clicked;

void LoadBytes(EkBaseStyle& style, const std::vector<uint8_t>& bytes) {
  EkMemoryStream in;
  in.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing moves the position to the end, so the stream is rewound for the load to find the
  // bytes.
  in.Seek(0, EkSeekBegin);
  style.LoadResources(in);
}

std::vector<uint8_t> SavedBytes(EkBaseStyle& style) {
  EkMemoryStream out;
  style.SaveResources(out);
  return {out.Data(), out.Data() + out.Size()};
}

class BaseStyleTest : public ::testing::Test {
 protected:
  // Every type starts with its inversion undecided (-1) and a shadow alpha of 100, so a test
  // overrides just the entries it is about.
  BaseStyleTest() { style.contentRendering.fill({-1, 100}); }

  EkTest::EkTestControlHost host;
  TableStyle style;
  EkControl root{nullptr, "root"};
};

// The stored alpha is multiplied by the factor of each state that applies, then limited to 0 to
// 255 and its fraction dropped: 200 x 0.5 x 0.8 is 80, and 255 x 0.999 = 254.7 gives 254. The
// limit comes last: 200 x 2 x 0.5 is 200, where an early one would give 127. A negative or NaN
// factor ends at 0.
TEST_F(BaseStyleTest, ColorAlphaFollowsTheStateFactors) {
  struct Case {
    uint8_t storedAlpha;
    std::array<float, 4> factors;  // disabled, focused, highlighted, clicked
    bool withControl;
    uint8_t state;
    uint8_t alpha;
  } cases[] = {
      {200, {0.5f, 1, 1, 1}, false, 0, 200},  // no control: the stored colour
      {200, {0.5f, 1, 1, 1}, true, kEnabled, 200},
      {200, {0.5f, 1, 1, 1}, true, 0, 100},
      {200, {0.5f, 1, 0.8f, 1}, true, kHighlighted, 80},
      {200, {1, 1.5f, 1, 1}, true, kEnabled | kFocused, 255},
      {200, {1, 2, 1, 0.5f}, true, kEnabled | kFocused | kClicked, 200},
      {255, {1, 1, 1, 0.999f}, true, kEnabled | kClicked, 254},
      {255, {-1, 1, 1, 1}, true, 0, 0},
      {255, {std::nanf(""), 1, 1, 1}, true, 0, 0},
  };
  for (const Case& c : cases) {
    // Slot 5 is the one read below as Red; its third channel is red, hence the 30.
    style.colors[5] = EkColor{10, 20, 30, c.storedAlpha};
    style.alphaFactors = c.factors;
    EkColor out;
    style.GetColor(out, EkStdColor::Red, c.withControl ? &root : nullptr, c.state);
    EXPECT_EQ(out.a, c.alpha) << int{c.storedAlpha} << " state " << int{c.state};
    EXPECT_EQ(out.r, 30);
  }
}

// Inversion turns the value v into 255 - v and keeps the hue, so black becomes white and a red of
// 64 becomes 191 with green still 0. Alpha stays, and Red, past the first five slots, comes back
// as stored.
TEST_F(BaseStyleTest, InvertedContentInvertsTheValueOfTheFirstFiveColours) {
  style.alphaFactors = {1, 1, 1, 1};
  style.colors[EkStdColor::Text] = EkColor{0, 0, 0, 255};
  style.colors[EkStdColor::Dark] = EkColor{0, 0, 64, 128};  // dark red: hue kept, value 64 -> 191
  style.colors[EkStdColor::Red] = EkColor{0, 0, 255, 255};
  auto get = [&](int32_t index) {
    EkColor out;
    return style.GetColor(out, index, &root, kEnabled);
  };
  EXPECT_EQ(get(EkStdColor::Text).r, 0);
  root.SetFlag(EkControlFlag::inverted, true);
  const EkColor white = get(EkStdColor::Text);
  EXPECT_EQ((std::array<int, 4>{white.b, white.g, white.r, white.a}), (std::array<int, 4>{255, 255, 255, 255}));
  const EkColor dark = get(EkStdColor::Dark);
  EXPECT_EQ(dark.r, 191);
  EXPECT_EQ(dark.g, 0);
  EXPECT_EQ(dark.a, 128);
  const EkColor red = get(EkStdColor::Red);
  EXPECT_EQ((std::array<int, 3>{red.b, red.g, red.r}), (std::array<int, 3>{0, 0, 255}));
  root.SetFlag(EkControlFlag::highlighted, true);  // the content-invert toggle undoes it
  EXPECT_EQ(get(EkStdColor::Text).r, 0);
  // Each flag alone inverts and both together cancel out, so with just highlighted left the text
  // is white again.
  root.SetFlag(EkControlFlag::inverted, false);
  EXPECT_EQ(get(EkStdColor::Text).r, 255);
}

// The control's own type is asked first, then each parent's, until one holds 0 or 1 instead of -1.
// With no decision at all the control is not inverted.
TEST_F(BaseStyleTest, PrepareControlResolvesInversionUpTheParentChain) {
  auto* panel = new EkControl(&root, "panel");
  auto* button = new EkControl(panel, "button");
  root.controlType = EkControlType::Window;
  panel->controlType = EkControlType::Panel;
  button->controlType = EkControlType::Button;

  // Set beforehand, so that the false expected next shows the flag was written and not merely
  // left.
  button->SetFlag(EkControlFlag::inverted, true);
  style.PrepareControl(button);
  EXPECT_FALSE(button->GetFlag(EkControlFlag::inverted)) << "every type inherits";

  style.contentRendering[EkControlType::Window].invert = 1;
  style.PrepareControl(button);
  EXPECT_TRUE(button->GetFlag(EkControlFlag::inverted));
  EXPECT_FALSE(root.GetFlag(EkControlFlag::inverted)) << "the ancestor's own flag is not written";

  style.contentRendering[EkControlType::Panel].invert = 0;  // the nearer decision wins
  style.PrepareControl(button);
  EXPECT_FALSE(button->GetFlag(EkControlFlag::inverted));
  style.contentRendering[EkControlType::Button].invert = 1;
  style.PrepareControl(button);
  EXPECT_TRUE(button->GetFlag(EkControlFlag::inverted));
}

TEST_F(BaseStyleTest, TextShadowAlphaIsThatOfTheControlsType) {
  style.contentRendering[EkControlType::Edit].textShadowAlpha = 42;
  root.controlType = EkControlType::Edit;
  EXPECT_EQ(style.GetTextShadowAlpha(&root), 42);
  // Type 30 gets the full 255, not the 100 the fixture put into the table.
  root.controlType = 30;
  EXPECT_EQ(style.GetTextShadowAlpha(&root), 255);
}

// Gives a 100 x 30 button two border pairs, horizontal first: border[0] makes the frame rectangle
// and border[1] the client rectangle. The window metrics 2 and 7 differ from both pairs, so a
// result shows which one it used. Of the caption heights, 20 is that of Normal.
class FrameGeometryTest : public BaseStyleTest {
 protected:
  FrameGeometryTest() {
    root.controlType = EkControlType::Button;
    root.sizex = 100;
    root.sizey = 30;
    style.border[0][EkControlType::Button] = {4, 3};
    style.border[1][EkControlType::Button] = {6, 5};
    style.metrics[EkStdSize::WindowBorderSizeX] = 2;
    style.metrics[EkStdSize::WindowBorderSizeY] = 7;
    style.captionHeight = {0, 12, 20, 28};
    style.windowFrameExtra = 5;
  }
  EkRect Frame() {
    EkRect frame, client;
    style.GetClientRects(&root, frame, client);
    return frame;
  }
  EkRect Client() {
    EkRect frame, client;
    style.GetClientRects(&root, frame, client);
    return client;
  }
};

// Right and bottom edges are inclusive: the frame ends at 100 - 1 - 4 = 95 and 30 - 1 - 3 = 26.
// True selects the vertical axis, 20 + 2 x 3 = 26, and false the horizontal one, 20 + 2 x 4 = 28.
// The last argument of SizeFromContent picks the border pair: 0 adds 8 and 6, 1 adds 12 and 10.
TEST_F(FrameGeometryTest, WorkedExampleOfAButton) {
  EXPECT_EQ(Frame(), (EkRect{4, 3, 95, 26}));
  EXPECT_EQ(Client(), (EkRect{6, 5, 93, 24}));
  EXPECT_EQ(style.AddFrameSize(&root, true, 20), 26);
  EXPECT_EQ(style.AddFrameSize(&root, false, 20), 28);
  EXPECT_EQ(style.SubtractFrameSize(&root, true, 20), 14);
  int32_t w = 0, h = 0;
  style.SizeFromContent(&root, 80, 20, w, h, 0);
  EXPECT_EQ(EkSize(w, h), EkSize(88, 26));
  style.SizeFromContent(&root, 80, 20, w, h, 1);
  EXPECT_EQ(EkSize(w, h), EkSize(92, 30));
  style.GetCaptionSize(&root, w, h);
  EXPECT_EQ(EkSize(w, h), EkSize(0, 10));
}

// The metrics 2 and 7 replace both border pairs, so the two rectangles are equal, ending at 99 - 2
// = 97 and 29 - 7 = 22.
TEST_F(FrameGeometryTest, WindowFrameUsesTheWindowBorderMetrics) {
  root.SetFlag(EkControlFlag::frameVariant, true);
  EXPECT_EQ(Frame(), (EkRect{2, 7, 97, 22}));
  EXPECT_EQ(Client(), (EkRect{2, 7, 97, 22}));
  EXPECT_EQ(style.AddFrameSize(&root, true, 20), 34);
  int32_t w = 0, h = 0;
  style.SizeFromContent(&root, 80, 20, w, h, 1);
  EXPECT_EQ(EkSize(w, h), EkSize(84, 34));
  style.GetMinimalClientSize(&root, w, h);
  // A minimal size counts the whole control, so the borders come off: 30 - 2 x 2 = 26 and 20 - 2 x
  // 7 = 6.
  style.minimalSizes[EkControlType::Button] = {30, 20};
  style.GetMinimalClientSize(&root, w, h);
  EXPECT_EQ(EkSize(w, h), EkSize(26, 6));
}

// The caption height stands in for the top border and is not added to it: the top is 20, not 23. A
// content height of 20 therefore grows by 20 above and 3 below to 43.
TEST_F(FrameGeometryTest, CaptionReplacesTheTop) {
  root.captionType = EkCaptionType::Normal;
  EXPECT_EQ(Frame(), (EkRect{4, 20, 95, 26}));
  EXPECT_EQ(Client(), (EkRect{6, 20, 93, 24}));
  EkRect rect{1, 50, 9, 90};
  style.AdjustClientForCaption(&root, rect);
  EXPECT_EQ(rect, (EkRect{1, 20, 9, 90}));
  int32_t w = 0, h = 0;
  style.SizeFromContent(&root, 80, 20, w, h, 0);
  EXPECT_EQ(EkSize(w, h), EkSize(88, 43));
  style.GetCaptionSize(&root, w, h);
  EXPECT_EQ(EkSize(w, h), EkSize(0, 20));
  // The hit test does not consult the window frame; the sizes do.
  root.SetFlag(EkControlFlag::frameVariant, true);
  // The column is not looked at: 500 lies far outside the control and still hits. Rows 0 to 19
  // count as caption, although the size below is 20 + 5 = 25.
  EXPECT_TRUE(style.IsPointInCaption(&root, 500, 19));
  EXPECT_FALSE(style.IsPointInCaption(&root, 0, 20));
  style.GetCaptionSize(&root, w, h);
  EXPECT_EQ(h, 25);
  EXPECT_EQ(Frame().top, 25);
}

// Without a caption the top border of 5 rows, 0 to 4, answers as one. With a border of 0 not even
// the first row does.
TEST_F(FrameGeometryTest, CaptionHitWithoutCaptionIsTheTopContentBorder) {
  EXPECT_TRUE(style.IsPointInCaption(&root, 50, 4));
  EXPECT_FALSE(style.IsPointInCaption(&root, 50, 5));
  style.border[1][EkControlType::Button] = {6, 0};
  for (int32_t y : {0, 1, 29}) EXPECT_FALSE(style.IsPointInCaption(&root, 0, y));
}

TEST_F(FrameGeometryTest, CollapsedControlUsesItsCollapsedSize) {
  root.SetFlag(EkControlFlag::collapsed, true);
  EXPECT_EQ(Frame(), (EkRect{4, 3, 95, 26})) << "a zero collapsed size counts for nothing";
  // Zero leaves the width at 100, while the height becomes 12, so the frame ends at 12 - 1 - 3 =
  // 8.
  root.collapsedSize = {0, 12};
  EXPECT_EQ(Frame(), (EkRect{4, 3, 95, 8}));
}

// The edges belong to the rectangle: column 10 and row 29 are inside, column 9 and row 30 outside.
TEST_F(FrameGeometryTest, PointInsideIsTheVisibleRectangle) {
  root.visibleRect = {10, 0, 49, 29};
  EXPECT_TRUE(style.IsPointInside(&root, 10, 29));
  EXPECT_FALSE(style.IsPointInside(&root, 9, 5));
  EXPECT_FALSE(style.IsPointInside(&root, 20, 30));
}

// The default size is raised to the minimal size on each axis: 10 x 40 against 30 x 20 gives 30 x
// 40. The minimal client size takes the frame border off, 30 - 8 = 22 and 20 - 6 = 14.
TEST_F(FrameGeometryTest, SizesOfTheType) {
  style.defaultSizes[EkControlType::Button] = {10, 40};
  style.minimalSizes[EkControlType::Button] = {30, 20};
  int32_t w = -1, h = -1;
  style.GetDefaultSize(&root, w, h);
  EXPECT_EQ(EkSize(w, h), EkSize(30, 40));
  style.GetMinimalClientSize(&root, w, h);
  EXPECT_EQ(EkSize(w, h), EkSize(22, 14));
  // Types without sizes must write zeros, since w and h still hold 22 and 14 on entry.
  for (int32_t type : {21, 200}) {
    root.controlType = type;
    style.GetDefaultSize(&root, w, h);
    EXPECT_EQ(EkSize(w, h), EkSize(0, 0));
    style.GetMinimalClientSize(&root, w, h);
    EXPECT_EQ(EkSize(w, h), EkSize(0, 0));
  }
}

// The product is cut towards zero, 10.5 to 10 and -10.5 to -10, and stops at the limits of 32
// bits. NaN gives 0, and so does infinity x 0, which is NaN too.
TEST(BaseStyleScale, TruncatesTowardZeroAndSaturates) {
  struct Case {
    double factor;
    int32_t value, scaled;
  } cases[] = {
      {1.0, 17, 17},
      {1.5, 7, 10},
      {1.5, -7, -10},
      {0.8, 16, 12},
      {1e300, 5, std::numeric_limits<int32_t>::max()},
      {1e300, -5, std::numeric_limits<int32_t>::min()},
      {-1e300, 5, std::numeric_limits<int32_t>::min()},
      {std::nan(""), 5, 0},
      {std::numeric_limits<double>::infinity(), 0, 0},
  };
  TableStyle style;
  for (const Case& c : cases) {
    style.resizeX = c.factor;
    style.resizeY = c.factor;
    EXPECT_EQ(style.ScaleX(c.value), c.scaled) << c.factor << " x " << c.value;
    EXPECT_EQ(style.ScaleY(c.value), c.scaled) << c.factor << " x " << c.value;
  }
}

// ---- configuration and resources

std::vector<uint8_t> ConfiguredLibrary(bool withMainColor2 = true) {
  EkTest::EkTestLibraryWriter writer;
  writer.Root().SetAttribute("maincolor0", "10203040");
  writer.Root().SetAttribute("maincolor1", "50607080");
  if (withMainColor2) writer.Root().SetAttribute("maincolor2", "90A0B0C0");
  writer.Root().SetAttribute("maincolor3", "D0E0F0FF");
  writer.Add("icon16", EkTest::MakeTga(16, 16, EkColor{1, 2, 3, 4}));
  return writer.Bytes();
}

TEST(BaseStyleConfiguration, NeedsALibrary) {
  TableStyle style;
  EkXmlItem config;
  const std::string message = "Style resources have not been loaded.";
  EXPECT_EQ(MessageOf([&] { style.LoadConfiguration(config); }), message);
  EXPECT_EQ(MessageOf([&] { style.SaveConfiguration(config); }), message);
  EkMemoryStream out;
  EXPECT_EQ(MessageOf([&] { style.SaveResources(out); }), message);
  EkBitmap bitmap;
  EXPECT_EQ(MessageOf([&] { style.LoadStyleBitmap(bitmap, "x", false); }), message);
}

// The configuration goes into the library's index and leaves the style's own factors alone. A
// factor it lacks becomes 1.0 there, while a colour it lacks keeps the library's value.
TEST(BaseStyleConfiguration, LoadWritesIntoTheDefinitionOnly) {
  TableStyle style;
  LoadBytes(style, ConfiguredLibrary());
  style.resizeX = 2.0;
  EkXmlItem& root = style.GetResources()->Index();
  EkXmlItem empty;
  style.LoadConfiguration(empty);
  EXPECT_EQ(root.GetAttribute("ResizeX").ToDouble(), 1.0);
  EXPECT_EQ(root.GetAttribute("ResizeY").ToDouble(), 1.0);
  EXPECT_EQ(root.GetAttribute("maincolor1"), "50607080");
  EXPECT_EQ(style.resizeX, 2.0) << "the tables wait for the next definition load";

  EkXmlItem config;
  // The capitals do not matter: the value lands in maincolor1.
  config.SetAttribute("MainColor1", "11223344");
  config.SetAttribute("ResizeY", "1.25");
  style.LoadConfiguration(config);
  EXPECT_EQ(root.GetAttribute("maincolor0"), "10203040");
  EXPECT_EQ(root.GetAttribute("maincolor1"), "11223344");
  EXPECT_EQ(root.GetAttribute("ResizeX").ToDouble(), 1.0);
  EXPECT_EQ(root.GetAttribute("ResizeY").ToDouble(), 1.25);
}

TEST(BaseStyleConfiguration, SaveWritesTheDefinitionsColoursAndTheCurrentFactors) {
  TableStyle style;
  LoadBytes(style, ConfiguredLibrary());
  // The factors are saved from these fields, the colours from the index.
  style.resizeX = 1.5;
  style.resizeY = 0.75;
  EkXmlItem config;
  style.SaveConfiguration(config);
  EXPECT_EQ(config.GetAttribute("maincolor2"), "90A0B0C0");
  EXPECT_EQ(config.GetAttribute("maincolor3"), "D0E0F0FF");
  EXPECT_EQ(config.GetAttribute("ResizeX").ToDouble(), 1.5);
  EXPECT_EQ(config.GetAttribute("ResizeY").ToDouble(), 0.75);

  TableStyle partial;
  LoadBytes(partial, ConfiguredLibrary(false));
  EkXmlItem written;
  // Attributes are written in order until one is missing. The first two are not taken back, so a
  // caller that catches the error holds a partly filled item.
  EXPECT_EQ(MessageOf([&] { partial.SaveConfiguration(written); }), "Could not find required attribute (maincolor2).");
  EXPECT_EQ(written.GetAttribute("maincolor0"), "10203040");
  EXPECT_EQ(written.GetAttribute("maincolor1"), "50607080");
  EXPECT_FALSE(written.HasAttribute("maincolor3"));
}

bool hookCalled = false;
bool ConfigurationHook(EkBaseStyle* style, EkWindowClient* parent) {
  hookCalled = true;
  return style != nullptr && parent == nullptr;
}

TEST(BaseStyleConfiguration, ShowRunsTheInstalledHook) {
  TableStyle style;
  EXPECT_FALSE(style.ShowConfiguration(nullptr));
  EkSetStyleConfigurationHook(&ConfigurationHook);
  EXPECT_TRUE(style.ShowConfiguration(nullptr));
  EXPECT_TRUE(hookCalled);
  // The hook is shared by all styles, so it is removed again for the tests that follow.
  EkSetStyleConfigurationHook(nullptr);
  EXPECT_FALSE(style.ShowConfiguration(nullptr));
}

TEST(BaseStyleResources, FailedLoadKeepsTheOldLibrary) {
  TableStyle style;
  LoadBytes(style, ConfiguredLibrary());
  EkResourceLibrary* before = style.GetResources();
  for (std::vector<uint8_t> junk : {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>(64, 0xFF),
                                    std::vector<uint8_t>{0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 'n', 'o', 't', 'z'}}) {
    EXPECT_NE(MessageOf([&] { LoadBytes(style, junk); }), "(no exception)");
    // The same pointer shows that the old library was not replaced by an equal copy.
    EXPECT_EQ(style.GetResources(), before);
    EXPECT_EQ(style.GetResources()->Index().GetAttribute("maincolor0"), "10203040");
    EXPECT_TRUE(style.GetResources()->Has("icon16"));
  }
  LoadBytes(style, ConfiguredLibrary(false));  // the old library is freed (ASan)
  EXPECT_FALSE(style.GetResources()->Index().HasAttribute("maincolor2"));
}

TEST(BaseStyleResources, SaveThenLoadKeepsIndexAndBytesWithTheUsersColours) {
  TableStyle style;
  LoadBytes(style, ConfiguredLibrary());
  EkXmlItem config;
  config.SetAttribute("maincolor3", "01020304");
  style.LoadConfiguration(config);
  const std::vector<uint8_t> saved = SavedBytes(style);

  TableStyle copy;
  LoadBytes(copy, saved);
  EXPECT_EQ(copy.GetResources()->Index().GetAttribute("maincolor3"), "01020304");
  // The configuration held no factor, so loading it put 1.0 into the index, and the save carried
  // that along.
  EXPECT_EQ(copy.GetResources()->Index().GetAttribute("ResizeX").ToDouble(), 1.0);
  EXPECT_EQ(SavedBytes(copy), saved);
  EkBitmap a, b;
  style.LoadStyleBitmap(a, "icon16", false);
  copy.LoadStyleBitmap(b, "icon16", false);
  ASSERT_EQ(a.PixelCount(), 256);
  ASSERT_EQ(b.PixelCount(), 256);
  EXPECT_EQ(0, std::memcmp(a.Pixels(), b.Pixels(), 256 * 4));
}

// ---- style bitmaps

class StyleBitmapTest : public ::testing::Test {
 protected:
  StyleBitmapTest() {
    EkTest::EkTestLibraryWriter writer;
    auto gradient = [](int32_t x, int32_t y) {
      return EkColor{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 200, static_cast<uint8_t>(255 - x)};
    };
    writer.Add("icon16", EkTest::MakeTga(16, 16, gradient));
    writer.Add("packed16", EkTest::MakeTga(16, 16, gradient), true);
    writer.Add("pixel", EkTest::MakeTga(1, 1, EkColor{9, 9, 9, 255}));
    writer.Add("wide", EkTest::MakeTga(5000, 1, EkColor{}));
    writer.Add("edge", EkTest::MakeTga(3000, 2, EkColor{}));
    writer.Add("notatga", {1, 2, 3});
    LoadBytes(style, writer.Bytes());
  }
  // The factors are set first because the load reads them. The calls of a test share one bitmap,
  // so after a throw it shows what the last good load left.
  EkSize Load(const char* id, double rx, double ry, bool resize = true) {
    style.resizeX = rx;
    style.resizeY = ry;
    style.LoadStyleBitmap(bitmap, id, resize);
    return {bitmap.width, bitmap.height};
  }

  TableStyle style;
  EkBitmap bitmap;
};

// Factors from 1 up to but not including 1.5 keep the picture's size, so 1.25 and 1.49 leave 16.
// Others scale and drop the fraction, 16 x 0.8 = 12.8 giving 12, but no side falls below 1. A
// missing id scales like a single pixel, 1 x 3 = 3.
TEST_F(StyleBitmapTest, ResizesOnlyOutsideTheBandOfOneToOneAndAHalf) {
  struct Case {
    const char* id;
    double rx, ry;
    bool resize;
    EkSize size;
  } cases[] = {
      {"icon16", 1.25, 1.25, true, {16, 16}}, {"icon16", 1.5, 1.0, true, {24, 16}},
      {"icon16", 0.8, 1.0, true, {12, 16}},   {"icon16", 1.0, 1.49, true, {16, 16}},
      {"icon16", 2.0, 2.0, false, {16, 16}},  {"icon16", 0.5, 2.0, true, {8, 32}},
      {"pixel", 0.8, 0.8, true, {1, 1}},      {"missing", 0.8, 0.8, true, {1, 1}},
      {"missing", 3.0, 3.0, true, {3, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.id, c.rx, c.ry, c.resize), c.size) << c.id << " " << c.rx << "/" << c.ry;
}

TEST_F(StyleBitmapTest, MissingIdIsOneTransparentPixel) {
  Load("missing", 1.0, 1.0);
  ASSERT_EQ(bitmap.PixelCount(), 1);
  const EkColor p = bitmap.Pixels()[0];
  EXPECT_EQ((std::array<int, 4>{p.b, p.g, p.r, p.a}), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(StyleBitmapTest, UnscaledLoadKeepsThePixelsAndPackedEqualsPlain) {
  Load("icon16", 1.0, 1.0);
  // Index 17 is row 1, column 1 of a picture 16 wide: 1 x 16 in blue and green, 255 - 1 in alpha.
  EXPECT_EQ(bitmap.Pixels()[17].b, 16);
  EXPECT_EQ(bitmap.Pixels()[17].g, 16);
  EXPECT_EQ(bitmap.Pixels()[17].a, 254);
  for (double rx : {1.0, 1.5}) {
    EkBitmap plain;
    Load("icon16", rx, 1.0);
    // Copied, because the next load goes into the same bitmap.
    plain.CopyFrom(bitmap);
    Load("packed16", rx, 1.0);
    ASSERT_EQ(bitmap.PixelCount(), plain.PixelCount());
    EXPECT_EQ(0, std::memcmp(bitmap.Pixels(), plain.Pixels(), static_cast<size_t>(plain.PixelCount()) * 4));
  }
}

TEST_F(StyleBitmapTest, OversizedImagesAreRefusedAndTheBitmapKept) {
  Load("icon16", 1.0, 1.0);
  EXPECT_EQ(MessageOf([&] { Load("wide", 1.0, 1.0, false); }), "Style image is too large (wide).");
  EXPECT_EQ(EkSize(bitmap.width, bitmap.height), EkSize(16, 16));
  EXPECT_EQ(Load("edge", 1.0, 1.0), EkSize(3000, 2));
  Load("icon16", 1.0, 1.0);
  // The limit applies to the scaled size too: 3000 passes as it is, 3000 x 1.5 = 4500 does not.
  EXPECT_EQ(MessageOf([&] { Load("edge", 1.5, 1.0); }), "Style image is too large (edge).");
  EXPECT_EQ(EkSize(bitmap.width, bitmap.height), EkSize(16, 16));
  EXPECT_NE(MessageOf([&] { Load("notatga", 1.0, 1.0); }), "(no exception)");
}

}  // namespace
