// The row kernels that no entry point reaches: other pixel sizes, masked rows, channels.
#include <cstring>
#include <random>
#include <vector>

#include "tests/vector/vec_test_util.h"
#include "vector/ek_vec_image.h"

namespace {

using FillFn = void (*)(const uint8_t*, void*, int64_t, bool);
using MaskedFillFn = void (*)(const uint8_t*, void*, int32_t, const uint8_t*);
using MaskedCopyFn = void (*)(const void*, void*, int32_t, const uint8_t*);

// The variant is the number Runs looks up, and pixel is a size in bytes, while the kernel names
// count bits: ImageFillRow48 goes with pixel 6.
struct FillKernel {
  int variant, pixel;
  FillFn fn;
};
// A null copy means the row has only a fill to test, and the copy pass is then skipped.
struct MaskedKernel {
  int variant, pixel;
  MaskedFillFn fill;
  MaskedCopyFn copy;
};

#define EK_FILLS(T, v)                                                                                               \
  {v, 2, ImageFillRow16_##T}, {v, 6, ImageFillRow48_##T}, {v, 8, ImageFillRow64_##T}, {v, 12, ImageFillRow96_##T}, { \
    v, 16, ImageFillRow128_##T                                                                                       \
  }
// The sizes of 1 and 3 bytes are listed for variants 1 and 2 alone, outside the macro.
const FillKernel kFills[] = {EK_FILLS(Sse2, 1),           EK_FILLS(Sse3, 2),          EK_FILLS(Ssse3, 3),
                             EK_FILLS(Sse41, 4),          EK_FILLS(Avx, 5),           {1, 1, ImageFillRow8_Sse2},
                             {1, 3, ImageFillRow24_Sse2}, {2, 1, ImageFillRow8_Sse3}, {2, 3, ImageFillRow24_Sse3}};
#undef EK_FILLS

#define EK_MASKED_OLD(T, v)                                         \
  {v, 1, ImageMaskedFillRow8_##T, ImageMaskedCopyRow8_##T},         \
      {v, 2, ImageMaskedFillRow16_##T, ImageMaskedCopyRow16_##T},   \
      {v, 3, ImageMaskedFillRow24_##T, ImageMaskedCopyRow24_##T},   \
      {v, 4, ImageMaskedFillRow32_##T, ImageMaskedCopyRow32_##T},   \
      {v, 6, ImageMaskedFillRow48_##T, ImageMaskedCopyRow48_##T}, { \
    v, 12, ImageMaskedFillRow96_##T, ImageMaskedCopyRow96_##T       \
  }
// Variants 3 to 5 list only the masked fills of 1 and 3 bytes, so their copy entries are null.
const MaskedKernel kMasked[] = {EK_MASKED_OLD(Sse2, 1),
                                EK_MASKED_OLD(Sse3, 2),
                                {3, 1, ImageMaskedFillRow8_Ssse3, nullptr},
                                {3, 3, ImageMaskedFillRow24_Ssse3, nullptr},
                                {4, 1, ImageMaskedFillRow8_Sse41, nullptr},
                                {4, 3, ImageMaskedFillRow24_Sse41, nullptr},
                                {5, 1, ImageMaskedFillRow8_Avx, nullptr},
                                {5, 3, ImageMaskedFillRow24_Avx, nullptr}};
#undef EK_MASKED_OLD

// The tables name kernels of variants 1 to 5 whatever the machine, so each table-driven test asks
// here before it calls one.
bool Runs(int variant) {
  for (int v : VecTestVariants())
    if (v == variant) return true;
  return false;
}

// Rounding up can skip as many as 63 bytes, so the vector needs that much slack beyond what the
// caller uses.
uint8_t* Align64(std::vector<uint8_t>& v) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(v.data()) + 63) & ~uintptr_t(63));
}

TEST(ImageRowKernelsTest, PatternFillsWriteExactlyTheirBytes) {
  std::vector<uint8_t> buf(512), expect;
  // At least 64 bytes lie before the first write. The start is at most 127 bytes in, so the
  // longest run ends by 127 + 15 + 300 = 442 of 512 and leaves room to catch an overrun.
  uint8_t* base = Align64(buf) + 64;
  for (const FillKernel& k : kFills) {
    if (!Runs(k.variant)) continue;
    SCOPED_TRACE(::testing::Message() << VecVariantTag(k.variant) << " pixel " << k.pixel);
    // The pattern has to repeat after whole 16-byte vectors as well as whole pixels. A pixel of 8
    // bytes divides 16, while 3, 6 and 12 first line up at 48.
    const int period = 16 % k.pixel == 0 ? 16 : 48;
    uint8_t pixel[16], pattern[96];
    // Steps of 17 give up to 16 different byte values, so a pattern written at the wrong phase
    // cannot match.
    for (int i = 0; i < k.pixel; ++i) pixel[i] = uint8_t(0x31 + 17 * i);
    for (int i = 0; i < 2 * period; ++i) pattern[i] = pixel[i % k.pixel];
    // The length counts bytes, not pixels, so runs also end inside a pixel: 7 bytes of a 3-byte
    // pixel are two pixels and one byte.
    for (int64_t len = 1; len <= 300; ++len)
      for (int mis = 0; mis < 16; ++mis)
        for (bool streaming : {false, true}) {
          // The seed depends on length and misalignment only, so the plain and streaming passes
          // start from the same bytes.
          VecFillRandom(buf.data(), buf.size(), uint32_t(len * 16 + mis));
          expect = buf;
          const size_t at = size_t(base - buf.data()) + mis;
          for (int64_t i = 0; i < len; ++i) expect[at + i] = pixel[i % k.pixel];
          k.fn(pattern, base + mis, len, streaming);
          ASSERT_EQ(buf, expect) << "len " << len << " +" << mis << (streaming ? " streaming" : "");
        }
  }
}

TEST(ImageRowKernelsTest, MaskedRowsWriteOnlyWhereTheMaskIsSet) {
  std::mt19937 rng(5);
  std::vector<uint8_t> buf(1200), src(1200), expect, mask(100);
  uint8_t* base = Align64(buf) + 64;
  for (const MaskedKernel& k : kMasked) {
    if (!Runs(k.variant)) continue;
    SCOPED_TRACE(::testing::Message() << VecVariantTag(k.variant) << " pixel " << k.pixel);
    // The largest pixel in the masked table has 12 bytes.
    uint8_t value[12];
    for (int i = 0; i < k.pixel; ++i) value[i] = uint8_t(0xC1 + i);
    for (int32_t count = 1; count <= 70; ++count)
      for (int density : {0, 1, 2, 3}) {  // none, all, half, sparse
        for (auto& m : mask) {
          const uint32_t r = rng();
          // Density 1 draws from 1 to 255, so a kernel must take every nonzero byte as set, not
          // just 1 or 0xFF. Density 2 takes a byte of r when r is odd, which can itself be 0, and
          // density 3 sets about one in seven.
          m = density == 0   ? 0
              : density == 1 ? uint8_t(1 + r % 255)
              : density == 2 ? uint8_t(r & 1 ? r >> 8 : 0)
                             : (r % 7 == 0);
        }
        const int mis = int(rng() % 16);
        const size_t at = size_t(base - buf.data()) + mis;
        VecFillRandom(src.data(), src.size(), rng());
        // Pass 0 is the fill and pass 1 the copy, both with the same mask, count and misalignment.
        for (int copy = 0; copy < 2; ++copy) {
          if (copy && !k.copy) continue;
          VecFillRandom(buf.data(), buf.size(), rng());
          expect = buf;
          for (int32_t i = 0; i < count; ++i)
            if (mask[i])
              for (int b = 0; b < k.pixel; ++b)
                expect[at + size_t(i) * k.pixel + b] = copy ? src[3 + size_t(i) * k.pixel + b] : value[b];
          // The source starts 3 bytes in, as in the expected values above, so its alignment
          // differs from the destination's.
          if (copy)
            k.copy(src.data() + 3, base + mis, count, mask.data());
          else
            k.fill(value, base + mis, count, mask.data());
          ASSERT_EQ(buf, expect) << (copy ? "copy" : "fill") << " count " << count << " density " << density;
        }
      }
  }
}

TEST(ImageRowKernelsTest, ChannelCopiesKeepTheOtherChannels) {
  using First3Fn = void (*)(const uint16_t*, uint16_t*, int32_t);
  // The array is indexed by variant; entry 0 is null, which is why the loop below skips variant 0.
  const First3Fn first3[] = {nullptr,
                             ImageCopyRow16First3_Sse2,
                             ImageCopyRow16First3_Sse3,
                             ImageCopyRow16First3_Ssse3,
                             ImageCopyRow16First3_Sse41,
                             ImageCopyRow16First3_Avx};
  // The 8 extra elements of dst are compared too, so a write past the 40th pixel shows.
  std::vector<uint16_t> src(4 * 40), dst(4 * 40 + 8), expect;
  VecFillRandom(src.data(), src.size() * 2, 1);
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == 0) continue;
    for (int32_t pixels = 1; pixels <= 40; ++pixels) {
      VecFillRandom(dst.data(), dst.size() * 2, uint32_t(pixels));
      expect = dst;
      for (int32_t i = 0; i < pixels * 4; ++i)
        if (i % 4 != 3) expect[i] = src[i];
      // The last argument counts 16-bit elements, four to a pixel, and not pixels.
      first3[v](src.data(), dst.data(), pixels * 4);
      ASSERT_EQ(dst, expect) << pixels;
    }
  }
  // The shared byte kernels.
  std::vector<uint8_t> px(4 * 33 + 4), px2(4 * 33 + 4), plane(33), out(34, 0xEE);
  // 33 pixels leave one over after blocks of 2, 4, 8, 16 or 32, so the tail is exercised as well.
  VecFillRandom(px.data(), px.size(), 2);
  VecFillRandom(px2.data(), px2.size(), 3);
  VecFillRandom(plane.data(), plane.size(), 4);
  std::vector<uint8_t> want = px2;
  for (int i = 0; i < 33; ++i)
    want[4 * i] = px[4 * i], want[4 * i + 1] = px[4 * i + 1], want[4 * i + 2] = px[4 * i + 2];
  ImageCopyRow8First3(px.data(), px2.data(), 33);
  EXPECT_EQ(px2, want);
  want = px;
  for (int i = 0; i < 33; ++i) want[4 * i + 2] = plane[i];
  ImageScatterChannel8(plane.data(), px.data(), 33, 2);
  EXPECT_EQ(px, want);
  // Gathering channel 2 from the pixels just scattered into must give the plane back; the 34th
  // byte of out is a sentinel against writing one too many.
  ImageGatherChannel8(px.data(), out.data(), 33, 2);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 33), plane);
  EXPECT_EQ(out[33], 0xEE);
}

}  // namespace
