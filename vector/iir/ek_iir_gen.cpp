// The generic variant of the IIR family: scalar code, every product and sum rounded
// once, in the order written here; single precision, or double for double taps.
#define EK_VEC_TAG Gen
#define EK_IIR_GROUP 0
#include "vector/iir/ek_iir_setup_impl.h"

namespace {

template <class T>
inline T Ld(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void St(void* p, float v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

int32_t IirScale32f_Gen(const float* src, float factor, float* dst, int32_t n) {
  if (!src || !dst) return VecErrNullPointer;
  if (n < 1) return VecErrLength;
  if (factor == 1.0f) return src == dst ? VecOk : VecCopy32_Gen(src, dst, n);
  if (factor == 0.0f) return VecZero32_Gen(dst, n);
  for (int32_t i = 0; i < n; ++i) St(dst + i, Ld<float>(src + i) * factor);
  return VecOk;
}

namespace {

// Transposed direct form II, one sample after the other: y = z0 + b0 x, then
// z_j = z_{j+1} + (b_{j+1} x - a_{j+1} y), the last reading the zero guard z_N.
// Pairs of samples make one pass over the delay line with exactly the arithmetic
// of two single steps, so the output does not depend on how calls are cut. T is
// the precision of the taps, the delay line and every sum; samples are floats.
template <class T>
void GenericDirect(const float* src, float* dst, int32_t len, IirState* state) {
  const int32_t n = state->order;
  const T* b = state->At<T>(state->taps);
  if (n <= 0) {
    IirScale32f_Gen(src, float(b[0]), dst, len);
    return;
  }
  const T* a = b + n;
  T* z = state->At<T>(state->delayLine);
  int32_t i = 0;
  if (n >= 2) {
    for (; i + 1 < len; i += 2) {
      const T x0 = Ld<float>(src + i), x1 = Ld<float>(src + i + 1);
      const T y0 = z[0] + b[0] * x0;
      const T y1 = (z[1] + (b[1] * x0 - a[1] * y0)) + b[0] * x1;
      for (int32_t j = 0; j + 2 <= n; ++j)
        z[j] = (z[j + 2] + (b[j + 2] * x0 - a[j + 2] * y0)) + (b[j + 1] * x1 - a[j + 1] * y1);
      z[n - 1] = z[n] + (b[n] * x1 - a[n] * y1);
      St(dst + i, float(y0));
      St(dst + i + 1, float(y1));
    }
  }
  for (; i < len; ++i) {
    const T x = Ld<float>(src + i);
    const T y = z[0] + b[0] * x;
    for (int32_t j = 0; j < n; ++j) z[j] = z[j + 1] + (b[j + 1] * x - a[j + 1] * y);
    St(dst + i, float(y));
  }
}

// Each section in transposed direct form II, the cascade sample by sample; the
// signal between sections stays in T.
template <class T>
void GenericCascade(const float* src, float* dst, int32_t len, IirState* state) {
  const T* t = state->At<T>(state->taps);
  T* z = state->At<T>(state->delayLine);
  const int32_t sections = state->order / 2;
  for (int32_t i = 0; i < len; ++i) {
    T x = Ld<float>(src + i);
    for (int32_t s = 0; s < sections; ++s) {
      const T* c = t + 5 * s;
      T* d = z + 2 * s;
      const T y = c[0] * x + d[0];
      d[0] = (c[1] * x + d[1]) - c[3] * y;
      d[1] = c[2] * x - c[4] * y;
      x = y;
    }
    St(dst + i, float(x));
  }
}

}  // namespace

void IirFilterDirect32f_Gen(const float* src, float* dst, int32_t len, IirState* state) {
  GenericDirect<float>(src, dst, len, state);
}

void IirFilterDirectTaps64f_Gen(const float* src, float* dst, int32_t len, IirState* state) {
  GenericDirect<double>(src, dst, len, state);
}

void IirBiquadSectionBlock32f_Gen(const float* src, float* dst, int32_t len, const float* taps, float* st) {
  const float b0 = taps[0], b1 = taps[1], b2 = taps[2], a1 = taps[3], a2 = taps[4];
  float p2 = st[0], p1 = st[1], q2 = st[2], q1 = st[3];
  for (int32_t i = 0; i < len; ++i) {
    const float x = Ld<float>(src + i);
    const float y = (((b1 * p1 + b2 * p2) - a1 * q1) - a2 * q2) + b0 * x;
    St(dst + i, y);
    p2 = p1, p1 = x, q2 = q1, q1 = y;
  }
  st[0] = p2, st[1] = p1, st[2] = q2, st[3] = q1;
}

int32_t IirFilterDf1Cascade32f_Gen(const float* src, float* dst, int32_t len, IirState* state) {
  const float* taps = state->At<float>(state->taps);
  float* line = state->At<float>(state->delayLine);
  for (int32_t s = 0; s < state->sections; ++s)
    IirBiquadSectionBlock32f_Gen(s == 0 ? src : dst, dst, len, taps + 5 * s, line + 4 * s);
  return VecOk;
}

int32_t IirFilter32f_Gen(const float* src, float* dst, int32_t len, IirState* state) {
  if (!state || !src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  switch (state->id) {
    case IirIdDirect32f: IirFilterDirect32f_Gen(src, dst, len, state); return VecOk;
    case IirIdBiquad32f: GenericCascade<float>(src, dst, len, state); return VecOk;
    case IirIdDf1Biquad32f: return IirFilterDf1Cascade32f_Gen(src, dst, len, state);
    default: return VecErrWrongObject;
  }
}

int32_t IirFilter32fTaps64f_Gen(const float* src, float* dst, int32_t len, IirState* state) {
  if (!state || !src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  switch (state->id) {
    case IirIdDirect64f: IirFilterDirectTaps64f_Gen(src, dst, len, state); return VecOk;
    case IirIdBiquad64f: GenericCascade<double>(src, dst, len, state); return VecOk;
    default: return VecErrWrongObject;
  }
}
