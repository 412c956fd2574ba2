// The textured style's painters and value geometry on textures filled in
// code: state drawing, frames, value controls, item painters.
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_system_event.h"
#include "styles/ek_style_faces.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_control_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_builtin_skin.h"
#include "window/ek_renderer_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint8_t E = EkStyleStateFlags::Enabled;
constexpr uint8_t C = EkStyleStateFlags::Clicked;

// EkColor takes its channels in the order blue, green, red, alpha, so {0, 0, 255, 255} is opaque
// red. Every brace initialiser in these tests relies on that order.
const EkColor kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlue{255, 0, 0, 255}, kClear{0, 0, 0, 0};

// Makes an image of one colour. minw and minh are the smallest box the image may be chosen for and
// are separate from the bitmap's own size. The item is a raw allocation that the tests pass to a
// state's image list and never delete themselves.
EkTextureItem* Solid(int32_t minw, int32_t minh, int32_t width, int32_t height, EkColor color) {
  auto* item = new EkTextureItem;
  item->settings.minw = minw;
  item->settings.minh = minh;
  item->bitmap.CreateSystemBitmap(width, height, true);
  item->bitmap.SetAll(color);
  return item;
}

// A flat state: an optional solid image, copied so pixels read back exactly.
EkTextureState Flat(EkColor fill, EkColor outline = kClear) {
  EkTextureState state;
  state.loaded = 1;
  state.shape.op = EkColorOp::Copy;
  state.shape.gradient = 0;
  state.shape.color = fill;
  state.shape.rectanglecolor = outline;
  return state;
}

void SetAll(EkTextureSet& set, const EkTextureState& state) {
  // The loop variable must be a reference, otherwise the assignment would fill temporaries and
  // leave the set as it was.
  for (auto& s : set.states) s = state;
}

// A bitmap and a drawer on it that answers the style questions from a style.
struct Canvas {
  // The drawer keeps a pointer to the bitmap member, so a Canvas must stay where it was built: a
  // copy would still draw into the original's bitmap. The style may be null for tests that paint
  // an EkTextureState directly.
  Canvas(int32_t w, int32_t h, EkStyle* style = nullptr) : drawer(nullptr, style) {
    bitmap.CreateSystemBitmap(w, h, true);
    bitmap.SetAll(kClear);
    drawer.bitmap = &bitmap;
    // Painting starts out enabled. Tests that want the faded look clear this state themselves.
    drawer.state = E;
  }
  // Rows lie one after another without padding, so the index is y * width + x. There is no range
  // check, and the caller must stay inside the bitmap.
  EkColor At(int32_t x, int32_t y) const { return bitmap.Pixels()[int64_t{y} * bitmap.width + x]; }
  // Within 3 per channel: stretched copies of a solid image may lose a little.
  bool Same(int32_t x, int32_t y, EkColor c) const {
    const EkColor p = At(x, y);
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    return near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b) && near(p.a, c.a);
  }
  // Declared before the drawer so that it is destroyed after it, which keeps the drawer's pointer
  // valid for the drawer's whole life.
  EkBitmap bitmap;
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer;
};

// Images are tried in list order and the first whose minimum fits wins. Drawing bounds are
// inclusive: 0 to 19 is 20 pixels, enough for the image asking for 10 but not for the one asking
// for 30.
TEST(TextureStatePaint, FirstFittingImageThenInsetFillAndOutline) {
  EkTextureState state = Flat(kBlue);
  state.shape.rectangleborderx = 2;
  state.images.Add(Solid(10, 0, 4, 4, kRed));
  state.images.Add(Solid(30, 0, 4, 4, kGreen));
  // The fill is made transparent for the first half, so that the pixels there can come from the
  // image alone.
  state.shape.color = kClear;
  {
    // Column 0 is already red although rectangleborderx is 2: the inset applies to the fill and
    // not to the image.
    Canvas c(40, 10);
    state.Draw(&c.drawer, 0, 0, 19, 9, 255);
    EXPECT_TRUE(c.Same(0, 5, kRed));
    EXPECT_TRUE(c.Same(19, 5, kRed));
    EXPECT_TRUE(c.Same(20, 5, kClear));
  }
  state.shape.color = kBlue;
  {
    // 8 wide: no image fits, the fill still comes, inside the inset.
    Canvas c(40, 10);
    state.Draw(&c.drawer, 0, 0, 7, 9, 255);
    EXPECT_TRUE(c.Same(0, 5, kClear));
    // With a box of 0 to 7 and an inset of 2 on both sides, the fill covers columns 2 to 5.
    EXPECT_TRUE(c.Same(2, 5, kBlue));
    EXPECT_TRUE(c.Same(5, 5, kBlue));
    EXPECT_TRUE(c.Same(6, 5, kClear));
  }
}

