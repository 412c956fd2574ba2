// Statistics of the vector library: maximum, minimum, both at once, the extreme
// with the index of its first occurrence, and the dot product.
//
// Entries `<Operation>_<Tag>` check their addresses (-8), then the length (-6),
// store nothing on an error and return 0 after storing the result. They have no
// dispatch stub: callers take entry VecDispatchIndex of `<Operation>Table`.
// Kernels check nothing and need valid addresses and a length of at least 1.
//
// Comparison rules: max(p, q) is p when p > q, else q (so a NaN in either operand,
// and equal operands, give q), min mirrors it; these are the SSE max/min
// instructions. The generic entries take an element only when strictly greater
// (less), so they never take a NaN element, and a NaN element 0 stays the result.
// The SIMD kernels keep the accumulator first, so where NaN elements land in the
// lanes decides whether one becomes the result.
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

// Operation tables: VecMax32f is table 0, VecMin32f 1, VecMinMax32f 2,
// VecMaxIndex32f 3, VecDotProduct32f 4, VecMinIndex32f 29.
EK_VEC_FAMILY(VecMax32f, int32_t, (const float* src, int32_t len, float* pMax))
EK_VEC_FAMILY(VecMin32f, int32_t, (const float* src, int32_t len, float* pMin))
EK_VEC_FAMILY(VecMinMax32f, int32_t, (const float* src, int32_t len, float* pMin, float* pMax))
// A null pIndex hands over to VecMax32f (VecMin32f) of the same tag.
EK_VEC_FAMILY(VecMaxIndex32f, int32_t, (const float* src, int32_t len, float* pMax, int32_t* pIndex))
EK_VEC_FAMILY(VecMinIndex32f, int32_t, (const float* src, int32_t len, float* pMin, int32_t* pIndex))
// Generic: a sequential double-precision sum rounded once. SIMD: sixteen
// single-precision partial sums whose assignment depends on length and alignment.
EK_VEC_FAMILY(VecDotProduct32f, int32_t, (const float* src1, const float* src2, int32_t len, float* pDp))

// The index searches switch from one pass to blocks from this length on.
inline constexpr int32_t VecIndexSearchLong = 34;
// Block size of the index searches' long path.
inline constexpr int32_t VecIndexSearchBlock = 2048;

void VecDotProduct32fKernel_Gen(const float* src1, const float* src2, int32_t len, float* pDp);

// Kernels of every SIMD variant. Block kernels need a 16-byte aligned src and n a
// positive multiple of 8 (32-bit) or 16 (16-bit); the equality searches have no
// length and need the value to occur in the data; the 64f index kernels need src
// aligned to 8 bytes.
#define EK_VEC_STATS_KERNELS(T)                                                                   \
  void VecMax32fKernel_##T(const float* src, int32_t len, float* pMax);                           \
  void VecMin32fKernel_##T(const float* src, int32_t len, float* pMin);                           \
  void VecMinMax32fKernel_##T(const float* src, int32_t len, float* pMin, float* pMax);           \
  void VecDotProduct32fKernel_##T(const float* src1, const float* src2, int32_t len, float* pDp); \
  void VecBlockMax32f_##T(const float* src, int32_t n, float* pMax);                              \
  void VecBlockMin32f_##T(const float* src, int32_t n, float* pMin);                              \
  int32_t VecFindEqual32_##T(const void* src, const void* pValue);                                \
  void VecMax64f_##T(const double* src, int32_t len, double* pValue);                             \
  void VecMin64f_##T(const double* src, int32_t len, double* pValue);                             \
  void VecMax16s_##T(const int16_t* src, int32_t len, int16_t* pValue);                           \
  void VecMin16s_##T(const int16_t* src, int32_t len, int16_t* pValue);                           \
  void VecMinMax64f_##T(const double* src, int32_t len, double* pMin, double* pMax);              \
  void VecMinMax16s_##T(const int16_t* src, int32_t len, int16_t* pMin, int16_t* pMax);           \
  void VecMinMax8u_##T(const uint8_t* src, int32_t len, uint8_t* pMin, uint8_t* pMax);            \
  void VecMinMax16u_##T(const uint16_t* src, int32_t len, uint16_t* pMin, uint16_t* pMax);        \
  void VecMinMax32s_##T(const int32_t* src, int32_t len, int32_t* pMin, int32_t* pMax);           \
  void VecMaxIndex64f_##T(const double* src, int32_t len, double* pValue, int32_t* pIndex);       \
  void VecMinIndex64f_##T(const double* src, int32_t len, double* pValue, int32_t* pIndex);       \
  int32_t VecBlockMax16s_##T(const int16_t* src, int32_t n);                                      \
  int32_t VecBlockMin16s_##T(const int16_t* src, int32_t n);                                      \
  int32_t VecFindEqual16_##T(const int16_t* src, int32_t value);
EK_VEC_STATS_KERNELS(Sse2)
EK_VEC_STATS_KERNELS(Sse3)
EK_VEC_STATS_KERNELS(Ssse3)
EK_VEC_STATS_KERNELS(Sse41)
EK_VEC_STATS_KERNELS(Avx)
#undef EK_VEC_STATS_KERNELS

// Complex dot products without conjugation (kernels only): a real vector with a
// complex one, and two complex vectors; len counts complex elements and pDp
// receives real then imaginary part.
void VecDotProduct32f32fc_Sse2(const float* src1, const float* src2, int32_t len, float* pDp);
void VecDotProduct32f32fc_Sse3(const float* src1, const float* src2, int32_t len, float* pDp);
void VecDotProduct32fc_Sse2(const float* src1, const float* src2, int32_t len, float* pDp);
