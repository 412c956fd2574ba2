// Generic variants of the elementary functions: one scalar loop per call, each
// element computed in double precision and rounded once to single precision.
// The accurate and the fast forms of the logarithm and the root are the same
// routines here.
#include <cmath>

#include "vector/ek_vec_math.h"
#include "vector/ek_vec_math_internal.h"
#include "vector/ek_vec_status.h"

// Computes base-10 logarithms, square roots and powers of float arrays in scalar code, and defines
// the function tables for the six routines. The public functions at the end hand a core and an
// element routine to GenUnary, or go to PowGen; both check the arguments, set up the
// floating-point environment and let GenPairs choose between the bare core and the routine with
// the special cases. Errors pass through Report to this handler, and their code becomes the return
// status. The status holds the code of the last failing element, since later good elements do not
// clear it.
void VmathRaiseFpException_Gen(int32_t code, int32_t, const float*, const float*, float*, float*, int32_t) {
  RaiseX87(code);
}

namespace {

const int32_t kLog10Context = 0, kLog10FastContext = 0, kSqrtContext = 0, kSqrtFastContext = 0;
const int32_t kPowContext = 0, kPowAltContext = 0;

// 0/0 and -1/0 computed at run time, so that the exception is raised.
__attribute__((noinline)) double QuietNan() {
  // Volatile keeps the compiler from folding the division into a constant, which would lose the
  // exception flag.
  volatile double zero = 0.0;
  return zero / zero;
}
__attribute__((noinline)) double NegativeInfinity() {
  volatile double zero = 0.0;
  return -1.0 / zero;
}

// Returns the code so that a caller can raise it and record it in one assignment. dst stands for
// both result pointers because these functions have one output.
inline int32_t Report(int32_t code, int32_t i, const float* a1, const float* a2, float* dst, int32_t ctx) {
  VmathRaiseFpException_Gen(code, i, a1, a2, dst, dst, ctx);
  return code;
}

// Both environment rules: the x87 word as the frame sets it, and MXCSR, in which
// this variant's double arithmetic runs.
struct GenEnvironment {
  X87Double x87;
  MxcsrNearest sse;
};

// ---- base-10 logarithm ---------------------------------------------------------

constexpr double kLg2Hi = 0.3010299956640665, kLg2Lo = -8.532344317057107e-14;
// kIndexShifter is 2^46 + 1, where doubles are 1/64 apart, so adding m leaves round(64(m - 1)) in
// the low seven bits of the sum. kSplit23 is 2^23, where the spacing is 2^-29.
constexpr double kIndexShifter = 70368744177665.0, kSplit23 = 8388608.0, kNearOne = 0.005859375;
constexpr double kS = 0.43359375;
constexpr double kQ[8] = {0.0016161024074997103, -1.1550167667401798, 1.7758816353485936, -3.0717952611199135,
                          5.667600559012126,     -10.89268808217976,  21.537397485614264, -43.39945393331915};

inline double Log10Poly(double t) {
  double q = kQ[7];
  for (int k = 6; k >= 0; --k) q = q * t + kQ[k];
  return q;
}

// Elements in pairs: when pair(a, b) holds, both go through core, branch-free, so
// that the two chains overlap; other pairs and a last odd element go through one(i).
template <class Pair, class Core, class One>
void GenPairs(int32_t len, Pair pair, Core core, One one) {
  // With fewer than two elements left the loop ends, so pair(i) may read i + 1. Working in place
  // (dst equal to src) holds up, because core reads both inputs before it stores and one(i) writes
  // only its own slot.
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    if (pair(i)) {
      core(i);
    } else {
      one(i);
      one(i + 1);
    }
  }
  if (i < len) one(i);
}