TEST(TextureStatePaint, AlphasOfFillOutlineAndImage) {
  EkTextureState state = Flat(EkColor{255, 0, 0, 255}, EkColor{0, 255, 0, 255});
  Canvas half(10, 10);
  // The last argument scales the colour's own alpha: 255 at 128 of 255 gives 128, for the fill and
  // the outline alike. The colour channels are not scaled, so green still reads 255.
  state.Draw(&half.drawer, 0, 0, 9, 9, 128);
  EXPECT_EQ(half.At(5, 5).a, 128);
  EXPECT_EQ(half.At(0, 0).a, 128);
  EXPECT_EQ(half.At(0, 0).g, 255);  // the outline on the edge

  // With both shape colours transparent, whatever appears must be the image. The 2 x 2 bitmap has
  // to stretch over the whole 10 x 10 box, hence the probes at two corners and the centre.
  state.shape.color.a = 0;
  state.shape.rectanglecolor.a = 0;
  state.images.Add(Solid(0, 0, 2, 2, kRed));
  Canvas imageOnly(10, 10);
  state.Draw(&imageOnly.drawer, 0, 0, 9, 9, 255);
  for (auto [x, y] : {std::pair{0, 0}, {5, 5}, {9, 9}}) EXPECT_TRUE(imageOnly.Same(x, y, kRed));
}

// The gradient shifts the largest channel by 16 at the middle row and scales the others with it.
// Grey 128 goes down to 112. For blue 96, green 64, red 32 the largest goes up to 112, and the
// rest become 64 * 112 / 96 = 74 and 32 * 112 / 96 = 37.
TEST(TextureStatePaint, GradientMovesTheValueTowardsTheMiddle) {
  const struct {
    EkColor fill;
    uint8_t r, g, b;
  } cases[] = {{{0x80, 0x80, 0x80, 255}, 0x70, 0x70, 0x70}, {{0x60, 0x40, 0x20, 255}, 0x25, 0x4A, 0x70}};
  for (const auto& k : cases) {
    EkTextureState state = Flat(k.fill);
    state.shape.gradient = 16;
    // An odd height of 21 gives the gradient an exact middle, row 10, with the plain fill colour
    // at rows 0 and 20.
    Canvas c(4, 21);
    state.Draw(&c.drawer, 0, 0, 3, 20, 255);
    // The drawer's gradient blends with weights out of 256, so the ends lose one.
    EXPECT_NEAR(c.At(1, 0).r, k.fill.r, 1);
    const EkColor middle = c.At(1, 10);
    EXPECT_NEAR(middle.r, k.r, 1);
    EXPECT_NEAR(middle.g, k.g, 1);
    EXPECT_NEAR(middle.b, k.b, 1);
    EXPECT_NEAR(c.At(1, 20).r, k.fill.r, 1);
  }
}

TEST(TextureStatePaint, UnknownFillModeAndHugeCornersNeverThrow) {
  EkTextureState state = Flat(kClear);
  EkTextureItem* item = Solid(0, 0, 4, 4, kRed);
  // A fill value the painter does not know draws no image at all, so the centre stays clear.
  item->settings.fill = 9;
  state.images.Add(item);
  Canvas c(10, 10);
  EXPECT_NO_THROW(state.Draw(&c.drawer, 0, 0, 9, 9, 255));
  EXPECT_TRUE(c.Same(5, 5, kClear));
  item->settings.fill = 0;
  // Twice this corner no longer fits in an int32_t, and the vertical corner is negative. The call
  // must survive both, and the resulting pixels are left unchecked. The change reaches the state
  // because its list holds this same item.
  item->settings.hcorner = 1 << 30;
  item->settings.vcorner = -5;
  EXPECT_NO_THROW(state.Draw(&c.drawer, 0, 0, 9, 9, 255));
}

// ---- controls through DrawFrame

