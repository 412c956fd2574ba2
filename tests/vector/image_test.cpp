/*
 * Runs ImageCopy32 and ImageSet32 on rectangles of four-byte pixels and checks both the bytes they
 * write and the path they choose. The reference tests draw shapes from a fixed seed, place them in
 * buffers with margins, and compare the whole span with a simple model, so stray writes count as
 * errors. The decision tests zero the shared VecKernelTrace, make one call and read the bits it
 * left; where the choice depends on the cache, a ScopedFakeCpu must be in place before that call.
 * The last test compares two cache descriptor tables.
 */
#include <cstring>
#include <random>
#include <vector>

#include "tests/vector/vec_test_util.h"
#include "vector/ek_vec_image.h"
#include "vector/ek_vec_status.h"

namespace {

// The alignment must be a power of two for the mask to work, and the vector needs up to that many
// bytes less one to spare.
uint8_t* Align(std::vector<uint8_t>& v, uintptr_t to) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(v.data()) + to - 1) & ~(to - 1));
}

// A rectangle inside a buffer: the first row's offset in the buffer, the step, the size.
struct Rect {
  // With a negative step this is the row highest in memory, since later rows lie at lower
  // addresses.
  int64_t first;
  int32_t step, width, height;
};

// Plain reference: copies the rectangle row by row.
void ReferenceCopy(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t w, int32_t h) {
  // The row offset is computed in 64 bits and may be negative. Source and destination rows must
  // not overlap, as memcpy requires.
  for (int32_t y = 0; y < h; ++y) std::memcpy(dst + int64_t(y) * dstStep, src + int64_t(y) * srcStep, size_t(w) * 4);
}

void ReferenceFill(const uint8_t* value, uint8_t* dst, int32_t step, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) std::memcpy(dst + int64_t(y) * step + int64_t(x) * 4, value, 4);
}

// Random rectangles: widths across the short and long row paths, steps equal to the
// row (merged), larger, unaligned or negative (bottom-up), every misalignment.
struct Shape {
  // Width is in pixels but the steps are in bytes, so a merged row of 17 pixels has step 68.
  int32_t width, height, srcStep, dstStep;
  int srcMis, dstMis;
};

// The same seed gives the same list, which lets a failing shape be reproduced.
std::vector<Shape> RandomShapes(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Shape> shapes;
  for (int i = 0; i < count; ++i) {
    Shape s;
    const int kind = int(rng() % 4);
    // A quarter of the shapes are at most 15 pixels wide, a quarter at most 80, and half range up
    // to 400.
    s.width = kind == 0 ? int32_t(1 + rng() % 15) : kind == 1 ? int32_t(1 + rng() % 80) : int32_t(1 + rng() % 400);
    s.height = int32_t(1 + rng() % 12);
    // The size of a step is never below the row's bytes, so rows of one rectangle cannot overlap.
    // The second and last cases need not be multiples of four, which changes the alignment from
    // row to row.
    auto step = [&]() -> int32_t {
      const int32_t row = s.width * 4;
      switch (rng() % 4) {
        case 0: return row;
        case 1: return row + int32_t(rng() % 64);
        case 2: return row + 4 * int32_t(rng() % 40);
        default: return -(row + int32_t(rng() % 48));
      }
    };
    s.srcStep = step();
    // A third of the shapes reuse the source step, as independent draws would often differ and
    // equal steps matter for merging rows.
    s.dstStep = rng() % 3 == 0 ? s.srcStep : step();
    s.srcMis = int(rng() % 16);
    s.dstMis = int(rng() % 16);
    shapes.push_back(s);
  }
  // The cases worth naming.
  shapes.push_back({1, 1, 4, 4, 0, 0});
  shapes.push_back({3, 1, 12, 12, 0, 4});
  shapes.push_back({17, 1, 68, 68, 0, 0});
  shapes.push_back({64, 4, 256, 256, 0, 0});
  // Fifty rows of 64 bytes lie back to back, with source and destination misaligned by different
  // amounts.
  shapes.push_back({16, 50, 64, 64, 3, 5});
  return shapes;
}

// Buffer bytes needed for a rectangle and where its first row starts.
Rect Place(int32_t width, int32_t height, int32_t step, int mis) {
  const int64_t rows = int64_t(height - 1) * (step < 0 ? -int64_t(step) : step);
  // For a negative step the start moves up by the full height, so the lowest row still begins 64 +
  // mis bytes in. With height 3, step -20 and mis 5, rows is 40 and the rows start at 109, 89 and
  // 69.
  return {64 + mis + (step < 0 ? rows : 0), step, width, height};
}
// 64 bytes of margin go on each side and 16 cover a misalignment of up to 15, so at least 65 bytes
// stay free after the last pixel.
size_t Span(const Rect& r) {
  return size_t(128 + 16 + int64_t(r.height - 1) * (r.step < 0 ? -int64_t(r.step) : r.step) + int64_t(r.width) * 4);
}

