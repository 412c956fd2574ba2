// Element-wise arithmetic, complex, phase and flip families of the vector library.
//
// Entry points `<Family>_<Tag>` check their pointers (-8), then their length
// (-6), run their kernel and return 0. Kernels check nothing, return nothing
// (the fills return the destination) and need valid pointers and a length of at
// least 1. Tags: Gen (double-precision scalar code), Sse2, Sse3, Ssse3, Sse41 and
// Avx (SSE-family code only, no VEX encodings).
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

// Families with a function of their own at every index; each has its table
// <Family>Table. VecMulComplex32f also has a dispatch stub.
EK_VEC_FAMILY(VecAbs32f, int32_t, (const float* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecAbsInPlace32f, int32_t, (float* srcDst, int32_t len))
EK_VEC_FAMILY(VecMulScalarInPlace32f, int32_t, (float val, float* srcDst, int32_t len))
EK_VEC_FAMILY(VecMulComplex32f, int32_t, (const float* src1, const float* src2, float* dst, int32_t len))
EK_VEC_FAMILY(VecMagnitude32fc, int32_t, (const float* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecPhase32fc, int32_t, (const float* src, float* dst, int32_t len))
EK_VEC_FAMILY(VecFlip32f, int32_t, (const void* src, void* dst, int32_t len))
EK_VEC_FAMILY(VecFlipInPlace32f, int32_t, (void* srcDst, int32_t len))

// Stub: entry VecDispatchIndex of VecMulComplex32fTable.
int32_t VecMulComplex32f(const float* src1, const float* src2, float* dst, int32_t len);

// Kernels that every SIMD variant carries.
#define EK_VEC_ARITH_SIMD_KERNELS(T)                                                                         \
  void VecAbsKernel_##T(const float* src, float* dst, int32_t len);                                          \
  void* VecSet16Kernel_##T(uint16_t val, void* dst, int32_t len);                                            \
  void* VecSet128Kernel_##T(uint64_t lo, uint64_t hi, void* dst, int32_t len);                               \
  void VecAbs64fKernel_##T(const double* src, double* dst, int32_t len);                                     \
  void VecAbs16sKernel_##T(const int16_t* src, int16_t* dst, int32_t len);                                   \
  void VecAbs32sKernel_##T(const int32_t* src, int32_t* dst, int32_t len);                                   \
  void VecMulComplexKernel_##T(const float* src1, const float* src2, float* dst, int32_t len);               \
  void VecMagnitudeKernel_##T(const float* src, float* dst, int32_t len);                                    \
  void VecMagnitudeSplit32fKernel_##T(const float* re, const float* im, float* dst, int32_t len);            \
  void VecMagnitude16sc32fKernel_##T(const int16_t* src, float* dst, int32_t len);                           \
  void VecMagnitude16scScaledKernel_##T(const int16_t* src, int16_t* dst, int32_t len, int32_t sf);          \
  void VecMagnitudeSplit16sScaledKernel_##T(const int16_t* re, const int16_t* im, int16_t* dst, int32_t len, \
                                            int32_t sf);                                                     \
  void VecMagnitude32scScaledKernel_##T(const int32_t* src, int32_t* dst, int32_t len, int32_t sf);          \
  void VecPhaseKernel_##T(const float* src, float* dst, int32_t len);                                        \
  void VecPhaseSplit32fKernel_##T(const float* re, const float* im, float* dst, int32_t len);                \
  void VecFlip32fKernel_##T(const void* src, void* dst, int32_t len);                                        \
  void VecFlip8Kernel_##T(const void* src, void* dst, int32_t len);                                          \
  void VecFlip16Kernel_##T(const void* src, void* dst, int32_t len);                                         \
  void VecFlipInPlace32fKernel_##T(void* srcDst, int32_t len);                                               \
  void VecFlipInPlace8Kernel_##T(void* srcDst, int32_t len);                                                 \
  void VecFlipInPlace16Kernel_##T(void* srcDst, int32_t len);

EK_VEC_ARITH_SIMD_KERNELS(Sse2)
EK_VEC_ARITH_SIMD_KERNELS(Sse3)
EK_VEC_ARITH_SIMD_KERNELS(Ssse3)
EK_VEC_ARITH_SIMD_KERNELS(Sse41)
EK_VEC_ARITH_SIMD_KERNELS(Avx)

// Add and subtract: indexes 3 to 5 of their tables name the Ssse3 function.
// Subtraction takes the first source from the second.
using VecAdd32fFn = int32_t (*)(const float* src1, const float* src2, float* dst, int32_t len);
using VecSub32fFn = VecAdd32fFn;
extern const VecAdd32fFn VecAdd32fTable[VecVariantCount];
extern const VecSub32fFn VecSub32fTable[VecVariantCount];
int32_t VecAdd32f_Gen(const float* src1, const float* src2, float* dst, int32_t len);
int32_t VecAdd32f_Sse2(const float* src1, const float* src2, float* dst, int32_t len);
int32_t VecAdd32f_Sse3(const float* src1, const float* src2, float* dst, int32_t len);
int32_t VecAdd32f_Ssse3(const float* src1, const float* src2, float* dst, int32_t len);
int32_t VecSub32f_Gen(const float* src1, const float* src2, float* dst, int32_t len);
int32_t VecSub32f_Sse2(const float* src1, const float* src2, float* dst, int32_t len);
int32_t VecSub32f_Sse3(const float* src1, const float* src2, float* dst, int32_t len);
int32_t VecSub32f_Ssse3(const float* src1, const float* src2, float* dst, int32_t len);
void VecAddKernel_Sse2(const float* src1, const float* src2, float* dst, int32_t len);
void VecAddKernel_Sse3(const float* src1, const float* src2, float* dst, int32_t len);
void VecAddKernel_Ssse3(const float* src1, const float* src2, float* dst, int32_t len);
void VecSubKernel_Sse2(const float* src1, const float* src2, float* dst, int32_t len);
void VecSubKernel_Sse3(const float* src1, const float* src2, float* dst, int32_t len);
void VecSubKernel_Ssse3(const float* src1, const float* src2, float* dst, int32_t len);

// Scaling in place: Sse41 and Avx run the Ssse3 kernel.
void VecMulScalarInPlaceKernel_Sse2(float val, float* srcDst, int32_t len);
void VecMulScalarInPlaceKernel_Sse3(float val, float* srcDst, int32_t len);
void VecMulScalarInPlaceKernel_Ssse3(float val, float* srcDst, int32_t len);

// Complex product in place (srcDst[i] = src[i] * srcDst[i]); no Sse2 version.
void VecMulComplexInPlaceKernel_Sse3(const float* src, float* srcDst, int32_t len);
void VecMulComplexInPlaceKernel_Ssse3(const float* src, float* srcDst, int32_t len);
void VecMulComplexInPlaceKernel_Sse41(const float* src, float* srcDst, int32_t len);
void VecMulComplexInPlaceKernel_Avx(const float* src, float* srcDst, int32_t len);

// Double-precision magnitudes; no Sse3 version.
#define EK_VEC_MAG64_KERNELS(T)                                                 \
  void VecMagnitude64fcKernel_##T(const double* src, double* dst, int32_t len); \
  void VecMagnitudeSplit64fKernel_##T(const double* re, const double* im, double* dst, int32_t len);
EK_VEC_MAG64_KERNELS(Sse2)
EK_VEC_MAG64_KERNELS(Ssse3)
EK_VEC_MAG64_KERNELS(Sse41)
EK_VEC_MAG64_KERNELS(Avx)

// Absolute value of doubles in place, integer code (SSE3 variant only).
void VecAbsInPlace64fKernel_Sse3(double* srcDst, int32_t len);