class Client : public EkTest::EkControlDouble, public EkStyleValueFace {
 public:
  // The rectangle is inclusive, so a control w pixels wide ends at column w - 1.
  Client(int32_t type, int32_t w, int32_t h) : EkControlDouble("c", {0, 0, w - 1, h - 1}) { controlType = type; }
  // The style reads the filled part of a tracker or progress bar from here, as fractions of the
  // track from 0 to 1.
  void GetValueSpan(double& f, double& t) override {
    f = from;
    t = to;
  }
  bool AsksForValueButton() override { return valueButton; }
  double from = 0, to = 0;
  bool valueButton = false;
};

class PaintTest : public ::testing::Test {
 protected:
  PaintTest() {
    // The first factor belongs to the disabled state and halves its alpha. The other three leave
    // the alpha alone.
    style.alphaFactors = {0.5f, 1, 1, 1};
    SetAll(style.tracker.image, Flat(kRed));
    SetAll(style.tracker.selector, Flat(kGreen));
    SetAll(style.tracker.valuebutton, Flat(kBlue));
    // This is the style's side of the switch. The control must also ask for the button through
    // AsksForValueButton, which is what the tests turn on and off.
    style.tracker.enablevaluebutton = 1;
  }
  EkTexturedStyle style;
};

// The band is 20 rows high, so rows 0 to 19 belong to the caption and row 20 is the first that
// must show the background again, whatever the height of the caption image.
TEST_F(PaintTest, CaptionBandUnderOrOverTheBackground) {
  EkTextureSet background;
  SetAll(background, Flat(kClear));
  background.states[0].images.Add(Solid(0, 0, 4, 4, kRed));
  SetAll(style.window.image, background.states[0]);
  style.window.Caption(2).captionimageheight = 20;
  EkControl window(nullptr, "window");
  const struct {
    int32_t captionType, under, imageRows;
    EkColor row0, row19, row20, row29;
  } cases[] = {
      {0, 1, 30, kRed, kRed, kRed, kRed},      // no caption: the image set alone
      {2, 1, 30, kGreen, kGreen, kRed, kRed},  // a taller caption image cut at the band
      {2, 0, 30, kGreen, kGreen, kRed, kRed},  // caption on top of the background
      {2, 1, 10, kGreen, kGreen, kRed, kRed},  // a lower one stretched over the whole band
      {2, 0, 10, kGreen, kGreen, kRed, kRed},
  };
  for (const auto& k : cases) {
    // The caption state is rebuilt for each case because the height of its image is part of the
    // case.
    EkTextureState caption = Flat(kClear);
    caption.images.Add(Solid(0, 0, 4, k.imageRows, kGreen));
    SetAll(style.window.Caption(2).texture, caption);
    window.captionType = k.captionType;
    // Both images are opaque, so the two drawing orders have to end in the same pixels.
    style.window.Caption(2).backgroundundercaption = k.under;
    Canvas c(10, 40);
    style.window.Draw(&window, &c.drawer, style, 0, 0, 9, 39, E);
    const std::string name =
        std::to_string(k.captionType) + "/" + std::to_string(k.under) + "/" + std::to_string(k.imageRows);
    EXPECT_TRUE(c.Same(5, 0, k.row0)) << name;
    EXPECT_TRUE(c.Same(5, 19, k.row19)) << name;
    EXPECT_TRUE(c.Same(5, 20, k.row20)) << name;
    EXPECT_TRUE(c.Same(5, 29, k.row29)) << name;
  }
}

TEST_F(PaintTest, SizeGripOfAResizableWindow) {
  style.colors[EkStdColor::Shape] = kRed;
  EkControl window(nullptr, "window");
  window.controlType = EkControlType::Window;
  window.SetSize(20, 20);
  for (bool resizable : {false, true}) {
    window.SetFlag(EkControlFlag::resizableX, resizable);
    // Being resizable in one direction is enough for the grip to appear.
    window.SetFlag(EkControlFlag::resizableY, false);
    Canvas c(20, 20, &style);
    style.DrawFrame(&window, &c.drawer);
    // The triangle (13, 17), (17, 17), (17, 13) blended over nothing at 180.
    EXPECT_EQ(c.At(16, 16).r, resizable ? 179 : 0);
    EXPECT_EQ(c.At(14, 16).r, resizable ? 179 : 0);
    EXPECT_EQ(c.At(13, 16).r, 0);
    EXPECT_EQ(c.At(16, 18).r, 0);
  }
}