TEST(ImageCopyTest, RandomRectanglesMatchTheReferenceAndLeaveGapsAlone) {
  const auto shapes = RandomShapes(11, 250);
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Restarting the seed gives each variant the same bytes to work on.
    uint32_t seed = 100;
    for (const Shape& s : shapes) {
      SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " steps " << s.srcStep << "/" << s.dstStep
                                        << " mis " << s.srcMis << "/" << s.dstMis);
      const Rect sr = Place(s.width, s.height, s.srcStep, s.srcMis);
      const Rect dr = Place(s.width, s.height, s.dstStep, s.dstMis);
      // The 64 bytes on top of the span are what Align may use up.
      std::vector<uint8_t> srcBuf(Span(sr) + 64), dstBuf(Span(dr) + 64), expect;
      uint8_t* src = Align(srcBuf, 64);
      uint8_t* dst = Align(dstBuf, 64);
      VecFillRandom(src, Span(sr), ++seed);
      VecFillRandom(dst, Span(dr), ++seed);
      expect.assign(dst, dst + Span(dr));
      ReferenceCopy(src + sr.first, s.srcStep, expect.data() + dr.first, s.dstStep, s.width, s.height);
      ASSERT_EQ(ImageCopy32(src + sr.first, s.srcStep, dst + dr.first, s.dstStep, s.width, s.height), 0);
      // Comparing the full span covers the gaps between rows and both margins, not just the
      // pixels.
      ASSERT_EQ(std::memcmp(dst, expect.data(), Span(dr)), 0);
    }
  }
}

TEST(ImageSetTest, RandomRectanglesMatchTheReferenceAndLeaveGapsAlone) {
  const auto shapes = RandomShapes(12, 250);
  // Four different bytes reveal a fill whose channels are rotated, which could happen at a
  // destination that is not a multiple of four.
  const uint8_t value[4] = {0x11, 0xE2, 0x33, 0xC4};
  EK_VEC_FOR_EACH_VARIANT(v) {
    uint32_t seed = 200;
    for (const Shape& s : shapes) {
      SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " step " << s.dstStep << " mis " << s.dstMis);
      const Rect dr = Place(s.width, s.height, s.dstStep, s.dstMis);
      std::vector<uint8_t> dstBuf(Span(dr) + 64), expect;
      uint8_t* dst = Align(dstBuf, 64);
      VecFillRandom(dst, Span(dr), ++seed);
      expect.assign(dst, dst + Span(dr));
      ReferenceFill(value, expect.data() + dr.first, s.dstStep, s.width, s.height);
      ASSERT_EQ(ImageSet32(value, dst + dr.first, s.dstStep, s.width, s.height), 0);
      ASSERT_EQ(std::memcmp(dst, expect.data(), Span(dr)), 0);
    }
  }
}

TEST(ImageCopyTest, ChecksPointersFirstThenSizesAndWritesNothing) {
  std::vector<uint8_t> src(256, 1), dst(256, 0);
  const uint8_t value[4] = {9, 9, 9, 9};
  EK_VEC_FOR_EACH_VARIANT(v) {
    // The sizes are bad here too, so -8 shows that the pointer check comes before the size check,
    // whose result is -6.
    EXPECT_EQ(ImageCopy32(nullptr, 16, dst.data(), 16, 0, 0), -8);
    EXPECT_EQ(ImageCopy32(src.data(), 16, nullptr, 16, 4, 4), -8);
    EXPECT_EQ(ImageCopy32(src.data(), 16, dst.data(), 16, 0, 4), -6);
    EXPECT_EQ(ImageCopy32(src.data(), 16, dst.data(), 16, 4, 0), -6);
    EXPECT_EQ(ImageCopy32(src.data(), 16, dst.data(), 16, -3, 4), -6);
    EXPECT_EQ(ImageSet32(nullptr, dst.data(), 16, 4, 4), -8);
    EXPECT_EQ(ImageSet32(value, nullptr, 16, 0, 4), -8);
    EXPECT_EQ(ImageSet32(value, dst.data(), 16, 4, 0), -6);
    EXPECT_EQ(ImageSet32(value, dst.data(), 16, 0, 1), -6);
    for (uint8_t b : dst) ASSERT_EQ(b, 0);
  }
}

// ---- Decisions.

