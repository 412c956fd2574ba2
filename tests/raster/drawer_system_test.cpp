// The bitmap drawer's system paths: opaque shapes and Alphablend blits on a
// bitmap with a system bitmap, the premultiplied copy's life, the bitmap
// operations, and the catch-all around them (failures leave the drawing
// undone and raise nothing).
#include "raster/ek_drawer_bitmap.h"
#include "tests/raster/ek_test_canvas.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "os/ek_os_gdi.h"
#include "raster/ek_drawer_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Tells the system path from the software path by the pixels left behind, mostly by alpha: system
// shapes keep the background's 7, while a software Copy writes the colour's own alpha. Blits go
// through a premultiplied copy cached in the source's alphaSysBitmap, which stays until it is
// dropped, so the tests control when it exists. Injected makes one named graphics call fail or
// throw, to show that errors stay inside the drawer.
constexpr EkColor kBack{10, 20, 30, 7};  // the alpha 7 shows which path drew

using EkTest::Same;

// A 16 x 16 bitmap with a system bitmap (a DIB) or without.
struct Canvas : EkTest::Canvas {
  // Puts the system flag first, so that most tests can leave the fill at kBack.
  explicit Canvas(bool system, EkColor fill = kBack) : EkTest::Canvas(fill, system) {}
};

// Makes the named graphics call fail, or throw something other than an
// EkException, while it lives; collects the diagnostic reports.
struct Injected {
  std::vector<std::string> reports;
  Injected(std::string call, bool throwOther) {
    // The name is captured by value because the hook outlives the constructor's parameter.
    // Returning true lets a call go ahead, returning false makes it fail.
    ekos::SetGdiCallHook([call, throwOther](const ekos::GdiCall& c) {
      if (c.name != call) return true;
      if (throwOther) throw std::runtime_error("injected");
      return false;
    });
    // The sink writes into this object's reports through `this`, so the object must stay where it
    // was built until the destructor has removed the sink.
    EkSetDiagnosticSink([this](const EkString& text) { reports.push_back(text.Utf8()); });
  }
  ~Injected() {
    // Hook and sink are global. Leaving them set would break later canvases and write to a dead
    // object. Only one Injected can live at a time, since a second replaces both.
    ekos::SetGdiCallHook({});
    EkSetDiagnosticSink({});
  }
};

