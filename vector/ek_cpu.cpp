/*
 * Decodes CPUID and XGETBV words into feature flags, cache sizes and processor facts, and picks
 * the kernel variant in VecDispatchIndex from them. The CPUID and XGETBV reads go through
 * g_provider, so an installed provider replaces the hardware for them. The feature mask and the
 * largest cache size are remembered in file-level variables, while the small queries run CPUID
 * again on each call. After a provider change, VecCpuForgetState must run before the remembered
 * answers are asked for again. EkDetectCpuFeatures fills the framework's six flags separately from
 * that mask.
 */
#include "vector/ek_cpu.h"

#include "vector/ek_vec_dispatch.h"
#include "vector/ek_vec_status.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define EK_VEC_X86 1
#endif

// These stay 0 until EkDetectCpuFeatures runs, so wrappers that test them, such as EkAddScalar,
// take their plain loops before that.
uint8_t EkCpuHasSse = 0;
uint8_t EkCpuHasSse2 = 0;
uint8_t EkCpuHasSse3 = 0;
uint8_t EkCpuHasSsse3 = 0;
uint8_t EkCpuHasSse41 = 0;
uint8_t EkCpuHasSse42 = 0;

namespace {

int32_t HardwareHasCpuid() {
#ifdef EK_VEC_X86
  // __get_cpuid_max runs the EFLAGS ID-bit test where the mode needs one.
  return __get_cpuid_max(0, nullptr) != 0 ? 1 : 0;
#else
  return 0;
#endif
}

void HardwareCpuid(VecCpuidRegisters* regs, uint32_t leaf, uint32_t subLeaf) {
#ifdef EK_VEC_X86
  unsigned a, b, c, d;
  // The macro assigns to the four variables by name. It passes subLeaf in ECX, which leaf 4 needs
  // to tell one cache from the next.
  __cpuid_count(leaf, subLeaf, a, b, c, d);
  *regs = {a, b, c, d};
#else
  (void)leaf;
  (void)subLeaf;
  *regs = {0, 0, 0, 0};
#endif
}

uint64_t HardwareXgetbv(uint32_t index) {
#ifdef EK_VEC_X86
  uint32_t lo, hi;
  // The instruction is given as bytes, so the build needs no XSAVE compiler option. It faults
  // unless the OS has enabled it, which is why VecCpuFeatureMask tests the OSXSAVE bit first.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(index));
  return (uint64_t(hi) << 32) | lo;
#else
  (void)index;
  return 0;
#endif
}

const VecCpuProvider kHardware = {HardwareHasCpuid, HardwareCpuid, HardwareXgetbv};
// Never null: VecSetCpuProvider turns null into &kHardware, so the calls through it need no check.
const VecCpuProvider* g_provider = &kHardware;

// Kept apart from g_mask because a mask of 0 is a valid result and must not trigger a new
// computation.
bool g_maskKnown = false;
uint64_t g_mask = 0;
int32_t g_cacheStatus = 1;  // 1: not computed yet
int32_t g_cacheSize = 0;

uint32_t Bit(uint32_t word, int bit) { return (word >> bit) & 1u; }

VecCpuidRegisters Leaf(uint32_t leaf, uint32_t subLeaf = 0) {
  VecCpuidRegisters r;
  VecCpuid(&r, leaf, subLeaf);
  return r;
}

// Descriptor bytes of one leaf-2 execution; false when it asks for more than one.
bool Leaf2Bytes(uint8_t bytes[16], int* count) {
  VecCpuidRegisters r = Leaf(2);
  // The low byte of EAX says how often leaf 2 must be executed. Only one execution is handled; it
  // yields at most 3 + 4 + 4 + 4 = 15 descriptors, which fit the 16-byte buffer.
  if ((r.eax & 0xFF) != 1) return false;
  *count = 0;
  const uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
  for (int w = 0; w < 4; ++w) {
    // A set top bit marks a register that holds no valid descriptors.
    if (words[w] & 0x80000000u) continue;
    // Byte 0 of EAX is the execution count and not a descriptor, so EAX starts at byte 1.
    for (int b = (w == 0 ? 1 : 0); b < 4; ++b) bytes[(*count)++] = uint8_t(words[w] >> (8 * b));
  }
  return true;
}

// The largest data or unified cache of the leaf-4 cache parameters, 0 for none.
int32_t LargestLeaf4Cache() {
  int64_t largest = 0;
  // The list normally ends at type 0. The bound of 32 also ends the loop for a provider that never
  // reports it.
  for (uint32_t sub = 0; sub < 32; ++sub) {
    const VecCpuidRegisters r = Leaf(4, sub);
    const uint32_t type = r.eax & 0x1F;
    if (type == 0) break;
    if (type == 2) continue;  // instruction cache
    // CPUID stores each of these four factors minus one. Fields 15, 0, 63 and 8191 mean 16 ways *
    // 1 partition * 64 bytes * 8192 sets = 8 MiB.
    const int64_t ways = ((r.ebx >> 22) & 0x3FF) + 1;
    const int64_t partitions = ((r.ebx >> 12) & 0x3FF) + 1;
    const int64_t line = (r.ebx & 0xFFF) + 1;
    const int64_t sets = int64_t(r.ecx) + 1;
    int64_t bytes = ways * partitions * line * sets;
    // 2 GiB is one more than INT32_MAX, so without the cap the final cast would turn it negative.
    if (bytes > INT32_MAX) bytes = INT32_MAX;
    if (bytes > largest) largest = bytes;
  }
  return int32_t(largest);
}

// Descriptor 0xFF: leaf 2 lists no caches, leaf 4 describes them.
constexpr uint8_t kUseLeaf4 = 0xFF;

// The first table row (of at most limit) named among the leaf-2 descriptors, or -1.
// A processor that answers 0xFF there describes its caches in leaf 4 instead: its
// largest cache counts when it is at least the smallest size the rows consulted list.
int32_t SizeFromDescriptors(const VecCacheDescriptor* table, int limit) {
  uint8_t bytes[16];
  int count = 0;
  if (!Leaf2Bytes(bytes, &count)) return -1;
  bool useLeaf4 = false;
  for (int j = 0; j < count; ++j) useLeaf4 |= bytes[j] == kUseLeaf4;
  // Leaf 4 may only be asked when the highest basic leaf reaches it; otherwise the search falls
  // through to the table.
  if (useLeaf4 && Leaf(0).eax >= 4) {
    uint32_t smallest = 0;
    // Rows run from large to small, so the last one visited holds the smallest size. With the 43
    // large rows that is 512 KiB, and a largest cache of 256 KiB then gives -1.
    for (int i = 0; i < limit && table[i].key != 0; ++i) smallest = table[i].size;
    const int32_t size = LargestLeaf4Cache();
    return size > 0 && uint32_t(size) >= smallest ? size : -1;
  }
  // The table is the outer loop, so the largest listed cache wins whatever the register order:
  // descriptors 0x43 and 0x4B together give 8 MiB.
  for (int i = 0; i < limit && table[i].key != 0; ++i)
    for (int j = 0; j < count; ++j)
      if (bytes[j] == uint8_t(table[i].key)) return int32_t(table[i].size);
  return -1;
}

constexpr uint32_t KiB = 1024, MiB = 1024 * 1024;

}  // namespace

