// Bitmaps, system bitmaps and alpha masks.
#include "platform/ek_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks EkBitmap in its three forms, heap pixels, direct pixels that live in a system bitmap, and
// palette images with 8-bit indices, and then EkAlphaMask, which stores coverage in tiles. The
// tests fill small images with values that tell their position, run an operation and compare exact
// bytes, so a slipped row or swapped channel shows. Colours are given as blue, green, red, alpha,
// and clip rectangles include their last column and row. Refused sizes and failed system calls
// must leave a bitmap in the one empty state that ExpectEmpty describes.
EkColor C(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return EkColor{b, g, r, a}; }
// Compares raw bytes, which works because EkColor is exactly four bytes without padding.
bool Same(EkColor x, EkColor y) { return std::memcmp(&x, &y, 4) == 0; }

// While one of these lives, CreateDIBSection fails and other GDI calls go through. The hook is
// shared by the whole process; the destructor clears it even when a test leaves the scope early,
// but does not bring back an earlier hook.
struct FailingDibs {
  FailingDibs() {
    ekos::SetGdiCallHook([](const ekos::GdiCall& c) { return c.name != "CreateDIBSection"; });
  }
  ~FailingDibs() { ekos::SetGdiCallHook(nullptr); }
};

// The empty clip ends at -1 because the ends are inclusive: {0, 0, 0, 0} would still cover one
// pixel.
void ExpectEmpty(const EkBitmap& b) {
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.height, 0);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.sysBitmap, nullptr);
  EXPECT_EQ(b.clip, (EkRect{0, 0, -1, -1}));
}

std::vector<EkColor> Grey256() {
  std::vector<EkColor> p(256);
  for (int i = 0; i < 256; ++i) p[i] = C(uint8_t(i), uint8_t(i), uint8_t(i), 255);
  return p;
}

TEST(Bitmap, CreateSystemBitmapStates) {
  EkBitmap b(4, 3, true);
  ASSERT_NE(b.sysBitmap, nullptr);
  b.Pixels()[5] = C(1, 2, 3, 4);
  // The last argument is not honoured when the size matches: a caller asking for heap pixels may
  // keep direct ones, with the old contents still in them.
  b.CreateSystemBitmap(4, 3, false);  // same size: kept, direct stays
  EXPECT_TRUE(Same(b.Pixels()[5], C(1, 2, 3, 4)));
  EXPECT_NE(b.sysBitmap, nullptr);
  // A zero side is no error; it just empties the bitmap.
  b.CreateSystemBitmap(0, 5, true);
  ExpectEmpty(b);

  auto grey = Grey256();
  b.CreatePaletteSystemBitmap(4, 3, grey.data());
  ASSERT_TRUE(b.IsPalette());
  b.CreateSystemBitmap(4, 3, false);  // same size on a palette image: rebuilt as 32-bit
  EXPECT_FALSE(b.IsPalette());
  EXPECT_EQ(b.sysBitmap, nullptr);
  EXPECT_EQ(b.width, 4);
}

TEST(Bitmap, RefusedSizesAndFailedDibsLeaveTheBitmapEmpty) {
  EkBitmap b(4, 4, false);
  {
    FailingDibs fail;
    // The old 4 x 4 image is already gone when the exception comes, so a caller cannot fall back
    // on it.
    EXPECT_THROW(b.CreateSystemBitmap(8, 8, true), EkException);
    ExpectEmpty(b);
    b.SetAll(C(1, 1, 1, 1));  // a fill into it draws nothing
    b.FlipVertical();
    b.Invert();
    auto grey = Grey256();
    // Caught by hand so that the message can be compared; ADD_FAILURE is reached only when nothing
    // is thrown.
    try {
      b.CreatePaletteSystemBitmap(8, 8, grey.data());
      ADD_FAILURE();
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), EkString("Could not create system bitmap with direct access."));
    }
    ExpectEmpty(b);
  }
  // 32768 * 32768 pixels of 4 bytes are 2^32 bytes, one more than a 32-bit size can hold. The
  // failing hook is gone by now, so the size itself is refused.
  EXPECT_THROW(b.CreateSystemBitmap(32768, 32768, false), EkException);
  ExpectEmpty(b);
  EkAlphaMask m;
  EXPECT_THROW(m.Allocate(1 << 20, 1 << 10), EkException);
  EXPECT_EQ(m.tiles, nullptr);
}

