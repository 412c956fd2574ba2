// The software GDI: pixel rules of transfers and shapes, objects and contexts.
#include "os/ek_os_files.h"
#include "os/ek_os_gdi.h"
#include "tests/os/window_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace ekos;

namespace {

// A memory context over a zero-filled top-down 32-bit DIB.
struct Canvas {
  Canvas(int32_t w, int32_t h, uint32_t fill = 0) : width(w) {
    BITMAPINFO bi;
    bi.bmiHeader.biWidth = w;
    // The negative height asks for a top-down bitmap, so bits[0] is the top-left pixel. With a
    // positive height the rows would run from the bottom up and At would address them mirrored.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    // SelectObject hands back the bitmap that was selected before. It is kept so that the
    // destructor can put it back.
    old = SelectObject(dc, bitmap);
    for (int32_t i = 0; i < w * h; ++i) bits[i] = fill;
  }
  // The order matters: the bitmap has to leave the context before it is deleted, because a
  // selected bitmap lives on until it is deselected.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // The row step is width because 32-bit rows need no padding. Nothing is range-checked, so
  // callers stay within the size given to the constructor.
  uint32_t& At(int32_t x, int32_t y) { return bits[y * width + x]; }
  int32_t width;
  Handle bitmap, dc, old;
  uint32_t* bits;
};

// Selects a pen and a brush for the life of the object.
struct Tools {
  // Takes over the pen and brush handles, which the destructor deletes. Stock objects may be
  // passed as well, since deleting them leaves them usable. Declare a Tools after the Canvas it
  // draws on: locals are destroyed in reverse order, so the selections are then undone while the
  // context still exists.
  Tools(Handle dc, Handle pen, Handle brush) : dc(dc), pen(pen), brush(brush) {
    oldPen = SelectObject(dc, pen);
    oldBrush = SelectObject(dc, brush);
  }
  // The old objects go back first, so neither the pen nor the brush is still selected when it is
  // deleted.
  ~Tools() {
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  Handle dc, pen, brush, oldPen, oldBrush;
};

constexpr uint32_t kBack = 0x80102030;  // alpha 0x80 must survive the shapes
// Pixels are laid out as 0xAARRGGBB, so a pen of RGB(255, 0, 0) lands in bits 16 to 23, while the
// top byte keeps the 0x80 of kBack.
constexpr uint32_t kPen = 0x80FF0000;   // red as written over kBack
constexpr uint32_t kFill = 0x800000FF;  // blue

// The right and bottom bounds are exclusive: Rectangle(0, 0, 10, 10) draws columns and rows 0 to
// 9. The canvas is two pixels larger each way, so a shape drawn one pixel too far would show in
// row or column 10.
TEST(Gdi, RectangleOutlinesWithPenAndFillsInsideKeepingAlpha) {
  Canvas c(12, 12, kBack);
  Tools t(c.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)));
  ASSERT_TRUE(Rectangle(c.dc, 0, 0, 10, 10));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      uint32_t want = (x > 9 || y > 9) ? kBack : (x == 0 || y == 0 || x == 9 || y == 9) ? kPen : kFill;
      ASSERT_EQ(c.At(x, y), want) << x << "," << y;
    }
}

