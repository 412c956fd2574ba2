// Elementary functions of the vector library on single-precision arrays: base-10
// logarithm (accurate and fast), square root (accurate and fast) and the power
// function (two entries with identical results).
//
// Entries take (src, dst, len) or (x, y, dst, len); dst may be the same array as a
// source. Checks, in order: len < 1 gives -6, a null source (x, then y) or dst -8;
// nothing is touched then. Otherwise every dst element is written once and the call
// returns 0, or the VmathError code of the last element that reported one.
//
// Environment: the SIMD variants run with MXCSR rounding to nearest without flush to
// zero (loaded only when the caller's word differs in bits 0xE000, and then the
// caller's whole word is restored, flags included). The generic variants, and the
// SIMD power variants in addition, set the x87 control word's precision and rounding
// to 53-bit nearest when it differs and restore it; the generic variants, whose
// arithmetic runs in scalar SSE double precision, also apply the MXCSR rule.
//
// The tables have no stub: callers use entry VecDispatchIndex of <Function>Table.
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

enum VmathError : int32_t {
  VmathOverflow = 12,
  VmathUnderflow = 17,
  VmathSingularity = 18,  // a pole (log of zero)
  VmathDomain = 19,       // outside the domain (log or root of a negative, pow domain and poles)
};

EK_VEC_FAMILY(VecLog10_32f, int32_t, (const float* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecLog10Fast32f, int32_t, (const float* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecSqrt32f, int32_t, (const float* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecSqrtFast32f, int32_t, (const float* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecPow32f, int32_t, (const float* x, const float* y, float* dst, int32_t len))
EK_VEC_FAMILY(VecPowAlt32f, int32_t, (const float* x, const float* y, float* dst, int32_t len))

// Raises the floating-point exception of a code: 12 overflow, 17 underflow (with
// inexact), 18 divide by zero, 19 invalid; any other code nothing. The copies of
// indexes 4 and 5 raise in MXCSR, those of 0 to 3 in the x87 status word. Only the
// code is used.
#define EK_VMATH_RAISE(T)                                                                                        \
  void VmathRaiseFpException_##T(int32_t code, int32_t index, const float* arg1, const float* arg2, float* res1, \
                                 float* res2, int32_t context);
EK_VMATH_RAISE(Gen)
EK_VMATH_RAISE(Sse2)
EK_VMATH_RAISE(Sse3)
EK_VMATH_RAISE(Ssse3)
EK_VMATH_RAISE(Sse41)
EK_VMATH_RAISE(Avx)
#undef EK_VMATH_RAISE

// Per-variant pieces of the SIMD variants. The per-lane routines compute element
// `index` (ordinary lanes with the vector formula, special lanes with their special
// values), store an error code into *status and raise its exception.
struct VecPowConstTable;     // the power function's constants and tables (ek_vec_math_internal.h)
struct VecPowAltConstTable;  // the same without the index vectors
#define EK_VMATH_SIMD_PIECES(T)                                                                           \
  void VmathErrorStub_##T(int32_t code, int32_t index, const float* arg1, const float* arg2, float* res1, \
                          float* res2);                                                                   \
  void VecLog10Lane32f_##T(int32_t index, const float* src, float* dst, int32_t* status);                 \
  void VecLog10FastLane32f_##T(int32_t index, const float* src, float* dst, int32_t* status);             \
  void VecSqrtLane32f_##T(int32_t index, const float* src, float* dst, int32_t* status);                  \
  void VecSqrtFastLane32f_##T(int32_t index, const float* src, float* dst, int32_t* status);              \
  void VecPowLane32f_##T(const float* x, const float* y, float* dst, int32_t index, int32_t* status);     \
  void VecPowSpecial32f_##T(const float* x, const float* y, float* dst, int32_t index, int32_t* status);  \
  const VecPowConstTable* VecPowConsts32f_##T();                                                          \
  const VecPowAltConstTable* VecPowAltConsts32f_##T();
EK_VMATH_SIMD_PIECES(Sse2)
EK_VMATH_SIMD_PIECES(Sse3)
EK_VMATH_SIMD_PIECES(Ssse3)
EK_VMATH_SIMD_PIECES(Sse41)
EK_VMATH_SIMD_PIECES(Avx)
#undef EK_VMATH_SIMD_PIECES
