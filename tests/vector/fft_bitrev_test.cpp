// Bit reversal of every variant: group members, swap-list members, the generic pair,
// and the tile-table builders.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "tests/vector/fft_test_util.h"

namespace {

using InPlaceFn = std::function<void(uint8_t*, int32_t, const int32_t*)>;
using CopyFn = std::function<void(const uint8_t*, uint8_t*, int32_t, const int32_t*)>;

// n elements of `width` bytes in natural (or reversed) order, each 4-byte word
// naming its element (low 28 bits) and its place in the element.
const std::vector<uint8_t>& Pattern(int m, int width, bool reversed) {
  // The cache keeps one pattern for each (m, width, reversed) asked for. Map nodes do not move, so
  // a returned reference stays valid while other patterns are added.
  static std::map<std::tuple<int, int, bool>, std::vector<uint8_t>> cache;
  std::vector<uint8_t>& p = cache[{m, width, reversed}];
  if (p.empty()) {
    const int64_t n = int64_t{1} << m;
    p.resize(n * width);
    for (int64_t j = 0; j < n; ++j) {
      const int64_t i = reversed ? FftRev(j, m) : j;
      for (int w = 0; w < width / 4; ++w) {
        // Word 1 of element 5 is 0x10000005. The index has 28 bits and w is at most 3 for the
        // widest element used here, 16 bytes, so the two fields do not overlap.
        const uint32_t word = static_cast<uint32_t>(i) | (static_cast<uint32_t>(w) << 28);
        std::memcpy(p.data() + j * width + 4 * w, &word, 4);
      }
    }
  }
  return p;
}

void FillIndexed(uint8_t* p, int m, int width) {
  const std::vector<uint8_t>& want = Pattern(m, width, false);
  std::memcpy(p, want.data(), want.size());
}

::testing::AssertionResult Holds(const uint8_t* p, int m, int width, bool reversed) {
  const std::vector<uint8_t>& want = Pattern(m, width, reversed);
  // The whole block is compared at once; the search word by word runs only after a mismatch, to
  // name the element.
  if (std::memcmp(p, want.data(), want.size()) == 0) return ::testing::AssertionSuccess();
  for (size_t i = 0; i < want.size(); i += 4) {
    if (std::memcmp(p + i, want.data() + i, 4) != 0) {
      uint32_t got, expected;
      std::memcpy(&got, p + i, 4);
      std::memcpy(&expected, want.data() + i, 4);
      return ::testing::AssertionFailure()
             << "element " << i / width << " holds " << (got & 0xFFFFFFF) << ", want " << (expected & 0xFFFFFFF);
    }
  }
  return ::testing::AssertionSuccess();
}

// A reusable area with guard bytes before and after the part in use (fresh large
// buffers per call would cost more than the kernels).
class Area {
 public:
  static constexpr size_t kGuard = 64;
  uint8_t* Use(size_t size, size_t misalignment) {
    // Room for both guards, up to 63 bytes lost to rounding, and a misalignment of up to 65 bytes.
    // Growing may move the storage, so a pointer from an earlier Use must not be kept.
    if (storage_.size() < size + 2 * kGuard + 128) storage_.resize(size + 2 * kGuard + 128);
    // The guard size is added before rounding up to 64 bytes, so the 64 bytes below data_ still
    // lie inside the storage.
    uintptr_t base = (reinterpret_cast<uintptr_t>(storage_.data()) + kGuard + 63) & ~uintptr_t{63};
    data_ = reinterpret_cast<uint8_t*>(base) + misalignment;
    size_ = size;
    // The guards are written anew on each call because their place depends on size and
    // misalignment.
    std::memset(data_ - kGuard, 0xA5, kGuard);
    std::memset(data_ + size, 0xA5, kGuard);
    return data_;
  }
  bool Intact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      // The cast to a signed type lets the index run from -1 down to -64. Use must have been
      // called first, since data_ starts as null.
      if (data_[-1 - static_cast<ptrdiff_t>(i)] != 0xA5 || data_[size_ + i] != 0xA5) return false;
    }
    return true;
  }

 private:
  std::vector<uint8_t> storage_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
Area& AreaA() {
  static Area a;
  return a;
}
// A second area, so that a copy can have its source and its destination live at the same time.
Area& AreaB() {
  static Area b;
  return b;
}