// Lookups rely on the descending sizes and on the zero row at the end. A new row has to go in by
// size, and one of 512 KiB or more also raises VecLargeCacheDescriptorCount.
const VecCacheDescriptor VecCacheDescriptors[56] = {
    {0xEC, 24 * MiB},  {0xEB, 18 * MiB},  {0x4D, 16 * MiB},  {0xEA, 12 * MiB},
    {0x4C, 12 * MiB},  {0xE4, 8 * MiB},   {0xDE, 8 * MiB},   {0x4B, 8 * MiB},
    {0x47, 8 * MiB},   {0x4E, 6 * MiB},   {0x4A, 6 * MiB},   {0xE3, 4 * MiB},
    {0xDD, 4 * MiB},   {0xD8, 4 * MiB},   {0x49, 4 * MiB},   {0x29, 4 * MiB},
    {0x46, 4 * MiB},   {0x48, 3 * MiB},   {0xE2, 2 * MiB},   {0xDC, 2 * MiB},
    {0xD7, 2 * MiB},   {0xD2, 2 * MiB},   {0x25, 2 * MiB},   {0x7D, 2 * MiB},
    {0x85, 2 * MiB},   {0x45, 2 * MiB},   {0xD6, 1 * MiB},   {0xD1, 1 * MiB},
    {0x23, 1 * MiB},   {0x87, 1 * MiB},   {0x7C, 1 * MiB},   {0x78, 1 * MiB},
    {0x84, 1 * MiB},   {0x44, 1 * MiB},   {0xD0, 512 * KiB}, {0x22, 512 * KiB},
    {0x7B, 512 * KiB}, {0x80, 512 * KiB}, {0x86, 512 * KiB}, {0x3E, 512 * KiB},
    {0x7F, 512 * KiB}, {0x83, 512 * KiB}, {0x43, 512 * KiB}, {0x3D, 384 * KiB},
    {0x21, 256 * KiB}, {0x7A, 256 * KiB}, {0x82, 256 * KiB}, {0x3C, 256 * KiB},
    {0x3F, 256 * KiB}, {0x42, 256 * KiB}, {0x3A, 192 * KiB}, {0x79, 128 * KiB},
    {0x39, 128 * KiB}, {0x3B, 128 * KiB}, {0x41, 128 * KiB}, {0, 0},
};

