// TGA and PNG image files. TGA fixtures are built byte by byte here; the PNG
// fixtures in images/ come from images/make_fixtures.py, whose pixel formulas
// the expectations below repeat.
#include "core/ek_exception.h"
#include "core/ek_memory.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_image.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each channel is widened before its shift, because 255 moved up 24 bits does not fit a signed
// int.
uint32_t Argb(EkColor c) { return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The bitmap's colours top-down as 0xAARRGGBB, palette images resolved.
std::vector<uint32_t> Colors(const EkBitmap& b) {
  std::vector<uint32_t> out;
  // An image without pixels gives an empty list, which is what the fixtures of width 0 expect.
  for (int64_t i = 0; i < b.PixelCount(); ++i)
    out.push_back(b.IsPalette() ? Argb(b.Palette()[b.Indices()[i]]) : Argb(b.Pixels()[i]));
  return out;
}

// What the bitmap's system bitmap shows, alpha dropped.
std::vector<uint32_t> SystemColors(const EkBitmap& b) {
  int32_t w = 0, h = 0, stride = 0;
  // The block belongs to the caller and is freed below. Rows lie stride bytes apart, which need
  // not be four times the width.
  void* block = GetBitmapBits32(b.sysBitmap->Handle(), &w, &h, &stride, 4);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, static_cast<uint8_t*>(block) + y * stride + x * 4, 4);
      out.push_back(v & 0xFFFFFF);
    }
  EkMemory::Free(block);
  return out;
}

