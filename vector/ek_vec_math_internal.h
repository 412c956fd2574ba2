// Pieces shared by the variant files of the elementary functions: bit casts, the
// floating-point environment guards, the two ways of raising an exception, the
// power function's scalar routines and its constant-table layout. Everything has
// internal linkage, so each variant file keeps its own copy built with its flags.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

#include "vector/ek_vec_core.h"
#include "vector/ek_vec_math.h"
#include "vector/ek_vec_math_tables.h"
#include "vector/ek_vec_status.h"

// Constants and tables of the SIMD power variants, as 16-byte vectors in use order.
struct alignas(16) VecPowAltConstTable {
  uint64_t mantMask[2];
  double one[2];
  int64_t bias1023[2];
  double shifter[2];
  uint32_t baseOffset[4];  // 0x80800000
  uint32_t baseLimit[4];   // 0xFEFFFFFF
  uint64_t roundBits[2];   // 0x000003FF00000000
  double two44[2];
  double logTable[514];  // {ln(1 + j/256), 256/(256 + j)}
  double ln2[2];
  uint32_t absMask[4];
  uint32_t oneBit[4];
  uint32_t maxFinite[4];
  double a3[2];
  double a2[2];
  uint64_t absMask64[2];
  double fastLimit[2];  // 87.333740234375, high word 0x4055D55C
  double invLn2x128[2];
  double shifter2[2];
  float expSingle[256];  // {hi, lo}
  double ln2Over128[2];
  uint32_t oneF[4];
  uint32_t expMask[4];
  float half[4];
  double sixth[2];
  double halfD[2];
  uint64_t expDouble[128];
  double overflow[2];
  double e23[2];
  float signs[4];  // -1, +1
};

template <int N, typename T>
constexpr void VmathFill(T (&dst)[N], T v) {
  for (int i = 0; i < N; ++i) dst[i] = v;
}

constexpr VecPowAltConstTable VmathMakePowAltTable() {
  VecPowAltConstTable t{};
  VmathFill(t.mantMask, uint64_t(0x000FFFFFFFFFFFFFull));
  VmathFill(t.one, 1.0);
  VmathFill(t.bias1023, int64_t(1023));
  VmathFill(t.shifter, 6755399441055744.0);
  VmathFill(t.baseOffset, 0x80800000u);
  VmathFill(t.baseLimit, 0xFEFFFFFFu);
  VmathFill(t.roundBits, uint64_t(0x000003FF00000000ull));
  VmathFill(t.two44, 17592186044416.0);
  for (int i = 0; i < 514; ++i) t.logTable[i] = ekvmath::kPowLogTable[i];
  VmathFill(t.ln2, 0.6931471805599453);
  VmathFill(t.absMask, 0x7FFFFFFFu);
  VmathFill(t.oneBit, 1u);
  VmathFill(t.maxFinite, 0x7F7FFFFFu);
  VmathFill(t.a3, 0.33333333333238757);
  VmathFill(t.a2, -0.4999999999992423);
  VmathFill(t.absMask64, uint64_t(0x7FFFFFFFFFFFFFFFull));
  VmathFill(t.fastLimit, 87.333740234375);
  VmathFill(t.invLn2x128, 184.6649652337873);
  VmathFill(t.shifter2, 6755399441055744.0);
  for (int i = 0; i < 256; ++i) t.expSingle[i] = ekvmath::kPowExpSingle[i];
  VmathFill(t.ln2Over128, 0.0054152123481245725);
  VmathFill(t.oneF, 0x3F800000u);
  VmathFill(t.expMask, 0x7F800000u);
  VmathFill(t.half, 0.5f);
  VmathFill(t.sixth, 0.16666666666666666);
  VmathFill(t.halfD, 0.5);
  for (int i = 0; i < 128; ++i) t.expDouble[i] = ekvmath::kPowExpDouble[i];
  VmathFill(t.overflow, 1.404448428688076e306);
  VmathFill(t.e23, 9744803446.248903);
  t.signs[0] = t.signs[2] = -1.0f;
  t.signs[1] = t.signs[3] = 1.0f;
  return t;
}

// The same preceded by the index vectors of the four-lane table lookup.
struct alignas(16) VecPowConstTable {
  uint32_t indexMask[4];   // 0x007FC000
  uint32_t indexRound[4];  // 0x00004000
  uint32_t indexKeep[4];   // 0x00FF8000
  VecPowAltConstTable rest;
};