// Keeps the pointer, so the provider must outlive its use. The hardware is reported as null, which
// lets a caller restore the earlier state by passing the result back in. Remembered results are
// left alone.
const VecCpuProvider* VecSetCpuProvider(const VecCpuProvider* provider) {
  const VecCpuProvider* previous = g_provider;
  g_provider = provider ? provider : &kHardware;
  return previous == &kHardware ? nullptr : previous;
}

// Leaves VecDispatchIndex and the six EkCpuHas flags as they are; those change only when
// VecCpuInit, VecCpuInitByType or EkDetectCpuFeatures runs again.
void VecCpuForgetState() {
  g_maskKnown = false;
  g_mask = 0;
  g_cacheStatus = 1;
  g_cacheSize = 0;
}

int32_t VecHasCpuid() { return g_provider->hasCpuid(); }

void VecCpuid(VecCpuidRegisters* regs, uint32_t leaf, uint32_t subLeaf) { g_provider->cpuid(regs, leaf, subLeaf); }

int32_t VecIsGenuineIntel() {
  if (!VecHasCpuid()) return 0;
  VecCpuidRegisters r = Leaf(0);
  // "Genu" "ineI" "ntel" in EBX, EDX, ECX.
  return r.ebx == 0x756E6547u && r.edx == 0x49656E69u && r.ecx == 0x6C65746Eu ? 1 : 0;
}

void EkDetectCpuFeatures() {
  // Does not ask hasCpuid first. On a build without x86 the built-in provider answers zeros, so
  // all six flags become 0.
  VecCpuidRegisters r = Leaf(1);
  EkCpuHasSse = uint8_t(Bit(r.edx, 25));
  EkCpuHasSse2 = uint8_t(Bit(r.edx, 26));
  EkCpuHasSse3 = uint8_t(Bit(r.ecx, 0));
  EkCpuHasSsse3 = uint8_t(Bit(r.ecx, 9));
  EkCpuHasSse41 = uint8_t(Bit(r.ecx, 19));
  EkCpuHasSse42 = uint8_t(Bit(r.ecx, 20));
}

int32_t VecCpuFeatureMask(uint64_t* mask) {
  if (g_maskKnown) {
    if (mask) *mask = g_mask;
    return 1;
  }
  // This failure is not remembered, so a later call tries again. A null mask is allowed and only
  // fills the remembered value.
  if (!VecHasCpuid()) return 0;
  VecCpuidRegisters r = Leaf(1);
  uint64_t m = 0;
  m |= uint64_t(Bit(r.edx, 23)) << 0;   // MMX
  m |= uint64_t(Bit(r.edx, 25)) << 1;   // SSE
  m |= uint64_t(Bit(r.edx, 26)) << 2;   // SSE2
  m |= uint64_t(Bit(r.ecx, 0)) << 3;    // SSE3
  m |= uint64_t(Bit(r.ecx, 9)) << 4;    // SSSE3
  m |= uint64_t(Bit(r.ecx, 22)) << 5;   // MOVBE
  m |= uint64_t(Bit(r.ecx, 19)) << 6;   // SSE4.1
  m |= uint64_t(Bit(r.ecx, 20)) << 7;   // SSE4.2
  m |= uint64_t(Bit(r.ecx, 28)) << 8;   // AVX
  m |= uint64_t(Bit(r.ecx, 25)) << 10;  // AES
  m |= uint64_t(Bit(r.ecx, 1)) << 11;   // PCLMULQDQ
  if (Bit(r.ecx, 27) && Bit(r.ecx, 28)) {
    // XGETBV only exists when the OS has enabled it (OSXSAVE).
    uint64_t xcr0 = g_provider->xgetbv(0);
    // Bits 1 and 2 of XCR0 say that the OS saves the XMM and YMM registers; AVX needs both. A
    // value of 7 passes, 3 does not.
    if ((xcr0 & 0x6) == 0x6) m |= VecCpuOsSavesWideRegisters;
  }
  g_mask = m;
  g_maskKnown = true;
  if (mask) *mask = m;
  return 1;
}