TEST_F(PaintTest, TrackerValueButtonAndSelectorSpan) {
  style.tracker.bordersize = 2;
  SetAll(style.tracker.valuebutton, Flat(kBlue));
  style.tracker.valuebutton.states[0].shape.width = 80;
  // The button appears only if enough track is left beside it. With a button of 80 and a border of
  // 2, a width of 103 leaves 23 pixels and is refused, while 104 leaves 24 and is accepted.
  const struct {
    int32_t width;
    bool button;
  } widths[] = {{100, false}, {103, false}, {104, true}};
  for (const auto& w : widths) {
    Client tracker(EkControlType::Tracker, w.width, 20);
    tracker.valueButton = true;
    Canvas c(w.width, 20);
    style.DrawFrame(&tracker, &c.drawer);
    EXPECT_EQ(c.Same(w.width - 1, 5, kBlue), w.button) << w.width;
  }
  Client tracker(EkControlType::Tracker, 100, 20);
  // The track without its borders is 100 - 2 * 2 = 96 wide. A span from 0 to 0.5 therefore covers
  // 48 pixels from column 2, ending at 49, and column 50 shows the tracker's own image again.
  tracker.to = 0.5;
  Canvas c(100, 20);
  style.DrawFrame(&tracker, &c.drawer);
  EXPECT_TRUE(c.Same(1, 5, kRed));
  EXPECT_TRUE(c.Same(2, 5, kGreen));
  EXPECT_TRUE(c.Same(49, 5, kGreen));
  EXPECT_TRUE(c.Same(50, 5, kRed));
  EXPECT_TRUE(c.Same(99, 5, kRed));
}

// The 64 x 32 image is scaled by 40 / 64 to fit the width, giving 40 x 20. The 20 rows left over
// are split evenly, so the knob occupies rows 10 to 29.
TEST_F(PaintTest, RotatorImageKeepsItsProportion) {
  EkTextureState knob = Flat(kClear);
  knob.images.Add(Solid(0, 0, 64, 32, kRed));
  SetAll(style.rotator.image, knob);
  Client rotator(EkControlType::Rotator, 40, 40);
  Canvas c(40, 40);
  style.DrawFrame(&rotator, &c.drawer);
  EXPECT_TRUE(c.Same(0, 9, kClear));
  EXPECT_TRUE(c.Same(0, 10, kRed));
  EXPECT_TRUE(c.Same(39, 29, kRed));
  EXPECT_TRUE(c.Same(39, 30, kClear));
}

// The shift needs both the Clicked flag and one of the two button types, each with the offsets of
// its own section. A clicked check box stays where it is, although it has the same flag.
TEST_F(PaintTest, PressedContentMovesOnlyForClickedButtons) {
  style.button.contentmovex = 1;
  style.button.contentmovey = 2;
  style.captionbutton.contentmovex = 3;
  const struct {
    int32_t type;
    uint8_t state;
    EkRect expected;
  } cases[] = {{EkControlType::Button, E | C, {11, 12, 21, 22}},
               {EkControlType::CaptionButton, E | C, {13, 10, 23, 20}},
               {EkControlType::Button, E, {10, 10, 20, 20}},
               {EkControlType::CheckBox, E | C, {10, 10, 20, 20}}};
  for (const auto& k : cases) {
    Client client(k.type, 30, 30);
    client.stateFlags = k.state;
    // The rectangle is changed in place, so each case starts from a fresh one.
    EkRect r{10, 10, 20, 20};
    style.OffsetPressedContent(&client, r);
    EXPECT_EQ(r, k.expected) << k.type;
  }
}

// ---- geometry