TEST(DrawerSystem, OpaqueShapesChooseTheSystemByOperatorColourAndFlag) {
  const EkColor red{0, 0, 255, 255};
  struct Case {
    const char* what;
    bool system, flag;
    int32_t op;
    uint8_t alpha;
    std::function<void(EkDrawer&, EkColor, int32_t)> draw;
    int32_t x, y;  // a pixel the shape paints
    bool viaSystem;
  };
  auto rect = [](EkDrawer& d, EkColor c, int32_t op) { d.Rectangle(2, 2, 9, 9, c, op); };
  auto circle = [](EkDrawer& d, EkColor c, int32_t op) { d.Circle(8, 8, 5, c, op); };
  auto disc = [](EkDrawer& d, EkColor c, int32_t op) { d.FillCircle(8, 8, 5, c, op); };
  auto round = [](EkDrawer& d, EkColor c, int32_t op) { d.RoundRectangle(1, 1, 12, 12, 4, c, op); };
  auto fillRound = [](EkDrawer& d, EkColor c, int32_t op) { d.FillRoundRectangle(1, 1, 12, 12, 4, c, op); };
  // The rows fix the rules: Copy, or Alphablend from alpha 240 up, may go to the system, while 239
  // and Add stay in software. A rectangle goes there even with the flag clear; circles, discs and
  // rounded shapes also need the flag. Without a system bitmap the flag changes nothing.
  const Case cases[] = {
      {"rectangle copy, flag clear", true, false, EkColorOp::Copy, 255, rect, 2, 5, true},
      {"rectangle alphablend 240", true, false, EkColorOp::Alphablend, 240, rect, 2, 5, true},
      {"rectangle alphablend 239", true, false, EkColorOp::Alphablend, 239, rect, 2, 5, false},
      {"rectangle without a system bitmap", false, true, EkColorOp::Copy, 255, rect, 2, 5, false},
      {"rectangle add", true, true, EkColorOp::Add, 255, rect, 2, 5, false},
      {"circle copy, flag clear", true, false, EkColorOp::Copy, 255, circle, 8, 13, false},
      {"circle copy, flag set", true, true, EkColorOp::Copy, 255, circle, 8, 13, true},
      {"disc alphablend 250, flag set", true, true, EkColorOp::Alphablend, 250, disc, 8, 8, true},
      {"disc copy, flag clear", true, false, EkColorOp::Copy, 255, disc, 8, 8, false},
      {"rounded outline, flag set", true, true, EkColorOp::Copy, 255, round, 6, 1, true},
      {"rounded fill, flag set", true, true, EkColorOp::Copy, 255, fillRound, 6, 6, true},
      {"rounded fill, flag clear", true, false, EkColorOp::Copy, 255, fillRound, 6, 6, false},
  };
  for (const Case& k : cases) {
    Canvas c(k.system);
    c.drawer.systemDrawing = k.flag ? 1 : 0;
    EkColor colour = red;
    colour.a = k.alpha;
    k.draw(c.drawer, colour, k.op);
    const EkColor p = c.At(k.x, k.y);
    if (k.viaSystem) {
      // The system writes the pen's or brush's colour and keeps the alpha.
      EXPECT_TRUE(Same(p, EkColor{0, 0, 255, kBack.a})) << k.what;
    } else {
      EXPECT_FALSE(Same(p, EkColor{0, 0, 255, kBack.a})) << k.what;
      // The pixel check alone would also pass if nothing were drawn, so the bitmap must differ
      // from an untouched one too.
      EXPECT_NE(c.Bytes(), Canvas(k.system).Bytes()) << k.what;
    }
  }
}

TEST(DrawerSystem, SystemRectangleOutlinesTheInclusiveRectangle) {
  Canvas c(true);
  c.drawer.Rectangle(2, 2, 5, 4, EkColor{1, 2, 3, 255}, EkColorOp::Copy);
  int32_t painted = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // GDI's own Rectangle leaves out the right and bottom edges, so this catches an outline that
      // ends at column 4 or row 3.
      const bool edge = x >= 2 && x <= 5 && y >= 2 && y <= 4 && (x == 2 || x == 5 || y == 2 || y == 4);
      EXPECT_EQ(Same(c.At(x, y), EkColor{1, 2, 3, kBack.a}), edge) << x << "," << y;
      painted += edge ? 1 : 0;
    }
  // 4 x 3 pixels less the 2 inside make 10.
  EXPECT_EQ(painted, 10);
}

