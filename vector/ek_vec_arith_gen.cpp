// Generic variants of the arithmetic, complex, phase and flip families: scalar
// code in double precision, each result rounded once to single precision.
#include <cmath>
#include <cstring>

#include "vector/ek_vec_arith.h"
#include "vector/ek_vec_arith_internal.h"

namespace {

// Copying through memcpy makes an element readable at any address and lets the absolute-value
// functions read a float's bits as a uint32_t without breaking the aliasing rules.
template <class T>
inline T Ld(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void St(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Sign cleared; a signalling NaN comes out quiet with the same payload.
inline uint32_t AbsBits(uint32_t u) {
  u &= 0x7FFFFFFFu;
  // Above 0x7F800000, the pattern of infinity, lie the NaNs. 0xFF800001 first becomes 0x7F800001
  // and then 0x7FC00001, while infinity itself stays as it is.
  if (u > 0x7F800000u) u |= 0x00400000u;
  return u;
}

}  // namespace

int32_t VecAdd32f_Gen(const float* src1, const float* src2, float* dst, int32_t len) {
  if (!src1 || !src2 || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  for (int32_t i = 0; i < len; ++i) {
    // Each index is loaded completely before its store, so dst may be the same array as either
    // source.
    St(dst + i, static_cast<float>(double(Ld<float>(src1 + i)) + double(Ld<float>(src2 + i))));
  }
  return VecOk;
}

int32_t VecSub32f_Gen(const float* src1, const float* src2, float* dst, int32_t len) {
  if (!src1 || !src2 || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  for (int32_t i = 0; i < len; ++i) {
    // The operands are swapped on purpose: with src1[i] = 1 and src2[i] = 5 the result is 4.
    St(dst + i, static_cast<float>(double(Ld<float>(src2 + i)) - double(Ld<float>(src1 + i))));
  }
  return VecOk;
}

int32_t VecAbs32f_Gen(const float* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  for (int32_t i = 0; i < len; ++i) St(dst + i, AbsBits(Ld<uint32_t>(src + i)));
  return VecOk;
}

int32_t VecAbsInPlace32f_Gen(float* srcDst, int32_t len) {
  if (!srcDst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  for (int32_t i = 0; i < len; ++i) St(srcDst + i, AbsBits(Ld<uint32_t>(srcDst + i)));
  return VecOk;
}

int32_t VecMulScalarInPlace32f_Gen(float val, float* srcDst, int32_t len) {
  if (!srcDst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  // A factor of 1 returns with the data untouched. A NaN factor fails both comparisons and goes on
  // to the multiplication.
  if (val == 1.0f) return VecOk;
  // -0.0 compares equal to 0.0f and comes here too. Since nothing is multiplied, infinities and
  // NaNs in the vector do not turn the result into NaN.
  if (val == 0.0f) return VecZero32_Gen(srcDst, len);
  const double v = val;
  // Four loads before their four stores: a load right behind the previous store
  // can be held for it by the processor's dependence prediction.
  int32_t i = 0;
  for (; i + 4 <= len; i += 4) {
    const double x0 = Ld<float>(srcDst + i), x1 = Ld<float>(srcDst + i + 1);
    const double x2 = Ld<float>(srcDst + i + 2), x3 = Ld<float>(srcDst + i + 3);
    St(srcDst + i, static_cast<float>(x0 * v));
    St(srcDst + i + 1, static_cast<float>(x1 * v));
    St(srcDst + i + 2, static_cast<float>(x2 * v));
    St(srcDst + i + 3, static_cast<float>(x3 * v));
  }
  // Handles the last 0 to 3 elements: with len = 10 the loop above covers 0 to 7 and this one 8
  // and 9.
  for (; i < len; ++i) St(srcDst + i, static_cast<float>(double(Ld<float>(srcDst + i)) * v));
  return VecOk;
}

int32_t VecMulComplex32f_Gen(const float* src1, const float* src2, float* dst, int32_t len) {
  if (!src1 || !src2 || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  for (int32_t i = 0; i < len; ++i) {
    // All four parts are read before either store, so dst may equal src1 or src2. Products of two
    // 24-bit significands fit a double's 53 bits, so rounding starts at the sum or difference.
    const double ar = Ld<float>(src1 + 2 * i), ai = Ld<float>(src1 + 2 * i + 1);
    const double br = Ld<float>(src2 + 2 * i), bi = Ld<float>(src2 + 2 * i + 1);
    St(dst + 2 * i, static_cast<float>(ar * br - ai * bi));
    St(dst + 2 * i + 1, static_cast<float>(ai * br + ar * bi));
  }
  return VecOk;
}

int32_t VecMagnitude32fc_Gen(const float* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  for (int32_t i = 0; i < len; ++i) {
    const double re = Ld<float>(src + 2 * i), im = Ld<float>(src + 2 * i + 1);
    // Squaring in double keeps large inputs finite: the greatest float, about 3.4e38, squares to
    // about 1.2e77, far below the double limit.
    St(dst + i, static_cast<float>(std::sqrt(re * re + im * im)));
  }
  return VecOk;
}

int32_t VecPhase32fc_Gen(const float* src, float* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  for (int32_t i = 0; i < len; ++i) {
    const double re = Ld<float>(src + 2 * i), im = Ld<float>(src + 2 * i + 1);
    // atan2 uses the signs of both parts, so the angle covers -pi to pi, and a zero element gives
    // a zero angle instead of an error.
    St(dst + i, static_cast<float>(std::atan2(im, re)));
  }
  return VecOk;
}

int32_t VecFlip32f_Gen(const void* src, void* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  const unsigned char* s = static_cast<const unsigned char*>(src);
  // d starts one past the last element and moves down while s moves up. The 64-bit product keeps
  // the byte offset from overflowing for large len. The arrays must not overlap, because early
  // stores at the end would destroy source elements not yet read.
  unsigned char* d = static_cast<unsigned char*>(dst) + int64_t(len) * 4;
  for (int32_t i = 0; i < len; ++i, s += 4) {
    d -= 4;
    St(d, Ld<uint32_t>(s));
  }
  return VecOk;
}

int32_t VecFlipInPlace32f_Gen(void* srcDst, int32_t len) {
  if (!srcDst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  unsigned char* lo = static_cast<unsigned char*>(srcDst);
  unsigned char* hi = lo + int64_t(len) * 4;
  // Swaps pairs from both ends towards the middle. With len = 5 it swaps 0 with 4 and 1 with 3 and
  // leaves element 2 in place; with len = 1 it does nothing.
  for (int32_t i = 0; i < len / 2; ++i, lo += 4) {
    hi -= 4;
    const uint32_t t = Ld<uint32_t>(lo);
    St(lo, Ld<uint32_t>(hi));
    St(hi, t);
  }
  return VecOk;
}
