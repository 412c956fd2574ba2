// The real FFT's record: the operations' checks, sizes, the layout of every order's
// block, and the contents of the tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "tests/vector/fft_test_util.h"
#include "vector/ek_vec_core.h"

namespace {

// Heap requests through the library's allocator hooks, with an optional failure.
struct CountingHeap {
  // Counts each call to Allocate, the refused one included, so a failed run shows how many
  // requests were made before the caller gave up.
  static inline int requests = 0;
  // Counts requests that were not refused; a refused request leaves it alone, which lets granted
  // minus releases be the number of blocks still held.
  static inline int granted = 0;
  static inline int releases = 0;
  static inline int failAt = 0;  // 1-based request that fails; 0 none
  static void* Allocate(size_t n) {
    // The count is raised before the comparison, so the first request is number 1 and failAt 0
    // can't match.
    if (++requests == failAt) return nullptr;
    ++granted;
    return std::malloc(n);
  }
  static void Release(void* p) {
    // A null release is not counted, since no granted request stands behind it and Live() would
    // drop below the true number.
    if (p) ++releases;
    std::free(p);
  }
};

// Installs the counting hooks for the length of a scope. The counters are static, so a nested
// scope restarts them for the outer one too; the destructor gives back the saved hooks but not the
// earlier counts or failAt.
class ScopedCountingHeap {
 public:
  // The table is saved before either hook is replaced; swapping that order would make the
  // destructor reinstall the counting hooks.
  explicit ScopedCountingHeap(int failAt = 0) : saved_(VecAllocatorHandlers) {
    CountingHeap::requests = CountingHeap::granted = CountingHeap::releases = 0;
    CountingHeap::failAt = failAt;
    VecAllocatorHandlers.allocate = CountingHeap::Allocate;
    VecAllocatorHandlers.release = CountingHeap::Release;
  }
  ~ScopedCountingHeap() { VecAllocatorHandlers = saved_; }
  int Live() const { return CountingHeap::granted - CountingHeap::releases; }

 private:
  VecAllocatorTable saved_;
};

// Path limits of each variant: real kernels up to realMax, small complex up to 6,
// medium up to mediumMax, large plans with leaves up to complex order leafMax.
struct Limits {
  int realMax, mediumMax, leafMax;
};
// Rows are indexed by the variant number, in the same order as the table in FftRoutines. leafMax
// is mediumMax - 1 because a real transform of order n runs a complex one of order n - 1. For the
// first row, orders 0 to 5 use real kernels, 6 is small, 7 to 11 are medium, and 12 upward is
// large.
constexpr Limits kLimits[VecVariantCount] = {{5, 11, 10}, {4, 16, 15}, {4, 17, 16},
                                             {4, 18, 17}, {4, 18, 17}, {4, 18, 17}};

// A 32-byte-aligned block with guard bytes around it; the block itself is filled
// with the sentinel too unless it is large (the twiddle check reads it below 2^24).
constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kGuard = 64;
constexpr size_t kFilledBlock = size_t{1} << 24;
struct Block {
  // The parameter hides the member of the same name, so the initialisers and the body read the
  // argument and don't depend on the order in which the fields are declared.
  explicit Block(size_t size)
      : storage(new uint8_t[size + kGuard + 32 + kGuard]), total(size + kGuard + 32 + kGuard), size(size) {
    // Steps over the first guard and rounds up to 32, which adds at most 31 bytes. The spare 32
    // bytes in the allocation absorb this, leaving 64 to 95 guard bytes in front and 65 to 96
    // behind.
    data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.get()) + kGuard + 31) & ~uintptr_t{31});
    if (size <= kFilledBlock) {
      std::memset(storage.get(), kSentinel, total);
    } else {
      // For a large block just the two guards are set. The block's own bytes stay uninitialised,
      // so a test that looks for the sentinel inside the block must stay at or below kFilledBlock.
      std::memset(storage.get(), kSentinel, data - storage.get());
      std::memset(data + size, kSentinel, storage.get() + total - (data + size));
    }
  }
  // Looks at the guards alone, so it detects writes outside the block but says nothing about what
  // was written within it.
  bool Intact() const {
    for (const uint8_t* p = storage.get(); p < data; ++p) {
      if (*p != kSentinel) return false;
    }
    for (const uint8_t* p = data + size; p < storage.get() + total; ++p) {
      if (*p != kSentinel) return false;
    }
    return true;
  }
  std::unique_ptr<uint8_t[]> storage;
  size_t total;
  uint8_t* data;
  size_t size;
};