// Ellipses and rounded rectangles: fill = pixel centres inside, pen = their
// 4-connected border; the ellipse matches the elliptic region.
TEST(Gdi, EllipseAndRoundRectFollowTheRegionRule) {
  Canvas c(24, 14, kBack);
  Tools t(c.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)));
  ASSERT_TRUE(Ellipse(c.dc, 1, 2, 20, 13));
  // The region is the reference for the expected pixels. It is built from the same bounds as the
  // drawn ellipse, and membership is asked per pixel.
  Region e = Region::Ellipse(1, 2, 20, 13);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 24; ++x) {
      bool in = e.Contains(x, y);
      // An inside pixel belongs to the border when at least one of its left, right, upper or lower
      // neighbours is outside. Diagonal neighbours do not count, which keeps the outline one pixel
      // thin on the slopes.
      bool border =
          in && (!e.Contains(x - 1, y) || !e.Contains(x + 1, y) || !e.Contains(x, y - 1) || !e.Contains(x, y + 1));
      ASSERT_EQ(c.At(x, y), !in ? kBack : border ? kPen : kFill) << x << "," << y;
    }
  // Only a pen, or only a brush: the same border and inside, alone.
  Canvas outline(24, 14, kBack), inside(24, 14, kBack);
  Tools to(outline.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), GetStockObject(NULL_BRUSH));
  Tools ti(inside.dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(RGB(0, 0, 255)));
  ASSERT_TRUE(Ellipse(outline.dc, 1, 2, 20, 13));
  ASSERT_TRUE(Ellipse(inside.dc, 1, 2, 20, 13));
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 24; ++x) {
      // The canvas checked above now serves as the reference. With the hollow brush the inside
      // must still show the background.
      ASSERT_EQ(outline.At(x, y), c.At(x, y) == kPen ? kPen : kBack) << x << "," << y;
      // Without a pen the border pixels stay background: the fill does not grow outwards to take
      // the place of the missing outline.
      ASSERT_EQ(inside.At(x, y), c.At(x, y) == kFill ? kFill : kBack) << x << "," << y;
    }

  Canvas r(20, 10, kBack), plain(20, 10, kBack);
  Tools tr(r.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)));
  Tools tp(plain.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)));
  ASSERT_TRUE(RoundRect(r.dc, 0, 0, 20, 10, 8, 6));
  // The corner ellipses are 8 wide and 6 high, so each corner curves over 4 columns and 3 rows.
  // Pixels (0, 0) and (19, 9) fall outside the curve, while (10, 0) and (0, 5) lie on the straight
  // parts of the outline.
  EXPECT_EQ(r.At(0, 0), kBack);
  EXPECT_EQ(r.At(19, 9), kBack);
  EXPECT_EQ(r.At(10, 0), kPen);
  EXPECT_EQ(r.At(0, 5), kPen);
  EXPECT_EQ(r.At(10, 5), kFill);
  for (int y = 0; y < 10; ++y)  // left-right symmetric
    for (int x = 0; x < 10; ++x) ASSERT_EQ(r.At(x, y), r.At(19 - x, y)) << x << "," << y;
  // Without a corner ellipse it is the rectangle.
  ASSERT_TRUE(RoundRect(r.dc, 0, 0, 20, 10, 0, 0));
  ASSERT_TRUE(Rectangle(plain.dc, 0, 0, 20, 10));
  // The second RoundRect covers all 200 pixels of r, so nothing of the rounded shape drawn earlier
  // is left to disturb the byte comparison.
  EXPECT_EQ(0, std::memcmp(r.bits, plain.bits, 20 * 10 * 4));
}

// The null pen leaves the fill alone, so each pixel shows only whether its centre is inside the
// polygon.
TEST(Gdi, PolygonFillsByEvenOddOnPixelCentres) {
  Canvas c(40, 40, kBack);
  Tools t(c.dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(RGB(0, 0, 255)));
  // A pentagram: its centre is wound twice and stays empty.
  POINT star[] = {{20, 0}, {32, 38}, {1, 14}, {39, 14}, {8, 38}};
  ASSERT_TRUE(Polygon(c.dc, star, 5));
  // On the line y = 20.5 the edges cross at about x = 9.4, 13.5, 26.5 and 30.6. The centre 20.5
  // lies past two crossings, an even number, so the pixel stays empty.
  EXPECT_EQ(c.At(20, 20), kBack);
  EXPECT_EQ(c.At(20, 3), kFill);  // top tip
  // On the line y = 15.5 the first two crossings are near x = 2.9 and 15.1. The centre 5.5 lies
  // past one of them, an odd number, so the pixel is filled.
  EXPECT_EQ(c.At(5, 15), kFill);  // left arm
  EXPECT_EQ(c.At(0, 0), kBack);
  // Triangle (0,0) (10,0) (0,10): centres with x + y + 1 < 10 are inside.
  Canvas tri(12, 12, kBack);
  Tools tt(tri.dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(RGB(0, 0, 255)));
  POINT p[] = {{0, 0}, {10, 0}, {0, 10}};
  ASSERT_TRUE(Polygon(tri.dc, p, 3));
  // The centre of pixel (x, y) is (x + 0.5, y + 0.5), so its coordinates add up to x + y + 1.
  // Pixel (4, 4) gives 9 and is filled; (4, 5) gives 10, exactly on the slanted edge, and stays
  // empty.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(tri.At(x, y), x + y + 1 < 10 ? kFill : kBack) << x << "," << y;
  // Edges far outside the target cost only what they cross.
  Canvas wide(8, 4, kBack);
  Tools tw(wide.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), GetStockObject(NULL_BRUSH));
  // Two points make a polygon that runs out and back along the same line. The ends are
  // 4,000,000,000 apart, more than a signed 32-bit integer holds, so their difference needs wider
  // arithmetic.
  POINT line[] = {{-2000000000, 2}, {2000000000, 2}};
  ASSERT_TRUE(Polygon(wide.dc, line, 2));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(wide.At(x, 2), kPen);
  EXPECT_EQ(wide.At(3, 1), kBack);
}

