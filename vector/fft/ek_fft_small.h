// Small-order kernels of the real FFT and their twelve tables.
//
// A kernel is straight-line code for one transform of 2^k points (k = 0..5):
//   real, forward:    N real samples in, the packed spectrum out
//                     [Re X0, Re X(N/2), Re X1, Im X1, ..., Re X(N/2-1), Im X(N/2-1)]
//                     (N = 1: [X0]; N = 2: [X0, X1]); X[k] = sum x[n] e^(-2 pi i kn/N)
//   real, inverse:    the packed spectrum in, the N samples out, unnormalised:
//                     x[n] = Re X0 + (-1)^n Re X(N/2) + 2 sum_k Re(X[k] e^(+2 pi i kn/N))
//   complex, forward: M = 2^k interleaved (re, im) values, natural order, e^(-2 pi i)
//   complex, inverse: the same with e^(+2 pi i), unnormalised
// A scaled kernel also multiplies by its factor. Kernels need no alignment, read
// every input before writing any output (src == dst works; other overlaps do not),
// check nothing and return nothing.
//
// A table has 24 slots, slot 6s + k holding order k of kind s: 0 real, 1 real
// scaled, 2 complex, 3 complex scaled. Each variant has a forward and an inverse
// table. A kernel that several tables share bears the tag of the lowest variant
// using it: FftSmallRealForward0_Gen and FftSmallComplexForward0_Gen are in all
// twelve tables (one-point transforms are copies in both directions); the one-
// and two-point kernels of slots 1, 6, 7, 13, 18, 19 are the _Sse2 ones in both
// tables of every SIMD variant and the _Gen ones in both generic tables; the
// Ssse3, Sse41 and Avx tables share their four-point real kernels (slots 2, 8).
#pragma once

#include <cstdint>

using FftSmallKernel = void (*)(const float* src, float* dst);
using FftSmallScaledKernel = void (*)(const float* src, float* dst, float factor);

struct FftSmallKernelTable {
  FftSmallKernel real[6];                 // slots 0-5
  FftSmallScaledKernel realScaled[6];     // slots 6-11
  FftSmallKernel complex[6];              // slots 12-17
  FftSmallScaledKernel complexScaled[6];  // slots 18-23
};
static_assert(sizeof(FftSmallKernelTable) == 24 * sizeof(void (*)()));

// Any slot's function as one comparable type (slot 0-23).
using FftSmallAnyKernel = void (*)();
inline FftSmallAnyKernel FftSmallKernelSlot(const FftSmallKernelTable& t, int slot) {
  const int k = slot % 6;
  switch (slot / 6) {
    case 0: return reinterpret_cast<FftSmallAnyKernel>(t.real[k]);
    case 1: return reinterpret_cast<FftSmallAnyKernel>(t.realScaled[k]);
    case 2: return reinterpret_cast<FftSmallAnyKernel>(t.complex[k]);
    default: return reinterpret_cast<FftSmallAnyKernel>(t.complexScaled[k]);
  }
}

// ---- kernels shared by several tables ------------------------------------------

// One-point copies (integer moves: every bit pattern survives).
void FftSmallRealForward0_Gen(const float* src, float* dst);
void FftSmallComplexForward0_Gen(const float* src, float* dst);

#define EK_FFT_SMALL_ONE_TWO(T)                                                  \
  void FftSmallRealForward1_##T(const float* src, float* dst);                   \
  void FftSmallRealForwardScaled0_##T(const float* src, float* dst, float f);    \
  void FftSmallRealForwardScaled1_##T(const float* src, float* dst, float f);    \
  void FftSmallComplexForward1_##T(const float* src, float* dst);                \
  void FftSmallComplexForwardScaled0_##T(const float* src, float* dst, float f); \
  void FftSmallComplexForwardScaled1_##T(const float* src, float* dst, float f);
EK_FFT_SMALL_ONE_TWO(Gen)
EK_FFT_SMALL_ONE_TWO(Sse2)
#undef EK_FFT_SMALL_ONE_TWO

// Four-point real kernels: own ones in Gen, Sse2 and Sse3; the _Ssse3 pair serves
// the Ssse3, Sse41 and Avx tables.
#define EK_FFT_SMALL_REAL2(T)                                                 \
  void FftSmallRealForward2_##T(const float* src, float* dst);                \
  void FftSmallRealForwardScaled2_##T(const float* src, float* dst, float f); \
  void FftSmallRealInverse2_##T(const float* src, float* dst);                \
  void FftSmallRealInverseScaled2_##T(const float* src, float* dst, float f);
EK_FFT_SMALL_REAL2(Gen)
EK_FFT_SMALL_REAL2(Sse2)
EK_FFT_SMALL_REAL2(Sse3)
EK_FFT_SMALL_REAL2(Ssse3)
#undef EK_FFT_SMALL_REAL2

// ---- each variant's own kernels --------------------------------------------------

#define EK_FFT_SMALL_REAL_ORDER(T, Dir, k)                       \
  void FftSmallReal##Dir##k##_##T(const float* src, float* dst); \
  void FftSmallReal##Dir##Scaled##k##_##T(const float* src, float* dst, float f);
#define EK_FFT_SMALL_COMPLEX_ORDER(T, Dir, k)                       \
  void FftSmallComplex##Dir##k##_##T(const float* src, float* dst); \
  void FftSmallComplex##Dir##Scaled##k##_##T(const float* src, float* dst, float f);
#define EK_FFT_SMALL_VARIANT(T)                                \
  EK_FFT_SMALL_REAL_ORDER(T, Forward, 3)                       \
  EK_FFT_SMALL_REAL_ORDER(T, Forward, 4)                       \
  EK_FFT_SMALL_REAL_ORDER(T, Forward, 5)                       \
  EK_FFT_SMALL_REAL_ORDER(T, Inverse, 3)                       \
  EK_FFT_SMALL_REAL_ORDER(T, Inverse, 4)                       \
  EK_FFT_SMALL_REAL_ORDER(T, Inverse, 5)                       \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Forward, 2)                    \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Forward, 3)                    \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Forward, 4)                    \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Forward, 5)                    \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Inverse, 2)                    \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Inverse, 3)                    \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Inverse, 4)                    \
  EK_FFT_SMALL_COMPLEX_ORDER(T, Inverse, 5)                    \
  extern const FftSmallKernelTable FftSmallForwardKernels_##T; \
  extern const FftSmallKernelTable FftSmallInverseKernels_##T;
EK_FFT_SMALL_VARIANT(Gen)
EK_FFT_SMALL_VARIANT(Sse2)
EK_FFT_SMALL_VARIANT(Sse3)
EK_FFT_SMALL_VARIANT(Ssse3)
EK_FFT_SMALL_VARIANT(Sse41)
EK_FFT_SMALL_VARIANT(Avx)
#undef EK_FFT_SMALL_VARIANT
#undef EK_FFT_SMALL_REAL_ORDER
#undef EK_FFT_SMALL_COMPLEX_ORDER