TEST(DrawerSystem, FailuresLeaveTheShapeUndrawnAndReportOnlyForeignExceptions) {
  const EkColor c{0, 0, 255, 255};
  struct Case {
    const char* call;  // the graphics call that fails
    const char* name;  // the operation's name in a report
    std::function<void(EkDrawerToEkBitmap&, EkBitmap&)> draw;
  };
  EkBitmap source(4, 4, false);
  for (int32_t i = 0; i < 16; ++i) source.Pixels()[i] = EkColor{200, 100, 50, 128};
  const Case cases[] = {
      {"Rectangle", "Rectangle", [&](EkDrawerToEkBitmap& d, EkBitmap&) { d.Rectangle(1, 1, 9, 9, c, 3); }},
      {"CreatePen", "Rectangle", [&](EkDrawerToEkBitmap& d, EkBitmap&) { d.Rectangle(1, 1, 9, 9, c, 3); }},
      {"Ellipse", "Circle", [&](EkDrawerToEkBitmap& d, EkBitmap&) { d.Circle(8, 8, 4, c, 3); }},
      {"CreateSolidBrush", "FillCircle", [&](EkDrawerToEkBitmap& d, EkBitmap&) { d.FillCircle(8, 8, 4, c, 3); }},
      {"RoundRect", "RoundRectangle", [&](EkDrawerToEkBitmap& d, EkBitmap&) { d.RoundRectangle(1, 1, 9, 9, 3, c, 3); }},
      {"RoundRect", "FillRoundRectangle",
       [&](EkDrawerToEkBitmap& d, EkBitmap&) { d.FillRoundRectangle(1, 1, 9, 9, 3, c, 3); }},
      {"AlphaBlend", "BitBlt",
       [&](EkDrawerToEkBitmap& d, EkBitmap& s) { d.BitBlt(0, 0, 3, 3, s, 0, 0, 255, EkColorOp::Alphablend); }},
      {"CreateDIBSection", "PrepareBitmap",
       [&](EkDrawerToEkBitmap& d, EkBitmap& s) { d.BitBlt(0, 0, 3, 3, s, 0, 0, 255, EkColorOp::Alphablend); }},
  };
  // Counted while the source has no premultiplied copy, so that the count at the end shows whether
  // a failed call left a pen, brush or bitmap behind.
  const int64_t objects = ekos::GdiObjectCount();
  for (const Case& k : cases)
    for (bool other : {false, true}) {
      const std::string what = std::string(k.call) + (other ? " throwing" : " failing");
      // The canvas needs a system bitmap of its own, so it is built before the failure is armed;
      // otherwise the CreateDIBSection case would break the canvas instead of the blit.
      Canvas canvas(true);
      canvas.drawer.systemDrawing = 1;
      // A copy left from an earlier round would be reused, and the blit would never reach the
      // failing CreateDIBSection.
      source.ReleaseAlphaSysBitmap();
      const auto before = canvas.Bytes();
      Injected failure(k.call, other);
      EXPECT_NO_THROW(k.draw(canvas.drawer, source)) << what;
      EXPECT_EQ(canvas.Bytes(), before) << what;
      // A call that merely fails is not reported. A foreign exception is reported exactly once,
      // under the operation and not the graphics call: a throwing CreatePen reads as Rectangle.
      // When PrepareBitmap reports, BitBlt adds nothing.
      const std::vector<std::string> want =
          other ? std::vector<std::string>{"SYSTEM EXCEPTION! EkDrawerToEkBitmap::" + std::string(k.name)}
                : std::vector<std::string>{};
      EXPECT_EQ(failure.reports, want) << what;
    }
  // The last round may have left a copy in the source, which would count as an extra object.
  source.ReleaseAlphaSysBitmap();
  EXPECT_EQ(ekos::GdiObjectCount(), objects);
}

// The system blend of one premultiplied pixel.
EkColor SystemOver(EkColor dst, EkColor src, uint32_t alpha) {
  // Colours are scaled by alpha and the alpha is kept: 200, 100, 50 at alpha 128 become 100, 50,
  // 25.
  const EkColor pre{static_cast<uint8_t>((src.b * src.a) >> 8), static_cast<uint8_t>((src.g * src.a) >> 8),
                    static_cast<uint8_t>((src.r * src.a) >> 8), src.a};
  uint32_t d, s;
  std::memcpy(&d, &dst, 4);
  std::memcpy(&s, &pre, 4);
  ekos::AlphaBlendRowScalar(&d, &s, 1, alpha);
  return EkColor{static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
                 static_cast<uint8_t>(d >> 24)};
}