TEST(Bitmap, ClipRectangles) {
  // The bitmap's clip is cut to the image, 0 to 99 by 0 to 49. A rectangle whose left side lies
  // beyond its right becomes the empty clip.
  const struct {
    EkRect in, want;
  } cases[] = {
      {{-5, -5, 1000, 1000}, {0, 0, 99, 49}}, {{10, 20, 30, 40}, {10, 20, 30, 40}}, {{30, 5, 10, 6}, {0, 0, -1, -1}}};
  EkBitmap b(100, 50, true);
  for (const auto& k : cases) {
    b.SetClipRect(k.in);
    EXPECT_EQ(b.clip, k.want);
    // The system bitmap is handed the rectangle as given, not the cut one.
    EXPECT_EQ(b.sysBitmap->clip, k.in);
  }
  b.ResetClipRect();
  EXPECT_EQ(b.clip, (EkRect{0, 0, 99, 49}));
  EXPECT_EQ(b.sysBitmap->clip, b.clip);
}

TEST(Bitmap, PremultipliedCopy) {
  EkBitmap b(3, 1, false);
  b.Pixels()[0] = C(255, 255, 255, 255);
  b.Pixels()[1] = C(200, 100, 50, 0);
  b.Pixels()[2] = C(200, 100, 50, 128);
  EkSysBitmap* copy = b.CreateAlphaSysBitmap();
  ASSERT_EQ(copy, b.alphaSysBitmap);
  ekos::BITMAP bm;
  // bmBits points into the copy itself, so p is valid only until ReleaseAlphaSysBitmap.
  ASSERT_NE(ekos::GetObject(copy->Handle(), sizeof bm, &bm), 0);
  auto* p = static_cast<EkColor*>(bm.bmBits);
  // Each colour byte is multiplied by alpha and shifted by 8: 255 * 255 >> 8 = 254, and 200 * 128
  // >> 8 = 100. Alpha itself is not scaled.
  EXPECT_TRUE(Same(p[0], C(254, 254, 254, 255)));
  EXPECT_TRUE(Same(p[1], C(0, 0, 0, 0)));
  EXPECT_TRUE(Same(p[2], C(100, 50, 25, 128)));
  b.ReleaseAlphaSysBitmap();
  EXPECT_EQ(b.alphaSysBitmap, nullptr);

  // Palette images are not read as 32-bit pixels.
  auto grey = Grey256();
  EkBitmap pal;
  pal.CreatePaletteSystemBitmap(4, 4, grey.data());
  try {
    pal.CreateAlphaSysBitmap();
    ADD_FAILURE();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), EkString("Could not create system bitmap with alpha."));
  }
  EXPECT_EQ(pal.alphaSysBitmap, nullptr);
}

TEST(Bitmap, ToHsv) {
  // The hue circle is mapped to a byte: green is 255 / 3 = 85 and blue 170. Hues just below red
  // count down from 256, so magenta, 42 steps below, is 256 - 42 = 214. Greys have neither hue nor
  // saturation, and black must not divide by its zero maximum.
  const struct {
    EkColor c;
    uint8_t h, s, v;
  } cases[] = {{C(0, 0, 255, 255), 0, 255, 255},   {C(0, 255, 0, 255), 85, 255, 255},
               {C(255, 0, 0, 255), 170, 255, 255}, {C(255, 0, 255, 255), 214, 255, 255},
               {C(1, 0, 255, 255), 0, 255, 255},   {C(90, 90, 90, 255), 0, 0, 90},
               {C(0, 0, 0, 0), 0, 0, 0},           {C(0, 128, 255, 255), 21, 255, 255}};
  for (const auto& k : cases) {
    uint8_t h, s, v;
    k.c.ToHSV(h, s, v);
    EXPECT_EQ(h, k.h) << int(k.c.r) << "," << int(k.c.g) << "," << int(k.c.b);
    EXPECT_EQ(s, k.s);
    EXPECT_EQ(v, k.v);
  }
}

