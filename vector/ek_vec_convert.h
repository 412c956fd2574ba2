// Conversions of the vector library between integer, half-, single- and
// double-precision arrays.
//
// Entries `<Operation>_<Tag>` check their addresses (-8), then the length (-6),
// write nothing on an error and return 0; they have no dispatch stub. Kernels
// (`...Kernel_<Tag>` behind an entry, `<Operation>_<Tag>` for the kernel-only
// conversions of the five SIMD tags) check nothing and need valid arrays and a
// length of at least 1. No array needs any alignment, not even to its element
// size, and nothing outside the `len` elements is read or written.
//
// roundMode: 0 truncates toward zero, any other value rounds to nearest, ties to
// even. scaleFactor n multiplies every value by 2^-n (0: no multiplication).
// Conversions to integers saturate to the destination range, infinities
// included, and turn NaN into 0. Half precision (16f) is an IEEE 754 binary16 in
// a 16-bit word.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "vector/ek_vec_dispatch.h"

// Operation tables: VecConvert16sTo32f is table 15, VecConvert32sTo32f table 16.
// The generic entries convert in scalar code by the current rounding mode.
EK_VEC_FAMILY(VecConvert16sTo32f, int32_t, (const int16_t* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecConvert32sTo32f, int32_t, (const int32_t* src, float* dst, int32_t len))

#define EK_VEC_CONVERT_KERNELS(T)                                                                                      \
  void VecConvert16sTo32fKernel_##T(const int16_t* src, float* dst, int32_t len);                                      \
  void VecConvert32sTo32fKernel_##T(const int32_t* src, float* dst, int32_t len);                                      \
  void VecConvert8sTo32f_##T(const int8_t* src, float* dst, int32_t len);                                              \
  void VecConvert8uTo32f_##T(const uint8_t* src, float* dst, int32_t len);                                             \
  void VecConvert16uTo32f_##T(const uint16_t* src, float* dst, int32_t len);                                           \
  void VecConvert32sTo64f_##T(const int32_t* src, double* dst, int32_t len);                                           \
  /* Half precision: integer rounding on the bit patterns, no change of MXCSR. */                                      \
  void VecConvert16sTo16f_##T(const int16_t* src, uint16_t* dst, int32_t len, int32_t roundMode);                      \
  void VecConvert16fTo16s_##T(const uint16_t* src, int16_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor); \
  void VecConvert16fTo32f_##T(const uint16_t* src, float* dst, int32_t len);                                           \
  void VecConvert32fTo16f_##T(const float* src, uint16_t* dst, int32_t len, int32_t roundMode);                        \
  /* Float to integer: src must not overlap dst (a NaN pass reads it again). */                                        \
  void VecConvert32fTo8s_##T(const float* src, int8_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor);      \
  void VecConvert32fTo8u_##T(const float* src, uint8_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor);     \
  void VecConvert32fTo16s_##T(const float* src, int16_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor);    \
  void VecConvert32fTo16u_##T(const float* src, uint16_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor);   \
  void VecConvert32fTo32s_##T(const float* src, int32_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor);    \
  void VecConvert64fTo32s_##T(const double* src, int32_t* dst, int32_t len, int32_t roundMode, int32_t scaleFactor);   \
  /* 2^-n (n not 0) in all four lanes, by n halvings or -n doublings under the caller's MXCSR. */                      \
  __m128 VecScaleFactor32f_##T(int32_t n);
EK_VEC_CONVERT_KERNELS(Sse2)
EK_VEC_CONVERT_KERNELS(Sse3)
EK_VEC_CONVERT_KERNELS(Ssse3)
EK_VEC_CONVERT_KERNELS(Sse41)
EK_VEC_CONVERT_KERNELS(Avx)
#undef EK_VEC_CONVERT_KERNELS