// Comparing bit patterns separates 0.0 from -0.0, which a float comparison treats as equal.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Sizes a record, makes its blocks and builds it in them. Field order matters: the three counts
// are initialised first, then Sizes fills them while block is constructed, and init reads
// initBytes after that. Were the counts declared below the blocks, their zero initialisers would
// run later and wipe the sizes.
struct Built {
  int32_t recordBytes = 0, initBytes = 0, workBytes = 0;  // set before the blocks are made
  Block block, init;
  FftSpecReal32f* spec = nullptr;
  Built(int variant, int order, int flag)
      : block(Sizes(variant, order, flag, &recordBytes, &initBytes, &workBytes)), init(initBytes) {
    // The hint 1000 + order differs for each order, so CheckOrder can tell that it was stored.
    // When no init bytes are asked for, null is passed, although init still exists as a
    // zero-length block with guards.
    status = FftRoutines(variant).build(&spec, order, flag, 1000 + order, block.data, initBytes ? init.data : nullptr);
  }
  static size_t Sizes(int variant, int order, int flag, int32_t* r, int32_t* i, int32_t* w) {
    EXPECT_EQ(FftRoutines(variant).sizes(order, flag, 0, r, i, w), VecOk);
    return static_cast<size_t>(*r);
  }
  int32_t status = 0;
};

// ---- Operations.

TEST(FftSpecOperations, InitRefusesAndLeavesNothing) {
  struct Case {
    int order, flag, status;
  };
  // Status -15 goes with a refused order and -16 with a refused flag. Order 29 appears with both:
  // flag 3 gives -16 and the valid flag 1 gives -15, so the flag is judged before the upper order
  // limit of 27 applies.
  const Case cases[] = {{-1, 8, -15}, {31, 8, -15}, {28, 8, -15}, {29, 8, -15}, {30, 8, -15},
                        {29, 3, -16}, {29, 1, -15}, {5, 0, -16},  {5, 3, -16},  {5, 16, -16}};
  EK_VEC_FOR_EACH_VARIANT(v) {
    // The pointer starts at a known object instead of null, so the last check of the loop can tell
    // whether any refused or failed init wrote to it.
    FftSpecReal32f dummy{};
    FftSpecReal32f* spec = &dummy;
    ScopedCountingHeap heap;
    EXPECT_EQ(FftInitReal32f(nullptr, 5, 8, 1), VecErrNullPointer);
    for (const Case& c : cases) {
      EXPECT_EQ(FftInitReal32f(&spec, c.order, c.flag, 1), c.status) << c.order << " " << c.flag;
    }
    // The refusals above must come before any memory is requested.
    EXPECT_EQ(CountingHeap::requests, 0);
    // Order 11 needs an init buffer as well as the record (2112 and 17600 bytes in the size rows
    // below), which gives two requests to fail. With failAt 2 the first block has been granted, so
    // Live() is 0 just when init releases it on the way out. The request count shows that init
    // stops at the failure.
    for (int failAt : {1, 2}) {
      ScopedCountingHeap failing(failAt);
      EXPECT_EQ(FftInitReal32f(&spec, 11, 8, 1), VecErrAllocation) << "failing request " << failAt;
      EXPECT_EQ(failing.Live(), 0);
      EXPECT_EQ(CountingHeap::requests, failAt);
    }
    EXPECT_EQ(spec, &dummy);
  }
}

TEST(FftSpecOperations, FreeAndSizeQuery) {
  EK_VEC_FOR_EACH_VARIANT(v) {
    int32_t bytes = -5;
    EXPECT_EQ(FftFreeReal32f(nullptr), VecErrNullPointer);
    EXPECT_EQ(FftGetBufferSizeReal32f(nullptr, &bytes), VecErrNullPointer);

    alignas(32) uint8_t foreign[128];
    // The byte pattern makes word 0 differ from a record's id, and the copy kept in before shows
    // whether a refused call changed the foreign memory.
    for (int i = 0; i < 128; ++i) foreign[i] = static_cast<uint8_t>(i * 7 + 1);  // word 0 is not 6
    uint8_t before[128];
    std::memcpy(before, foreign, 128);
    auto* bad = reinterpret_cast<FftSpecReal32f*>(foreign);
    EXPECT_EQ(FftFreeReal32f(bad), VecErrWrongObject);
    EXPECT_EQ(FftGetBufferSizeReal32f(bad, &bytes), VecErrWrongObject);
    EXPECT_EQ(std::memcmp(foreign, before, 128), 0);
    // Still the starting value: none of the refused size queries wrote its output.
    EXPECT_EQ(bytes, -5);

    ScopedCountingHeap heap;
    FftSpecReal32f* spec = nullptr;
    ASSERT_EQ(FftInitReal32f(&spec, 7, 8, 1), VecOk);
    EXPECT_EQ(spec->owned, 1);
    EXPECT_EQ(FftGetBufferSizeReal32f(spec, nullptr), VecErrNullPointer);
    EXPECT_EQ(FftFreeReal32f(spec), VecOk);
    EXPECT_EQ(heap.Live(), 0);

    // A record built into the caller's block is invalidated, not released.
    Built own(v, 7, 8);
    ASSERT_EQ(own.status, VecOk);
    // The count is taken after the first record was freed, so the comparison below sees just the
    // free of the caller's block.
    const int releases = CountingHeap::releases;
    EXPECT_EQ(FftFreeReal32f(own.spec), VecOk);
    EXPECT_EQ(own.spec->id, 0);
    EXPECT_EQ(CountingHeap::releases, releases);
    // The first free cleared the id, so the record no longer passes as one. Reading it again is
    // valid because own still holds the memory; the same second call on a record from
    // FftInitReal32f would touch released memory.
    EXPECT_EQ(FftFreeReal32f(own.spec), VecErrWrongObject);
    EXPECT_EQ(FftGetBufferSizeReal32f(own.spec, &bytes), VecErrWrongObject);
  }
}

