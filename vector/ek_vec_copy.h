// Copy, set, move and zero families of the vector library.
//
// Entry points count elements; their per-variant functions check pointers (-8),
// then the count (-6), and hand byte counts (copy, move, zero) or element counts
// (set) to the kernel of the same variant. Kernels check nothing; their byte or
// element count must be at least 1. Elements are raw bit patterns.
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

// Stubbed entry points (run entry VecDispatchIndex of their table).
int32_t VecCopy32(const void* src, void* dst, int32_t len);
int32_t VecSet32(uint32_t val, void* dst, int32_t len);
int32_t VecSet64(uint64_t val, void* dst, int32_t len);
int32_t VecZero32(void* dst, int32_t len);
// No stub: overlapping copy, reached through its table only.
EK_VEC_FAMILY(VecCopy32, int32_t, (const void* src, void* dst, int32_t len))
EK_VEC_FAMILY(VecSet32, int32_t, (uint32_t val, void* dst, int32_t len))
EK_VEC_FAMILY(VecSet64, int32_t, (uint64_t val, void* dst, int32_t len))
EK_VEC_FAMILY(VecZero32, int32_t, (void* dst, int32_t len))
EK_VEC_FAMILY(VecMove32, int32_t, (const void* src, void* dst, int32_t len))

// Kernels, per variant. Byte counts are 64-bit so that 4 x a 32-bit element count fits.
#define EK_VEC_COPY_KERNELS(T)                                      \
  void* VecCopyBytes_##T(const void* src, void* dst, int64_t len);  \
  void* VecZeroBytes_##T(void* dst, int64_t len);                   \
  void* VecSet32Kernel_##T(uint32_t val, void* dst, int32_t count); \
  void* VecSet64Kernel_##T(uint64_t val, void* dst, int32_t count);
EK_VEC_COPY_KERNELS(Gen)
EK_VEC_COPY_KERNELS(Sse2)
EK_VEC_COPY_KERNELS(Sse3)
EK_VEC_COPY_KERNELS(Ssse3)
EK_VEC_COPY_KERNELS(Sse41)
EK_VEC_COPY_KERNELS(Avx)
#undef EK_VEC_COPY_KERNELS
void VecMoveBytes_Sse2(const void* src, void* dst, int64_t len);
void VecMoveBytes_Sse3(const void* src, void* dst, int64_t len);
void VecMoveBytes_Ssse3(const void* src, void* dst, int64_t len);
void VecMoveBytes_Sse41(const void* src, void* dst, int64_t len);
void VecMoveBytes_Avx(const void* src, void* dst, int64_t len);

// Thresholds of the kernels' large paths.
inline constexpr int64_t VecCopyLargeDesign1 = 1048576;  // n >= this (Ssse3, Sse41, Avx)
inline constexpr int64_t VecCopyLargeDesign2 = 524288;   // n >= this (Sse3)
inline constexpr int64_t VecCopyLargeDesign3 = 131072;   // n > this (Sse2)
inline constexpr int64_t VecZeroLarge = 524288;          // n > this, after the head
inline constexpr int32_t VecSet32Large = 262144;         // elements > this
inline constexpr int32_t VecSet64Large = 131072;         // elements > this