struct InPlaceCase {
  std::string name;
  int width;
  // The first entry is the one still used above 2^12 elements, so the aligned case, 0, has to
  // stand first.
  std::vector<size_t> misalignments;
  InPlaceFn fn;
};
struct CopyCase {
  std::string name;
  int width;
  std::vector<size_t> misalignments;
  CopyFn fn;
};

// Wraps a typed kernel as a function on bytes, so one list can hold cases of different element
// types. n counts elements of `width` bytes, not values of T.
template <class T>
InPlaceFn In(void (*f)(T*, int32_t, const int32_t*)) {
  return [f](uint8_t* d, int32_t n, const int32_t* t) { f(reinterpret_cast<T*>(d), n, t); };
}
template <class T>
CopyFn Cp(void (*f)(const T*, T*, int32_t, const int32_t*)) {
  return [f](const uint8_t* s, uint8_t* d, int32_t n, const int32_t* t) {
    f(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(d), n, t);
  };
}

// Misaligned data up to 2^12 elements; the largest sizes aligned only.
constexpr int kMisalignedOrders = 12;

// Bit reversal is its own inverse: the first call must give reversed order and the second must
// bring natural order back. A failed ASSERT leaves this helper only, so the tests look at
// HasFatalFailure afterwards.
void RunInPlace(const InPlaceCase& c, int m, const int32_t* table) {
  const int64_t n = int64_t{1} << m;
  for (size_t mis : c.misalignments) {
    if (mis != c.misalignments[0] && m > kMisalignedOrders) break;
    SCOPED_TRACE(c.name + " m=" + std::to_string(m) + " misalignment " + std::to_string(mis));
    uint8_t* buf = AreaA().Use(n * c.width, mis);
    FillIndexed(buf, m, c.width);
    c.fn(buf, static_cast<int32_t>(n), table);
    ASSERT_TRUE(Holds(buf, m, c.width, true));
    c.fn(buf, static_cast<int32_t>(n), table);
    ASSERT_TRUE(Holds(buf, m, c.width, false));
    ASSERT_TRUE(AreaA().Intact());
  }
}

void RunCopy(const CopyCase& c, int m, const int32_t* table) {
  const int64_t n = int64_t{1} << m;
  for (size_t mis : c.misalignments) {
    if (mis != c.misalignments[0] && m > kMisalignedOrders) break;
    SCOPED_TRACE(c.name + " m=" + std::to_string(m) + " misalignment " + std::to_string(mis));
    uint8_t* src = AreaA().Use(n * c.width, mis);
    uint8_t* dst = AreaB().Use(n * c.width, mis);
    FillIndexed(src, m, c.width);
    // The area is reused and may still hold the right answer of an earlier case; the fill makes
    // elements that the kernel does not write show up.
    std::memset(dst, 0xEE, n * c.width);
    c.fn(src, dst, static_cast<int32_t>(n), table);
    ASSERT_TRUE(Holds(dst, m, c.width, true));
    ASSERT_TRUE(Holds(src, m, c.width, false));
    ASSERT_TRUE(AreaA().Intact() && AreaB().Intact());
  }
}

// n = 8 .. 2^18 covers both walks of every copy (turns at 2^15, 2^16 and 2^17).
TEST(FftBitReverse, GroupMembersReverseEverySize) {
  for (const FftBitRevMembers& v : FftMembersUnderTest()) {
    SCOPED_TRACE(VecVariantTag(v.variant));
    std::vector<InPlaceCase> inPlace = {{"InPlace", 8, {0, 8}, In(v.inPlace)},
                                        {"InPlace32f", 4, {0, 8, 4}, In(v.inPlace32f)}};
    std::vector<CopyCase> copies = {{"Copy", 8, {0, 8}, Cp(v.copy)}, {"Copy32f", 4, {0, 8, 4}, Cp(v.copy32f)}};
    // One null test stands for four members: the 64f and 64fc pointers are taken to be set
    // together.
    if (v.inPlace64f) {
      inPlace.push_back({"InPlace64f", 8, {0, 8}, In(v.inPlace64f)});
      inPlace.push_back({"InPlace64fc", 16, {0, 8}, In(v.inPlace64fc)});
      copies.push_back({"Copy64f", 8, {0, 8}, Cp(v.copy64f)});
      copies.push_back({"Copy64fc", 16, {0, 8}, Cp(v.copy64fc)});
    }
    for (int m = 3; m <= 18; ++m) {
      const std::vector<int32_t> table = FftTestReversalTable(m);
      for (const auto& c : inPlace) RunInPlace(c, m, table.data());
      for (const auto& c : copies) RunCopy(c, m, table.data());
      if (HasFatalFailure()) return;
    }
  }
}