TEST(FftSpecOperations, SizeQueryByVariant) {
  // Reported bytes at orders 17, 18, 19 by dispatch index.
  const int32_t kLarge[VecVariantCount][3] = {
      {(1 << 13) + 32, (1 << 13) + 32, (1 << 13) + 32}, {(1 << 15) + 32, (1 << 16) + 32, (1 << 17) + 32},
      {(1 << 19) + 32, (1 << 17) + 32, (1 << 17) + 32}, {(1 << 19) + 32, (1 << 20) + 32, (1 << 17) + 32},
      {(1 << 19) + 32, (1 << 20) + 32, (1 << 17) + 32}, {(1 << 19) + 32, (1 << 20) + 32, (1 << 17) + 32}};
  EK_VEC_FOR_EACH_VARIANT(v) {
    for (int order : {0, 1, 4, 5, 6, 7, 10, 13, 14, 17, 18, 19}) {
      SCOPED_TRACE("order " + std::to_string(order));
      FftSpecReal32f* spec = nullptr;
      ASSERT_EQ(FftInitReal32f(&spec, order, 8, 1), VecOk);
      int32_t bytes = -1;
      EXPECT_EQ(FftGetBufferSizeReal32f(spec, &bytes), VecOk);
      if (order <= 6 || (v == VecVariantGen && order <= 13)) {
        EXPECT_EQ(bytes, 0);
      }
      if (order == 10 && v != VecVariantGen) {
        EXPECT_EQ(bytes, 4128);
      }
      if (order == 14 && v == VecVariantGen) {
        EXPECT_EQ(bytes, 2080);
      }
      if (order >= 17) {
        EXPECT_EQ(bytes, kLarge[v][order - 17]);
      }
      EXPECT_EQ(FftFreeReal32f(spec), VecOk);
    }
  }
}

TEST(FftSpecSizes, TellingRowsAndRefusals) {
  struct Row {
    int order;
    int32_t simd[3], gen[3];
  };
  // Each triple holds record, init and work bytes. The rows sit around changes of plan: at order 5
  // the SIMD variants already have tables while Gen keeps the 116-byte record, at order 12 Gen
  // turns large and its record becomes smaller than the SIMD one, and order 14 is the first row
  // where Gen needs work memory.
  const Row rows[] = {{4, {116, 0, 0}, {116, 0, 0}},
                      {5, {256, 0, 0}, {116, 0, 0}},
                      {6, {384, 0, 0}, {384, 0, 0}},
                      {7, {1280, 0, 544}, {1280, 0, 0}},
                      {10, {8896, 0, 4128}, {8896, 0, 0}},
                      {11, {17600, 2112, 8224}, {17600, 2112, 0}},
                      {12, {35008, 4160, 16416}, {30912, 4160, 0}},
                      {14, {139456, 16448, 65568}, {141024, 18592, 2080}}};
  for (int v : VecTestVariants()) {
    SCOPED_TRACE(VecVariantTag(v));
    const FftSpecRoutines& r = FftRoutines(v);
    for (const Row& row : rows) {
      int32_t got[3];
      ASSERT_EQ(r.sizes(row.order, 2, 0, &got[0], &got[1], &got[2]), VecOk);
      const int32_t* want = v == VecVariantGen ? row.gen : row.simd;
      EXPECT_EQ(std::vector<int32_t>(got, got + 3), std::vector<int32_t>(want, want + 3)) << "order " << row.order;
    }
    // Each output starts at -3, so the sum of -9 after the four refused calls shows that they
    // stored nothing.
    int32_t a = -3, b = -3, c = -3;
    EXPECT_EQ(r.sizes(31, 8, 0, &a, &b, &c), VecErrTransformOrder);
    EXPECT_EQ(r.sizes(5, 8, 0, nullptr, &b, &c), VecErrNullPointer);
    EXPECT_EQ(r.sizes(29, 3, 0, &a, &b, &c), VecErrScalingFlag);
    EXPECT_EQ(r.sizes(28, 4, 0, &a, &b, &c), VecErrTransformOrder);
    EXPECT_EQ(a + b + c, -9);

    // 20000 bytes hold the 17600-byte record of order 11, so the first refusal comes from the
    // missing init buffer and not from the block.
    std::vector<uint8_t> block(20000);
    FftSpecReal32f* spec = nullptr;
    EXPECT_EQ(r.build(&spec, 11, 8, 0, block.data(), nullptr), VecErrNullPointer);
    EXPECT_EQ(r.build(nullptr, 5, 8, 0, block.data(), nullptr), VecErrNullPointer);
    EXPECT_EQ(r.build(&spec, 28, 8, 0, block.data(), nullptr), VecErrTransformOrder);
    EXPECT_EQ(r.build(&spec, 5, 8, 0, nullptr, nullptr), VecErrNullPointer);
    EXPECT_EQ(spec, nullptr);
  }
}