TEST_F(PaintTest, ValueButtonRectAndPositions) {
  style.tracker.valuebutton.states[0].shape.width = 30;
  Client tracker(EkControlType::Tracker, 100, 20);
  tracker.valueButton = true;
  EkRect r;
  // The button sits at the right end: 100 - 30 = 70, up to the last column 99. The client
  // rectangle below is the same area, so the content of such a tracker goes into its button.
  EXPECT_EQ(style.GetValueButtonRect(r, &tracker), (EkRect{70, 0, 99, 19}));
  EkRect frame, client;
  style.GetClientRects(&tracker, frame, client);
  EXPECT_EQ(client, (EkRect{70, 0, 99, 19}));
  Client narrow(EkControlType::Tracker, 38, 20);
  narrow.valueButton = true;
  // A width of 38 would leave 8 pixels of track, so there is no button. Since rectangles are
  // inclusive, an empty one ends at -1.
  EXPECT_EQ(style.GetValueButtonRect(r, &narrow), (EkRect{0, 0, -1, -1}));
  tracker.valueButton = false;
  EXPECT_EQ(style.GetValueButtonRect(r, &tracker), (EkRect{0, 0, -1, -1}));

  style.tracker.bordersize = 2;
  // Positions map as (x - border) / 96 with a border of 2, so 50 gives 48 / 96. The result is not
  // clamped: column 0 lies before the track and comes out negative.
  EXPECT_DOUBLE_EQ(style.PositionToValue(&tracker, 2), 0.0);
  EXPECT_DOUBLE_EQ(style.PositionToValue(&tracker, 50), 0.5);
  EXPECT_DOUBLE_EQ(style.PositionToValue(&tracker, 0), -2.0 / 96.0);
  tracker.valueButton = true;  // the track ends before the button: L = 100 - 30 - 1
  // The usable length is 69 - 2 * 2 = 65, and column 67 is its far end: (67 - 2) / 65 = 1.
  EXPECT_DOUBLE_EQ(style.PositionToValue(&tracker, 67), 65.0 / 65.0);
}

TEST_F(PaintTest, RotatorAngleAndValueAreInverse) {
  // The base angle is the gap on either side of straight down. At a quarter of pi, value 0 points
  // to the lower left, 0.5 straight up and 1 to the lower right, with y growing downwards.
  style.rotator.baseangle = std::numbers::pi / 4;
  Client rotator(EkControlType::Rotator, 41, 41);
  const double h = std::sqrt(0.5);
  const struct { double value, dx, dy; } cases[] = {{0, -h, h}, {0.5, 0, -1}, {1, h, h}};
  for (const auto& k : cases) {
    double dx = 0, dy = 0;
    style.RotatorValueToDirection(&rotator, k.value, dx, dy);
    EXPECT_NEAR(dx, k.dx, 1e-9);
    EXPECT_NEAR(dy, k.dy, 1e-9);
  }
  int32_t cx = 0, cy = 0;
  style.GetRotatorCenter(&rotator, cx, cy);
  EXPECT_EQ(cx, 20);
  EXPECT_EQ(cy, 20);
  EXPECT_DOUBLE_EQ(style.PointToRotatorValue(&rotator, 20, 0), 0.5);
  // Points inside the gap snap to the nearer end of the scale: one pixel left of straight down
  // gives 0, one pixel right gives 1.
  EXPECT_DOUBLE_EQ(style.PointToRotatorValue(&rotator, 19, 40), 0.0);
  EXPECT_DOUBLE_EQ(style.PointToRotatorValue(&rotator, 21, 40), 1.0);
  for (double v : {0.1, 0.3, 0.77}) {
    double dx = 0, dy = 0;
    style.RotatorValueToDirection(&rotator, v, dx, dy);
    // The direction is stretched to 1000 pixels before rounding to whole coordinates, which keeps
    // the rounding error in the angle well below the tolerance of 1e-3.
    const double back = style.PointToRotatorValue(&rotator, cx + static_cast<int32_t>(std::lround(dx * 1000)),
                                                  cy + static_cast<int32_t>(std::lround(dy * 1000)));
    EXPECT_NEAR(back, v, 1e-3);
  }
}

// ---- item painters

TEST_F(PaintTest, ItemCheckMarksBySelectedBits) {
  style.controlCheckBox.on.CreateSystemBitmap(2, 2, true);
  style.controlCheckBox.on.SetAll(kGreen);
  style.controlCheckBox.off.CreateSystemBitmap(2, 2, true);
  style.controlCheckBox.off.SetAll(kRed);
  style.controlCheckBox.grayed.CreateSystemBitmap(2, 2, true);
  style.controlCheckBox.grayed.SetAll(kBlue);
  // Bit 0 means on and wins over bit 1, which means grayed, so 3 shows the same mark as 1. The
  // loop runs to 7 to show that bit 2 has no influence.
  const EkColor expected[4] = {kRed, kGreen, kBlue, kGreen};
  for (uint8_t state = 0; state < 8; ++state) {
    Canvas c(8, 8, &style);
    style.DrawItemCheckBox(nullptr, &c.drawer, state, {0, 0, 7, 7});
    EXPECT_TRUE(c.Same(4, 4, expected[state & 3])) << int{state};
  }
  Canvas faded(8, 8, &style);
  faded.drawer.state = 0;  // disabled: half the alpha over nothing
  style.DrawItemCheckBox(nullptr, &faded.drawer, 1, {0, 0, 7, 7});
  // 255 times the disabled factor 0.5 is 127.5, cut down to 127.
  EXPECT_EQ(faded.At(4, 4).a, 127);
}