// The bounds are exclusive on the right and bottom, so {1, 1, 7, 5} outlines columns 1 to 6 and
// rows 1 to 4. Of these, pixels with an even x + y are inverted: (1, 1) changes and (2, 1) does
// not.
TEST(Gdi, FocusRectInvertsEveryOtherOutlinePixel) {
  Canvas c(8, 6, 0xFF102030);
  RECT r{1, 1, 7, 5};
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      bool outline = x >= 1 && x <= 6 && y >= 1 && y <= 4 && (x == 1 || x == 6 || y == 1 || y == 4);
      // Only the colour bytes are inverted: 0x102030 becomes 0xEFDFCF and the alpha stays 0xFF.
      uint32_t want = outline && (x + y) % 2 == 0 ? 0xFFEFDFCF : 0xFF102030;
      ASSERT_EQ(c.At(x, y), want) << x << "," << y;
    }
  // Inverting the same pixels again restores them, so a second call with the same rectangle erases
  // the focus mark on all 48 pixels.
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  for (int i = 0; i < 48; ++i) ASSERT_EQ(c.bits[i], 0xFF102030u);
}

// One single-pixel blend: constant goes into SourceConstantAlpha and format into AlphaFormat,
// where 0 means that the source's own alpha is not used.
struct BlendCase {
  uint32_t src, dst;
  uint8_t constant, format;
  uint32_t want;
};

// With AC_SRC_ALPHA the source is first scaled by C / 255, then the destination, weighted by 255
// minus the scaled alpha, is added. In the second case C 128 turns alpha 128 into 64, blue 100
// into 50 and green 50 into 25. White contributes 191 to each channel, which gives blue 241, green
// 216 and red 191.
TEST(Gdi, AlphaBlendFormulas) {
  const BlendCase cases[] = {
      {0x80003264, 0xFF000000, 255, AC_SRC_ALPHA, 0xFF003264},  // premultiplied (100, 50, 0, 128) over black
      {0x80003264, 0xFFFFFFFF, 128, AC_SRC_ALPHA, 0xFFBFD8F1},  // ... with C 128 over white: (241, 216, 191)
      {0x80003264, 0xFF405060, 0, AC_SRC_ALPHA, 0xFF405060},    // C 0 leaves the destination
      {0xFFFEFEFE, 0xFF000000, 255, AC_SRC_ALPHA, 0xFFFEFEFE},  // premultiplied white stays 254
      {0x00FF00FF, 0x80000000, 255, AC_SRC_ALPHA, 0x80FF00FF},  // alpha 0 source adds its colour
      {0xFF0000FF, 0x00FF0000, 128, 0, 0x807F0080},             // constant only: all four channels mixed
  };
  for (const auto& k : cases) {
    Canvas s(1, 1, k.src), d(1, 1, k.dst);
    BLENDFUNCTION bf;
    bf.SourceConstantAlpha = k.constant;
    bf.AlphaFormat = k.format;
    ASSERT_TRUE(AlphaBlend(d.dc, 0, 0, 1, 1, s.dc, 0, 0, 1, 1, bf));
    EXPECT_EQ(d.At(0, 0), k.want) << std::hex << k.src << " " << k.dst << " C " << int(k.constant);
  }
  // The source rectangle must lie inside the source.
  Canvas s(2, 2), d(2, 2);
  // Starting at x = 1 with width 2 would need source column 2, but the source only has columns 0
  // and 1.
  EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 2, 2, s.dc, 1, 0, 2, 2, BLENDFUNCTION{}));
  EXPECT_EQ(LastError(), EINVAL);
}