// ---- Layout of every order.

// Split levels of a large complex order, and whether its innermost part is a generic
// unsplit block transform with a combine table.
void Levels(int v, int c, int* levels, bool* combine) {
  const FftSpecRoutines& r = FftRoutines(v);
  *levels = 0;
  *combine = false;
  if (v == VecVariantGen && r.splitFirst[c] == 0) {
    *combine = true;
    return;
  }
  for (;;) {
    ++*levels;
    const int sub = c - r.splitFirst[c];
    if (v == VecVariantGen && (sub == 11 || sub == 12)) *combine = true;
    // Two ways to stop: the rest fits a leaf, or, for Gen, the rest is itself an unsplit block
    // transform.
    if (sub <= kLimits[v].leafMax || (v == VecVariantGen && r.splitFirst[sub] == 0)) return;
    c = sub;
  }
}

// Floats of the twiddle tables (every table but the reversal and the forward real
// table) that the build wrote must each be plus or minus an entry of the sine table.
void ExpectTwiddlesFromSines(const Built& b, int order) {
  int sineOrder;
  const std::vector<float> sines = FftModelSines(order, &sineOrder);
  std::vector<uint32_t> allowed;  // entries are not negative: compare magnitudes
  for (float s : sines) allowed.push_back(Bits(s));
  std::sort(allowed.begin(), allowed.end());
  const FftSpecReal32f& s = *b.spec;
  std::vector<uint32_t> starts = {s.twiddleTable, s.combineTable, s.realForwardTable, s.realInverseTable};
  for (int d = 0; d < 3; ++d) {
    starts.push_back(s.levelBlockTwiddles[d]);
    starts.push_back(s.levelTwiddles[d]);
  }
  // Offset 0 means the record has no such table; left in, it would make the scan start at the
  // record's header.
  starts.erase(std::remove(starts.begin(), starts.end(), 0u), starts.end());
  std::sort(starts.begin(), starts.end());
  // With N = 2^order and Q = N / 4, the inverse table takes 8Q = 2N bytes. It is given its own end
  // because the last table has no following start.
  const uint32_t realEnd = s.realInverseTable + 2 * (uint32_t{1} << order);  // 8Q bytes
  const uint8_t* base = reinterpret_cast<const uint8_t*>(b.spec);
  for (size_t i = 0; i < starts.size(); ++i) {
    // The forward table holds 0.5 * cos and 0.5 - 0.5 * sin, values that need not occur in the
    // sine table. RealSplitTables checks them instead.
    if (starts[i] == s.realForwardTable) continue;
    const uint32_t end = i + 1 < starts.size() ? starts[i + 1] : realEnd;
    for (uint32_t off = starts[i]; off < end; off += 4) {
      uint32_t word;
      std::memcpy(&word, base + off, 4);
      // Read as a float the sentinel is about -2.9e-16, far below the smallest nonzero sine at
      // these orders (about 6e-6 at order 20), so skipping it can't hide a real entry.
      if (word == 0xA5A5A5A5u) continue;
      // The sign bit is masked off because tables store negated sines and cosines from other
      // quadrants, while the allowed list holds magnitudes.
      ASSERT_TRUE(std::binary_search(allowed.begin(), allowed.end(), word & 0x7FFFFFFFu))
          << "offset " << off << " of table at " << starts[i];
    }
  }
}