TEST(ImageCopyDecisionTest, BackToBackRowsMergeAndLargeRegionsStream) {
  // 1024 x 300 pixels: 1,228,800 bytes, above the SSE2/SSE3 streaming bound, below 2 MiB.
  const int32_t w = 1024, h = 300, row = w * 4;
  std::vector<uint8_t> srcBuf(size_t(row + 64) * h + 64), dstBuf(size_t(row + 64) * h + 64);
  uint8_t* src = Align(srcBuf, 16);
  uint8_t* dst = Align(dstBuf, 16);
  VecFillRandom(src, size_t(row + 64) * h, 7);
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Both steps copy the same number of bytes, but only the first leaves no gap between rows.
    for (int32_t step : {row, row + 64}) {
      std::memset(dst, 0, size_t(row + 64) * h);
      VecKernelTrace = 0;
      ASSERT_EQ(ImageCopy32(src, step, dst, step, w, h), 0);
      for (int32_t y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(dst + int64_t(y) * step, src + int64_t(y) * step, size_t(row)), 0) << y;
      EXPECT_EQ((VecKernelTrace & VecTraceMerged) != 0, v > 0 && step == row);
      // Streaming is expected with either step, so it follows the size of the whole region and
      // does not depend on merging.
      EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, v == 1 || v == 2);
      EXPECT_EQ(VecKernelTrace & VecTraceProbe, 0u);
    }
  }
}

TEST(ImageCopyDecisionTest, RowCopiesAsksLeafTwoFromTwoMebibytes) {
  const int32_t w = 1024, h = 600, row = w * 4;  // 2,457,600 bytes
  std::vector<uint8_t> srcBuf(size_t(row) * h + 64), dstBuf(size_t(row) * h + 64);
  uint8_t* src = Align(srcBuf, 16);
  uint8_t* dst = Align(dstBuf, 16);
  VecFillRandom(src, size_t(row) * h, 8);
  FakeCpu mib1 = FakeCpu::WithSse2();
  mib1.Leaf2({0x7C});
  FakeCpu mib8 = FakeCpu::WithSse2();
  mib8.Leaf2({0x4B});
  // This keeps the descriptor of the 1 MiB case, so only the vendor can explain why it does not
  // stream.
  FakeCpu amd = mib1;
  amd.vendor = "AuthenticAMD";
  const struct {
    const char* name;
    const FakeCpu* cpu;
    bool streams;
  } cases[] = {{"1 MiB", &mib1, true}, {"8 MiB", &mib8, false}, {"other vendor", &amd, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFakeCpu fake(*c.cpu);
    EK_VEC_FOR_EACH_VARIANT(v) {
      if (v < 3) continue;
      // The source is offset by nothing, by one pixel, and by 7 bytes, which is no whole number of
      // pixels.
      for (int mis : {0, 4, 7}) {
        std::memset(dst, 0, size_t(row) * h);
        VecKernelTrace = 0;
        // One row fewer keeps the shifted source inside its buffer and leaves an untouched row to
        // check. The 599 rows are 2,453,504 bytes, still above 2 MiB (2,097,152).
        ASSERT_EQ(ImageCopy32(src + mis, row, dst, row, w, h - 1), 0);
        ASSERT_EQ(std::memcmp(dst, src + mis, size_t(row) * (h - 1)), 0);
        ASSERT_EQ(dst[size_t(row) * (h - 1)], 0);
        EXPECT_NE(VecKernelTrace & VecTraceProbe, 0u);
        EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, c.streams) << mis;
      }
      // Below 2 MiB: no lookup.
      VecKernelTrace = 0;
      // 500 rows make 2,048,000 bytes, just under the bound.
      ASSERT_EQ(ImageCopy32(src, row, dst, row, w, 500), 0);
      EXPECT_EQ(VecKernelTrace & VecTraceProbe, 0u);
    }
  }
}

TEST(ImageCopyDecisionTest, DestinationJustAfterTheSourceModuloAPageCopiesBackward) {
  // Aligning may cost almost a page, which leaves three; the furthest case ends at 8192 + 256 =
  // 8448 bytes.
  std::vector<uint8_t> buf(4 * 4096);
  uint8_t* base = Align(buf, 4096);
  VecFillRandom(base, 4096, 9);
  // Only the distance modulo 4096 differs in effect: 64 and 160 go backward, 176 and 512 forward,
  // and so does an exact multiple, where the distance is 0.
  const struct {
    int dstOffset;
    bool backward;
  } cases[] = {{4096 + 64, true}, {4096 + 160, true}, {4096 + 176, false}, {4096 + 512, false}, {2 * 4096, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dstOffset);
    EK_VEC_FOR_EACH_VARIANT(v) {
      if (v < 3) continue;
      std::memset(base + c.dstOffset, 0, 256);
      VecKernelTrace = 0;
      // The two rows never overlap, so either direction gives the same bytes and only the trace
      // can tell them apart.
      ASSERT_EQ(ImageCopy32(base, 256, base + c.dstOffset, 256, 64, 1), 0);
      ASSERT_EQ(std::memcmp(base + c.dstOffset, base, 256), 0);
      EXPECT_EQ((VecKernelTrace & VecTraceBackward) != 0, c.backward);
      EXPECT_EQ((VecKernelTrace & VecTraceForward) != 0, !c.backward);
    }
  }
}