TEST_F(PaintTest, SelectorSplitterAndMenuBarStates) {
  EkTextureSet selected;
  SetAll(selected, Flat(kRed));
  selected.states[EkTextureSet::Disabled] = Flat(kBlue);
  // A set has an alpha for each state besides the colours of that state. The disabled selection
  // keeps full blue and lets this value set its alpha.
  selected.alphas[EkTextureSet::Disabled] = 128;
  style.listSelector.selecteditem = selected;
  SetAll(style.listSelector.selector, Flat(kGreen));
  {
    Canvas c(4, 4, &style);
    style.DrawSelector(nullptr, &c.drawer, {0, 0, 3, 3}, 0x08, false);  // selected, item disabled
    EXPECT_EQ(c.At(1, 1).b, 255);
    EXPECT_EQ(c.At(1, 1).a, 128);
  }
  {
    Canvas c(4, 4, &style);
    style.DrawSelector(nullptr, &c.drawer, {0, 0, 3, 3}, 0x0C, true);  // the current item on top
    // The selector is an opaque copy, so it replaces anything the selected item's texture left
    // beneath it.
    EXPECT_TRUE(c.Same(1, 1, kGreen));
  }
  SetAll(style.splitter.vimage, Flat(kRed));
  SetAll(style.splitter.himage, Flat(kGreen));
  for (int32_t orientation : {0, 1, 2, 3}) {
    Canvas c(4, 4, &style);
    style.DrawSplitterBar(nullptr, &c.drawer, 0, 0, 3, 3, orientation, false);
    // Orientation 2 is the one value that takes the vertical image; 0, 1 and 3 all take the
    // horizontal one.
    EXPECT_TRUE(c.Same(1, 1, orientation == 2 ? kRed : kGreen)) << orientation;
  }
  SetAll(style.menubar.item, Flat(kRed));
  style.menubar.item.states[EkTextureSet::Disabled] = Flat(kBlue);
  Canvas c(4, 4, &style);
  // The drawer's state is Enabled here, yet the item must come out in its Disabled texture: the
  // two false arguments decide, not the drawer.
  style.DrawMenuBarItem(nullptr, &c.drawer, 0, 0, 3, 3, false, false);
  EXPECT_TRUE(c.Same(1, 1, kBlue));
}

TEST_F(PaintTest, TreeExpanderIsACircleWithACentredMinusOrPlus) {
  style.tree.linecolor = kRed;
  style.tree.fillcolor = kClear;
  style.tree.parentcrossoffset = 3;
  EkRenderer_EkBitmap renderer(false, true);  // releases the back buffers
  // The pixels of one expander in the box (0, 0, size, size) centred on c.
  auto draw = [&](int32_t size, bool expanded) {
    EkTest::EkControlDouble tree("tree", {0, 0, 20, 20});
    EkBitmap* back = EkRenderer_EkBitmap::GetControlBitmap(&tree);
    EXPECT_TRUE(back != nullptr && back->width == 21);
    if (back == nullptr || back->width != 21) return std::vector<bool>{};
    Canvas c(1, 1, &style);
    style.DrawTreeExpander(&tree, &c.drawer, {0, 0, size, size}, size / 2, size / 2, expanded);
    std::vector<bool> red;
    // The pixels are copied out as flags before the buffer is released. The threshold of 200
    // counts only strongly red pixels, so faintly blended edges read as unpainted.
    for (int32_t i = 0; i < back->width * back->height; ++i) red.push_back(back->Pixels()[i].r > 200);
    renderer.ReleaseControlBitmap(&tree);
    return red;
  };
  const int32_t w = 21;
  // A box of 11: circle radius 5, cross arms of 3 ending a pixel inside it.
  const struct {
    bool expanded;
    int32_t x, y;
    bool red;
  } cases[] = {{true, 2, 5, true},   {true, 5, 5, true},  {true, 8, 5, true},  {true, 9, 5, false},
               {true, 5, 4, false},  {true, 0, 5, true},  {false, 5, 2, true}, {false, 5, 8, true},
               {false, 5, 9, false}, {false, 8, 5, true}, {false, 5, 5, true}, {false, 4, 4, false}};
  for (bool expanded : {true, false}) {
    const std::vector<bool> red = draw(10, expanded);
    for (const auto& k : cases) {
      // Each state is drawn once and the table is filtered for it, instead of drawing again for
      // every pixel.
      if (k.expanded != expanded || red.empty()) continue;
      EXPECT_EQ(red[static_cast<size_t>(k.y * w + k.x)], k.red) << expanded << " " << k.x << "," << k.y;
    }
  }
  // The tree's own box (9 pixels, 0..8 around 4) and a larger one: the minus
  // reaches beside the middle, the plus differs by its vertical stroke.
  for (int32_t size : {8, 16}) {
    const std::vector<bool> open = draw(size, true), closed = draw(size, false);
    const int32_t c = size / 2;
    ASSERT_FALSE(open.empty());
    EXPECT_TRUE(open[static_cast<size_t>(c * w + c - 1)] && open[static_cast<size_t>(c * w + c + 1)]) << size;
    EXPECT_FALSE(open[static_cast<size_t>((c - 1) * w + c)]) << size;
    EXPECT_TRUE(closed[static_cast<size_t>((c - 1) * w + c)] && closed[static_cast<size_t>((c + 1) * w + c)]) << size;
  }
}