// Builds one record and compares its header and table offsets with what kLimits and Levels predict
// for the order, then passes the tables to the sine check where the block is small enough to have
// been filled.
void CheckOrder(int v, int order) {
  SCOPED_TRACE(std::string(VecVariantTag(v)) + " order " + std::to_string(order));
  const int flags[4] = {8, 1, 2, 4};
  // The flag rotates with the order, so any four consecutive orders cover all four scaling modes:
  // order 8 gets flag 8, 9 gets 1, 10 gets 2 and 11 gets 4.
  const int flag = flags[order % 4];
  Built b(v, order, flag);
  ASSERT_EQ(b.status, VecOk);
  ASSERT_TRUE(b.block.Intact());
  ASSERT_TRUE(b.init.Intact());
  const FftSpecReal32f& s = *b.spec;
  ASSERT_EQ(reinterpret_cast<uint8_t*>(b.spec), b.block.data);
  EXPECT_EQ(s.id, FftSpecId);
  EXPECT_EQ(s.order, order);
  EXPECT_EQ(s.hint, 1000 + order);
  EXPECT_EQ(s.owned, 0);
  EXPECT_EQ(s.reserved, 0);
  EXPECT_EQ(s.groupCombineTable, 0u);
  // The record stores the work size without the 32 extra bytes that the size routine reports: 4128
  // at order 10 becomes 4096.
  EXPECT_EQ(s.workBytes, b.workBytes ? b.workBytes - 32 : 0);

  const long double n = std::ldexp(1.0L, order);
  EXPECT_EQ(s.scaleForward, flag == 1 || flag == 4);
  EXPECT_EQ(s.scaleInverse, flag == 2 || flag == 4);
  if (flag == 8) {
    EXPECT_EQ(Bits(s.scaleFactor), 0u);
  }
  if (flag == 1 || flag == 2) {
    EXPECT_EQ(s.scaleFactor, std::ldexp(1.0f, -order));
  }
  if (flag == 4) {
    // Flag 4 falls on odd orders, where the square root isn't a power of two and rounding shows.
    // The square root is taken in double, the quotient in long double, and the result is rounded
    // to float; a different sequence could change the last bit.
    EXPECT_EQ(Bits(s.scaleFactor),
              Bits(static_cast<float>(1.0L / static_cast<long double>(std::sqrt(static_cast<double>(n))))));
  }

  const Limits& lim = kLimits[v];
  // The four classes are tested in this order and exclude one another, so each order gets exactly
  // one set of expected tables.
  const bool real = order <= lim.realMax, small = !real && order <= 6,
             medium = !real && !small && order <= lim.mediumMax;
  const bool large = !real && !small && !medium;
  int levels = 0;
  bool combine = false;
  // Levels works on complex orders, hence order - 1.
  if (large) Levels(v, order - 1, &levels, &combine);
  const bool gen = v == VecVariantGen;
  EXPECT_EQ(s.bitRevTable, medium || large ? 84u : 0u);
  EXPECT_EQ(s.twiddleTable != 0, medium || large);
  EXPECT_EQ(s.realForwardTable != 0, !real);
  EXPECT_EQ(s.realInverseTable != 0, !real);
  EXPECT_EQ(s.combineTable != 0, combine);
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(s.levelTwiddles[d] != 0, d < levels) << d;
    EXPECT_EQ(s.levelBlockTwiddles[d] != 0, gen && d < levels) << d;
  }
  // Walks eleven offsets as one array, which relies on those fields being adjacent 32-bit words
  // beginning with twiddleTable. An absent table has offset 0 and passes both checks. The reversal
  // table at 84 isn't a multiple of 32, so it is kept out of this loop.
  const uint32_t* words = &s.twiddleTable;
  for (int w = 0; w < 11; ++w) {
    EXPECT_EQ(words[w] % 32, 0u) << "table word " << 10 + w;
    EXPECT_LT(words[w], static_cast<uint32_t>(b.recordBytes)) << "table word " << 10 + w;
  }
  if (order <= 20 && !real) {
    ASSERT_LE(b.block.size, kFilledBlock);
    ExpectTwiddlesFromSines(b, order);
  }
}