// Sum of the run lengths passed to the kernel below. It is a global, so it is set to 0 before each
// blend that is measured.
int64_t rowKernelPixels = 0;
// Delegates to the scalar kernel, so the blended pixels are those of the scalar code and the
// wrapper adds nothing but the count.
void CountingRowKernel(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha) {
  rowKernelPixels += count;
  AlphaBlendRowScalar(row, source, count, alpha);
}

TEST(Gdi, PerPixelBlendsRunTheRowKernelOverTheWritableRuns) {
  SetAlphaBlendRowKernel(CountingRowKernel);
  Canvas s(8, 8, 0x80003264), d(12, 12, 0xFF405060);
  Handle ellipse = CreateEllipticRgn(0, 0, 12, 12);
  ASSERT_NE(SelectClipRgn(d.dc, ellipse), RGN_ERROR);
  BLENDFUNCTION bf;
  bf.SourceConstantAlpha = 200;
  bf.AlphaFormat = AC_SRC_ALPHA;
  rowKernelPixels = 0;
  // The destination starts at x = -3, so of its 8 columns only 0 to 4 are on the canvas; its rows
  // are 2 to 9. The hit test below combines these limits with the clip.
  ASSERT_TRUE(AlphaBlend(d.dc, -3, 2, 8, 8, s.dc, 0, 0, 8, 8, bf));
  uint32_t blended = 0xFF405060;
  const uint32_t source = 0x80003264;
  // Source and destination are each a single colour, so one pixel blended by the scalar kernel
  // gives the expected value for every pixel that is hit.
  AlphaBlendRowScalar(&blended, &source, 1, 200);
  const Region clip = Region::Ellipse(0, 0, 12, 12);
  int64_t inside = 0;
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const bool hit = x < 5 && y >= 2 && y < 10 && clip.Contains(x, y);
      inside += hit ? 1 : 0;
      EXPECT_EQ(d.At(x, y), hit ? blended : 0xFF405060u) << x << "," << y;
    }
  // Equal counts show that the kernel was not handed pixels outside the clip or the canvas, not
  // even to leave them unchanged.
  EXPECT_EQ(rowKernelPixels, inside);
  // A scaled blend runs the kernel too, over rows sampled at the nearest
  // centres (here source pixel (x / 2, y / 2)), inside the clip only.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) s.At(x, y) = 0x80000000u | static_cast<uint32_t>(x * 0x20 + y * 0x2000);
  // The expected image is computed before the second blend, because that call changes d in place
  // and d already holds the result of the first.
  std::vector<uint32_t> want(144);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      uint32_t pixel = d.At(x, y);
      // Scaling 4 to 8 maps the centre x + 0.5 to (x + 0.5) / 2. For x = 5 that is 2.75, so column
      // 2 is sampled, the same as 5 / 2 in integers.
      const uint32_t from = s.At(x / 2, y / 2);
      if (x < 8 && y < 8 && clip.Contains(x, y)) AlphaBlendRowScalar(&pixel, &from, 1, 200);
      want[static_cast<size_t>(y * 12 + x)] = pixel;
    }
  rowKernelPixels = 0;
  ASSERT_TRUE(AlphaBlend(d.dc, 0, 0, 8, 8, s.dc, 0, 0, 4, 4, bf));
  int64_t scaledInside = 0;
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      scaledInside += x < 8 && y < 8 && clip.Contains(x, y) ? 1 : 0;
      EXPECT_EQ(d.At(x, y), want[static_cast<size_t>(y * 12 + x)]) << x << "," << y;
    }
  EXPECT_EQ(rowKernelPixels, scaledInside);
  // The kernel is a process-wide setting, so the counting one is taken out again before other
  // tests blend.
  SetAlphaBlendRowKernel(nullptr);
  DeleteObject(ellipse);
}