// A check box that records which mark the style asks for. Returning image 0 at full alpha leaves
// the style to paint the mark from its own textures.
class Box : public EkTest::EkControlDouble, public EkStyleCheckFace {
 public:
  Box() : EkControlDouble("box", {0, 0, 19, 9}) { controlType = EkControlType::CheckBox; }
  uint8_t GetCheckState() override { return state; }
  bool IsInButtonGroup() override { return grouped; }
  int32_t GetCheckImage(int32_t s, uint8_t& alpha) override {
    asked.push_back(s);
    alpha = 255;
    return 0;
  }
  uint8_t state = 0;
  bool grouped = false;
  std::vector<int32_t> asked;
};

TEST_F(PaintTest, CheckBoxMarkFromTheLowBitsOfAnyStoredState) {
  SetAll(style.checkbox.image, Flat(kClear));
  SetAll(style.checkbox.off, Flat(kRed));
  SetAll(style.checkbox.on, Flat(kGreen));
  SetAll(style.checkbox.grayed, Flat(kBlue));
  // The radio section starts as a copy of the finished check box section and then gets its own
  // mark. The order matters: a grouped box can be told apart from a plain one only by this later
  // change.
  style.radiobutton = style.checkbox;
  SetAll(style.radiobutton.on, Flat(EkColor{9, 9, 9, 255}));
  const struct {
    uint8_t state;
    bool grouped;
    int32_t asked;
    // Bit 0 is tested first, then bit 1, so 3 and 7 both ask for mark 1, while 2 asks for mark 2.
    // Higher bits are ignored.
    EkColor mark;
  } cases[] = {{0, false, 0, kRed},   {1, false, 1, kGreen}, {2, false, 2, kBlue},
               {3, false, 1, kGreen}, {7, false, 1, kGreen}, {1, true, 1, EkColor{9, 9, 9, 255}}};
  for (const auto& k : cases) {
    Box box;
    box.state = k.state;
    box.grouped = k.grouped;
    Canvas c(20, 10, &style);
    style.DrawFrame(&box, &c.drawer);
    // Exactly one request must be made for a frame. The assertion also guards the index on the
    // next line.
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0], k.asked);
    EXPECT_TRUE(c.Same(0, 5, k.mark)) << int{k.state};
  }
}

// A scroll bar whose answers reveal the sizes it was given: UpdateThumb stores them,
// HandleTrackMouse returns the arrow size and PartAt adds it to x. The thumb is fixed at 10 to 19.
class Bar : public EkTest::EkControlDouble, public EkStyleScrollFace {
 public:
  Bar(int32_t type) : EkControlDouble("bar", {0, 0, 39, 9}) { controlType = type; }
  void UpdateThumb(int32_t arrow, int32_t minimal) override { updated = {arrow, minimal}; }
  void GetThumb(int32_t& start, int32_t& end) override {
    start = 10;
    end = 19;
  }
  int32_t HandleTrackMouse(int32_t arrow, const EkSystemEvent&) override { return arrow; }
  int32_t PartAt(int32_t arrow, int32_t x, int32_t) override { return arrow + x; }
  std::pair<int32_t, int32_t> updated;
};