// Orders 17 to 23 run when one variant is under test (the per-variant reruns), so
// that the run over all variants stays short.
TEST(FftSpecLayout, EveryOrderUpTo23) {
  const int top = VecTestVariants().size() == 1 ? 23 : 16;
  for (int v : VecTestVariants()) {
    for (int order = 0; order <= top; ++order) {
      CheckOrder(v, order);
      // An ASSERT inside CheckOrder returns from that function alone, so the loop has to stop
      // itself after a fatal failure.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FftSlowSpecLayout, Orders24To27) {
  if (!FftEnvSlow()) GTEST_SKIP() << "set EK_VEC_SLOW=1";
  for (int v : VecTestVariants()) {
    for (int order = 24; order <= 27; ++order) {
      CheckOrder(v, order);
      if (HasFatalFailure()) return;
    }
  }
}

// ---- Table contents.

TEST(FftTables, Sines) {
  EXPECT_EQ(Bits(FftStaticSines[0]), 0u);
  EXPECT_EQ(FftStaticSines[256], 1.0f);
  EXPECT_EQ(FftStaticSines[1], 0.0061358847f);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int k = 0; k <= 256; ++k) {
    // Sine order 10 means a circle of 1024 steps, so entry k is sin(2 * pi * k / 1024) = sin(k *
    // pi / 512), and 257 entries cover the quarter with both ends.
    ASSERT_EQ(Bits(FftStaticSines[k]), Bits(static_cast<float>(std::sin(k * pi / 512.0L)))) << k;
  }
  for (int v : VecTestVariants()) {
    // Starts at 11 because FftModelSines takes the static table up to order 10.
    for (int order : {11, 12, 16, 20}) {
      int b;
      const std::vector<float> want = FftModelSines(order, &b);
      std::vector<float> got(want.size() + 16, -7.0f);
      float* end = FftRoutines(v).sines(order, got.data());
      EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * 4), 0) << VecVariantTag(v) << " " << order;
      EXPECT_EQ(got[want.size() - 1], 1.0f);
      // The float just past the last entry must keep its filler, even though the returned end
      // pointer is rounded up to the next 32-byte boundary and may lie beyond it.
      EXPECT_EQ(got[want.size()], -7.0f);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(end),
                (reinterpret_cast<uintptr_t>(got.data() + want.size()) + 31) & ~uintptr_t{31});
    }
  }
}

TEST(FftTables, ReversalTablesAndSwapLists) {
  alignas(32) int32_t six[40];
  std::fill(std::begin(six), std::end(six), -1);
  // Sixteen entries and the closing 0 take 68 bytes, and the end is rounded up to 96 bytes, or 24
  // ints. The array's alignment makes that result predictable.
  EXPECT_EQ(FftBuildBitReverseTable_Ssse3(6, six), six + 24);
  EXPECT_EQ(std::vector<int32_t>(six, six + 18),
            (std::vector<int32_t>{0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0, -1}));
  for (int c = 2; c <= 17; ++c) {
    const std::vector<int32_t> table = FftTestReversalTable(c);
    const std::vector<int32_t> list = FftTestSwapList(c);
    // Both forms take 2^(c-2) + 1 words: the list leaves out index 0, names every other index
    // once, and adds two zeros.
    ASSERT_EQ(list.size(), table.size());
    for (auto build : {FftBuildBitReverseTable_Ssse3, FftBuildBitReverseTable_Sse2, FftBuildBitReverseTable_Gen}) {
      std::vector<int32_t> got(table.size() + 8, -1);
      build(c, got.data());
      // Keeps one word past the table, which must still be -1, so a builder that writes too far is
      // caught.
      got.resize(table.size() + 1);
      std::vector<int32_t> want = build == FftBuildBitReverseTable_Gen ? list : table;
      want.push_back(-1);
      ASSERT_EQ(got, want) << "c=" << c;
    }
  }
}

// One 96-byte group: cos and -sin of r, 2r, 3r for r = r0..r0+3 over a circle 2^t.
std::vector<float> ModelGroup(const float* sines, int b, int t, int64_t r0) {
  std::vector<float> g;
  for (int k = 1; k <= 3; ++k) {
    for (int lane = 0; lane < 4; ++lane) g.push_back(FftModelCos(sines, b, t, k * (r0 + lane)));
    for (int lane = 0; lane < 4; ++lane) g.push_back(-FftModelSin(sines, b, t, k * (r0 + lane)));
  }
  return g;
}

::testing::AssertionResult SameValues(const float* got, const std::vector<float>& want) {
  for (size_t i = 0; i < want.size(); ++i) {
    // Plain equality accepts -0.0 for 0.0, which matters for the negated sine of angle 0, and the
    // negated form also rejects NaN.
    if (!(got[i] == want[i]))
      return ::testing::AssertionFailure() << "float " << i << ": " << got[i] << " != " << want[i];
  }
  return ::testing::AssertionSuccess();
}