TEST(Gdi, StretchUsesNearestCentresAndCopiesAllFourBytes) {
  Canvas s(3, 1), d(7, 2, 0xEEEEEEEE);
  // Each source pixel has its own top byte and its own low byte, for example 0x22000001 for the
  // middle one, so a copy that dropped the alpha would be noticed.
  for (int i = 0; i < 3; ++i) s.At(i, 0) = 0x11000000u * (i + 1) + i;
  ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 7, 1, s.dc, 0, 0, 3, 1, SRCCOPY));
  // The centre of destination pixel i scaled to the source is (i + 0.5) * 3 / 7, written in
  // integers. For i = 4 it is 27 / 14 = 1, for i = 5 it is 33 / 14 = 2.
  const int want[] = {0, 0, 1, 1, 1, 2, 2};  // (2i + 1) * 3 / 14
  for (int i = 0; i < 7; ++i) EXPECT_EQ(d.At(i, 0), s.At(want[i], 0)) << i;
  EXPECT_EQ(d.At(0, 1), 0xEEEEEEEEu);
  // Overlapping copy within one bitmap reads the source as it was.
  Canvas o(4, 1);
  for (int i = 0; i < 4; ++i) o.At(i, 0) = i + 1;
  ASSERT_TRUE(BitBlt(o.dc, 1, 0, 3, 1, o.dc, 0, 0, SRCCOPY));
  // The row 1, 2, 3, 4 becomes 1, 1, 2, 3. Copying in place from left to right would carry the
  // first pixel along and leave 1 here.
  EXPECT_EQ(o.At(3, 0), 3u);
  // A raster operation other than SRCCOPY is refused in this call.
  EXPECT_FALSE(BitBlt(o.dc, 0, 0, 1, 1, o.dc, 0, 0, 0x00EE0086));
}

// Outlines and unscaled copies write whole runs; the clip and the target's
// edges still cut them pixel for pixel.
TEST(Gdi, OutlinesAndCopiesUnderAClipAndPastTheEdges) {
  // The exclusive-or leaves the right half of the ellipse plus the left-hand corners outside it.
  // Rows are thus cut into separate runs. The handle rgn below is built by the same steps for the
  // context, while this Region is the reference.
  const Region clip = [] {
    Region r = Region::Ellipse(0, 0, 10, 10);
    r.Combine(Region::Rectangle(0, 0, 5, 10), RGN_XOR);
    return r;
  }();
  Canvas c(10, 10, kBack), source(10, 10);
  // Each source pixel encodes its own position, row in the top byte and column in the low bits, so
  // a copy shifted by one pixel cannot match.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) source.At(x, y) = 0x01000000u * static_cast<uint32_t>(y) + x;
  Tools t(c.dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), GetStockObject(NULL_BRUSH));
  Handle rgn = CreateEllipticRgn(0, 0, 10, 10);
  Handle half = CreateRectRgn(0, 0, 5, 10);
  CombineRgn(rgn, rgn, half, RGN_XOR);
  // The first rectangle sticks out so far that only its bottom edge, row 7, is visible. The second
  // fits entirely. The last two are one column wide and one row high, so opposite edges fall on
  // the same pixels.
  struct Case {
    RECT r;
  } cases[] = {{{-2, -3, 12, 8}}, {{1, 1, 9, 9}}, {{3, 2, 4, 9}}, {{2, 4, 8, 5}}};
  for (const Case& k : cases) {
    for (bool clipped : {false, true}) {
      SelectClipRgn(c.dc, clipped ? rgn : nullptr);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) c.At(x, y) = kBack;
      ASSERT_TRUE(Rectangle(c.dc, k.r.left, k.r.top, k.r.right, k.r.bottom));
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
          const bool inRect = x >= k.r.left && x < k.r.right && y >= k.r.top && y < k.r.bottom;
          const bool edge = x == k.r.left || x == k.r.right - 1 || y == k.r.top || y == k.r.bottom - 1;
          const bool drawn = inRect && edge && (!clipped || clip.Contains(x, y));
          ASSERT_EQ(c.At(x, y), drawn ? kPen : kBack) << k.r.left << " " << clipped << " " << x << "," << y;
        }
      // The source ends at column 9: destination column 9 keeps what it had.
      const uint32_t last = c.At(9, 4);
      // Destination x = -1 takes source column 0 and destination y = 2 takes source row 1, so
      // pixel (x, y) comes from source (x + 1, y - 1). Source column 9 lands on destination column
      // 8.
      ASSERT_TRUE(BitBlt(c.dc, -1, 2, 12, 5, source.dc, 0, 1, SRCCOPY));
      for (int y = 2; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
          if (clipped && !clip.Contains(x, y)) continue;
          ASSERT_EQ(c.At(x, y), source.At(x + 1, y - 1)) << x << "," << y;
        }
      }
      EXPECT_EQ(c.At(9, 4), last);
    }
  }
  SelectClipRgn(c.dc, nullptr);
  DeleteObject(rgn);
  DeleteObject(half);
}

