// Processor detection: the framework's CPU flags and the vector library's feature
// mask, dispatch-index choice, processor information and cache-size queries.
//
// CPUID and XGETBV are read through a provider (VecCpuProvider); the default one
// executes the instructions, tests install a fake processor with VecSetCpuProvider.
#pragma once

#include <cstdint>

// ---- The framework's flags, written once by EkDetectCpuFeatures (0 or 1).
extern uint8_t EkCpuHasSse;
extern uint8_t EkCpuHasSse2;
extern uint8_t EkCpuHasSse3;
extern uint8_t EkCpuHasSsse3;
extern uint8_t EkCpuHasSse41;
extern uint8_t EkCpuHasSse42;
// Runs CPUID leaf 1 and sets the six flags.
void EkDetectCpuFeatures();

// ---- Vector library.
struct VecCpuidRegisters {
  uint32_t eax, ebx, ecx, edx;
};

struct VecCpuProvider {
  int32_t (*hasCpuid)();  // 1 when CPUID exists
  void (*cpuid)(VecCpuidRegisters* regs, uint32_t leaf, uint32_t subLeaf);
  uint64_t (*xgetbv)(uint32_t index);  // EDX:EAX of XGETBV
};
// Installs a provider (null: the processor itself); returns the previous one.
const VecCpuProvider* VecSetCpuProvider(const VecCpuProvider* provider);
// Forgets the remembered feature mask and cache-size result (for a new provider).
void VecCpuForgetState();

// Feature mask bits.
enum : uint64_t {
  VecCpuMmx = 0x1,
  VecCpuSse = 0x2,
  VecCpuSse2 = 0x4,
  VecCpuSse3 = 0x8,
  VecCpuSsse3 = 0x10,
  VecCpuMovbe = 0x20,
  VecCpuSse41 = 0x40,
  VecCpuSse42 = 0x80,
  VecCpuAvx = 0x100,
  VecCpuOsSavesWideRegisters = 0x200,
  VecCpuAes = 0x400,
  VecCpuPclmulqdq = 0x800,
};

// When the mask output of VecGetCpuFeatures holds this value on entry, the register
// record is an input too: its eax word names the leaf and its ecx word the sub-leaf.
inline constexpr uint64_t VecCpuidQueryMarker = 0x5155455259435055ull;

int32_t VecHasCpuid();
void VecCpuid(VecCpuidRegisters* regs, uint32_t leaf, uint32_t subLeaf);
int32_t VecIsGenuineIntel();
// 1 and the mask written, or 0 without CPUID (output untouched). Computed once.
int32_t VecCpuFeatureMask(uint64_t* mask);
// 0; -8 for a null mask output; 36 when the mask cannot be computed.
int32_t VecGetCpuFeatures(uint64_t* mask, VecCpuidRegisters* regs);
// Chooses VecDispatchIndex; 0, or 20 without CPUID or for another vendor.
int32_t VecCpuInit();
// Sets VecDispatchIndex from a processor-type code; 21 (index unchanged) for an unknown code.
int32_t VecCpuInitByType(int32_t code);

struct VecCpuInfo {
  uint32_t family, stepping, model, processorType;
  uint32_t leaf1Edx, leaf2Eax, leaf2Edx;
  uint32_t mmx;
  uint32_t reserved;  // left as the caller set it
  uint32_t sse, sse2, hyperThreading, sse3, mode64, ssse3, coresPerPackage, sse41, sse42;
  uint32_t extendedFamily, extendedModel, movbe, avx, osxsave;
};
// 0; -8 for a null record; 36 without CPUID (record untouched).
int32_t VecGetCpuInfo(VecCpuInfo* info);

// Leaf-2 descriptor table: {descriptor byte, cache size in bytes}, largest first,
// ended by a zero key. The first 43 rows are the caches of 512 KiB and more.
struct VecCacheDescriptor {
  uint32_t key;
  uint32_t size;
};
extern const VecCacheDescriptor VecCacheDescriptors[56];
inline constexpr int VecLargeCacheDescriptorCount = 43;

// CPUID leaf 2 against a descriptor table: a size, or -1.
int32_t VecCacheSizeFromDescriptors(const VecCacheDescriptor* table);
// 0, -8, 36 or 37; the output receives the remembered size. Computed once.
int32_t VecMaxCacheSize(int32_t* size);
// The kernels' streaming probe, asked afresh on every call: 1 and the largest listed
// cache of 512 KiB or more for a "GenuineIntel" processor whose leaf 2 names one, else 0.
int32_t VecProbeLargeCache(int32_t* size);

// Small queries.
uint32_t VecCpuidMaxLeaf();
int32_t VecHasTsc();
int32_t VecHasMmx();
int32_t VecHasSse();
int32_t VecHasSse2();
int32_t VecHasSse3();
int32_t VecHasSsse3();
int32_t VecHasSse41();
int32_t VecHasSse42();
int32_t VecHasMovbe();
int32_t VecHasHyperThreading();
int32_t VecOsSavesWideRegisters();
int32_t VecCoresPerPackage();
int32_t VecHas64BitMode();
uint64_t VecReadTimeStamp();