TEST(Bitmap, WholeBitmapOperations) {
  EkBitmap b(2, 3, false);
  // Pixel i holds (i, 10 + i, 20 + i, 40 * i), so its origin can be read from its bytes. The rows
  // are pixels 0 and 1, 2 and 3, 4 and 5.
  for (int i = 0; i < 6; ++i) b.Pixels()[i] = C(uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), uint8_t(i * 40));
  EkBitmap orig(b);
  b.FlipVertical();
  EXPECT_TRUE(Same(b.Pixels()[0], orig.Pixels()[4]));
  EXPECT_TRUE(Same(b.Pixels()[3], orig.Pixels()[3]));  // the middle row stays
  EXPECT_TRUE(Same(b.Pixels()[5], orig.Pixels()[1]));
  b.FlipVertical();
  b.Invert();
  // Invert leaves alpha alone: (1, 11, 21, 40) becomes (254, 244, 234, 40).
  EXPECT_TRUE(Same(b.Pixels()[1], C(254, 244, 234, 40)));
  b.Invert();
  // Flipping twice and inverting twice must restore all 24 bytes, 6 pixels of 4.
  EXPECT_EQ(0, std::memcmp(b.pixels, orig.pixels, 24));
  b.Invert();
  b.SetAlpha(255);
  EXPECT_TRUE(Same(b.Pixels()[1], C(254, 244, 234, 255)));
  b.SetAll(C(1, 2, 3, 4));
  EXPECT_TRUE(Same(b.Pixels()[5], C(1, 2, 3, 4)));

  EkBitmap row(3, 1, false);
  row.SetAll(C(7, 7, 7, 7));
  row.FlipVertical();
  EXPECT_TRUE(Same(row.Pixels()[2], C(7, 7, 7, 7)));
}

TEST(Bitmap, ContrastAndBrightnessInsideTheClip) {
  EkBitmap b(2, 1, false);
  b.SetAll(C(100, 0, 255, 9));
  // Ends are inclusive, so this clip holds just the first pixel.
  b.SetClipRect({0, 0, 0, 0});
  // Contrast 0 takes the three colour channels to the middle, 127, whatever they were; alpha
  // stays.
  b.AdjustContrastBrightness(0, 0);
  EXPECT_TRUE(Same(b.Pixels()[0], C(127, 127, 127, 9)));
  EXPECT_TRUE(Same(b.Pixels()[1], C(100, 0, 255, 9)));  // outside the clip
  b.ResetClipRect();
  // Brightness is added and held at 255: blue 100 + 200 ends at 255, green 0 becomes 200 and red
  // stays 255.
  b.AdjustContrastBrightness(255, 200);
  EXPECT_EQ(b.Pixels()[1].b, 255);
  b.AdjustContrastBrightness(255, 0);  // neutral
  EXPECT_TRUE(Same(b.Pixels()[1], C(255, 200, 255, 9)));
}

// Palette images keep their index rows width bytes long, in the system bitmap
// when the width allows it; copies own their indices.
TEST(Bitmap, PaletteImagesAndTheirCopies) {
  auto grey = Grey256();
  // Rows of 8 indices match the 4-byte padding of a system bitmap, rows of 5 do not, so the two
  // widths take the two ways of storing indices.
  for (int32_t w : {8, 5}) {
    EkBitmap p;
    p.CreatePaletteSystemBitmap(w, 3, grey.data());
    ASSERT_TRUE(p.IsPalette());
    ASSERT_NE(p.sysBitmap, nullptr);
    uint8_t* idx = p.Indices();
    for (int i = 0; i < w * 3; ++i) idx[i] = uint8_t(i + 1);
    // Brings the system bitmap up to date with the indices just written. The indices may move
    // here, so idx is not used afterwards.
    p.RebuildSysBitmap();
    // The system bitmap holds the indices at its padded stride.
    ekos::BITMAPINFO bi;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -3;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(size_t(w) * 3);
    ASSERT_EQ(ekos::GetDIBits(nullptr, p.sysBitmap->Handle(), 0, 3, px.data(), &bi, ekos::DIB_RGB_COLORS), 3);
    // Read as 32 bits the indices go through the grey palette: index 5 comes out as 0xFF050505.
    for (int i = 0; i < w * 3; ++i) ASSERT_EQ(px[i], 0xFF000000u | uint32_t(i + 1) * 0x010101u) << w;

    EkBitmap copy(p);
    ASSERT_TRUE(copy.IsPalette());
    EXPECT_EQ(copy.sysBitmap, nullptr);
    EXPECT_NE(copy.Indices(), p.Indices());
    EXPECT_EQ(0, std::memcmp(copy.Indices(), p.Indices(), size_t(w) * 3));
    EXPECT_EQ(0, std::memcmp(copy.Palette(), grey.data(), 1024));
    p.FreeBuffer();
    EXPECT_EQ(copy.Indices()[w + 1], w + 2);  // still its own after the source is gone
    copy.FlipVertical();
    // The last row started at index 2 * w, where 2 * w + 1 was stored: 17 for width 8 and 11 for
    // width 5.
    EXPECT_EQ(copy.Indices()[0], 2 * w + 1);
    copy.Invert();  // the palette, not the indices
    EXPECT_TRUE(Same(copy.Palette()[10], C(245, 245, 245, 255)));
    EXPECT_EQ(copy.Indices()[0], 2 * w + 1);
    copy.AdjustContrastBrightness(0, 0);  // palette images are left alone
    EXPECT_TRUE(Same(copy.Palette()[10], C(245, 245, 245, 255)));
  }
}