// One scalar loop: element(x, &code) gives the double result and sets an error
// code; ordinary(bits) picks the elements for which core(x) gives the same result.
template <class Ordinary, class Core, class Element>
int32_t GenUnary(const float* src, float* dst, int32_t len, int32_t ctx, Ordinary ordinary, Core core,
                 Element element) {
  // Length is tested before the pointers, so a zero length with null arrays reports VecErrLength.
  if (len < 1) return VecErrLength;
  if (!src || !dst) return VecErrNullPointer;
  GenEnvironment env;
  int32_t status = 0;
  GenPairs(
      len, [&](int32_t i) { return ordinary(Bits(src[i])) && ordinary(Bits(src[i + 1])); },
      [&](int32_t i) {
        const double r0 = core(src[i]), r1 = core(src[i + 1]);
        dst[i] = float(r0), dst[i + 1] = float(r1);
      },
      [&](int32_t i) {
        // The error is raised before dst[i] is written, so the handler runs while the slot still
        // has its old content.
        int32_t code = 0;
        const double r = element(src[i], &code);
        if (code) status = Report(code, i, src, src, dst, ctx);
        dst[i] = float(r);
      });
  return status;
}

// Positive, normal, finite and outside [1 - kNearOne, 1 + kNearOne].
inline bool Log10Ordinary(uint32_t b) {
  constexpr uint32_t kLow = 0x3F7E8000u, kHigh = 0x3F80C000u;  // 1 -+ kNearOne
  // The unsigned subtraction wraps for b below kLow, so one comparison rejects the closed
  // interval. 1.0f gives 0x18000, which is not above 0x24000, and is left to Log10Element.
  return Ordinary(b) && b - kLow > kHigh - kLow;
}