TEST(DrawerSystem, AlphablendBlitsOntoSystemBitmapsBlendThePremultipliedCopy) {
  EkBitmap source(4, 4, false);
  const EkColor first{200, 100, 50, 128}, second{0, 250, 0, 255};
  for (int32_t i = 0; i < 16; ++i) source.Pixels()[i] = first;

  Canvas a(true);
  a.drawer.SetClipRect(EkRect{0, 0, 12, 12});
  // The destination reaches past the source and the clip: the part both hold is drawn.
  a.drawer.BitBlt(10, 10, 20, 20, source, 0, 0, 200, EkColorOp::Alphablend);
  // The source covers 10..13 and the clip ends at 12 inclusive, so (12, 12) is the last pixel
  // drawn and column 13 is cut by the clip alone.
  EXPECT_TRUE(Same(a.At(10, 10), SystemOver(kBack, first, 200)));
  EXPECT_TRUE(Same(a.At(12, 12), SystemOver(kBack, first, 200)));
  EXPECT_TRUE(Same(a.At(13, 12), kBack));
  EXPECT_TRUE(Same(a.At(9, 10), kBack));
  ASSERT_NE(source.alphaSysBitmap, nullptr);

  // New pixels without UpdateBitmap: the system blend still shows the old ones,
  // the software blend the new ones.
  for (int32_t i = 0; i < 16; ++i) source.Pixels()[i] = second;
  Canvas b(true), soft(false);
  b.drawer.BitBlt(0, 0, 3, 3, source, 0, 0, 255, EkColorOp::Alphablend);
  soft.drawer.BitBlt(0, 0, 3, 3, source, 0, 0, 255, EkColorOp::Alphablend);
  EXPECT_TRUE(Same(b.At(1, 1), SystemOver(kBack, first, 255)));
  // Software blending gives the same green 249 but keeps the destination's alpha 7, where the
  // system blend below ends with 255.
  EXPECT_TRUE(Same(soft.At(1, 1), EkColor{0, 249, 0, kBack.a}));
  // Drops the cached copy, so the next blit builds one from the current pixels. Code that writes
  // pixels directly has to call this before the change shows in system blends.
  EkDrawerToEkBitmap::UpdateBitmap(source);
  EXPECT_EQ(source.alphaSysBitmap, nullptr);
  b.drawer.BitBlt(0, 0, 3, 3, source, 0, 0, 255, EkColorOp::Alphablend);
  EXPECT_TRUE(Same(b.At(1, 1), EkColor{0, 249, 0, 255}));  // premultiplied 250 * 255 >> 8
}

TEST(DrawerSystem, SystemBlendsTileAndStretchAsAsked) {
  // A 2 x 2 source of four colours over a 5 x 5 destination: tiles repeat from
  // the top-left corner and are cut at the far edges; a stretched axis maps
  // destination index i to source index (2i + 1) * 2 / 10.
  EkBitmap source(2, 2, false);
  const EkColor colours[4] = {{200, 0, 0, 255}, {0, 200, 0, 128}, {0, 0, 200, 64}, {90, 90, 90, 255}};
  for (int32_t i = 0; i < 4; ++i) source.Pixels()[i] = colours[i];
  // The blend below is called directly and not through BitBlt, so the test makes the premultiplied
  // copy itself.
  ASSERT_TRUE(EkDrawerToEkBitmap::PrepareBitmap(source));
  // For i = 0 to 4 this gives 0, 0, 1, 1, 1: the second source pixel gets the larger share.
  auto stretched = [](int32_t i) { return (2 * i + 1) * 2 / 10; };
  // For i = 0 to 4 this gives 0, 1, 0, 1, 0, the last tile being cut in half.
  auto tiled = [](int32_t i) { return i % 2; };
  struct Case {
    ekraster::SystemTiling tiling;
    int32_t (*x)(int32_t);
    int32_t (*y)(int32_t);
  };
  // Down repeats the source vertically and stretches it horizontally; Across does the opposite.
  const Case cases[] = {{ekraster::SystemTiling::None, stretched, stretched},
                        {ekraster::SystemTiling::Both, tiled, tiled},
                        {ekraster::SystemTiling::Down, stretched, tiled},
                        {ekraster::SystemTiling::Across, tiled, stretched}};
  for (const Case& k : cases) {
    Canvas c(true);
    ekraster::SystemBlend(c.bitmap, EkRect{1, 1, 5, 5}, source, EkRect{0, 0, 1, 1}, 255, k.tiling);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 5; ++x)
        EXPECT_TRUE(Same(c.At(1 + x, 1 + y), SystemOver(kBack, colours[k.y(y) * 2 + k.x(x)], 255)))
            << static_cast<int>(k.tiling) << " at " << x << "," << y;
    // The destination ends at 5 inclusive, so (6, 6) must be untouched.
    EXPECT_TRUE(Same(c.At(6, 6), kBack));
  }
}