TEST_F(PaintTest, ScrollBarsUseTheirSectionsArrowSize) {
  style.hscrollbar.arrowsize = 7;
  style.hscrollbar.locatorsize = 5;
  style.vscrollbar.arrowsize = 3;
  SetAll(style.hscrollbar.image, Flat(kRed));
  SetAll(style.hscrollbar.locator, Flat(kGreen));
  Bar bar(EkControlType::HScrollBar);
  Canvas c(40, 10, &style);
  style.DrawFrame(&bar, &c.drawer);
  EXPECT_EQ(bar.updated, (std::pair{7, 5}));
  EXPECT_TRUE(c.Same(9, 5, kRed));
  EXPECT_TRUE(c.Same(10, 5, kGreen));
  EXPECT_TRUE(c.Same(19, 5, kGreen));
  EXPECT_TRUE(c.Same(20, 5, kRed));
  EXPECT_EQ(style.ScrollBarMouseEvent(&bar, EkSystemEvent{}), 7);
  // PartAt returns arrow + x, so 107 proves that the horizontal section's 7 was passed. The
  // vertical bar gives 103 from its own 3.
  EXPECT_EQ(style.ScrollBarHitTest(&bar, 100, 0, 0), 107);
  Bar vertical(EkControlType::VScrollBar);
  EXPECT_EQ(style.ScrollBarHitTest(&vertical, 100, 0, 0), 103);
  EkTest::EkControlDouble plain("plain");
  // A control without the scroll face has no parts, and the hit test answers 0 instead of failing.
  EXPECT_EQ(style.ScrollBarHitTest(&plain, 1, 1, 0), 0);
}

// The built-in skin's frames, a row per kind and a column per state: normal,
// hover, pressed, disabled, focused.
TEST(SkinPaint, FramesOfEveryKindInEveryState) {
  EkTexturedStyle& style = EkTest::EkTestBuiltinSkin();
  // A cell is 56 x 22, and the client inside is 2 pixels smaller each way, leaving a border of one
  // pixel around every frame.
  constexpr int32_t kW = 56, kH = 22;
  const uint8_t states[] = {E, E | EkStyleStateFlags::Highlighted, E | EkStyleStateFlags::Highlighted | C, 0,
                            E | EkStyleStateFlags::Focused};
  const struct {
    int32_t type;
    double to;
    bool valueButton;
  } kinds[] = {{EkControlType::Window, 0, false},        {EkControlType::Panel, 0, false},
               {EkControlType::Control, 0, false},       {EkControlType::Edit, 0, false},
               {EkControlType::Menu, 0, false},          {EkControlType::Button, 0, false},
               {EkControlType::TabSet, 0, false},        {EkControlType::MenuBar, 0, false},
               {EkControlType::Tracker, 0.5, false},     {EkControlType::Tracker, 0.25, true},
               {EkControlType::ProgressBar, 0.5, false}, {EkControlType::HScrollBar, 0, false}};
  constexpr int32_t kRows = static_cast<int32_t>(std::size(kinds));
  Canvas strip(5 * kW, kRows * kH, &style);
  for (int32_t row = 0; row < kRows; ++row) {
    for (int32_t column = 0; column < 5; ++column) {
      Client client(kinds[row].type, kW - 2, kH - 2);
      client.stateFlags = states[column];
      client.to = kinds[row].to;
      client.valueButton = kinds[row].valueButton;
      const int32_t x = column * kW + 1, y = row * kH + 1;
      // The clip is inclusive and covers exactly the client, x to x + 53, so a frame that paints
      // too far cannot spoil its neighbours.
      strip.drawer.SetClipRect({x, y, x + kW - 3, y + kH - 3});
      // This drawer moves the origin to the cell, so the style can paint the client from (0, 0) in
      // every cell.
      EkDrawer cell(&strip.drawer, x, y, kW - 2, kH - 2);
      style.DrawFrame(&client, &cell);
    }
  }
  strip.drawer.SetClipRect({0, 0, 5 * kW - 1, kRows * kH - 1});
  EXPECT_TRUE(EkTest::MatchesGolden(strip.bitmap, "skin_frames"));
}

}  // namespace