// The swap-list members never read the list where they need none (null is passed).
TEST(FftBitReverse, SwapListMembersReverseEverySize) {
  // The cases of all variants are gathered first, so that each order builds its swap list once for
  // all of them.
  std::vector<InPlaceCase> inPlace;
  std::vector<CopyCase> copies;
  int maxOrder = 14;
  for (const FftBitRevMembers& v : FftMembersUnderTest()) {
    const std::string tag = VecVariantTag(v.variant);
    inPlace.push_back({tag + " Tile", 8, {0, 8, 4}, In(v.tile)});
    inPlace.push_back({tag + " Tile32f", 4, {0, 4}, In(v.tile32f)});
    inPlace.push_back({tag + " Tile64s", 8, {0, 4}, In<void>(v.tile64s)});
    copies.push_back({tag + " TileCopy", 8, {0, 8, 4}, Cp(v.tileCopy)});
    copies.push_back({tag + " TileCopy32f", 4, {0, 4}, Cp(v.tileCopy32f)});
    if (v.tile64f) {
      inPlace.push_back({tag + " Tile64f", 8, {0, 8}, In(v.tile64f)});
      inPlace.push_back({tag + " Tile64fc", 16, {0, 8}, In(v.tile64fc)});
    }
  }
  for (int v : VecTestVariants()) {
    if (v != VecVariantGen) continue;
    inPlace.push_back({"Gen InPlace", 8, {0, 8}, In(FftBitReverseInPlace_Gen)});
    copies.push_back({"Gen Copy", 8, {0, 8}, Cp(FftBitReverseCopy_Gen)});
    maxOrder = 18;
  }
  for (int m = 0; m <= maxOrder; ++m) {
    const std::vector<int32_t> list = m >= 2 ? FftTestSwapList(m) : std::vector<int32_t>();
    for (const auto& c : inPlace) {
      // rfind at position 0 is a prefix test: above order 14 only the cases whose name starts with
      // Gen go on.
      if (m > 14 && c.name.rfind("Gen", 0) != 0) continue;
      // One or two elements have nothing to swap, so natural order is expected after a single call
      // with a null list.
      if (m < 2) {
        const int64_t n = int64_t{1} << m;
        uint8_t* buf = AreaA().Use(n * c.width, c.misalignments[0]);
        FillIndexed(buf, m, c.width);
        c.fn(buf, static_cast<int32_t>(n), nullptr);
        ASSERT_TRUE(Holds(buf, m, c.width, false)) << c.name;
        ASSERT_TRUE(AreaA().Intact());
      } else {
        RunInPlace(c, m, list.data());
      }
    }
    for (const auto& c : copies) {
      if (m > 14 && c.name.rfind("Gen", 0) != 0) continue;
      // The copies get null up to order 2, one order further than the in-place members, which
      // receive the list from order 2 on.
      RunCopy(c, m, m >= 3 ? list.data() : nullptr);
    }
    if (HasFatalFailure()) return;
  }
}