TEST(DrawerSystem, OnlyBlitsThatNeedItMakeThePremultipliedCopy) {
  EkBitmap source(4, 4, false);
  for (int32_t i = 0; i < 16; ++i) source.Pixels()[i] = EkColor{9, 8, 7, 6};
  Canvas dib(true), plain(false);
  // This has to come before the Add blit, while no copy exists yet. Copy moves the pixels
  // unchanged, alpha 6 included, and ignores the blit alpha 128.
  dib.drawer.BitBlt(0, 0, 3, 3, source, 0, 0, 128, EkColorOp::Copy);
  EXPECT_EQ(source.alphaSysBitmap, nullptr);
  EXPECT_TRUE(Same(dib.At(3, 3), EkColor{9, 8, 7, 6}));
  // A software blit makes it too.
  plain.drawer.BitBlt(0, 0, 3, 3, source, 0, 0, 128, EkColorOp::Add);
  EXPECT_NE(source.alphaSysBitmap, nullptr);
  // An empty source draws nothing on either path.
  EkBitmap empty;
  for (int32_t op = 1; op <= 16; ++op)
    for (Canvas* c : {&dib, &plain}) {
      const auto before = c->Bytes();
      c->drawer.BitBlt(0, 0, 3, 3, empty, 0, 0, 255, op);
      EXPECT_EQ(c->Bytes(), before) << op;
    }
}

TEST(DrawerSystem, BitmapOperations) {
  EkBitmap b;
  EkDrawerToEkBitmap::CreateBitmap(b, 8, 4);
  ASSERT_NE(b.sysBitmap, nullptr);
  EXPECT_EQ(b.width, 8);
  EXPECT_EQ(b.height, 4);
  b.Pixels()[5] = EkColor{1, 2, 3, 4};
  // Pixel 5 was written just before, so a bitmap made anew would lose it.
  EkDrawerToEkBitmap::CreateBitmap(b, 8, 4);  // the same size keeps the pixels
  EXPECT_TRUE(Same(b.Pixels()[5], EkColor{1, 2, 3, 4}));
  EXPECT_TRUE(EkDrawerToEkBitmap::PrepareBitmap(b));
  EkSysBitmap* copy = b.alphaSysBitmap;
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(EkDrawerToEkBitmap::PrepareBitmap(b));
  // The same pointer shows that a second PrepareBitmap reuses the copy instead of building
  // another.
  EXPECT_EQ(b.alphaSysBitmap, copy);
  // A zero width empties the bitmap and releases its system bitmap, after which PrepareBitmap has
  // nothing to copy and returns false.
  EkDrawerToEkBitmap::CreateBitmap(b, 0, 4);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.sysBitmap, nullptr);
  EXPECT_FALSE(EkDrawerToEkBitmap::PrepareBitmap(b));
  EkDrawerToEkBitmap::UpdateBitmap(b);  // nothing to drop

  // A system bitmap that cannot be made leaves the bitmap empty, silently.
  Injected failure("CreateDIBSection", false);
  EkBitmap c;
  EXPECT_NO_THROW(EkDrawerToEkBitmap::CreateBitmap(c, 8, 4));
  // The width goes back to 0 instead of keeping the requested 8, so a caller can tell from the
  // size that there are no pixels.
  EXPECT_EQ(c.width, 0);
  EXPECT_TRUE(failure.reports.empty());
}

}  // namespace