// Writes the 18-byte header and then rest: the identification, if any, the colour map and the
// pixels. Two-byte fields go low byte first, and a height of -1 becomes FF FF. The identification
// length, the map's first index and the image origin are 0.
Bytes Tga(uint8_t mapType, uint8_t imageType, uint16_t mapLength, uint8_t entryBits, int16_t w, int16_t h,
          uint8_t depth, uint8_t descriptor, const Bytes& rest = {}) {
  Bytes b = {0,
             mapType,
             imageType,
             0,
             0,
             uint8_t(mapLength),
             uint8_t(mapLength >> 8),
             entryBits,
             0,
             0,
             0,
             0,
             uint8_t(w),
             uint8_t(uint16_t(w) >> 8),
             uint8_t(h),
             uint8_t(uint16_t(h) >> 8),
             depth,
             descriptor};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// One file and what becomes of it. Size and colours are compared only when no error is expected;
// the colours are 0xAARRGGBB from the top row down.
struct TgaCase {
  const char* name;
  Bytes file;
  std::string error;  // empty: loads
  int32_t width, height;
  std::vector<uint32_t> colors;
};

// In run-length files a packet byte holds the count less one in its low seven bits, and the top
// bit marks a run. So 0x83 repeats one pixel four times and 0x00 is followed by a single raw
// pixel. A packet that goes past the last pixel is cut without an error, but a packet whose own
// pixel is missing fails.
TEST(Tga, FixtureTable) {
  Bytes map3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // B, G, R entries
  Bytes withId = Tga(0, 2, 0, 0, 1, 1, 24, 0x20, {'i', 'd', 9, 8, 7});
  // Tells the loader to skip two bytes, 'i' and 'd'. The pixel is then 9, 8, 7 in the order blue,
  // green, red, or 0xFF070809.
  withId[0] = 2;
  const std::string bad = "Invalid file contents. Invalid TGA header.";
  // An image without width or height loads as empty, yet the colour map is checked before that:
  // length 0x8000 fails even at width 0. In 16-bit pixels the top bit gives alpha 0x80 and each
  // five-bit channel is moved up by three: 0x7FFF becomes 0x00F8F8F8 and 0x8421 becomes
  // 0x80080808. Missing true-colour data is an error, while a missing index counts as 0.
  std::vector<TgaCase> cases = {
      {"17 bytes", Bytes(17, 0), "Invalid file contents. No TGA header present.", 0, 0, {}},
      {"width 0", Tga(0, 2, 0, 0, 0, 5, 32, 0), "", 0, 0, {}},
      {"negative height", Tga(0, 2, 0, 0, 3, -1, 32, 0), "", 0, 0, {}},
      {"257 entries", Tga(1, 1, 257, 24, 1, 1, 8, 0x20, Bytes(771, 0)), bad, 0, 0, {}},
      {"16-bit entries", Tga(1, 1, 2, 16, 1, 1, 8, 0x20, {0, 0, 0, 0, 0}), bad, 0, 0, {}},
      {"length 0x8000", Tga(1, 1, 0x8000, 32, 1, 1, 8, 0x20, Bytes(4 * 300, 0x55)), bad, 0, 0, {}},
      {"length 0x8000, width 0", Tga(1, 1, 0x8000, 24, 0, 1, 8, 0x20), bad, 0, 0, {}},
      {"depth 15", Tga(0, 2, 0, 0, 1, 1, 15, 0x20, {0, 0}), bad, 0, 0, {}},
      {"too wide", Tga(0, 2, 0, 0, 16385, 1, 8, 0x20), "Invalid file contents. Image too large.", 0, 0, {}},
      {"24-bit opaque", Tga(0, 2, 0, 0, 2, 1, 24, 0x20, {1, 2, 3, 4, 5, 6}), "", 2, 1, {0xFF030201, 0xFF060504}},
      {"16-bit",
       Tga(0, 2, 0, 0, 3, 1, 16, 0x20, {0x00, 0x80, 0xFF, 0x7F, 0x21, 0x84}),
       "",
       3,
       1,
       {0x80000000, 0x00F8F8F8, 0x80080808}},
      {"8-bit grey", Tga(0, 3, 0, 0, 1, 1, 8, 0x20, {0x42}), "", 1, 1, {0xFF424242}},
      {"identification skipped", withId, "", 1, 1, {0xFF070809}},
      {"descriptor 0x20 keeps rows",
       Tga(0, 2, 0, 0, 1, 2, 32, 0x20, {1, 1, 1, 1, 2, 2, 2, 2}),
       "",
       1,
       2,
       {0x01010101, 0x02020202}},
      {"descriptor 0x00 flips rows",
       Tga(0, 2, 0, 0, 1, 2, 32, 0x00, {1, 1, 1, 1, 2, 2, 2, 2}),
       "",
       1,
       2,
       {0x02020202, 0x01010101}},
      {"run 0x83 fills four", Tga(0, 10, 0, 0, 4, 1, 32, 0x20, {0x83, 1, 2, 3, 4}), "", 4, 1,
       std::vector<uint32_t>(4, 0x04030201)},
      {"raw and run packets",
       Tga(0, 10, 0, 0, 3, 1, 24, 0x20, {0x00, 1, 2, 3, 0x81, 4, 5, 6}),
       "",
       3,
       1,
       {0xFF030201, 0xFF060504, 0xFF060504}},
      {"run past the end is cut",
       Tga(0, 10, 0, 0, 2, 1, 32, 0x20, {0xFF, 9, 9, 9, 9}),
       "",
       2,
       1,
       {0x09090909, 0x09090909}},
      {"raw packet past the end is cut", Tga(0, 10, 0, 0, 1, 1, 8, 0x20, {0x7F, 5}), "", 1, 1, {0xFF050505}},
      {"short pixel data",
       Tga(0, 2, 0, 0, 2, 1, 32, 0x20, {1, 2, 3, 4}),
       "Could not read required data from stream.",
       0,
       0,
       {}},
      {"short run packet",
       Tga(0, 10, 0, 0, 4, 1, 32, 0x20, {0x81, 1, 2, 3, 4}),
       "Could not read required data from stream.",
       0,
       0,
       {}},
      {"short colour map",
       Tga(1, 1, 3, 24, 1, 1, 8, 0x20, {1, 2, 3}),
       "Could not read required data from stream.",
       0,
       0,
       {}},
      {"mapped 24-bit, odd width",
       Tga(1, 1, 3, 24, 5, 1, 8, 0x20,
           [&] {
             // The indices follow the map directly. Index 2 picks the third entry, bytes 7, 8, 9,
             // which is 0xFF090807.
             Bytes b = map3;
             b.insert(b.end(), {2, 1, 0, 1, 2});
             return b;
           }()),
       "",
       5,
       1,
       {0xFF090807, 0xFF060504, 0xFF030201, 0xFF060504, 0xFF090807}},
      {"mapped short index block keeps index 0",
       Tga(1, 1, 2, 32, 2, 1, 8, 0x20, {1, 1, 1, 1, 2, 2, 2, 2, 1}),
       "",
       2,
       1,
       {0x02020202, 0x01010101}},
      {"mapped run-length, flipped",
       Tga(1, 9, 2, 32, 4, 2, 8, 0x00, {1, 1, 1, 1, 2, 2, 2, 2, 0x83, 1, 0x83, 0}),
       "",
       4,
       2,
       {0x01010101, 0x01010101, 0x01010101, 0x01010101, 0x02020202, 0x02020202, 0x02020202, 0x02020202}},
  };
  for (const TgaCase& c : cases) {
    SCOPED_TRACE(c.name);
    EkMemoryStream in;
    in.Write(c.file.data(), int32_t(c.file.size()));
    // Writing leaves the stream at its end, and the loader reads from where it stands.
    in.Seek(0, EkSeekBegin);
    EkBitmap b(3, 3, true);  // an old image that every load replaces
    int32_t code = -1;
    std::string message;
    try {
      b.LoadTGA(in, true);
    } catch (const EkException& e) {
      message = e.Message().Utf8();
      code = e.Code();
    }
    EXPECT_EQ(message, c.error);
    if (!c.error.empty()) {
      // Format errors and short data carry the same code. What a failed load leaves in the bitmap
      // is not checked here.
      EXPECT_EQ(code, 256);
      continue;
    }
    ASSERT_EQ(b.width, c.width);
    ASSERT_EQ(b.height, c.height);
    EXPECT_EQ(Colors(b), c.colors);
    // A load resets the clip to the whole image with inclusive edges, so an empty image gets -1
    // for right and bottom.
    EXPECT_EQ(b.clip, (EkRect{0, 0, c.width - 1, c.height - 1}));
    // The system bitmap is compared only where there is one.
    if (b.sysBitmap != nullptr) {
      std::vector<uint32_t> rgb = c.colors;
      for (uint32_t& v : rgb) v &= 0xFFFFFF;
      EXPECT_EQ(SystemColors(b), rgb);
    }
  }
}

TEST(Tga, HeapPixelsAndCompressedResource) {
  Bytes file = Tga(0, 2, 0, 0, 2, 1, 32, 0x20, {1, 2, 3, 4, 5, 6, 7, 8});
  EkMemoryStream in;
  in.Write(file.data(), int32_t(file.size()));
  in.Seek(0, EkSeekBegin);
  EkBitmap heap;
  // With false the pixels stay in plain memory and no system bitmap is made.
  heap.LoadTGA(in, false);
  EXPECT_EQ(heap.sysBitmap, nullptr);
  EXPECT_EQ(Colors(heap), (std::vector<uint32_t>{0x04030201, 0x08070605}));

  EkMemoryStream packed;
  {
    EkZLibStream z(&packed, true);
    z.Write(file.data(), int32_t(file.size()));
    // Ends the compressed data. The wrapper is gone before packed is read, so nothing is still
    // waiting in it.
    z.Terminate();
  }
  // The same image once compressed and once plain must give the same pixels.
  for (int32_t compressed : {1, 0}) {
    EkResource resource;
    if (compressed != 0)
      resource.memory.Write(packed.Data(), packed.Size());
    else
      resource.memory.Write(file.data(), int32_t(file.size()));
    resource.compressed = compressed;  // the stream stands at its end: the loader rewinds
    EkBitmap b;
    b.LoadTGAResource(resource, true);
    EXPECT_EQ(Colors(b), Colors(heap)) << compressed;
  }
}

// ---------------------------------------------------------------- PNG

Bytes Fixture(const char* name) {
  // Read from the source tree, so the tests do not depend on the working directory.
  std::string s = EkTest::ReadHost(std::string(EK_SOURCE_DIR) + "/tests/platform/images/" + name);
  return Bytes(s.begin(), s.end());
}

void LoadPngBytes(EkBitmap& b, const Bytes& bytes) {
  EkMemoryStream in;
  in.Write(bytes.data(), int32_t(bytes.size()));
  in.Seek(0, EkSeekBegin);
  b.LoadPng(in);
}

// Calls f row by row from the top, in the order in which Colors lists a bitmap.
std::vector<uint32_t> Expected(int w, int h, const std::function<uint32_t(int, int)>& f) {
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(f(x, y));
  return out;
}

// The values are not masked, so each must lie in 0 to 255, or it would spill into the channel
// above.
uint32_t Pack(int a, int r, int g, int b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

TEST(Png, FixturesDecodeToTheirPixels) {
  struct Case {
    const char* file;
    bool palette;
    int w, h;
    std::function<uint32_t(int, int)> pixel;
  };
  // The first three entries have alphas of their own and the others are opaque: entry 1 is alpha
  // 20, red 16, green 239, blue 1.
  auto pal16 = [](int i) { return Pack(i == 0 ? 10 : i == 1 ? 20 : i == 2 ? 30 : 255, 16 * i, 255 - 16 * i, i); };
  const uint32_t pal4[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF090909};
  std::vector<Case> cases = {
      {"palette16_trns.png", true, 8, 2, [&](int x, int y) { return pal16(x + 8 * y); }},
      {"palette2bit.png", true, 5, 3, [&](int x, int y) { return pal4[(x + y) % 4]; }},
      {"rgb.png", false, 3, 2, [](int x, int y) { return Pack(255, x * 40, y * 50, 7); }},
      {"rgba.png", false, 3, 2, [](int x, int y) { return Pack(100 + x + 10 * y, x * 40, y * 50, 7); }},
      {"rgba16.png", false, 3, 2,
       [](int x, int y) {
         // 16-bit samples keep only their high byte. The 0x80 added to green shows that they are
         // cut, not rounded up: 0x22A2 gives 0x22.
         return Pack((0x1234 * (x + y + 1)) >> 8, (x * 0x1111) >> 8, (y * 0x2222 + 0x80) >> 8, 0xFF);
       }},
      {"grey16.png", true, 4, 2,
       [](int x, int y) {
         // Grey without alpha loads as a palette image, while grey with alpha becomes true colour.
         int g = x * 60 + y;
         return Pack(255, g, g, g);
       }},
      {"grey1.png", true, 9, 1,
       [](int x, int) {
         // One-bit samples are spread to 0 and 255. Nine pixels take two bytes a row, so the
         // padding bits must not turn into pixels.
         int g = (x % 2) * 255;
         return Pack(255, g, g, g);
       }},
      {"grey_alpha.png", false, 2, 2,
       [](int x, int y) {
         int g = x * 100 + y;
         return Pack(50 + x, g, g, g);
       }},
      {"interlaced.png", false, 9, 9, [](int x, int y) { return Pack(255 - x, x * 20, y * 20, x + y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EkBitmap b(2, 2, false);
    ASSERT_NO_THROW(LoadPngBytes(b, Fixture(c.file)));
    ASSERT_EQ(b.width, c.w);
    ASSERT_EQ(b.height, c.h);
    EXPECT_EQ(b.IsPalette(), c.palette);
    EXPECT_EQ(Colors(b), Expected(c.w, c.h, c.pixel));
    std::vector<uint32_t> rgb = Expected(c.w, c.h, c.pixel);
    for (uint32_t& v : rgb) v &= 0xFFFFFF;
    ASSERT_NE(b.sysBitmap, nullptr);
    EXPECT_EQ(SystemColors(b), rgb);
  }
  EkBitmap b;
  LoadPngBytes(b, Fixture("palette16_trns.png"));
  // The file has 16 entries; the rest of the 256 must be zero and not left over from memory.
  for (int i = 16; i < 256; ++i) EXPECT_EQ(Argb(b.Palette()[i]), 0u) << i;
}

// Builds one PNG chunk: a big-endian length that counts only the data, the four letters of the
// kind, the data and the checksum.
Bytes Chunk(const char* kind, const Bytes& data) {
  Bytes out = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8), uint8_t(data.size())};
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the kind and the data but not the length, so it starts at the fourth byte.
  uint32_t crc = crc32(0, out.data() + 4, uInt(out.size() - 4));
  for (int s : {24, 16, 8, 0}) out.push_back(uint8_t(crc >> s));
  return out;
}

TEST(Png, BadFilesThrow) {
  Bytes rgb = Fixture("rgb.png");
  Bytes huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 0x4E20 is 20000. With a correct checksum the header is accepted, and the size is what stops
  // the load.
  Bytes ihdr = Chunk("IHDR", {0, 0, 0x4E, 0x20, 0, 0, 0, 1, 8, 6, 0, 0, 0});  // 20000 x 1
  Bytes idat = Chunk("IDAT", {});
  huge.insert(huge.end(), ihdr.begin(), ihdr.end());
  huge.insert(huge.end(), idat.begin(), idat.end());
  struct Case {
    const char* name;
    Bytes file;
    std::string error;
    int32_t code;
  } cases[] = {
      {"truncated", Bytes(rgb.begin(), rgb.begin() + rgb.size() / 2), "Error loading a PNG file.", 0},
      {"cut after the signature", Bytes(rgb.begin(), rgb.begin() + 8), "Error loading a PNG file.", 0},
      {"no PNG", Bytes(64, 'x'), "Error loading a PNG file.", 0},
      {"too large", huge, "Invalid file contents. Image too large.", 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkBitmap b(3, 3, true);
    try {
      LoadPngBytes(b, c.file);
      ADD_FAILURE() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), c.error);
      EXPECT_EQ(e.Code(), c.code);
    }
    // The old 3 x 3 image must not survive a failed load.
    EXPECT_NE(b.width, 3);
  }
}

// The chunks of a PNG file: kind -> data of the first one.
std::map<std::string, Bytes> Chunks(const Bytes& png) {
  std::map<std::string, Bytes> out;
  // Starts behind the 8-byte signature. A chunk takes 12 bytes besides its data: length, kind and
  // checksum.
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t n = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    std::string kind(png.begin() + at + 4, png.begin() + at + 8);
    if (!out.count(kind)) out[kind] = Bytes(png.begin() + at + 8, png.begin() + at + 8 + n);
    at += 12 + n;
  }
  return out;
}

// Copies the bytes, since the stream that holds them ends here.
Bytes Saved(const EkBitmap& b) {
  EkMemoryStream out;
  b.SavePng(out);
  return Bytes(out.Data(), out.Data() + out.Size());
}

TEST(Png, SaveAndLoadAgain) {
  EkBitmap one(1, 1, true);
  one.Pixels()[0] = EkColor{1, 2, 3, 4};
  Bytes bytes = Saved(one);
  EXPECT_EQ(Chunks(bytes)["IHDR"][9], 6);  // RGB with alpha
  EkBitmap back;
  LoadPngBytes(back, bytes);
  EXPECT_EQ(Colors(back), std::vector<uint32_t>{0x04030201});

  std::vector<EkColor> palette(256, EkColor{0, 0, 0, 255});
  palette[1] = EkColor{10, 20, 30, 40};
  EkBitmap indexed;
  // Six pixels; index 4 below is column 1 of row 1, as 4 = 1 * 3 + 1.
  indexed.CreatePaletteSystemBitmap(3, 2, palette.data());
  indexed.Indices()[4] = 1;
  auto chunks = Chunks(Saved(indexed));
  EXPECT_EQ(chunks["IHDR"][9], 3);
  // 256 entries of three bytes. The alphas go into tRNS, one byte for each entry.
  EXPECT_EQ(chunks["PLTE"].size(), 768u);
  EXPECT_EQ(chunks["tRNS"].size(), 256u);
  LoadPngBytes(back, Saved(indexed));
  EXPECT_EQ(Colors(back), Colors(indexed));

  palette[1].a = 255;
  // The old palette image is released before another is created in the same object.
  indexed.FreeBuffer();
  indexed.CreatePaletteSystemBitmap(4, 1, palette.data());
  // Once every entry is opaque the alpha chunk is left out. Asking with count matters, as indexing
  // the map would add an empty entry.
  EXPECT_EQ(Chunks(Saved(indexed)).count("tRNS"), 0u);

  EkBitmap empty;
  EkMemoryStream out;
  EXPECT_EQ(EkTest::MessageOf([&] { empty.SavePng(out); }), "Empty image cannot be saved to PNG.");
  // The check comes before the first write, so the output is not left with half a file.
  EXPECT_EQ(out.Size(), 0);
}

TEST(Png, FilesOnDisk) {
  // Puts drive C: into a temporary folder, so the paths below do not touch the real disk.
  EkTest::TempSysroot root;
  EkBitmap b(2, 1, false);
  b.Pixels()[0] = EkColor{9, 8, 7, 6};
  b.Pixels()[1] = EkColor{5, 4, 3, 2};
  b.SavePngFile("C:/pictures.png");
  EXPECT_EQ(EkTest::ReadHost(root.Host("pictures.png"), 4), "\x89PNG");
  EkBitmap back;
  back.LoadPngFile("C:/pictures.png");
  EXPECT_EQ(Colors(back), Colors(b));
  EXPECT_THROW(back.LoadPngFile("C:/missing.png"), EkException);
}

}  // namespace