TEST(Bitmap, CopyFromReplacesWhatTheBitmapHeld) {
  EkBitmap src(3, 2, false), dst(5, 5, true);
  src.SetAll(C(1, 2, 3, 4));
  dst.CopyFrom(src);  // the old direct pixels are freed (checked by the leak checker)
  EXPECT_EQ(dst.width, 3);
  EXPECT_EQ(dst.sysBitmap, nullptr);
  EXPECT_TRUE(Same(dst.Pixels()[5], C(1, 2, 3, 4)));
  // The clip is set to the whole new image, not kept from the 5 x 5 one.
  EXPECT_EQ(dst.clip, (EkRect{0, 0, 2, 1}));
  dst.CopyFrom(EkBitmap());
  ExpectEmpty(dst);
}

// The rebuilt system bitmap is a copy of the pixels; direct pixels move into it
// and heap pixels stay the bitmap's own (both freed once: the leak checker).
TEST(Bitmap, RebuildSysBitmapCopiesThePixels) {
  for (bool direct : {false, true}) {
    EkBitmap b(3, 2, direct);
    for (int i = 0; i < 6; ++i) b.Pixels()[i] = C(uint8_t(i), 1, 2, 3);
    // Kept only to compare addresses; direct pixels are gone after the rebuild, so it must not be
    // read.
    void* before = b.pixels;
    EkSysBitmap* sys = b.RebuildSysBitmap();
    ASSERT_EQ(sys, b.sysBitmap);
    EkBitmap read;
    // The pixels have alpha 3, so the load keeps alpha as it is and the bytes can match.
    ASSERT_TRUE(read.LoadFromHBitmap(sys));
    EXPECT_EQ(0, std::memcmp(read.pixels, b.pixels, 24)) << direct;
    EXPECT_EQ(b.pixels != before, direct);
  }
}

TEST(Bitmap, LoadFromHBitmapReadsPixels) {
  EkBitmap src(2, 2, true);
  src.SetAll(C(5, 6, 7, 0));
  EkBitmap b;
  ASSERT_TRUE(b.LoadFromHBitmap(src.sysBitmap));
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.sysBitmap, nullptr);
  EXPECT_TRUE(Same(b.Pixels()[3], C(5, 6, 7, 255)));  // all alpha 0 becomes opaque
  src.Pixels()[0].a = 9;
  // One pixel with an alpha other than 0 makes the channel count, so the rest keep their 0 instead
  // of turning opaque.
  ASSERT_TRUE(b.LoadFromHBitmap(src.sysBitmap));
  EXPECT_EQ(b.Pixels()[3].a, 0);
  // A failed load drops the image of the load before it.
  EXPECT_FALSE(b.LoadFromHBitmap(nullptr));
  ExpectEmpty(b);
}