TEST(FftTables, Twiddles) {
  const float* s = FftStaticSines;
  using Fn = float* (*)(int32_t, const float*, int32_t, float*);
  for (Fn build : {FftBuildTwiddles_Sse41, FftBuildTwiddles_Ssse3, FftBuildTwiddles_Sse3}) {
    for (int c : {6, 7}) {
      std::vector<float> want;
      // Sizes 16 and 64 need 1 and 4 groups of 96 bytes, 480 in all. For c = 7 a last size of 128
      // remains and is covered by a radix-2 step with a single factor, 16 groups of 32 bytes.
      for (auto [t, groups] : {std::pair{4, 1}, std::pair{6, 4}}) {
        for (int g = 0; g < groups; ++g) {
          const std::vector<float> grp = ModelGroup(s, 10, t, 4 * g);
          want.insert(want.end(), grp.begin(), grp.end());
        }
      }
      EXPECT_EQ(want.size() * 4, 480u);
      if (c == 7) {
        for (int g = 0; g < 16; ++g) {
          for (int lane = 0; lane < 4; ++lane) want.push_back(FftModelCos(s, 10, 7, 4 * g + lane));
          for (int lane = 0; lane < 4; ++lane) want.push_back(-FftModelSin(s, 10, 7, 4 * g + lane));
        }
        EXPECT_EQ(want.size() * 4, 480u + 512u);
      }
      alignas(32) float out[2 * 128 + 16];
      std::fill(std::begin(out), std::end(out), -7.0f);
      // The end pointer advances by the full 8 * 2^c bytes, although the last 32 are not written:
      // for c = 6 that is 512 against 480.
      EXPECT_EQ(build(c, s, 10, out), out + (2 << c));
      EXPECT_TRUE(SameValues(out, want)) << "c=" << c;
      EXPECT_EQ(out[want.size()], -7.0f);  // 8M - 32 bytes written
    }
  }
  // Sse2, c = 7: sizes 32 and 128 only.
  std::vector<float> want;
  // Ten groups of 24 floats fill 240 of the 256 floats, so the filler check below reads index 240.
  for (auto [t, groups] : {std::pair{5, 2}, std::pair{7, 8}}) {
    for (int g = 0; g < groups; ++g) {
      const std::vector<float> grp = ModelGroup(s, 10, t, 4 * g);
      want.insert(want.end(), grp.begin(), grp.end());
    }
  }
  alignas(32) float out[256 + 16];
  std::fill(std::begin(out), std::end(out), -7.0f);
  EXPECT_EQ(FftBuildTwiddles_Sse2(7, s, 10, out), out + 256);
  EXPECT_TRUE(SameValues(out, want));
  EXPECT_EQ(out[want.size()], -7.0f);
  // Gen, c = 6: 17 records of six floats.
  std::vector<float> gen(6 * 17 + 8, -7.0f), genWant;
  FftBuildTwiddles_Gen(6, s, 10, gen.data());
  // The end index is included: a quarter of 64 is 16, giving records 0 to 16.
  for (int i = 0; i <= 16; ++i) {
    for (int k = 1; k <= 3; ++k) {
      genWant.push_back(FftModelCos(s, 10, 6, k * i));
      genWant.push_back(-FftModelSin(s, 10, 6, k * i));
    }
  }
  EXPECT_TRUE(SameValues(gen.data(), genWant));
  EXPECT_EQ(gen[6 * 17], -7.0f);
}

TEST(FftTables, RealSplitTables) {
  const float* s = FftStaticSines;
  for (int v : VecTestVariants()) {
    SCOPED_TRACE(VecVariantTag(v));
    // Gen is tested at order 6 and the others at order 5, the lowest orders past realMax and so
    // the first to have these tables. Gen stores plain pairs for k = 0 to 15.
    if (v == VecVariantGen) {
      Built b(v, 6, 8);
      const float* f = b.spec->RealForwardTable();
      const float* i = b.spec->RealInverseTable();
      for (int k = 0; k < 16; ++k) {
        const long double co = FftModelCos(s, 10, 6, k), si = FftModelSin(s, 10, 6, k);
        EXPECT_EQ(Bits(f[2 * k]), Bits(static_cast<float>(0.5L * co))) << k;
        EXPECT_EQ(Bits(f[2 * k + 1]), Bits(static_cast<float>(0.5L - 0.5L * si))) << k;
        EXPECT_TRUE(i[2 * k] == static_cast<float>(co) && i[2 * k + 1] == static_cast<float>(-si)) << k;
      }
      continue;
    }
    Built b(v, 5, 8);
    const float* f = b.spec->RealForwardTable();
    const float* inv = b.spec->RealInverseTable();
    // Each group of eight floats holds four cosine terms and then four sine terms, with
    // neighbouring bins swapped. Group 0 holds k = 2, 1, 4, 3 and group 1 holds 6, 5, 8, 7, so the
    // table starts at bin 1 and ends with bin 8.
    const int lanes[4] = {2, 1, 4, 3};
    for (int g = 0; g < 2; ++g) {
      for (int l = 0; l < 4; ++l) {
        const int k = 4 * g + lanes[l];
        const float co = FftModelCos(s, 10, 5, k), si = FftModelSin(s, 10, 5, k);
        EXPECT_EQ(Bits(f[8 * g + l]), Bits(0.5f * co)) << k;
        // The subtraction is done in double and rounded once to float; the bit comparison depends
        // on that.
        EXPECT_EQ(Bits(f[8 * g + 4 + l]), Bits(static_cast<float>(0.5 - 0.5 * static_cast<double>(si)))) << k;
        EXPECT_TRUE(inv[8 * g + l] == co && inv[8 * g + 4 + l] == -si) << k;
      }
    }
    // The last bin (k = Q = 8, group 1, lane 2).
    EXPECT_TRUE(f[8 + 2] == 0 && f[12 + 2] == 0 && inv[8 + 2] == 0 && inv[12 + 2] == -1.0f);
  }
}

