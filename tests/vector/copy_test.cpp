/*
 * Runs the copy, move, fill and zero routines of each variant and checks both the bytes they leave
 * and the path they take. For the bytes, a routine usually writes into an Arena filled with a
 * marker, and Holds compares the target range and everything around it. For the path, a test
 * clears the global VecKernelTrace, makes the call and reads the flags for direction, cache probe
 * and streaming. Tests of streaming first install a fake processor, because the cache size it
 * reports decides whether large writes stream.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/vector/vec_test_util.h"
#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_status.h"

namespace {

using CopyBytesFn = void* (*)(const void*, void*, int64_t);
using ZeroBytesFn = void* (*)(void*, int64_t);
using Set32KernelFn = void* (*)(uint32_t, void*, int32_t);
using Set64KernelFn = void* (*)(uint64_t, void*, int32_t);
using MoveBytesFn = void (*)(const void*, void*, int64_t);

// The variant number used throughout the tests is the index here: 0 generic, 1 SSE2, 2 SSE3, 3
// SSSE3, 4 SSE4.1, 5 AVX. The four tables must keep this order, or a failure would be reported
// against the wrong variant.
const CopyBytesFn kCopyBytes[] = {VecCopyBytes_Gen,   VecCopyBytes_Sse2,  VecCopyBytes_Sse3,
                                  VecCopyBytes_Ssse3, VecCopyBytes_Sse41, VecCopyBytes_Avx};
const ZeroBytesFn kZeroBytes[] = {VecZeroBytes_Gen,   VecZeroBytes_Sse2,  VecZeroBytes_Sse3,
                                  VecZeroBytes_Ssse3, VecZeroBytes_Sse41, VecZeroBytes_Avx};
// The fill kernels take a count of elements, not bytes as the copy and zero kernels do: a count of
// 300 writes 1,200 bytes here and 2,400 through kSet64.
const Set32KernelFn kSet32[] = {VecSet32Kernel_Gen,   VecSet32Kernel_Sse2,  VecSet32Kernel_Sse3,
                                VecSet32Kernel_Ssse3, VecSet32Kernel_Sse41, VecSet32Kernel_Avx};
const Set64KernelFn kSet64[] = {VecSet64Kernel_Gen,   VecSet64Kernel_Sse2,  VecSet64Kernel_Sse3,
                                VecSet64Kernel_Ssse3, VecSet64Kernel_Sse41, VecSet64Kernel_Avx};

constexpr uint8_t kUntouched = 0xA5;

// Source bytes that never equal the untouched marker.
std::vector<uint8_t> SourceBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  VecFillRandom(v.data(), n, seed);
  for (uint8_t& b : v)
    if (b == kUntouched) b = 0x5A;
  return v;
}

// A 64-aligned region with a margin of untouched bytes on both sides.
class Arena {
 public:
  static constexpr size_t kMargin = 64;
  // Room for the payload, two margins and the up to 63 bytes that rounding the base up can use.
  // base_ points into mem_, so mem_ must not be resized, and a copied Arena would still point at
  // the first one's buffer; pass it by reference.
  explicit Arena(size_t size) : mem_(size + 2 * kMargin + 64, kUntouched), size_(size) {
    uintptr_t p = reinterpret_cast<uintptr_t>(mem_.data()) + kMargin;
    // Rounding happens after the margin is added, so begin() cannot fall before the buffer. If
    // data() ends in 0x10, p ends in 0x50, the base in 0x80 and begin() in 0x40.
    base_ = reinterpret_cast<uint8_t*>((p + 63) & ~uintptr_t(63));
  }
  uint8_t* at(size_t offset) { return base_ + offset; }
  uint8_t* begin() { return base_ - kMargin; }
  size_t span() const { return size_ + 2 * kMargin; }
  void Reset() { std::memset(begin(), kUntouched, span()); }

 private:
  std::vector<uint8_t> mem_;
  uint8_t* base_;
  size_t size_;
};

// Expects the arena to hold `expected` at `offset` and untouched bytes everywhere else.
::testing::AssertionResult Holds(Arena& a, size_t offset, const uint8_t* expected, size_t n) {
  const auto untouched = [](const uint8_t* p, size_t len) {
    return std::all_of(p, p + len, [](uint8_t b) { return b == kUntouched; });
  };
  const uint8_t* target = a.at(offset);
  // The range must end inside the arena, since the unsigned count after it would wrap otherwise.
  // For Arena(64), offset 2 and 12 bytes, before is 66, the span 192 and after 114.
  const size_t before = size_t(target - a.begin()), after = a.span() - before - n;
  // With n of 0 the comparison is skipped, so expected may be null and the call asks that the
  // whole arena be untouched.
  if (untouched(a.begin(), before) && (n == 0 || std::memcmp(target, expected, n) == 0) && untouched(target + n, after))
    return ::testing::AssertionSuccess();
  for (size_t i = 0; i < a.span(); ++i) {
    const uint8_t* q = a.begin() + i;
    const bool inside = q >= target && q < target + n;
    const uint8_t want = inside ? expected[q - target] : kUntouched;
    if (*q != want)
      return ::testing::AssertionFailure() << "byte " << (q - target) << " relative to the destination (length " << n
                                           << ") is " << int(*q) << ", expected " << int(want);
  }
  return ::testing::AssertionFailure() << "mismatch";
}

// Two bad arguments at once show the order of the checks: a null pointer gives -8 even when the
// count is also bad, and -6 appears only when the pointers are not null.
TEST(VecCopyEntryTest, ChecksPointersBeforeCountsAndWritesNothing) {
  Arena a(64);
  const auto src = SourceBytes(64, 1);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int32_t bad : {0, -1, INT32_MIN}) {
      EXPECT_EQ(VecCopy32(src.data(), a.at(0), bad), -6);
      EXPECT_EQ(VecMove32Table[v](src.data(), a.at(0), bad), -6);
      EXPECT_EQ(VecSet32(7, a.at(0), bad), -6);
      EXPECT_EQ(VecSet64(7, a.at(0), bad), -6);
      EXPECT_EQ(VecZero32(a.at(0), bad), -6);
      EXPECT_EQ(VecCopy32(nullptr, a.at(0), bad), -8);
      EXPECT_EQ(VecCopy32(src.data(), nullptr, bad), -8);
      EXPECT_EQ(VecMove32Table[v](nullptr, a.at(0), bad), -8);
      EXPECT_EQ(VecMove32Table[v](src.data(), nullptr, bad), -8);
      EXPECT_EQ(VecSet32(7, nullptr, bad), -8);
      EXPECT_EQ(VecSet64(7, nullptr, bad), -8);
      EXPECT_EQ(VecZero32(nullptr, bad), -8);
    }
    EXPECT_EQ(VecCopy32(nullptr, a.at(0), 4), -8);
    EXPECT_EQ(VecZero32(nullptr, 4), -8);
    EXPECT_TRUE(Holds(a, 0, nullptr, 0));
  }
}

TEST(VecCopyEntryTest, TablesNameEachVariantsOwnFunction) {
  EXPECT_EQ(VecCopy32Table[0], &VecCopy32_Gen);
  EXPECT_EQ(VecCopy32Table[3], &VecCopy32_Ssse3);
  EXPECT_EQ(VecSet64Table[5], &VecSet64_Avx);
  EXPECT_EQ(VecZero32Table[1], &VecZero32_Sse2);
  EXPECT_EQ(VecMove32Table[4], &VecMove32_Sse41);
}

// Every byte length 1 to 300 at every source and destination misalignment.
TEST(VecCopyKernelTest, EveryLengthAndMisalignmentCopiesExactly) {
  const auto src = SourceBytes(300 + 64, 2);
  std::vector<uint8_t> srcArena(300 + 128);
  uint8_t* srcBase = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(srcArena.data()) + 63) & ~uintptr_t(63));
  // The furthest read starts at offset 15 and takes 300 bytes, ending at 315, so 316 copied bytes
  // cover every case. The 428-byte buffer still has room after up to 63 bytes go to alignment.
  std::memcpy(srcBase, src.data(), 300 + 16);
  Arena a(300 + 16);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int n = 1; n <= 300; ++n)
      for (int sm = 0; sm < 16; ++sm)
        for (int dm = 0; dm < 16; ++dm) {
          a.Reset();
          kCopyBytes[v](srcBase + sm, a.at(dm), n);
          ASSERT_TRUE(Holds(a, dm, srcBase + sm, n)) << "n=" << n << " src+" << sm << " dst+" << dm;
        }
  }
}

TEST(VecCopyEntryTest, EveryElementCountAndMisalignmentThroughTheStubs) {
  const auto src = SourceBytes(1200 + 16, 3);
  std::vector<uint8_t> srcArena(1200 + 128);
  uint8_t* srcBase = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(srcArena.data()) + 63) & ~uintptr_t(63));
  std::memcpy(srcBase, src.data(), src.size());
  Arena a(1200 + 16);
  std::vector<uint8_t> expect(1200);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int32_t n = 1; n <= 300; ++n)
      for (int sm = 0; sm < 16; ++sm)
        for (int dm = 0; dm < 16; ++dm) {
          a.Reset();
          ASSERT_EQ(VecCopy32(srcBase + sm, a.at(dm), n), 0);
          ASSERT_TRUE(Holds(a, dm, srcBase + sm, size_t(n) * 4)) << "copy n=" << n << " +" << sm << " +" << dm;
          if (sm == 0) {
            // Fills and clears have no source: one pass per destination misalignment.
            const uint32_t v32 = 0x04C3B201u;
            a.Reset();
            ASSERT_EQ(VecSet32(v32, a.at(dm), n), 0);
            for (int32_t i = 0; i < n; ++i) std::memcpy(&expect[size_t(i) * 4], &v32, 4);
            ASSERT_TRUE(Holds(a, dm, expect.data(), size_t(n) * 4)) << "set32 n=" << n << " +" << dm;
            a.Reset();
            ASSERT_EQ(VecZero32(a.at(dm), n), 0);
            std::fill(expect.begin(), expect.end(), 0);
            ASSERT_TRUE(Holds(a, dm, expect.data(), size_t(n) * 4)) << "zero n=" << n << " +" << dm;
            if (n <= 150) {
              const uint64_t v64 = 0x0807060504C3B201ull;
              a.Reset();
              ASSERT_EQ(VecSet64(v64, a.at(dm), n), 0);
              for (int32_t i = 0; i < n; ++i) std::memcpy(&expect[size_t(i) * 8], &v64, 8);
              ASSERT_TRUE(Holds(a, dm, expect.data(), size_t(n) * 8)) << "set64 n=" << n << " +" << dm;
            }
          }
        }
  }
}

TEST(VecCopyKernelTest, ZeroAndFillKernelsAtEveryByteLengthAndMisalignment) {
  Arena a(2400 + 16);
  std::vector<uint8_t> expect(2400, 0);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int n = 1; n <= 300; ++n)
      for (int dm = 0; dm < 16; ++dm) {
        a.Reset();
        kZeroBytes[v](a.at(dm), n);
        // The 64-bit fill of the previous round left its pattern in expect, so the first n bytes
        // must be cleared again before they serve as the expected zeros.
        std::fill(expect.begin(), expect.begin() + n, 0);
        ASSERT_TRUE(Holds(a, dm, expect.data(), n)) << "zero n=" << n << " +" << dm;
        const uint32_t v32 = 0xF4E3D2C1u;
        a.Reset();
        kSet32[v](v32, a.at(dm), n);
        for (int i = 0; i < n; ++i) std::memcpy(&expect[size_t(i) * 4], &v32, 4);
        ASSERT_TRUE(Holds(a, dm, expect.data(), size_t(n) * 4)) << "set32 n=" << n << " +" << dm;
        const uint64_t v64 = 0x1817161514131211ull;
        a.Reset();
        kSet64[v](v64, a.at(dm), n);
        for (int i = 0; i < n; ++i) std::memcpy(&expect[size_t(i) * 8], &v64, 8);
        ASSERT_TRUE(Holds(a, dm, expect.data(), size_t(n) * 8)) << "set64 n=" << n << " +" << dm;
      }
  }
}

// The first byte of the value must land on the first address given, even when an implementation
// writes aligned words. Filling from offset 2, the aligned word at offset 4 has to hold the bytes
// 33 44 11 22, a rotated form of the value.
TEST(VecCopyEntryTest, SetKeepsTheValuesBytePhaseAtOddAddresses) {
  Arena a(64);
  EK_VEC_FOR_EACH_VARIANT(v) {
    a.Reset();
    ASSERT_EQ(VecSet32(0x44332211u, a.at(2), 3), 0);
    const uint8_t want32[] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44};
    EXPECT_TRUE(Holds(a, 2, want32, 12));
    a.Reset();
    ASSERT_EQ(VecSet32(0x44332211u, a.at(6), 1), 0);
    EXPECT_TRUE(Holds(a, 6, want32, 4));
    a.Reset();
    ASSERT_EQ(VecSet64(0x8877665544332211ull, a.at(4), 2), 0);
    const uint8_t want64[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                              0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_TRUE(Holds(a, 4, want64, 16));
  }
}

// ---- Move: overlap in both directions.

TEST(VecMoveTest, OverlappingRegionsEndUpHoldingTheSourceAsItWas) {
  // Entry 0 stays null because the generic variant is driven through VecMove32Table instead; the
  // loop must test v before it calls through this array.
  const MoveBytesFn kernels[] = {
      nullptr, VecMoveBytes_Sse2, VecMoveBytes_Sse3, VecMoveBytes_Ssse3, VecMoveBytes_Sse41, VecMoveBytes_Avx};
  // Overlapping both ways, and disjoint at every destination misalignment.
  std::vector<int> deltas = {-200, -67, -64, -33, -17, -16, -9, -8, -4, -1, 1, 4, 8, 9, 16, 17, 33, 64, 67, 200};
  // Sixteen consecutive distances beyond the longest move of 300 give disjoint regions with every
  // destination residue modulo 16. The extremes fit the 1,024-byte buffer: the lowest destination
  // is 384 - 319 = 65, and the highest ends at 399 + 319 + 300 = 1,018.
  for (int k = 304; k < 320; ++k) deltas.push_back(k), deltas.push_back(-k);
  const auto pristine = SourceBytes(1024, 4);
  std::vector<uint8_t> buf(1024 + 64), before(1024);
  uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buf.data()) + 63) & ~uintptr_t(63));
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int n = 1; n <= 300; ++n)
      for (int sm = 0; sm < 16; ++sm)
        for (int delta : deltas) {
          // Byte moves for the SIMD kernels; whole elements through the entry points.
          std::memcpy(base, pristine.data(), 1024);
          const size_t s = 384 + sm, d = size_t(int(s) + delta);
          std::memcpy(before.data(), base, 1024);
          if (v == 0) {
            if (n % 4) continue;
            ASSERT_EQ(VecMove32Table[0](base + s, base + d, n / 4), 0);
          } else {
            kernels[v](base + s, base + d, n);
          }
          // memmove on a second copy of the buffer is the reference. Comparing all 1,024 bytes
          // then also catches writes outside the destination, and accepts source bytes that the
          // overlap rightly overwrote.
          std::memmove(before.data() + d, before.data() + s, n);
          ASSERT_EQ(std::memcmp(base, before.data(), 1024), 0) << "n=" << n << " src+" << sm << " delta " << delta;
        }
    // Through the entry point: one element up and one down, and no movement at all.
    uint32_t words[102];
    for (uint32_t i = 0; i < 102; ++i) words[i] = i;
    // A plain ascending copy here would spread words[0] over the array, as each store overwrites
    // the next element to be read. The move back down by one has the mirrored hazard for a
    // descending copy.
    ASSERT_EQ(VecMove32Table[v](words, words + 1, 100), 0);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(words[i + 1], i);
    for (uint32_t i = 0; i < 102; ++i) words[i] = i;
    ASSERT_EQ(VecMove32Table[v](words + 1, words, 100), 0);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(words[i], i + 1);
    VecKernelTrace = 0;
    ASSERT_EQ(VecMove32Table[v](words, words, 100), 0);
    EXPECT_EQ(VecKernelTrace & (VecTraceForward | VecTraceBackward), 0u);
  }
}

// ---- Decisions: direction and streaming.

TEST(VecCopyDecisionTest, AlignedCopiesChooseTheirDirectionByPageOffset) {
  std::vector<uint8_t> buf(7 * 4096);
  uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buf.data()) + 4095) & ~uintptr_t(4095));
  struct Case {
    int src, dst;  // offsets from a page boundary
    int64_t n;
    // Expected direction flag for the three kernel designs: design 3 is used by variant 1, design
    // 2 by variant 2 and design 1 by variants 3 to 5.
    uint32_t design1, design2, design3;
  };
  const uint32_t F = VecTraceForward, B = VecTraceBackward;
  constexpr int kD = 2 * 4096 + 1024;
  // The regions of each row are 16-aligned and disjoint, so either direction gives correct bytes
  // and only the trace tells them apart. Rows on each side of a limit pin it down: for design 1 a
  // 64-byte copy goes forward with the source 160 bytes above and backward at 176. Design 2 goes
  // backward in the 64-byte rows, and design 3 goes forward in all rows.
  const Case cases[] = {
      {kD + 96, kD, 64, F, B, F},   // source 96 bytes above
      {kD + 208, kD, 64, B, B, F},  // 208 above
      {kD - 96, kD, 64, B, B, F},   // 96 below
      {kD + 160, kD, 64, F, B, F},
      {kD + 176, kD, 64, B, B, F},
      {4 * 4096 + 1024 + 96, kD, 1024, F, F, F},  // 512 bytes or more: design 2 follows the page rule
      {1024 - 96, kD, 1024, B, B, F},
      {4096, 2 * 4096 + 3952, 64, F, B, F},  // trailing by more than 3936
      {4096, 2 * 4096 + 3936, 64, B, B, F},  // trailing by exactly 3936
      {4096 + 1024, kD, 64, B, B, F},        // same page offset
      {4 * 4096 + 1024 + 32, kD, 600, F, F, F},
  };
  const auto src = SourceBytes(2048, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst);
    uint8_t* s = base + c.src;
    uint8_t* d = base + c.dst;
    EK_VEC_FOR_EACH_VARIANT(v) {
      std::memcpy(s, src.data(), size_t(c.n));
      std::memset(d, 0, size_t(c.n));
      VecKernelTrace = 0;
      kCopyBytes[v](s, d, c.n);
      EXPECT_EQ(std::memcmp(d, src.data(), size_t(c.n)), 0);
      const uint32_t want = v == 0 ? 0 : v == 1 ? c.design3 : v == 2 ? c.design2 : c.design1;
      EXPECT_EQ(VecKernelTrace & (F | B), want);
    }
  }
}

FakeCpu IntelWithLeaf2(std::initializer_list<uint8_t> descriptors) {
  FakeCpu c = FakeCpu::WithSse2();
  c.Leaf2(descriptors);
  return c;
}

TEST(VecCopyDecisionTest, LargeCopiesStreamOnlyWhenTheProbeFindsASmallerCache) {
  constexpr int64_t n = 2 << 20;
  std::vector<uint8_t> src(n + 64), dst(n + 64);
  VecFillRandom(src.data(), src.size(), 6);
  uint8_t* s = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(src.data()) + 15) & ~uintptr_t(15));
  uint8_t* d = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(dst.data()) + 15) & ~uintptr_t(15));
  FakeCpu mib1 = IntelWithLeaf2({0x2C, 0x7C});  // 1 MiB listed
  FakeCpu mib8 = IntelWithLeaf2({0x4B});        // 8 MiB: 2 MiB stays below half
  FakeCpu amd = mib1;
  amd.vendor = "AuthenticAMD";
  FakeCpu small = IntelWithLeaf2({0x3C, 0x7A});  // only caches below 512 KiB
  struct Case {
    const char* name;
    const FakeCpu* cpu;
    bool streams;
  } cases[] = {{"1 MiB", &mib1, true},
               {"8 MiB", &mib8, false},
               {"other vendor", &amd, false},
               {"no listed cache", &small, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFakeCpu fake(*c.cpu);
    EK_VEC_FOR_EACH_VARIANT(v) {
      // Misaligned source and odd length too, so the streaming tail runs.
      for (int sm : {0, 3, 8}) {
        // The lengths leave tails of different size past a multiple of 16: 2,097,115 leaves 11,
        // 2,097,118 leaves 14 and 2,097,123 leaves 3.
        const int64_t len = n - 37 + sm;
        std::memset(d, 0, n + 16);
        VecKernelTrace = 0;
        kCopyBytes[v](s + sm, d, len);
        ASSERT_EQ(std::memcmp(d, s + sm, size_t(len)), 0) << sm;
        ASSERT_EQ(d[len], 0);
        EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, c.streams && v > 0) << sm;
        // The probe is expected whatever it answers: the size alone triggers it, and the answer
        // then decides about streaming.
        EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, v > 0) << sm;
      }
    }
  }
}

TEST(VecCopyDecisionTest, LargePathThresholdsPerDesign) {
  // Just below and at each design's threshold, 16-aligned: the probe runs only at it.
  std::vector<uint8_t> src((1 << 20) + 64), dst((1 << 20) + 64);
  uint8_t* s = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(src.data()) + 15) & ~uintptr_t(15));
  uint8_t* d = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(dst.data()) + 15) & ~uintptr_t(15));
  const FakeCpu mib1 = IntelWithLeaf2({0x7C});
  ScopedFakeCpu fake(mib1);
  // Byte length at which each variant first probes, by variant number; entry 0 is not read because
  // the loop skips the generic variant. Design 3 probes only above its constant, hence the + 1,
  // while designs 2 and 1 probe at theirs. The buffers must stay at least as long as the largest
  // value.
  const int64_t probeAt[] = {
      0, VecCopyLargeDesign3 + 1, VecCopyLargeDesign2, VecCopyLargeDesign1, VecCopyLargeDesign1, VecCopyLargeDesign1};
  EK_VEC_FOR_EACH_VARIANT(v) {
    if (v == 0) continue;
    VecKernelTrace = 0;
    kCopyBytes[v](s, d, probeAt[v] - 1);
    EXPECT_EQ(VecKernelTrace & VecTraceProbe, 0u);
    VecKernelTrace = 0;
    kCopyBytes[v](s, d, probeAt[v]);
    EXPECT_NE(VecKernelTrace & VecTraceProbe, 0u);
  }
}

TEST(VecZeroSetDecisionTest, ProbesAboveTheirThresholdsAndStreamWhenLarger) {
  const int32_t count = (8 << 20) / 8;  // 8 MiB of 64-bit elements
  std::vector<uint8_t> mem(size_t(count) * 8 + 64, 0xEE);
  uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mem.data()) + 15) & ~uintptr_t(15));
  FakeCpu mib1 = IntelWithLeaf2({0x7C});
  ScopedFakeCpu fake(mib1);
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Zero: 131,073 elements at an aligned address probe, 131,072 do not.
    VecKernelTrace = 0;
    ASSERT_EQ(VecZero32(p, 131072), 0);
    EXPECT_EQ(VecKernelTrace & VecTraceProbe, 0u);
    VecKernelTrace = 0;
    ASSERT_EQ(VecZero32(p, 131073), 0);
    EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, v > 0);
    // 524,292 bytes < 1 MiB: no streaming; 2 MiB + 4: streaming.
    EXPECT_EQ(VecKernelTrace & VecTraceStreaming, 0u);
    VecKernelTrace = 0;
    ASSERT_EQ(VecZero32(p + 4, (2 << 20) / 4 + 1), 0);
    EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, v > 0);
    // The last clear began at p + 4 and covered 2,097,156 bytes, ending at 2,097,160, which is 2
    // MiB + 8. The first four bytes are still zero from the clear before it.
    for (size_t i = 0; i < (2u << 20) + 8; ++i) ASSERT_EQ(p[i], 0) << i;

    // 32-bit fill: more than 262,144 elements (counted from a 4-aligned address) probe;
    // streaming beyond S / 4 elements.
    const struct {
      size_t offset;
      int32_t count;
      // One flag serves probe and streaming because both limits coincide for a 1 MiB cache: 1 MiB
      // / 4 is 262,144 elements, the probe threshold too. At offset 2 one element goes to the
      // head, so 262,145 leaves 262,144, which is not above the limit. At the odd address even
      // 300,000 elements stay on the small path.
      bool large;
    } fills32[] = {{0, 262144, false}, {0, 262145, true}, {2, 262145, false}, {2, 300000, true}, {1, 300000, false}};
    for (const auto& f : fills32) {
      std::memset(p, 0xEE, size_t(f.count) * 4 + 16);
      VecKernelTrace = 0;
      ASSERT_EQ(VecSet32(0x01020304u, p + f.offset, f.count), 0);
      EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, v > 0 && f.large) << f.count;
      EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, v > 0 && f.large) << f.count;
      if (f.offset > 0) {
        EXPECT_EQ(p[f.offset - 1], 0xEE);
      }
      for (int32_t i = 0; i < f.count; ++i) {
        uint32_t w;
        std::memcpy(&w, p + f.offset + size_t(i) * 4, 4);
        ASSERT_EQ(w, 0x01020304u) << i;
      }
      EXPECT_EQ(p[f.offset + size_t(f.count) * 4], 0xEE);
    }
    // 64-bit fill: more than 131,072 elements from an 8-aligned address; streaming beyond S / 8.
    const struct {
      size_t offset;
      int32_t count;
      // The limits coincide again, as 1 MiB / 8 is 131,072 elements. At offset 2, not a multiple
      // of 4, even 200,000 elements stay on the small path. The count - 1 row keeps the fill and
      // the byte after it inside the 8 MiB region: 4 + 1,048,575 * 8 = 8,388,604.
      bool large;
    } fills64[] = {{0, 131072, false}, {0, 131073, true}, {4, 131073, false}, {4, count - 1, true}, {2, 200000, false}};
    for (const auto& f : fills64) {
      std::memset(p, 0xEE, size_t(count) * 8);
      VecKernelTrace = 0;
      ASSERT_EQ(VecSet64(0x1122334455667788ull, p + f.offset, f.count), 0);
      EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, v > 0 && f.large) << f.count;
      EXPECT_EQ((VecKernelTrace & VecTraceStreaming) != 0, v > 0 && f.large) << f.count;
      for (int32_t i = 0; i < f.count; ++i) {
        uint64_t w;
        std::memcpy(&w, p + f.offset + size_t(i) * 8, 8);
        ASSERT_EQ(w, 0x1122334455667788ull) << i;
      }
      if (f.offset > 0) {
        EXPECT_EQ(p[f.offset - 1], 0xEE);
      }
      EXPECT_EQ(p[f.offset + size_t(f.count) * 8], 0xEE);
    }
  }
}

// Large fills that do not stream (a processor of another vendor never does) write
// exactly their elements, in every phase of the value and with every tail.
TEST(VecZeroSetDecisionTest, LargeFillsWithoutStreamingWriteExactlyTheirBytes) {
  FakeCpu amd = IntelWithLeaf2({0x7C});
  amd.vendor = "AuthenticAMD";
  ScopedFakeCpu fake(amd);
  // Counts just past each threshold, also after a head of one element (offset 2 for
  // the 32-bit fill, 4 for the 64-bit one) or of up to 15 bytes (zero).
  Arena a(size_t(VecSet64Large + 5) * 8 + 16);
  // The count is in elements of value's type, and the expected bytes repeat value from the start
  // address, whatever its alignment. A failed ASSERT leaves just this lambda, so the calls after
  // it still run.
  const auto check = [&](size_t offset, auto fill, auto value, size_t count, bool probes) {
    std::vector<uint8_t> want(count * sizeof value);
    for (size_t i = 0; i < want.size(); i += sizeof value) std::memcpy(&want[i], &value, sizeof value);
    a.Reset();
    VecKernelTrace = 0;
    ASSERT_EQ(fill(a.at(offset)), 0);
    EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, probes);
    EXPECT_EQ(VecKernelTrace & VecTraceStreaming, 0u);
    ASSERT_TRUE(Holds(a, offset, want.data(), want.size()));
  };
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (size_t offset : {0, 2, 4, 8, 12}) {
      for (int32_t extra : {0, 1, 2, 3}) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset << ", extra " << extra);
        // Two elements beyond the threshold: after a head of one element the rest is still above
        // it. The four values of extra then vary the tail.
        const int32_t c32 = VecSet32Large + 2 + extra, c64 = VecSet64Large + 2 + extra;
        // VecZeroLarge is in bytes, so it is divided by 4. The 4 added elements are 16 bytes, more
        // than a head of up to 15 bytes can use.
        const int32_t z32 = int32_t(VecZeroLarge / 4) + 4 + extra;
        check(
            offset, [&](uint8_t* p) { return VecSet32(0x01020304u, p, c32); }, 0x01020304u, size_t(c32), v > 0);
        check(
            offset, [&](uint8_t* p) { return VecSet64(0x1122334455667788ull, p, c64); }, 0x1122334455667788ull,
            size_t(c64), v > 0 && offset % 4 == 0);
        check(
            offset, [&](uint8_t* p) { return VecZero32(p, z32); }, 0u, size_t(z32), v > 0);
      }
    }
  }
}

TEST(VecZeroSetDecisionTest, NoStreamingWhenTheCacheIsAsLarge) {
  std::vector<uint8_t> mem((4 << 20) + 64);
  uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mem.data()) + 15) & ~uintptr_t(15));
  const FakeCpu mib8 = IntelWithLeaf2({0x4B});
  ScopedFakeCpu fake(mib8);
  EK_VEC_FOR_EACH_VARIANT(v) {
    // Cleared once for three calls, and the flags add up. The streaming check thus covers the zero
    // and both fills, while the probe check shows only that at least one of them asked.
    VecKernelTrace = 0;
    VecZero32(p, (4 << 20) / 4);
    VecSet32(1, p, (4 << 20) / 4);
    VecSet64(1, p, (4 << 20) / 8);
    EXPECT_EQ(VecKernelTrace & VecTraceStreaming, 0u);
    EXPECT_EQ((VecKernelTrace & VecTraceProbe) != 0, v > 0);
  }
}

}  // namespace

namespace {

// The entry points reject such counts with -6; a kernel called directly must itself leave memory
// alone for a count of zero or less.
TEST(VecCopyKernelTest, KernelsCalledWithNoBytesWriteNothing) {
  const MoveBytesFn moves[] = {
      nullptr, VecMoveBytes_Sse2, VecMoveBytes_Sse3, VecMoveBytes_Ssse3, VecMoveBytes_Sse41, VecMoveBytes_Avx};
  Arena a(64);
  const auto src = SourceBytes(64, 9);
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int64_t n : {0, -1, -33}) {
      a.Reset();
      kCopyBytes[v](src.data(), a.at(0), n);
      kZeroBytes[v](a.at(0), n);
      kSet32[v](1, a.at(0), int32_t(n));
      kSet64[v](1, a.at(0), int32_t(n));
      if (moves[v]) moves[v](src.data(), a.at(0), n);
      EXPECT_TRUE(Holds(a, 0, nullptr, 0)) << n;
    }
  }
}

}  // namespace