constexpr VecPowConstTable VmathMakePowTable() {
  VecPowConstTable t{};
  VmathFill(t.indexMask, 0x007FC000u);
  VmathFill(t.indexRound, 0x00004000u);
  VmathFill(t.indexKeep, 0x00FF8000u);
  t.rest = VmathMakePowAltTable();
  return t;
}

namespace {

inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
inline float FromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}
inline uint64_t Bits64(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}
inline double FromBits64(uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}
inline uint32_t High32(double v) { return uint32_t(Bits64(v) >> 32); }

// Rounding to nearest without flush to zero in MXCSR for the call (bits 0xE000);
// the caller's whole word comes back only when it had to be changed.
class MxcsrNearest {
 public:
  MxcsrNearest() : saved_(_mm_getcsr()) {
    if (saved_ & 0xE000u) _mm_setcsr(saved_ & ~0xE000u);
  }
  ~MxcsrNearest() {
    if (saved_ & 0xE000u) _mm_setcsr(saved_);
  }
  MxcsrNearest(const MxcsrNearest&) = delete;
  MxcsrNearest& operator=(const MxcsrNearest&) = delete;

 private:
  uint32_t saved_;
};

// 53-bit precision and rounding to nearest in the x87 control word for the call.
class X87Double {
 public:
  X87Double() : saved_(VecGetX87Control()) {
    if ((saved_ & 0x0F00) != 0x0200) VecLoadX87Control(uint16_t((saved_ & ~0x0F00) | 0x0200));
  }
  ~X87Double() {
    if ((saved_ & 0x0F00) != 0x0200) VecLoadX87Control(saved_);
  }
  X87Double(const X87Double&) = delete;
  X87Double& operator=(const X87Double&) = delete;

 private:
  uint16_t saved_;
};

constexpr double kRaiseHuge = DBL_MAX;
constexpr double kRaiseTiny = 0x1.0000000000001p-1022;

// Raises in MXCSR with scalar double-precision SSE arithmetic.
inline void RaiseSse(int32_t code) {
  volatile double a = 0.0, b = 0.0, r;
  switch (code) {
    case VmathOverflow:
      a = kRaiseHuge;
      r = a * a;
      break;
    case VmathUnderflow:
      a = kRaiseTiny;
      r = a * a;
      break;
    case VmathSingularity:
      a = 1.0;
      r = a / b;
      break;
    case VmathDomain: r = a / b; break;
    default: return;
  }
  (void)r;
}

// Raises in the x87 status word; overflow and underflow appear when the 80-bit
// product is stored as a double.
inline void RaiseX87(int32_t code) {
  const double huge = kRaiseHuge, tiny = kRaiseTiny, one = 1.0, zero = 0.0;
  double r;
  switch (code) {
    case VmathOverflow: __asm__ volatile("fldl %1\n\tfmul %%st(0), %%st\n\tfstpl %0" : "=m"(r) : "m"(huge)); break;
    case VmathUnderflow: __asm__ volatile("fldl %1\n\tfmul %%st(0), %%st\n\tfstpl %0" : "=m"(r) : "m"(tiny)); break;
    case VmathSingularity: __asm__ volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(r) : "m"(one), "m"(zero)); break;
    case VmathDomain: __asm__ volatile("fldl %1\n\tfdivl %1\n\tfstpl %0" : "=m"(r) : "m"(zero)); break;
    default: return;
  }
  (void)r;
}

constexpr uint32_t kQuietNan = 0xFFC00000u;
constexpr uint32_t kPosInf = 0x7F800000u;
constexpr uint32_t kNegInf = 0xFF800000u;

// Positive normal finite: [0x00800000, 0x7F800000).
inline bool Ordinary(uint32_t b) { return b - 0x00800000u < 0x7F000000u; }

// ---- power function --------------------------------------------------------

// The integer class of an exponent: 0 not an integer, 1 odd, 2 even.
inline int PowClassify(uint32_t yb) {
  const uint32_t a = yb & 0x7FFFFFFFu;
  if (a < 0x3F800000u) return 0;
  if (a >= 0x4B800000u) return 2;
  const uint32_t s = a << ((a >> 23) - 127);
  if (s & 0x7FFFFFu) return 0;
  return (s & 0x800000u) ? 1 : 2;
}