// Needs a positive normal double, since the exponent is read straight from the bits. A subnormal
// float qualifies once widened. For 1000, e = 9, m = 1.953125 and j = 61; m close to 2 rounds up
// to j = 64, so the table needs 65 rows of three.
inline double Log10Core(double x) {
  const uint64_t xb = Bits64(x);
  const double e = double(int32_t(xb >> 52) - 1023);
  const double m = FromBits64((xb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const uint32_t j = uint32_t(Bits64(m + kIndexShifter)) & 127u;
  const double* row = ekvmath::kLog10GenTable + 3 * j;
  const double mhi = (m + kSplit23) - kSplit23;
  const double mlo = m - mhi;
  const double rhi = mhi * row[0] - kS;
  const double rlo = mlo * row[0];
  const double q = Log10Poly(rhi + rlo);
  // The small terms are summed first and the large ones last, so that the low parts are not
  // rounded away early.
  return (q * rhi + (rlo + ((kLg2Lo * e + row[2]) + q * rlo))) + ((kLg2Hi * e + row[1]) + rhi);
}

inline double Log10Element(float xf, int32_t* code) {
  const uint32_t b = Bits(xf);
  const double x = xf;
  // Squaring returns +infinity for +infinity and a quiet NaN for a NaN of either sign; only
  // -infinity is an error here.
  if ((b & 0x7F800000u) == 0x7F800000u) {
    if (b != kNegInf) return x * x;
    *code = VmathDomain;
    return QuietNan();
  }
  // Zero of either sign is a pole with result -infinity; anything below it is a domain error.
  if (x <= 0.0) {
    *code = x == 0.0 ? VmathSingularity : VmathDomain;
    return x == 0.0 ? NegativeInfinity() : QuietNan();
  }
  // Near 1 the logarithm is tiny, and the table sum would lose digits by cancellation. The series
  // in x - 1 avoids that and gives exactly 0 for x = 1.
  if (x - 1.0 <= kNearOne && 1.0 - x <= kNearOne) {
    const double t = (x - 1.0) * kS;
    return t + t * Log10Poly(t);
  }
  return Log10Core(x);
}

// ---- square root ---------------------------------------------------------------

constexpr double kSplitter = 134217729.0;

// Takes a positive normal double. The exponent is split as e = o + even, so the root of the even
// part is the exact power of two S. For 0.125, e = -3, o = 1, mp = 2 and S = 1/4, giving 1.41421 /
// 4 = 0.35355.
inline double SqrtCore(double x) {
  const uint64_t xb = Bits64(x);
  const int32_t e = int32_t(xb >> 52) - 1023;
  const int32_t o = e & 1;
  const double m = FromBits64((xb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double mp = m * FromBits64(uint64_t(1023 + o) << 52);  // m 2^o without a branch
  const double S = FromBits64(uint64_t(1023 + (e - o) / 2) << 52);
  const double y = ekvmath::kSqrtGenTable[256 * o + int32_t((xb >> 44) & 0xFF)];
  // g approaches sqrt(mp) and h approaches 1 / (2 sqrt(mp)). rr measures how far g * h is from 1/2
  // and corrects both, roughly squaring the error per round.
  double g = mp * y, h = y / 2.0;
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    const double rr = 0.5 - g * h;
    h = h + rr * h;
    g = g + rr * g;
  }
  // Splitting g into halves makes ghi * ghi exact, so d is the true residual mp - g^2, and d * h
  // is the last Newton correction.
  const double c = g * kSplitter;
  const double ghi = c - (c - g);
  const double glo = g - ghi;
  const double d = ((mp - ghi * ghi) - (2.0 * ghi) * glo) - glo * glo;
  return (g + d * h) * S;
}

inline double SqrtElement(float xf, int32_t* code) {
  const uint32_t b = Bits(xf);
  const double x = xf;
  // Zeros keep their sign, so the root of -0 is -0.
  if ((b & 0x7FFFFFFFu) == 0 || b == kPosInf) return x;
  if ((b & 0x7FFFFFFFu) > kPosInf) return x + x;
  // Catches every remaining negative input, including -infinity and negative subnormals, as zeros
  // and NaNs have already returned.
  if (b & 0x80000000u) {
    *code = VmathDomain;
    return QuietNan();
  }
  return SqrtCore(x);
}

// ---- power ---------------------------------------------------------------------

constexpr double kC1 = 9.597935033233503e-08, kC2 = -0.3465736568077919, kC3 = 0.16015105075870564,
                 kC4 = -0.08325619496470027;
// Series terms of 2^g - 1: kE1 is ln 2, kE2 is (ln 2)^2 / 2, and so on.
constexpr double kE1 = 0.6931471805599453, kE2 = 0.24022650695910072, kE3 = 0.05550410866482158,
                 kE4 = 0.009618129107628477, kE5 = 0.0013333558146428443;
// This is 1.5 * 2^45, where doubles are 1/128 apart, so a sum with it rounds to 128ths.
constexpr double kShift44 = 52776558133248.0;
constexpr double kTwo1023 = 0x1p1023, kMinNormal = 2.2250738585072014e-308, kTwoM200 = 0x1p-200;

inline int ExpField(double v) { return int((Bits64(v) >> 52) & 0x7FF); }

inline void Split(double v, double* hi, double* lo) {
  const double u = v * kSplitter;
  *hi = u - (u - v);
  *lo = v - *hi;
}

// log2 |X| * Y and 2^ of it for an ordinary positive X; f the sign factor.
inline double PowCore(double X, double Y, double f) {
  using namespace ekvmath;
  // The offset raises e by one from m = 1.484375 upward, exactly where j1 reaches 16. Thus 1.25
  // has e = 0 and 1.5 has e = 1, while 0.75 has e = 0, which avoids cancellation for X just below
  // 1.
  const uint64_t xb = Bits64(X);
  const double e = double(int32_t(uint32_t(xb >> 32) - 0x3FE7C000u) >> 20);
  const double m = FromBits64((xb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  // Three rounds of table factors pull m toward kPowGenT3[0]. The indexes are rounded, not
  // truncated, so they reach 32, 32 and 128 inclusive.
  const uint32_t j1 = ((High32(m) & 0xFC000u) + 0x4000u) >> 15;
  const double z1 = m * kPowGenT1[j1];
  const uint32_t j2 = ((High32(z1) & 0xFC00u) + 0x400u) >> 11;
  const double z2 = z1 * kPowGenT2[j2];
  const uint32_t j3 = ((High32(z2) & 0xFF0u) + 0x10u) >> 5;
  const double z = z2 * kPowGenT3[j3];
  const double P = (kPowGenT1[j1] * kPowGenT2[j2]) * kPowGenT3[j3];
  double mh, ml, ph, pl;
  Split(m, &mh, &ml);
  Split(P, &ph, &pl);
  // Recovers m * P - z, the part lost in the rounded products, from split halves.
  const double errP = ml * pl + (mh * pl + ((mh * ph - z) + ph * ml));
  const double v = z - kPowGenT3[0];
  const double S = ((e + kPowGenL1[2 * j1]) + kPowGenL2[2 * j2]) + kPowGenL3[2 * j3];
  const double H = S + v;
  // Hlo is the rounding error of S + v and rejoins the sum in low.
  const double Hlo = (S - H) + v;
  const double Llo = (kPowGenL2[2 * j2 + 1] + kPowGenL3[2 * j3 + 1]) + kPowGenL1[2 * j1 + 1];
  const double w = v + errP;
  // A sum of 0x809 means |Y * H| is at least 2^11, past the double range, so the result overflows
  // or underflows by sign. At 0x7C0 or less the product is below 2^-60 and the result rounds to 1.
  const int range = ExpField(Y) + ExpField(H);
  if (range >= 0x809) return ((Y < 0) == (H < 0) ? kTwo1023 * kTwo1023 : kMinNormal * kMinNormal) * f;
  if (range <= 0x7C0) return (1.0 + kMinNormal) * f;
  const double q = (((kC4 * w + kC3) * w + kC2) * w + kC1) * w;
  const double R1 = H + q;
  const double r1 = q + (H - R1);
  const double low = Llo + (errP + Hlo);
  const double R2 = R1 + low;
  const double r2 = low + (R1 - R2);
  double rh, rl, yh, yl;
  Split(R2, &rh, &rl);
  Split(Y, &yh, &yl);
  const double K = kShift44 + yh * rh;
  // k counts 128ths, n is its floor and idx the rest. For a product of -0.75, k = -96, n = -1 and
  // idx = 32, and 2^-1 * 2^(32/128) = 2^-0.75.
  const int32_t k = int32_t(uint32_t(Bits64(K)));
  const int32_t n = k >> 7, idx = k & 127;
  const double d = yh * rh - (K - kShift44);
  // Gathers everything the rounded K left out: the cross products, the tails r1 and r2 times Y,
  // and the remainder d.
  const double g = (((yl * rh) + ((yh * rl) + (yl * rl))) + ((r1 + r2) * Y)) + d;
  const double poly = ((((kE5 * g + kE4) * g + kE3) * g + kE2) * g + kE1) * g;
  const double Q = poly * kPowGenE[2 * idx] + kPowGenE[2 * idx + 1];
  const double R = kPowGenE[2 * idx] + Q;
  const int ex = n + ExpField(R) - 1023;
  if (ex >= 1024) return (kTwo1023 * kTwo1023) * f;
  if (ex >= -1022) return FromBits64((Bits64(R) & 0x800FFFFFFFFFFFFFull) | (uint64_t(ex + 1023) << 52)) * f;
  if (ex >= -1084) {
    // The exponent is built 200 too high, so the value is normal; the multiplication by 2^-200
    // then rounds it once into the subnormal range.
    const double raised = FromBits64((Bits64(R) & 0x800FFFFFFFFFFFFFull) | (uint64_t(ex + 1223) << 52));
    return raised * kTwoM200 * f;
  }
  return (kMinNormal * kMinNormal) * f;
}

// x positive and finite but not 1, y finite and not zero: PowCore with sign +1.
inline bool PowOrdinary(float x, float y) {
  // Subtracting 1 makes zero wrap to the largest unsigned value, so one comparison drops zero,
  // infinity, NaN and negative x alike.
  const uint32_t xb = Bits(x), yb = Bits(y) & 0x7FFFFFFFu;
  return xb - 1u < kPosInf - 1u && xb != 0x3F800000u && yb - 1u < kPosInf - 1u;
}

int32_t PowGen(const float* x, const float* y, float* dst, int32_t len, int32_t ctx) {
  if (len < 1) return VecErrLength;
  if (!x || !y || !dst) return VecErrNullPointer;
  GenEnvironment env;
  int32_t status = 0;
  const auto one = [&](int32_t i) {
    double X = x[i];
    const double Y = y[i];
    const double ax = X < 0 ? -X : X;
    const bool xInf = ax == __builtin_inf(), yInf = Y == __builtin_inf() || Y == -__builtin_inf();
    const int b = PowClassify(Bits(y[i]));  // infinite Y counts as even: (-1)^inf is 1 either way
    double r;
    // Tested before the NaN branch, so 1^NaN and NaN^0 both give 1.
    if (X == 1.0 || Y == 0.0) {
      r = 1.0;
    } else if (X != X || Y != Y) {
      r = X + Y;
    } else {
      // signbit also sees -0, so (-0)^3 becomes -0. PowClassify gives 1 for an odd Y and 0 for one
      // that is not an integer.
      const double f = (std::signbit(X) && b == 1) ? -1.0 : 1.0;
      if (X == 0.0) {
        if (Y > 0) {
          r = (X * X) * f;
        } else {
          r = f / (X * X);
          status = Report(VmathDomain, i, x, y, dst, ctx);
        }
      } else if (X == -1.0) {
        if (b != 0) {
          r = b == 1 ? -1.0 : 1.0;
        } else if (yInf) {
          r = 1.0;
        } else {
          r = QuietNan();
          status = Report(VmathDomain, i, x, y, dst, ctx);
        }
      } else if (xInf || yInf) {
        // ±1 has already been handled, and ax below 1 implies an infinite Y. So 0.5^-inf gives
        // +infinity, and (-inf)^-3 gives -0 through f.
        if (ax < 1.0)
          r = Y < 0 ? Y * Y : 0.0;
        else
          r = Y < 0 ? 0.0 * f : (X * X) * Y * f;
      } else if (X < 0 && b == 0) {
        r = QuietNan();
        status = Report(VmathDomain, i, x, y, dst, ctx);
      } else {
        X = ax;
        r = PowCore(X, Y, f);
      }
    }
    dst[i] = float(r);
  };
  GenPairs(
      len, [&](int32_t i) { return PowOrdinary(x[i], y[i]) && PowOrdinary(x[i + 1], y[i + 1]); },
      [&](int32_t i) {
        const double r0 = PowCore(x[i], y[i], 1.0), r1 = PowCore(x[i + 1], y[i + 1], 1.0);
        dst[i] = float(r0), dst[i + 1] = float(r1);
      },
      one);
  return status;
}

}  // namespace

int32_t VecLog10_32f_Gen(const float* src, float* dst, int32_t len) {
  return GenUnary(
      src, dst, len, kLog10Context, Log10Ordinary, [](double x) { return Log10Core(x); },
      [](float x, int32_t* c) { return Log10Element(x, c); });
}
int32_t VecLog10Fast32f_Gen(const float* src, float* dst, int32_t len) {
  return GenUnary(
      src, dst, len, kLog10FastContext, Log10Ordinary, [](double x) { return Log10Core(x); },
      [](float x, int32_t* c) { return Log10Element(x, c); });
}
int32_t VecSqrt32f_Gen(const float* src, float* dst, int32_t len) {
  return GenUnary(
      src, dst, len, kSqrtContext, [](uint32_t b) { return Ordinary(b); }, [](double x) { return SqrtCore(x); },
      [](float x, int32_t* c) { return SqrtElement(x, c); });
}
int32_t VecSqrtFast32f_Gen(const float* src, float* dst, int32_t len) {
  return GenUnary(
      src, dst, len, kSqrtFastContext, [](uint32_t b) { return Ordinary(b); }, [](double x) { return SqrtCore(x); },
      [](float x, int32_t* c) { return SqrtElement(x, c); });
}
int32_t VecPow32f_Gen(const float* x, const float* y, float* dst, int32_t len) {
  return PowGen(x, y, dst, len, kPowContext);
}
int32_t VecPowAlt32f_Gen(const float* x, const float* y, float* dst, int32_t len) {
  return PowGen(x, y, dst, len, kPowAltContext);
}

// The tables have VecVariantCount entries filled from the shared name stem, so the variants must
// agree on name and signature.
const VecLog10_32fFn VecLog10_32fTable[VecVariantCount] = EK_VEC_SIX(VecLog10_32f);
const VecLog10Fast32fFn VecLog10Fast32fTable[VecVariantCount] = EK_VEC_SIX(VecLog10Fast32f);
const VecSqrt32fFn VecSqrt32fTable[VecVariantCount] = EK_VEC_SIX(VecSqrt32f);
const VecSqrtFast32fFn VecSqrtFast32fTable[VecVariantCount] = EK_VEC_SIX(VecSqrtFast32f);
const VecPow32fFn VecPow32fTable[VecVariantCount] = EK_VEC_SIX(VecPow32f);
const VecPowAlt32fFn VecPowAlt32fTable[VecVariantCount] = EK_VEC_SIX(VecPowAlt32f);