TEST(Gdi, ClipRegionLimitsDrawing) {
  Canvas c(10, 10, kBack);
  // Pen and brush share one colour, so a drawn pixel is kFill whether it belongs to the outline or
  // to the inside.
  Tools t(c.dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 255)), CreateSolidBrush(RGB(0, 0, 255)));
  Handle rgn = CreateEllipticRgn(0, 0, 10, 10);
  Handle other = CreateRectRgn(0, 0, 5, 10);
  EXPECT_EQ(CombineRgn(rgn, rgn, other, RGN_XOR), COMPLEXREGION);
  EXPECT_EQ(SelectClipRgn(c.dc, rgn), COMPLEXREGION);
  DeleteObject(rgn);  // the context keeps its own copy
  ASSERT_TRUE(Rectangle(c.dc, 0, 0, 10, 10));
  Region want = Region::Ellipse(0, 0, 10, 10);
  want.Combine(Region::Rectangle(0, 0, 5, 10), RGN_XOR);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(c.At(x, y), want.Contains(x, y) ? kFill : kBack) << x << "," << y;
  // Pixel (0, 5) lies in both the ellipse and the left half, so the exclusive-or removed it from
  // the clip.
  EXPECT_EQ(SetPixel(c.dc, 0, 5, RGB(1, 2, 3)), CLR_INVALID);  // clipped away
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(SetPixel(c.dc, 0, 5, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(c.At(0, 5), 0x80010203u);
  EXPECT_EQ(GetPixel(c.dc, 0, 5), RGB(1, 2, 3));
  DeleteObject(other);
}

TEST(Gdi, EightBitBitmapsAreReadThroughTheirColourTable) {
  BITMAPINFO bi;
  bi.bmiHeader.biWidth = 5;
  bi.bmiHeader.biHeight = -3;
  bi.bmiHeader.biBitCount = 8;
  // The table is an opaque grey ramp: index i reads as 0xFF followed by i in all three colour
  // bytes, so index 14 gives 0xFF0E0E0E.
  for (uint32_t i = 0; i < 256; ++i) bi.bmiColors[i] = 0xFF000000u | i * 0x010101u;
  void* p = nullptr;
  Handle bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  BITMAP info;
  ASSERT_EQ(GetObject(bm, sizeof info, &info), static_cast<int32_t>(sizeof info));
  EXPECT_EQ(info.bmWidthBytes, 8);  // rows padded to 4 bytes
  auto* idx = static_cast<uint8_t*>(p);
  // The row step is the padded 8 bytes, not the width of 5. The values 10 * y + x differ for all
  // 15 pixels.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) idx[y * 8 + x] = static_cast<uint8_t>(10 * y + x);

  BITMAPINFO q;
  q.bmiHeader.biWidth = 5;
  q.bmiHeader.biHeight = -3;
  q.bmiHeader.biBitCount = 32;
  uint32_t px[15] = {};
  ASSERT_EQ(GetDIBits(nullptr, bm, 0, 3, px, &q, DIB_RGB_COLORS), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(px[y * 5 + x], 0xFF000000u | (10u * y + x) * 0x010101u);
  // Bottom-up 8-bit read: rows padded, last row first, colour table filled.
  q.bmiHeader.biHeight = 3;
  q.bmiHeader.biBitCount = 8;
  uint8_t rows[24] = {};
  ASSERT_EQ(GetDIBits(nullptr, bm, 0, 3, rows, &q, DIB_RGB_COLORS), 3);
  // The buffer starts with the bottom row, y = 2, whose first index is 20. The next row starts at
  // byte 8 and is y = 1, so its fifth byte is 14.
  EXPECT_EQ(rows[0], 20);
  EXPECT_EQ(rows[8 + 4], 14);
  EXPECT_EQ(q.bmiColors[7], 0xFF070707u);
  // Nothing draws into it.
  Handle dc = CreateCompatibleDC(nullptr);
  Handle old = SelectObject(dc, bm);
  // An 8-bit bitmap can be selected into a context, but the drawing call fails.
  EXPECT_FALSE(Rectangle(dc, 0, 0, 2, 2));
  EXPECT_EQ(LastError(), EINVAL);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(Gdi, DibSizesAndHandlesAreChecked) {
  const int64_t before = GdiObjectCount();
  BITMAPINFO bi;
  bi.bmiHeader.biBitCount = 32;
  // A zero size or a negative width is invalid. The last two entries are well formed but need 4
  // GiB of pixels, 32768 * 32768 * 4 and 2^30 * 4 bytes, and are refused as out of memory.
  const struct {
    int32_t w, h;
    int err;
  } refused[] = {{0, 5, EINVAL}, {5, 0, EINVAL}, {-4, 4, EINVAL}, {32768, 32768, ENOMEM}, {1 << 30, -1, ENOMEM}};
  for (const auto& r : refused) {
    bi.bmiHeader.biWidth = r.w;
    bi.bmiHeader.biHeight = r.h;
    // Starts out non-null, so the check for nullptr below proves that the failing call itself
    // clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << r.w << "x" << r.h;
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(LastError(), r.err);
  }
  // A bitmap deleted while selected lives until it leaves the context.
  {
    Canvas c(2, 2);
    EXPECT_TRUE(DeleteObject(c.bitmap));
    EXPECT_EQ(GetObjectType(c.bitmap), 0u);  // no longer usable by handle
    EXPECT_EQ(SetPixel(c.dc, 1, 1, RGB(9, 9, 9)), RGB(9, 9, 9));
    // The handle is already deleted, so the Canvas destructor must not delete it again. Its
    // SelectObject with the old bitmap is what finally releases the pixels.
    c.bitmap = nullptr;
  }
  // The count is back where it started, so neither the refused creations nor the deferred deletion
  // left an object behind.
  EXPECT_EQ(GdiObjectCount(), before);
  // A bitmap lives in one memory context at a time.
  Canvas c(1, 1);
  Handle dc2 = CreateCompatibleDC(nullptr);
  // The bitmap is still selected into the context of c, so a second context cannot take it.
  EXPECT_EQ(SelectObject(dc2, c.bitmap), nullptr);
  EXPECT_EQ(LastError(), EINVAL);
  DeleteDC(dc2);
  EXPECT_FALSE(DeleteDC(dc2));
  EXPECT_EQ(LastError(), EBADF);
  EXPECT_FALSE(ErrorText(LastError()).empty());
  // Stock objects survive DeleteObject.
  Handle hollow = GetStockObject(NULL_BRUSH);
  EXPECT_TRUE(DeleteObject(hollow));
  EXPECT_EQ(GetObjectType(hollow), OBJ_BRUSH);
}

// The hook sees each call by name and decides its fate: returning false makes the call fail with
// EIO. It is installed before the Canvas so that the creation of the bitmap is recorded too.
TEST(Gdi, HookMakesCallsFail) {
  std::vector<std::string> seen;
  SetGdiCallHook([&](const GdiCall& call) {
    seen.push_back(call.name);
    return call.name != "Ellipse";
  });
  Canvas c(4, 4);
  EXPECT_TRUE(Rectangle(c.dc, 0, 0, 2, 2));
  EXPECT_FALSE(Ellipse(c.dc, 0, 0, 2, 2));
  EXPECT_EQ(LastError(), EIO);
  // The hook refers to the local vector seen, so it has to be removed before the test returns. The
  // checks above are EXPECT rather than ASSERT, so a failing one does not skip this line.
  SetGdiCallHook(nullptr);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "CreateDIBSection"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Rectangle"), seen.end());
}

TEST(Gdi, IconsTakeColourAndMask) {
  Canvas color(2, 2, 0x00336699), mask(2, 2, 0);
  mask.At(1, 0) = 0x00FFFFFF;
  ICONINFO ii;
  ii.xHotspot = 1;
  ii.hbmColor = color.bitmap;
  ii.hbmMask = mask.bitmap;
  Handle cursor = CreateIconIndirect(&ii);
  ASSERT_NE(cursor, nullptr);
  CursorImage image;
  ASSERT_TRUE(GetCursorImage(cursor, &image));
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.hotX, 1);
  // The colour bitmap has alpha 0 throughout, so opacity comes from the mask: black gives alpha
  // 0xFF, and the white pixel at (1, 0) gives alpha 0 while its colour is kept.
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF336699, 0x00336699, 0xFF336699, 0xFF336699}));
  EXPECT_TRUE(DestroyIcon(cursor));
  EXPECT_FALSE(GetCursorImage(cursor, &image));
}