int32_t VecGetCpuFeatures(uint64_t* mask, VecCpuidRegisters* regs) {
  uint64_t m = 0;
  if (!VecCpuFeatureMask(&m)) return VecWarnCpuQueryUnavailable;
  if (!mask) return VecErrNullPointer;
  // The old value is read before it is overwritten because it may be the query marker, so the
  // caller must initialise *mask. Unless it equals the marker, regs receives leaf 1.
  const uint64_t previous = *mask;
  *mask = m;
  if (regs) {
    if (previous == VecCpuidQueryMarker)
      VecCpuid(regs, regs->eax, regs->ecx);
    else
      VecCpuid(regs, 1, 0);
  }
  return VecOk;
}

int32_t VecCpuInit() {
  uint64_t m = 0;
  VecCpuidRegisters regs{};
  int32_t index = 0;
  if (VecGetCpuFeatures(&m, &regs) == VecOk) {
    // AVX counts only when the OS also saves the wide registers; otherwise the choice drops to the
    // best SSE level. Index 0 remains when no tested feature is present or the query fails.
    if ((m & VecCpuAvx) && (m & VecCpuOsSavesWideRegisters))
      index = VecVariantAvx;
    else if (m & VecCpuSse41)
      index = VecVariantSse41;
    else if (m & VecCpuSsse3)
      index = VecVariantSsse3;
    else if (m & VecCpuSse3)
      index = VecVariantSse3;
    else if (m & VecCpuSse2)
      index = VecVariantSse2;
  }
  VecDispatchIndex = index;
  // The index is already stored here, so a processor from another vendor still gets the variant
  // its features allow, together with the warning.
  return VecHasCpuid() && VecIsGenuineIntel() ? VecOk : VecWarnCpuNotRecognised;
}

// Several codes share an index, and the caller's choice is not compared with what CPUID reports.
int32_t VecCpuInitByType(int32_t code) {
  int32_t index;
  switch (code) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 16:
    case 64:
    case 96: index = 0; break;
    case 6:
    case 7:
    case 9:
    case 17:
    case 65: index = 1; break;
    case 8:
    case 10:
    case 11:
    case 32:
    case 66: index = 2; break;
    case 33:
    case 34:
    case 36:
    case 67: index = 3; break;
    case 35:
    case 37:
    case 38:
    case 68:
    case 69: index = 4; break;
    case 70: index = 5; break;
    default: return VecWarnBadCpuType;
  }
  VecDispatchIndex = index;
  return VecOk;
}

uint32_t VecCpuidMaxLeaf() { return VecHasCpuid() ? Leaf(0).eax : 0; }

namespace {
// These two read leaf 1 on each call, so they follow a new provider without VecCpuForgetState.
int32_t Leaf1Edx(int bit) { return VecHasCpuid() ? int32_t(Bit(Leaf(1).edx, bit)) : 0; }
int32_t Leaf1Ecx(int bit) { return VecHasCpuid() ? int32_t(Bit(Leaf(1).ecx, bit)) : 0; }
}  // namespace

int32_t VecHasTsc() { return Leaf1Edx(4); }
int32_t VecHasMmx() { return Leaf1Edx(23); }
int32_t VecHasSse() { return Leaf1Edx(25); }
int32_t VecHasSse2() { return Leaf1Edx(26); }
int32_t VecHasSse3() { return Leaf1Ecx(0); }
int32_t VecHasSsse3() { return Leaf1Ecx(9); }
int32_t VecHasSse41() { return Leaf1Ecx(19); }
int32_t VecHasSse42() { return Leaf1Ecx(20); }
int32_t VecHasMovbe() { return Leaf1Ecx(22); }

int32_t VecHasHyperThreading() {
  if (!VecHasCpuid()) return 0;
  VecCpuidRegisters r = Leaf(1);
  // The feature bit alone is not enough: bits 16..23 of EBX must also count more than one logical
  // processor.
  return Bit(r.edx, 28) && ((r.ebx >> 16) & 0xFF) > 1 ? 1 : 0;
}

int32_t VecOsSavesWideRegisters() {
  uint64_t m = 0;
  return VecCpuFeatureMask(&m) && (m & VecCpuOsSavesWideRegisters) ? 1 : 0;
}