TEST(FftBitReverse, SmallOrdersMoveOnlyTheirPairs) {
  const std::vector<int32_t> table4 = FftTestReversalTable(4);
  // Slot j holds the 4-bit reversal of j: 1 = 0001 gives 1000 = 8, and 3 = 0011 gives 1100 = 12.
  const std::vector<uint32_t> want16 = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (const FftBitRevMembers& v : FftMembersUnderTest()) {
    SCOPED_TRACE(VecVariantTag(v.variant));
    float eight[16], out[16];
    // Element j is the pair (j, j + 0.5). The in-place check reads the first floats of the pairs,
    // the copy check below the second ones.
    for (int i = 0; i < 16; ++i) eight[i] = static_cast<float>(i / 2) + (i % 2 ? 0.5f : 0.0f);
    v.inPlace(eight, 8, nullptr);  // n = 8 reads no table
    const int wantInPlace[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(eight[2 * i], static_cast<float>(wantInPlace[i])) << i;
    for (int i = 0; i < 16; ++i) eight[i] = static_cast<float>(i / 2);
    v.copy(eight, out, 8, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i + 1], static_cast<float>(wantInPlace[i])) << i;
    uint32_t sixteen[16];
    for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i;
    // The integers travel as float bit patterns, so they come back intact only if the kernel moves
    // words without arithmetic on them.
    v.inPlace32f(reinterpret_cast<float*>(sixteen), 16, table4.data());
    EXPECT_EQ(std::vector<uint32_t>(sixteen, sixteen + 16), want16);
  }
  for (int v : VecTestVariants()) {
    if (v != VecVariantGen) continue;
    // With two bits only 1 = 01 and 2 = 10 change places; 0 and 3 stay.
    const std::vector<int32_t> list = FftTestSwapList(2);
    float four[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    FftBitReverseInPlace_Gen(four, 4, list.data());
    EXPECT_EQ(std::vector<float>(four, four + 8), (std::vector<float>{0, 0, 2, 2, 1, 1, 3, 3}));
  }
}

TEST(FftBitReverse, TileBuilders) {
  using ListFn = int32_t* (*)(int32_t, int32_t*);
  using TablesFn = int32_t* (*)(int32_t, int32_t, int32_t*);
  const ListFn lists[] = {FftBuildTileSwapList_Avx, FftBuildTileSwapList_Sse3};
  const TablesFn tables[] = {FftBuildTileTables_Avx, FftBuildTileTables_Sse3};
  std::vector<std::vector<int32_t>> outputs;
  for (int b = 0; b < 2; ++b) {
    alignas(32) int32_t buf[1100];
    std::fill(std::begin(buf), std::end(buf), -1);
    int32_t* end = lists[b](12, buf);
    EXPECT_EQ(end, buf + 1032);  // 1025 entries, rounded to 32 bytes
    const std::vector<int32_t> want = FftTestSwapList(12);
    // The entries are 4 * k for ten-bit k. 2^5 = 32 values of k read the same reversed, which
    // leaves (1024 - 32) / 2 = 496 pairs in 992 slots.
    ASSERT_EQ(want.size(), 1025u);
    EXPECT_EQ(std::vector<int32_t>(buf, buf + 1025), want);
    EXPECT_EQ(buf[992], 0);         // 496 pairs end at slot 992
    EXPECT_EQ(buf[993], 4 * 1023);  // singles descending from the largest
    // 48 is 0000110000 in ten bits. Slots 993 to 1023 hold the 31 self-reversed values other than
    // 0.
    EXPECT_EQ(buf[1023], 4 * 48);   // ... to the smallest self-reversed k
    EXPECT_EQ(buf[1025], -1);
    // For these arguments nothing is written and the pointer comes back as given, not rounded,
    // although slot 1050 is off a 32-byte boundary.
    for (int t : {0, 1}) {
      EXPECT_EQ(lists[b](t, buf + 1050), buf + 1050);
      EXPECT_EQ(buf[1050], -1);
    }

    std::fill(std::begin(buf), std::end(buf), -1);
    // Order 12 less two 6-bit tile indices leaves 0 bits, hence a single partner entry, 0.
    // Starting at slot 1 shows that the end is rounded by address: 1 + 1 + 1025 = 1027 becomes
    // 1032.
    end = tables[b](12, 6, buf + 1);
    EXPECT_EQ(end, buf + 1032);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(std::vector<int32_t>(buf + 2, buf + 1027), want);

    // Complex order 20, tiles of 64 x 64: 256 partners 64 * rev8(j), then the list.
    std::vector<int32_t> big(256 + 1025 + 64, -1);
    tables[b](20, 6, big.data());
    for (int j = 0; j < 256; ++j) ASSERT_EQ(big[j], 64 * FftRev(j, 8)) << j;
    EXPECT_EQ(std::vector<int32_t>(big.begin() + 256, big.begin() + 256 + 1025), want);
    outputs.push_back(big);
  }
  // The vectors are compared whole, with their tails of -1, so both builders must also leave the
  // same slots unwritten.
  EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
