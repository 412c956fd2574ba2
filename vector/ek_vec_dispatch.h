// Dispatch scheme of the vector library.
//
// Every operation exists in six variants, one per dispatch index:
//   0 Gen   integer (and scalar floating-point) code, no SIMD
//   1 Sse2  2 Sse3  3 Ssse3  4 Sse41
//   5 Avx   SSE-family code (up to SSE4.1, no VEX encodings) for the newest processors
// A per-variant function is named <Entry>_<Tag> (VecCopy32_Sse2) and the kernels it
// calls carry the same tag (VecCopyBytes_Sse2). For each entry point there is one
// constant table of six function pointers, <Entry>Table, indexed by the dispatch
// index; a family without code of its own for an index names another variant's
// function there. Entry points with a stub (VecCopy32, ImageSet32, ...) read
// VecDispatchIndex and call entry k of their table with the caller's arguments.
//
// VecDispatchIndex is 0 until VecCpuInit (vector/ek_cpu.h) chooses the index from the
// processor's features, once at start-up; nothing changes it afterwards except
// tests, which set it directly to run the stubs in one variant.
//
// Build layout (vector/CMakeLists.txt): a source file whose name ends in _gen, _sse2,
// _sse3, _ssse3, _sse41 or _avx (before .cpp) is compiled with that variant's
// instruction-set flags only. Code shared between variants by a header must have
// internal linkage (anonymous namespace or static), or one variant's copy could be
// linked into another.
//
// Kernel decisions (streaming stores, copy direction, merged rows, cache probes) are
// recorded in the thread's VecKernelTrace so that tests can see which road a call took.
#pragma once

#include <cstdint>

inline constexpr int32_t VecVariantCount = 6;
enum VecVariant : int32_t {
  VecVariantGen = 0,
  VecVariantSse2 = 1,
  VecVariantSse3 = 2,
  VecVariantSsse3 = 3,
  VecVariantSse41 = 4,
  VecVariantAvx = 5,
};

// The process-wide dispatch index, 0 to 5.
extern int32_t VecDispatchIndex;

// "Gen", "Sse2", "Sse3", "Ssse3", "Sse41", "Avx"; null outside 0 to 5.
const char* VecVariantTag(int32_t index);

// Declares <name>_Gen ... <name>_Avx, the pointer type <name>Fn and the table
// <name>Table. Example:
//   EK_VEC_FAMILY(VecCopy32, int32_t, (const void* src, void* dst, int32_t len))
#define EK_VEC_FAMILY(name, ret, params) \
  using name##Fn = ret(*) params;        \
  ret name##_Gen params;                 \
  ret name##_Sse2 params;                \
  ret name##_Sse3 params;                \
  ret name##_Ssse3 params;               \
  ret name##_Sse41 params;               \
  ret name##_Avx params;                 \
  extern const name##Fn name##Table[VecVariantCount];

// The initialiser of a table naming every variant's own function:
//   const VecCopy32Fn VecCopy32Table[VecVariantCount] = EK_VEC_SIX(VecCopy32);
#define EK_VEC_SIX(name) \
  { name##_Gen, name##_Sse2, name##_Sse3, name##_Ssse3, name##_Sse41, name##_Avx }

// Decision bits recorded by the kernels (OR-ed into VecKernelTrace).
enum : uint32_t {
  VecTraceProbe = 0x1,      // the cache size was asked (probe, leaf-2 lookup or VecMaxCacheSize)
  VecTraceStreaming = 0x2,  // non-temporal stores were used
  VecTraceForward = 0x4,    // an aligned block copy ran from the front
  VecTraceBackward = 0x8,   // an aligned block copy ran from the end
  VecTraceMerged = 0x10,    // back-to-back rows were treated as one row
  VecTraceShifted = 0x20,   // a copy joined shifted aligned source lines
};
extern thread_local constinit uint32_t VecKernelTrace;
