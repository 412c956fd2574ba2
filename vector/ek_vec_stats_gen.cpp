// Generic statistics: scalar loops that take an element only when it is strictly
// greater (less), and the dot product as a sequential double-precision sum.
#include "vector/ek_vec_stats.h"
#include "vector/ek_vec_status.h"

namespace {

// A float at any byte address, loaded straight into a floating-point register.
struct __attribute__((packed, may_alias)) LooseFloat {
  float f;
};
inline float At(const float* p, int32_t i) { return reinterpret_cast<const LooseFloat*>(p + i)->f; }

template <bool Max>
inline bool Beats(float x, float r) {
  return Max ? x > r : x < r;
}

template <bool Max>
int32_t Extreme(const float* src, int32_t len, float* pOut) {
  if (!src || !pOut) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  float r = At(src, 0);
  for (int32_t i = 0; i < len; ++i) {
    const float x = At(src, i);
    r = Beats<Max>(x, r) ? x : r;
  }
  *pOut = r;
  return VecOk;
}

template <bool Max>
int32_t ExtremeIndex(const float* src, int32_t len, float* pOut, int32_t* pIndex) {
  if (!src || !pOut) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  if (!pIndex) return Extreme<Max>(src, len, pOut);
  float r = At(src, 0);
  int32_t k = 0;
  for (int32_t i = 1; i < len; ++i) {
    const float x = At(src, i);
    if (Beats<Max>(x, r)) r = x, k = i;
  }
  *pOut = r;
  *pIndex = k;
  return VecOk;
}

}  // namespace

int32_t VecMax32f_Gen(const float* src, int32_t len, float* pMax) { return Extreme<true>(src, len, pMax); }
int32_t VecMin32f_Gen(const float* src, int32_t len, float* pMin) { return Extreme<false>(src, len, pMin); }

int32_t VecMinMax32f_Gen(const float* src, int32_t len, float* pMin, float* pMax) {
  if (!src || !pMin || !pMax) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  float mn = At(src, 0), mx = mn;
  for (int32_t i = 0; i < len; ++i) {
    const float x = At(src, i);
    mn = x < mn ? x : mn;  // branch-free: minss and maxss keep this rule
    mx = x > mx ? x : mx;
  }
  *pMin = mn;
  *pMax = mx;
  return VecOk;
}

int32_t VecMaxIndex32f_Gen(const float* src, int32_t len, float* pMax, int32_t* pIndex) {
  return ExtremeIndex<true>(src, len, pMax, pIndex);
}
int32_t VecMinIndex32f_Gen(const float* src, int32_t len, float* pMin, int32_t* pIndex) {
  return ExtremeIndex<false>(src, len, pMin, pIndex);
}

void VecDotProduct32fKernel_Gen(const float* src1, const float* src2, int32_t len, float* pDp) {
  double s = 0.0;  // a product of two floats is exact in double precision
  for (int32_t i = 0; i < len; ++i) s += double(At(src1, i)) * double(At(src2, i));
  *pDp = static_cast<float>(s);
}

int32_t VecDotProduct32f_Gen(const float* src1, const float* src2, int32_t len, float* pDp) {
  if (!src1 || !src2 || !pDp) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  VecDotProduct32fKernel_Gen(src1, src2, len, pDp);
  return VecOk;
}