// Avx at complex order 18 (first 4, sub 14, tile 10): the column-pass table in the
// order the large transform reads it.
TEST(FftTables, ColumnPassTableAvx) {
  const auto& vs = VecTestVariants();
  if (std::find(vs.begin(), vs.end(), int{VecVariantAvx}) == vs.end()) GTEST_SKIP() << "Avx not under test";
  Built b(VecVariantAvx, 19, 8);
  ASSERT_EQ(b.status, VecOk);
  int sb;
  const std::vector<float> sines = FftModelSines(19, &sb);
  const int c = 18, first = 4, sub = 14, w = 64;
  const int64_t e = int64_t{1} << sub;
  std::vector<float> want;
  want.reserve(2 * ((int64_t{1} << c) - e));
  // Columns go in blocks of 64, and both radix-4 passes (i = 16 and 18) are listed for a block
  // before the next begins. The passes have 1 and 4 values of j, so each four columns take 5
  // groups of 24 floats, and 4096 * 120 = 491520 floats in total.
  for (int64_t block = 0; block < e; block += w) {
    for (int i = sub + 2; i <= c; i += 2) {
      for (int64_t j = 0; j < (int64_t{1} << (i - sub - 2)); ++j) {
        for (int64_t col = block; col < block + w; col += 4) {
          for (int k = 1; k <= 3; ++k) {
            for (int l = 0; l < 4; ++l) want.push_back(FftModelCos(sines.data(), sb, i, k * (col + l + e * j)));
            for (int l = 0; l < 4; ++l) want.push_back(-FftModelSin(sines.data(), sb, i, k * (col + l + e * j)));
          }
        }
      }
    }
  }
  (void)first;
  ASSERT_EQ(want.size() * 4, 8u * ((1u << 18) - (1u << 14)));
  const float* t = b.spec->LevelTwiddles(0);
  EXPECT_TRUE(SameValues(t, want));
  // The next table starts 8 * 2^18 bytes on, while 8 * (2^18 - 2^14) are written. The remainder is
  // unused, so the word after the last factor still holds the sentinel.
  EXPECT_EQ(b.spec->realForwardTable - b.spec->levelTwiddles[0], 8u << 18);
  uint32_t tail;
  std::memcpy(&tail, t + want.size(), 4);
  EXPECT_EQ(tail, 0xA5A5A5A5u);
}

// Gen at complex order 13 (first 6): rows in bit-reversed order, four columns interleaved.
TEST(FftTables, LevelTableGen) {
  const auto& vs = VecTestVariants();
  if (std::find(vs.begin(), vs.end(), int{VecVariantGen}) == vs.end()) GTEST_SKIP() << "Gen not under test";
  Built b(VecVariantGen, 14, 8);
  ASSERT_EQ(b.status, VecOk);
  int sb;
  const std::vector<float> sines = FftModelSines(14, &sb);
  std::vector<float> want;
  for (int64_t g = 0; g < 32; ++g) {
    for (int64_t i = 0; i < 64; ++i) {
      for (int l = 0; l < 4; ++l) {
        // Column 4g + l times the reversed row number, over a circle of 2^13. For g = 0 and i = 1
        // the reversed row is 32, so the four lanes hold powers 0, 32, 64 and 96.
        const int64_t p = (4 * g + l) * FftRev(i, 6);
        want.push_back(FftModelCos(sines.data(), sb, 13, p));
        want.push_back(-FftModelSin(sines.data(), sb, 13, p));
      }
    }
  }
  EXPECT_TRUE(SameValues(b.spec->LevelTwiddles(0), want));
  // Block twiddles of the 64-point short transforms, leaf twiddles of order 7.
  std::vector<float> block(6 * 17 + 8), leaf(6 * 33 + 8);
  FftBuildTwiddles_Gen(6, sines.data(), sb, block.data());
  FftBuildTwiddles_Gen(7, sines.data(), sb, leaf.data());
  // Compared byte for byte with direct calls of the same builder, whose values the Twiddles test
  // checks for order 6. A table of order c has 2^c / 4 + 1 records of six floats: 17 for order 6
  // and 33 for order 7.
  EXPECT_EQ(std::memcmp(b.spec->LevelBlockTwiddles(0), block.data(), 6 * 17 * 4), 0);
  EXPECT_EQ(std::memcmp(b.spec->TwiddleTable(), leaf.data(), 6 * 33 * 4), 0);
}

}  // namespace
