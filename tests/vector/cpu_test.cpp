/*
 * Tests processor detection, variant choice, cache size queries and the aligned allocator. A
 * detection test describes a processor in a FakeCpu, installs it with ScopedFakeCpu and then calls
 * the library, which takes its CPUID and XCR0 answers from the fake. Feature masks and maximum
 * cache sizes are remembered after the first query, so each case installs its fake anew, while the
 * probe for large caches asks again at each call. The allocator test swaps the global handler
 * table for recording functions and puts it back.
 */
#include "tests/vector/vec_test_util.h"
#include "vector/ek_cpu.h"
#include "vector/ek_vec_core.h"
#include "vector/ek_vec_dispatch.h"
#include "vector/ek_vec_status.h"

namespace {

constexpr int kSse3 = 0, kSsse3 = 9, kSse41 = 19, kSse42 = 20, kMovbe = 22, kAes = 25, kOsxsave = 27, kAvx = 28;

struct InitCase {
  const char* name;
  FakeCpu cpu;
  int32_t status;
  int32_t index;
};

FakeCpu Cpu(std::initializer_list<int> ecxBits, uint64_t xcr0 = 0, const char* vendor = "GenuineIntel") {
  FakeCpu c = FakeCpu::WithSse2();
  for (int b : ecxBits) c.Ecx(b);
  c.xcr0 = xcr0;
  c.vendor = vendor;
  return c;
}

TEST(VecCpuInitTest, ChoosesTheIndexFromTheFeatureMask) {
  FakeCpu noCpuid = Cpu({kSse41});
  noCpuid.hasCpuid = false;
  FakeCpu bare;  // no SSE at all
  // Index 5 needs AVX and OSXSAVE from CPUID and also bits 1 and 2 of XCR0, the SSE and YMM state:
  // 0x7 has both, while 0x3 and 0x1 lack bit 2, so the choice falls back to the best SSE level.
  // Status 20 does not stop the choice: the processor of another vendor still gets index 4.
  const InitCase cases[] = {
      {"avx with wide registers saved", Cpu({kSse3, kSsse3, kSse41, kOsxsave, kAvx}, 0x7), 0, 5},
      {"avx, OS saves no YMM state", Cpu({kSse3, kSsse3, kSse41, kOsxsave, kAvx}, 0x3), 0, 4},
      {"avx without OSXSAVE", Cpu({kSse3, kSsse3, kSse41, kAvx}, 0x7), 0, 4},
      {"avx without OS support and no SSE4.1", Cpu({kSse3, kSsse3, kOsxsave, kAvx}, 0x1), 0, 3},
      {"sse4.1", Cpu({kSse3, kSsse3, kSse41, kSse42}), 0, 4},
      {"ssse3 with movbe", Cpu({kSse3, kSsse3, kMovbe}), 0, 3},
      {"sse3", Cpu({kSse3, kSse42, kAes}), 0, 2},
      {"sse2", Cpu({}), 0, 1},
      {"nothing", bare, 0, 0},
      {"no cpuid", noCpuid, 20, 0},
      {"other vendor", Cpu({kSse3, kSsse3, kSse41}, 0, "AuthenticAMD"), 20, 4},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVariant keep(3);
    ScopedFakeCpu fake(c.cpu);
    EXPECT_EQ(VecCpuInit(), c.status);
    EXPECT_EQ(VecDispatchIndex, c.index);
  }
}

TEST(VecCpuInitTest, XgetbvRunsOnlyWithOsxsaveAndAvx) {
  // XGETBV is an invalid instruction unless OSXSAVE is set. This fake would report full wide state
  // in XCR0, but without the OSXSAVE bit it must not be asked, and the mask must not claim that
  // support.
  FakeCpu c = Cpu({kSse41, kAvx}, 0x7);
  ScopedFakeCpu fake(c);
  uint64_t mask = 0;
  ASSERT_EQ(VecCpuFeatureMask(&mask), 1);
  EXPECT_EQ(c.xgetbvCalls, 0);
  EXPECT_EQ(mask & VecCpuOsSavesWideRegisters, 0u);
}

TEST(VecCpuFeaturesTest, MaskBitsComeFromLeafOne) {
  FakeCpu c = FakeCpu::WithSse2();
  c.Ecx(0).Ecx(1).Ecx(9).Ecx(19).Ecx(20).Ecx(22).Ecx(25).Ecx(27).Ecx(28);
  c.xcr0 = 0x6;
  c.leaf1.ecx |= 0x80000000u;  // unrelated bit
  ScopedFakeCpu fake(c);
  uint64_t mask = 0;
  ASSERT_EQ(VecCpuFeatureMask(&mask), 1);
  EXPECT_EQ(mask, 0xFFFu);
  // Remembered: the fake is not asked again.
  const int calls = c.cpuidCalls;
  mask = 0;
  ASSERT_EQ(VecCpuFeatureMask(&mask), 1);
  EXPECT_EQ(mask, 0xFFFu);
  EXPECT_EQ(c.cpuidCalls, calls);
}

TEST(VecCpuFeaturesTest, GetCpuFeaturesStatusesAndTheMarkerQuery) {
  FakeCpu c = Cpu({kSse3});
  c.leaf2 = {0x11, 0x22, 0x33, 0x44};
  {
    ScopedFakeCpu fake(c);
    VecCpuidRegisters regs{9, 9, 9, 9};
    EXPECT_EQ(VecGetCpuFeatures(nullptr, &regs), -8);
    EXPECT_EQ(regs.eax, 9u);
    EXPECT_EQ(regs.edx, 9u);

    uint64_t mask = 0;
    EXPECT_EQ(VecGetCpuFeatures(&mask, &regs), 0);
    EXPECT_EQ(mask, VecCpuMmx | VecCpuSse | VecCpuSse2 | VecCpuSse3);
    EXPECT_EQ(regs.ecx, c.leaf1.ecx);
    EXPECT_EQ(regs.edx, c.leaf1.edx);

    // The marker passed in through mask turns the call into a raw CPUID query: regs.eax names the
    // leaf, here 2, and receives its output. The mask itself is replaced by the real features, so
    // the marker has to be set again before each query.
    mask = VecCpuidQueryMarker;
    regs = {2, 0, 0, 0};
    EXPECT_EQ(VecGetCpuFeatures(&mask, &regs), 0);
    EXPECT_EQ(mask, VecCpuMmx | VecCpuSse | VecCpuSse2 | VecCpuSse3);
    EXPECT_EQ(regs.eax, 0x11u);
    EXPECT_EQ(regs.edx, 0x44u);
  }
  FakeCpu none;
  none.hasCpuid = false;
  ScopedFakeCpu fake(none);
  uint64_t mask = 5;
  // Without CPUID the status is 36 and the mask keeps its old value; the register pointer is null
  // here.
  EXPECT_EQ(VecGetCpuFeatures(&mask, nullptr), 36);
  EXPECT_EQ(mask, 5u);
  EXPECT_EQ(VecCpuFeatureMask(&mask), 0);
}

TEST(VecCpuInitTest, ByTypeMapsCodesAndRejectsUnknownOnes) {
  const struct {
    int32_t code, index;
  } known[] = {{-1, 0}, {0, 0},  {5, 0},  {16, 0}, {64, 0}, {96, 0}, {6, 1},  {7, 1},  {9, 1},
               {17, 1}, {65, 1}, {8, 2},  {10, 2}, {11, 2}, {32, 2}, {66, 2}, {33, 3}, {34, 3},
               {36, 3}, {67, 3}, {35, 4}, {37, 4}, {38, 4}, {68, 4}, {69, 4}, {70, 5}};
  ScopedVariant keep(0);
  for (const auto& k : known) {
    VecDispatchIndex = 2;
    EXPECT_EQ(VecCpuInitByType(k.code), 0) << k.code;
    EXPECT_EQ(VecDispatchIndex, k.index) << k.code;
  }
  // The first four lie directly after the accepted codes 96, 11, 38 and 70. A rejected code must
  // leave the current index as it was.
  for (int32_t bad : {97, 12, 39, 71, -2, 1000}) {
    VecDispatchIndex = 3;
    EXPECT_EQ(VecCpuInitByType(bad), 21) << bad;
    EXPECT_EQ(VecDispatchIndex, 3) << bad;
  }
}

TEST(EkCpuFlagsTest, DetectSetsTheSixFlags) {
  FakeCpu c = FakeCpu::WithSse2();
  // SSSE3 and SSE4.2 without SSE3 and SSE4.1, a mix that shows each flag is read from its own bit
  // and not inferred from a higher level.
  c.Ecx(kSsse3).Ecx(kSse42);
  ScopedFakeCpu fake(c);
  EkDetectCpuFeatures();
  EXPECT_EQ(EkCpuHasSse, 1);
  EXPECT_EQ(EkCpuHasSse2, 1);
  EXPECT_EQ(EkCpuHasSse3, 0);
  EXPECT_EQ(EkCpuHasSsse3, 1);
  EXPECT_EQ(EkCpuHasSse41, 0);
  EXPECT_EQ(EkCpuHasSse42, 1);
}

// Leaf 4 sub-leaf: type, level ignored; ways, partitions, line size, sets.
VecCpuidRegisters Cache(uint32_t type, uint32_t ways, uint32_t partitions, uint32_t line, uint32_t sets) {
  // Leaf 4 stores each count minus one: ways from bit 22, partitions from bit 12 and line size
  // from bit 0 of EBX, and sets in ECX. The cache size is the product of the four, for example 16
  // * 1 * 64 * 8192 = 8 MiB.
  return {type, ((ways - 1) << 22) | ((partitions - 1) << 12) | (line - 1), sets - 1, 0};
}

TEST(VecMaxCacheSizeTest, LeafFourGivesTheLargestDataOrUnifiedCache) {
  FakeCpu c = Cpu({});
  c.maxLeaf = 4;
  c.leaf4 = {Cache(1, 8, 1, 64, 64),       // 32 KiB data
             Cache(2, 8, 1, 64, 128),      // 64 KiB instruction: skipped
             Cache(3, 16, 1, 64, 8192),    // 8 MiB unified
             Cache(0, 16, 1, 64, 65536),   // end of list
             Cache(3, 16, 1, 64, 65536)};  // never reached
  ScopedFakeCpu fake(c);
  int32_t size = -1;
  EXPECT_EQ(VecMaxCacheSize(nullptr), -8);
  EXPECT_EQ(VecMaxCacheSize(&size), 0);
  EXPECT_EQ(size, 8 << 20);
  const int calls = c.cpuidCalls;
  size = -1;
  EXPECT_EQ(VecMaxCacheSize(&size), 0);
  EXPECT_EQ(size, 8 << 20);
  EXPECT_EQ(c.cpuidCalls, calls);
}

TEST(VecMaxCacheSizeTest, StatusesAreRememberedWhateverTheyAre) {
  struct Case {
    const char* name;
    FakeCpu cpu;
    int32_t status, size;
  };
  FakeCpu noCpuid = Cpu({});
  noCpuid.hasCpuid = false;
  FakeCpu lowLeaf = Cpu({});
  lowLeaf.maxLeaf = 1;
  FakeCpu amd = Cpu({}, 0, "AuthenticAMD");
  amd.leaf4 = {Cache(3, 16, 1, 64, 1024)};
  FakeCpu leaf2 = Cpu({});
  leaf2.maxLeaf = 3;
  leaf2.Leaf2({0x2C, 0x43, 0x7D, 0x30});  // 512 KiB and 2 MiB listed: the larger one
  FakeCpu leaf2None = Cpu({});
  leaf2None.maxLeaf = 2;
  leaf2None.Leaf2({0x2C, 0x30});
  FakeCpu leaf2Twice = leaf2;
  // The low byte of leaf 2 EAX says how often the leaf must be run; a count of 2 is refused here.
  leaf2Twice.leaf2.eax = 0x02;
  FakeCpu leaf2Invalid = leaf2;
  // Bit 31 set means that the register holds no descriptors.
  leaf2Invalid.leaf2.edx |= 0x80000000u;  // the register holding 0x7D carries nothing
  leaf2Invalid.leaf2.ecx = 0;
  leaf2Invalid.leaf2.ebx = 0x7D43;  // both now in EBX
  FakeCpu noCaches = Cpu({});
  noCaches.leaf4 = {Cache(2, 8, 1, 64, 64)};
  // Status 36 means that the caches could not be queried at all, 37 that the query gave no usable
  // size.
  const Case cases[] = {
      {"no cpuid", noCpuid, 36, 0},
      {"highest leaf 1", lowLeaf, 36, 0},
      {"other vendor", amd, 36, 0},
      {"leaf 2 descriptors", leaf2, 0, 2 << 20},
      {"leaf 2 unknown bytes", leaf2None, 37, 0},
      {"leaf 2 needs two runs", leaf2Twice, 37, 0},
      {"invalid register skipped", leaf2Invalid, 0, 2 << 20},
      {"only instruction caches", noCaches, 37, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScopedFakeCpu fake(k.cpu);
    // The second round reads the remembered answer. The size is reset to -1 first, so a failing
    // call is also shown to write 0.
    for (int round = 0; round < 2; ++round) {
      int32_t size = -1;
      EXPECT_EQ(VecMaxCacheSize(&size), k.status);
      EXPECT_EQ(size, k.size);
    }
  }
}

TEST(VecCacheDescriptorsTest, TableIsOrderedFromTheLargestDown) {
  int rows = 0;
  while (VecCacheDescriptors[rows].key != 0) {
    if (rows > 0) {
      EXPECT_LE(VecCacheDescriptors[rows].size, VecCacheDescriptors[rows - 1].size) << rows;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 55);
  // VecLargeCacheDescriptorCount splits the ordered table: the rows before it are 512 KiB or more,
  // and the row at it is 384 KiB.
  EXPECT_EQ(VecCacheDescriptors[VecLargeCacheDescriptorCount - 1].size, 512u << 10);
  EXPECT_EQ(VecCacheDescriptors[VecLargeCacheDescriptorCount].size, 384u << 10);
}

TEST(VecCpuInfoTest, FieldsComeFromLeavesOneTwoFourAndTheExtendedLeaf) {
  FakeCpu c = FakeCpu::WithSse2();
  c.leaf1.eax = 0x000306C3;  // ext family 0, ext model 3, type 0, family 6, model 0xC, stepping 3
  c.leaf1.ebx = 0x00100800;  // 16 logical processors
  c.Edx(28).Ecx(kSse3).Ecx(kSse41).Ecx(kOsxsave);
  c.leaf2 = {0x76036301, 0, 0, 0x00C30000};
  // Bits 31 to 26 of EAX are 7, the core count minus one, which gives the 8 cores expected below.
  c.leaf4 = {{0x1C004121, 0, 0, 0}};
  c.extLeaf1.edx = 1u << 29;
  ScopedFakeCpu fake(c);
  VecCpuInfo info;
  // Set beforehand to show that the call leaves this field alone.
  info.reserved = 77;
  ASSERT_EQ(VecGetCpuInfo(&info), 0);
  EXPECT_EQ(info.family, 6u);
  EXPECT_EQ(info.model, 0xCu);
  EXPECT_EQ(info.stepping, 3u);
  EXPECT_EQ(info.extendedModel, 3u);
  EXPECT_EQ(info.leaf2Eax, 0x76036301u);
  EXPECT_EQ(info.leaf2Edx, 0x00C30000u);
  EXPECT_EQ(info.reserved, 77u);
  EXPECT_EQ(info.hyperThreading, 1u);
  EXPECT_EQ(info.mode64, 1u);
  EXPECT_EQ(info.coresPerPackage, 8u);
  EXPECT_EQ(info.sse3, 1u);
  EXPECT_EQ(info.ssse3, 0u);
  EXPECT_EQ(info.sse41, 1u);
  EXPECT_EQ(info.osxsave, 1u);
  EXPECT_EQ(info.avx, 0u);
  EXPECT_EQ(VecGetCpuInfo(nullptr), -8);
}

TEST(VecCpuInfoTest, MissingLeavesGiveTheirDefaults) {
  FakeCpu c = FakeCpu::WithSse2();
  c.maxLeaf = 2;
  c.maxExtendedLeaf = 0x80000000u;
  // Long mode is bit 29 here, but the highest extended leaf is 0x80000000, so this register must
  // not be consulted and mode64 stays 0.
  c.extLeaf1.edx = 1u << 29;
  c.Edx(28);  // hyper-threading bit but one logical processor
  c.leaf1.ebx = 0x00010000;
  ScopedFakeCpu fake(c);
  VecCpuInfo info{};
  ASSERT_EQ(VecGetCpuInfo(&info), 0);
  EXPECT_EQ(info.coresPerPackage, 1u);
  EXPECT_EQ(info.mode64, 0u);
  EXPECT_EQ(info.hyperThreading, 0u);
}

TEST(VecDispatchTest, HostChoiceMatchesTheInstructionsTheCompilerSees) {
  // The real processor: whatever it is, the tests run every variant up to its choice.
  EXPECT_GE(VecHostVariant(), 0);
  EXPECT_LT(VecHostVariant(), VecVariantCount);
  EXPECT_STREQ(VecVariantTag(0), "Gen");
  EXPECT_STREQ(VecVariantTag(5), "Avx");
  EXPECT_EQ(VecVariantTag(6), nullptr);
}

// ---- Aligned memory.

size_t g_lastAsked = 0;
void* g_lastHeap = nullptr;
void* g_lastReleased = nullptr;
void* CountingAllocate(size_t n) {
  g_lastAsked = n;
  return g_lastHeap = std::malloc(n);
}
void CountingRelease(void* p) {
  g_lastReleased = p;
  std::free(p);
}
void* FailingAllocate(size_t) { return nullptr; }

TEST(VecAlignedMallocTest, BlocksAreAlignedAndRememberTheirHeapBlock) {
  const VecAllocatorTable saved = VecAllocatorHandlers;
  VecAllocatorHandlers.allocate = CountingAllocate;
  VecAllocatorHandlers.release = CountingRelease;
  for (int32_t size : {1, 3, 31, 32, 33, 1000, 4096}) {
    SCOPED_TRACE(size);
    g_lastAsked = 0;
    void* p = VecAlignedMalloc(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_lastAsked, size_t(size) + VecAlignedOverhead);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    const auto* heap = static_cast<const char*>(g_lastHeap);
    EXPECT_GE(static_cast<char*>(p) - heap, ptrdiff_t(sizeof(void*)));
    EXPECT_LE(static_cast<char*>(p) + size, heap + g_lastAsked);
    // Writing every byte the caller owns before the release shows that the bookkeeping needed to
    // find the heap block lies outside them.
    std::memset(p, 0x5A, size_t(size));
    VecAlignedFree(p);
    EXPECT_EQ(g_lastReleased, g_lastHeap);
  }
  // Sizes of zero or less must return null without asking the allocator, so the recorded size
  // stays 0.
  g_lastAsked = 0;
  EXPECT_EQ(VecAlignedMalloc(0), nullptr);
  EXPECT_EQ(VecAlignedMalloc(-5), nullptr);
  EXPECT_EQ(VecAlignedMallocImpl(0), nullptr);
  EXPECT_EQ(g_lastAsked, 0u);
  g_lastReleased = nullptr;
  VecAlignedFree(nullptr);
  EXPECT_EQ(g_lastReleased, nullptr);
  VecAllocatorHandlers.allocate = FailingAllocate;
  EXPECT_EQ(VecAlignedMalloc(16), nullptr);
  VecAllocatorHandlers = saved;
}

}  // namespace

namespace {

TEST(VecProbeLargeCacheTest, ListsOnlyCachesOfHalfAMebibyteAndMore) {
  struct Case {
    const char* name;
    uint32_t eax;                         // leaf 2 EAX (low byte: executions)
    std::initializer_list<uint8_t> rest;  // descriptor bytes in EBX, ECX, EDX
    const char* vendor;
    int32_t found, size, maxCacheStatus, maxCacheSize;
  };
  // EAX 0x007C0001 has run count 1 in its low byte and descriptor 0x7C in bits 16 to 23;
  // 0x807C0001 also sets the invalid bit. The 384 KiB row separates the two queries: the probe
  // finds nothing, while VecMaxCacheSize accepts it. The last vendor string shares only its first
  // seven letters with the accepted one.
  const Case cases[] = {
      {"descriptor in EAX", 0x007C0001, {}, "GenuineIntel", 1, 1 << 20, 0, 1 << 20},
      {"largest listed wins", 0x00000001, {0x43, 0x4E, 0x7D}, "GenuineIntel", 1, 6 << 20, 0, 6 << 20},
      {"384 KiB is too small for the probe", 0x00000001, {0x3D}, "GenuineIntel", 0, 0, 0, 384 << 10},
      {"two executions", 0x007C0002, {}, "GenuineIntel", 0, 0, 37, 0},
      {"EAX invalid", 0x807C0001, {}, "GenuineIntel", 0, 0, 37, 0},
      {"other vendor", 0x007C0001, {}, "GenuineAMD!!", 0, 0, 36, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCpu cpu = FakeCpu::WithSse2();
    cpu.maxLeaf = 2;
    cpu.vendor = c.vendor;
    cpu.Leaf2(c.rest);
    // Assigned after Leaf2 so that the case's raw EAX, with its run count, is what remains.
    cpu.leaf2.eax = c.eax;
    ScopedFakeCpu fake(cpu);
    int32_t size = 0;
    VecKernelTrace = 0;
    EXPECT_EQ(VecProbeLargeCache(&size), c.found);
    EXPECT_NE(VecKernelTrace & VecTraceProbe, 0u);
    if (c.found) {
      EXPECT_EQ(size, c.size);
    }
    int32_t remembered = -1;
    EXPECT_EQ(VecMaxCacheSize(&remembered), c.maxCacheStatus);
    EXPECT_EQ(remembered, c.maxCacheSize);
    // The probe is asked afresh every time.
    const int calls = cpu.cpuidCalls;
    VecProbeLargeCache(&size);
    EXPECT_GT(cpu.cpuidCalls, calls);
  }
}

// Descriptor 0xFF sends the query to leaf 4, where current processors describe their caches.
TEST(VecProbeLargeCacheTest, DescriptorFFReadsLeafFour) {
  struct Case {
    const char* name;
    uint32_t maxLeaf;
    std::initializer_list<uint8_t> descriptors;
    std::vector<VecCpuidRegisters> leaf4;
    int32_t probeFound, probeSize, tableSize;
  };
  // The larger cache is 12 ways * 64 bytes * 16,384 sets = 12 MiB; in the next list it is 4 * 64 *
  // 1,024 = 256 KiB.
  const std::vector<VecCpuidRegisters> l3 = {Cache(1, 12, 1, 64, 64), Cache(3, 12, 1, 64, 16384)};  // 12 MiB
  const std::vector<VecCpuidRegisters> l2 = {Cache(1, 8, 1, 64, 64), Cache(3, 4, 1, 64, 1024)};     // 256 KiB
  // Once 0xFF is listed and leaf 4 exists, leaf 4 decides, even against a 2 MiB descriptor beside
  // it, and an empty leaf 4 gives -1. With 2 as the highest leaf, the other descriptors count
  // again.
  const Case cases[] = {
      {"leaf 4 gives the size", 4, {0xFF, 0x00}, l3, 1, 12 << 20, 12 << 20},
      {"leaf 4 wins over a listed descriptor", 4, {0x7D, 0xFF}, l3, 1, 12 << 20, 12 << 20},
      {"too small for the probe", 4, {0xFF}, l2, 0, 0, 256 << 10},
      {"leaf 4 lists nothing", 4, {0xFF}, {}, 0, 0, -1},
      {"no leaf 4: the table", 2, {0xFF, 0x7D}, l3, 1, 2 << 20, 2 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCpu cpu = FakeCpu::WithSse2();
    cpu.maxLeaf = c.maxLeaf;
    cpu.Leaf2(c.descriptors);
    cpu.leaf4 = c.leaf4;
    ScopedFakeCpu fake(cpu);
    int32_t size = 0;
    EXPECT_EQ(VecProbeLargeCache(&size), c.probeFound);
    if (c.probeFound) {
      EXPECT_EQ(size, c.probeSize);
    }
    // Given the full table, this query has no half-mebibyte limit, so it returns the 256 KiB that
    // the probe turned down.
    EXPECT_EQ(VecCacheSizeFromDescriptors(VecCacheDescriptors), c.tableSize);
  }
}

}  // namespace