// Builds the registers of CPUID leaf 4, whose ways, partitions, line size and sets are each stored
// less one. For 2 MiB there are 2,097,152 / 1024 = 2048 sets, stored as 2047. The size must be a
// nonzero multiple of 1024.
VecCpuidRegisters UnifiedCache(uint32_t bytes) {
  // 16 ways, 1 partition, 64-byte lines.
  return {3, (15u << 22) | 63u, bytes / (16 * 64) - 1, 0};
}

TEST(ImageSetDecisionTest, FillsStreamWhenTheLargestCacheIsNoLarger) {
  const int32_t w = 2048, h = 300;  // 2,457,600 bytes
  std::vector<uint8_t> buf(size_t(w) * 4 * h + 64);
  uint8_t* dst = Align(buf, 16);
  const uint8_t value[4] = {1, 2, 3, 4};
  FakeCpu small = FakeCpu::WithSse2();
  // The region of 2,457,600 bytes exceeds this cache but not the 4 MiB one below, so the two cases
  // lie on either side of the decision.
  small.leaf4 = {UnifiedCache(2 << 20)};
  FakeCpu large = FakeCpu::WithSse2();
  large.leaf4 = {UnifiedCache(4 << 20)};
  FakeCpu amd = small;
  amd.vendor = "AuthenticAMD";
  const struct {
    const char* name;
    const FakeCpu* cpu;
    bool streams;
  } cases[] = {{"2 MiB cache", &small, true}, {"4 MiB cache", &large, false}, {"query fails", &amd, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFakeCpu fake(*c.cpu);
    EK_VEC_FOR_EACH_VARIANT(v) {
      std::memset(dst, 0, size_t(w) * 4 * h);
      VecKernelTrace = 0;
      ASSERT_EQ(ImageSet32(value, dst, w * 4, w, h), 0);
      // The rows have no gaps, so the low two bits of the index select the channel throughout.
      for (size_t i = 0; i < size_t(w) * 4 * h; ++i) ASSERT_EQ(dst[i], value[i & 3]) << i;
      EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, c.streams && v > 0);
      // The lookup is recorded even when it fails, unlike streaming, which needs an answer.
      EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, v > 0);
    }
  }
}

TEST(ImageSetDecisionTest, Sse2AsksTheCacheFromHalfAMebibyte) {
  const int32_t w = 400, h = 400;  // 640,000 bytes: above 512 KiB, below 1 MiB
  std::vector<uint8_t> buf(size_t(w + 3) * 4 * h + 64);
  uint8_t* dst = Align(buf, 16);
  const uint8_t value[4] = {5, 6, 7, 8};
  FakeCpu cpu = FakeCpu::WithSse2();
  // The cache holds 524,288 bytes, fewer than the region, so a variant that asks will also stream.
  cpu.leaf4 = {UnifiedCache(512 << 10)};
  ScopedFakeCpu fake(cpu);
  EK_VEC_FOR_EACH_VARIANT(v) {
    VecKernelTrace = 0;
    ASSERT_EQ(ImageSet32(value, dst + 4, (w + 3) * 4, w, h), 0);
    EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, v == 1);
    EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, v == 1);
    // Each step is 12 bytes longer than its row, so the rows cannot be merged.
    EXPECT_EQ(VecKernelTrace & VecTraceMerged, 0u);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = dst + 4 + int64_t(y) * (w + 3) * 4;
      for (int32_t x = 0; x < w * 4; ++x) ASSERT_EQ(row[x], value[x & 3]);
      if (y + 1 < h) {
        ASSERT_EQ(row[w * 4], 0);
      }
    }
  }
}

TEST(ImageCopyTest, CacheDescriptorListMatchesTheLargeRowsOfTheTable) {
  int i = 0;
  // The list is made of byte pairs, a key and a packed size, and ends at key 0.
  for (const uint8_t* e = ImageCopyCacheDescriptors; e[0] != 0; e += 2, ++i) {
    // This has to stop the loop before the index runs past the large rows of the table.
    ASSERT_LT(i, VecLargeCacheDescriptorCount);
    EXPECT_EQ(e[0], VecCacheDescriptors[i].key) << i;
    // The high four bits are a multiplier and the low four a shift added to 18: 0x12 would mean 1
    // << 20, or 1 MiB.
    EXPECT_EQ(uint32_t(e[1] >> 4) << ((e[1] & 15) + 18), VecCacheDescriptors[i].size) << i;
  }
  // Without this a list that ended early would still pass.
  EXPECT_EQ(i, VecLargeCacheDescriptorCount);
}

}  // namespace