int32_t VecCoresPerPackage() {
  if (!VecHasCpuid() || Leaf(0).eax < 4) return 1;
  // The six-bit field holds the count minus one, so 7 means 8 cores. Processors without leaf 4 are
  // reported as having 1.
  return int32_t((Leaf(4, 0).eax >> 26) & 0x3F) + 1;
}

int32_t VecHas64BitMode() {
  // Extended leaves have their own maximum, read from leaf 0x80000000, and it must be checked
  // before leaf 0x80000001 is used.
  if (!VecHasCpuid() || Leaf(0x80000000u).eax < 0x80000001u) return 0;
  return int32_t(Bit(Leaf(0x80000001u).edx, 29));
}

uint64_t VecReadTimeStamp() {
#ifdef EK_VEC_X86
  // Read directly from the processor, not through the provider, so an installed fake has no effect
  // here.
  return __rdtsc();
#else
  return 0;
#endif
}

int32_t VecGetCpuInfo(VecCpuInfo* info) {
  if (!info) return VecErrNullPointer;
  if (!VecHasCpuid()) return VecWarnCpuQueryUnavailable;
  const VecCpuidRegisters r1 = Leaf(1);
  const VecCpuidRegisters r2 = Leaf(2);
  // The fields are stored raw, and the extended parts are not merged in. EAX 0x000906EA gives
  // family 6, model 14, stepping 10 and extended model 9.
  info->family = (r1.eax >> 8) & 0xF;
  info->stepping = r1.eax & 0xF;
  info->model = (r1.eax >> 4) & 0xF;
  info->processorType = (r1.eax >> 12) & 0x3;
  info->leaf1Edx = r1.edx;
  info->leaf2Eax = r2.eax;
  info->leaf2Edx = r2.edx;
  info->mmx = Bit(r1.edx, 23);
  info->sse = Bit(r1.edx, 25);
  info->sse2 = Bit(r1.edx, 26);
  info->hyperThreading = uint32_t(VecHasHyperThreading());
  info->sse3 = Bit(r1.ecx, 0);
  info->mode64 = uint32_t(VecHas64BitMode());
  info->ssse3 = Bit(r1.ecx, 9);
  info->coresPerPackage = uint32_t(VecCoresPerPackage());
  info->sse41 = Bit(r1.ecx, 19);
  info->sse42 = Bit(r1.ecx, 20);
  info->extendedFamily = (r1.eax >> 20) & 0xFF;
  info->extendedModel = (r1.eax >> 16) & 0xF;
  info->movbe = Bit(r1.ecx, 22);
  info->avx = Bit(r1.ecx, 28);
  info->osxsave = Bit(r1.ecx, 27);
  return VecOk;
}

int32_t VecCacheSizeFromDescriptors(const VecCacheDescriptor* table) { return SizeFromDescriptors(table, 1 << 30); }

int32_t VecProbeLargeCache(int32_t* size) {
  // The trace bit is set before any test, so it also records probes that return 0. In that case
  // *size is left untouched.
  VecKernelTrace |= VecTraceProbe;
  if (!VecIsGenuineIntel()) return 0;
  const int32_t s = SizeFromDescriptors(VecCacheDescriptors, VecLargeCacheDescriptorCount);
  if (s < 0) return 0;
  *size = s;
  return 1;
}

int32_t VecMaxCacheSize(int32_t* size) {
  if (!size) return VecErrNullPointer;
  // Failures are remembered as well as sizes, and *size is then 0. Leaf 4 is preferred when
  // present; the descriptor table serves processors whose highest leaf is 2 or 3.
  if (g_cacheStatus == 1) {
    if (!VecHasCpuid() || Leaf(0).eax < 2 || !VecIsGenuineIntel()) {
      g_cacheStatus = VecWarnCpuQueryUnavailable;
    } else if (Leaf(0).eax < 4) {
      const int32_t s = VecCacheSizeFromDescriptors(VecCacheDescriptors);
      g_cacheStatus = s >= 0 ? VecOk : VecWarnCacheNotFound;
      g_cacheSize = s >= 0 ? s : 0;
    } else {
      const int32_t largest = LargestLeaf4Cache();
      g_cacheStatus = largest > 0 ? VecOk : VecWarnCacheNotFound;
      g_cacheSize = largest;
    }
  }
  *size = g_cacheSize;
  return g_cacheStatus;
}