TEST(Bitmap, AttachmentsOwnedByKindTwoAreDeleted) {
  struct Flag : EkObject {
    explicit Flag(int* n) : n(n) {}
    ~Flag() override { ++*n; }
    int* n;
  };
  int deleted = 0;
  Flag borrowed(&deleted);
  {
    EkBitmap b;
    // Kind 2 hands the object over to the bitmap, which deletes it with itself; kind 1, below,
    // only refers to an object that must outlive its use.
    b.attachments.Insert(0x44333357, 2, reinterpret_cast<intptr_t>(new Flag(&deleted)));
    b.attachments.Insert(0x12345678, 1, reinterpret_cast<intptr_t>(&borrowed));
    EkSmallMapSlot* found = EkSmallMapFind(b.attachments, 0x12345678);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->second, reinterpret_cast<intptr_t>(&borrowed));
    EXPECT_EQ(EkSmallMapFind(b.attachments, 0x11111111), nullptr);
  }
  // Only the owned object has gone. The borrowed one raises the counter when the test ends, after
  // this check.
  EXPECT_EQ(deleted, 1);
}

TEST(AlphaMask, TilesAndSpans) {
  EkAlphaMask m;
  // A tile is 16 pixels wide, so column 16 is the first of a second tile.
  m.Allocate(17, 1);
  EXPECT_EQ(m.tilesPerRow, 2);
  EXPECT_EQ(m.tileRows, 1);
  // Writing 0 into a tile without data allocates nothing; a tile gets its memory with the first
  // other value.
  for (int x = 0; x < 17; ++x) m.Set(x, 0, 0);
  EXPECT_EQ(m.tiles[0].data, nullptr);
  EXPECT_EQ(m.tiles[1].data, nullptr);
  m.Set(16, 0, 9);
  EXPECT_EQ(m.tiles[0].data, nullptr);
  ASSERT_NE(m.tiles[1].data, nullptr);
  EXPECT_EQ(m.Get(16, 0), 9);
  m.BuildSpans();
  ASSERT_NE(m.spans, nullptr);
  ASSERT_EQ(m.spans->Count(), 1);

  EkAlphaMask row;
  row.Allocate(6, 2);
  // Spans are runs of coverage other than 0, with inclusive ends: columns 2 to 3 and then 5 to 5.
  // The empty row 0 gives none.
  const uint8_t cov[] = {0, 0, 7, 9, 0, 255};
  for (int x = 0; x < 6; ++x) row.Set(x, 1, cov[x]);
  row.BuildSpans();
  ASSERT_EQ(row.spans->Count(), 2);
  EXPECT_EQ((*row.spans)[0].y, 1);
  EXPECT_EQ((*row.spans)[0].x0, 2);
  EXPECT_EQ((*row.spans)[0].x1, 3);
  EXPECT_EQ((*row.spans)[1].x0, 5);
  EXPECT_EQ((*row.spans)[1].x1, 5);
  row.Free();
  EXPECT_EQ(row.spans, nullptr);
  EXPECT_EQ(row.clip, (EkRect{0, 0, -1, -1}));
  row.Allocate(3, 3);
  // A mask that was never drawn into gets an empty list, not a null one.
  row.BuildSpans();
  EXPECT_EQ(row.spans->Count(), 0);
}

TEST(AlphaMask, BitmapsAndRegions) {
  EkAlphaMask m;
  m.Allocate(4, 2);
  const uint8_t cov[] = {0, 100, 255, 255, 99, 255, 0, 1};
  for (int i = 0; i < 8; ++i) m.Set(i % 4, i / 4, cov[i]);

  EkBitmap b;
  // Creates the 4 x 2 image with direct pixels, the colour in all of them and the coverage as
  // alpha. ToAlphaMask reads that alpha back.
  m.RenderToBitmap(b, C(10, 20, 30, 255));
  ASSERT_NE(b.sysBitmap, nullptr);
  EXPECT_TRUE(Same(b.Pixels()[2], C(10, 20, 30, 255)));
  EXPECT_TRUE(Same(b.Pixels()[1], C(10, 20, 30, 100)));
  EkAlphaMask back;
  b.ToAlphaMask(back);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back.Get(i % 4, i / 4), cov[i]);

  // A pixel is inside when its coverage is at least the threshold: at 100 the pixel of 100 is in
  // and that of 99 is out, and at 0 even uncovered pixels are in.
  const struct {
    uint8_t threshold;
    const char* inside;
  } cases[] = {{0, "11111111"}, {100, "01110100"}, {255, "00110100"}};
  for (const auto& k : cases) {
    EkWin32Region region(0, 0, 0, 0, 1);
    m.ToRegion(region, k.threshold);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(ekos::PtInRegion(region.Handle(), i % 4, i / 4), k.inside[i] == '1') << int(k.threshold) << " at " << i;
  }
}

}  // namespace