// The special value of one element (the first matching row decides); 19 for a
// domain error or a pole.
inline int32_t PowSpecialValue(float x, float y, float* out) {
  const uint32_t xb = Bits(x), yb = Bits(y);
  const float ax = x < 0 ? -x : x;
  const bool yZero = (yb & 0x7FFFFFFFu) == 0;
  const bool yInf = (yb & 0x7FFFFFFFu) == 0x7F800000u;
  const bool xInf = (xb & 0x7FFFFFFFu) == 0x7F800000u;
  const bool xZero = (xb & 0x7FFFFFFFu) == 0;
  const bool odd = PowClassify(yb) == 1;
  if (yZero || x == 1.0f || (x == -1.0f && yInf)) {
    *out = 1.0f;
    return 0;
  }
  if (x != x) {
    *out = x;
    return 0;
  }
  if (y != y) {
    *out = y;
    return 0;
  }
  if (xZero && yInf && y < 0) {
    *out = FromBits(kPosInf);
    return VmathDomain;
  }
  if (yInf) {
    const bool grow = (ax > 1.0f) == (y > 0);
    *out = grow ? FromBits(kPosInf) : 0.0f;
    return 0;
  }
  if (xInf) {
    const float mag = y > 0 ? FromBits(kPosInf) : 0.0f;
    *out = (x < 0 && odd) ? -mag : mag;
    return 0;
  }
  if (xZero) {
    const float mag = y > 0 ? 0.0f : FromBits(kPosInf);
    *out = (xb == 0x80000000u && odd) ? -mag : mag;
    return y > 0 ? 0 : VmathDomain;
  }
  // A finite negative base with a non-integer exponent.
  *out = FromBits(kQuietNan);
  return VmathDomain;
}

// The per-element formula in double precision; false when the element is special.
inline bool PowLaneValue(const VecPowAltConstTable& c, float x, float y, float* out) {
  const uint32_t xb = Bits(x), yb = Bits(y);
  if ((yb & 0x7FFFFFFFu) == 0 || (yb & 0x7F800000u) == 0x7F800000u || (xb & 0x7FFFFFFFu) == 0 ||
      (xb & 0x7F800000u) == 0x7F800000u)
    return false;
  double s = c.signs[1], a = 0.0, X = double(x);
  if (xb < 0x00800000u) {
    X = X * c.e23[0];
    a = 23.0;
  }
  if (xb & 0x80000000u) {
    const int b = PowClassify(yb);
    if (b == 0) return false;
    X = -X;
    s = b == 1 ? c.signs[0] : c.signs[1];
    if ((xb & 0x7FFFFFFFu) < 0x00800000u) {
      X = X * c.e23[0];
      a = 23.0;
    }
  }
  const uint32_t hi = High32(X);
  const double E = double(int32_t(hi >> 20) - 1023);
  const uint32_t j = ((((hi >> 8) & 0xFF8u) + 8u) & 0x1FF0u) / 16u;
  const double m = FromBits64((Bits64(X) & c.mantMask[0]) | Bits64(c.one[0]));
  const double cc = (FromBits64(Bits64(m) | c.roundBits[0]) + c.two44[0]) - c.two44[0];
  const double r = (m - cc) * c.logTable[2 * j + 1];
  const double L = ((r + ((c.a3[0] * r + c.a2[0]) * r) * r) + (E * c.ln2[0] + c.logTable[2 * j])) - a;
  const double T = double(y) * L;
  double R;
  if ((High32(T) & 0x7FFFFFFFu) > 0x4086232Bu) {
    R = T < 0 ? 0.0 : c.overflow[0];
  } else {
    const double t = T * c.invLn2x128[0] + c.shifter2[0];
    const int32_t k = int32_t(uint32_t(Bits64(t)));
    const double kf = t - c.shifter2[0];
    const double rho = T - kf * c.ln2Over128[0];
    const double p = ((c.sixth[0] * rho + c.halfD[0]) * rho) * rho + rho;
    const double D = FromBits64((uint64_t(1023 + (k >> 7)) << 52) | c.expDouble[k & 127]);
    R = D + D * p;
  }
  *out = float(R * s);
  return true;
}

}  // namespace