using GdiWindows = EkTest::RecordingWindows;

TEST_F(GdiWindows, WindowContextsDrawIntoTheSurface) {
  Handle hwnd = Make(10, 10, 30, 20);
  Handle dc = GetDC(hwnd);
  ASSERT_NE(dc, nullptr);
  Handle brush = CreateSolidBrush(RGB(0, 255, 0));
  Handle old = SelectObject(dc, brush);
  ASSERT_TRUE(Rectangle(dc, 2, 2, 8, 8));
  {
    SurfaceLock s(hwnd);
    ASSERT_TRUE(s.Valid());
    // Pixel (4, 4) is inside the rectangle and shows the brush; (2, 2) is its corner and shows the
    // default pen. The stride counts pixels, and the top byte is masked off because only the
    // colour is compared.
    EXPECT_EQ(s.pixels[4 * s.stride + 4] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(s.pixels[2 * s.stride + 2] & 0xFFFFFF, 0u);  // black pen
  }
  // Window to itself: a block copy within the surface.
  ASSERT_TRUE(BitBlt(dc, 20, 0, 8, 8, dc, 2, 2, SRCCOPY));
  // Destination (22, 2) is two pixels right of and below the copy's origin (20, 0), so it comes
  // from (4, 4), which the brush made green.
  EXPECT_EQ(GetPixel(dc, 22, 2), RGB(0, 255, 0));
  SelectObject(dc, old);
  DeleteObject(brush);
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  // BeginPaint hands out window contexts once the hooks are in.
  InstallGdiDcHooks();
  PaintStruct ps;
  Handle paintDc = BeginPaint(hwnd, &ps);
  ASSERT_NE(paintDc, nullptr);
  EXPECT_EQ(SetPixel(paintDc, 0, 0, RGB(1, 1, 1)), RGB(1, 1, 1));
  EndPaint(hwnd, &ps);
  EXPECT_EQ(GetObjectType(paintDc), 0u);  // released by EndPaint
  // The screen context has no pixels; drawing into it changes nothing.
  Handle screen = GetDC(nullptr);
  EXPECT_TRUE(Rectangle(screen, 0, 0, 5, 5));
  EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);
  ReleaseDC(nullptr, screen);
}

}  // namespace
