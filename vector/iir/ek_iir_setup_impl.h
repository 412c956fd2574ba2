// Creation, layout and tap setting of IIR states, compiled once per variant. The
// including file defines EK_VEC_TAG (Gen, Sse2, ...) and EK_IIR_GROUP: 0 generic,
// 1 group B (Sse2, Sse3), 2 group A (Ssse3, Sse41, Avx). Everything but the tagged
// entry points has internal linkage.
//
// A set of taps is checked whole before anything is written, so a rejected set
// leaves the state as it was.
#include <climits>
#include <cstring>

#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_core.h"
#include "vector/ek_vec_status.h"
#include "vector/iir/ek_iir_kernels.h"

#ifndef EKV
// The second macro level makes the preprocessor expand EK_VEC_TAG before pasting. With the tag
// Sse2, EKV(IirCopy64) becomes IirCopy64_Sse2, while a single level would paste the text
// EK_VEC_TAG itself.
#define EKV_CAT2(a, b) a##_##b
#define EKV_CAT(a, b) EKV_CAT2(a, b)
#define EKV(name) EKV_CAT(name, EK_VEC_TAG)
#endif

namespace {

constexpr bool kSimd = EK_IIR_GROUP != 0;
constexpr bool kGroupA = EK_IIR_GROUP == 2;

// Rounds a byte count up to a multiple of 16, so 20 gives 32 and 32 stays 32. The sum is formed in
// 64 bits and narrowed last.
inline uint32_t R16(int64_t x) { return uint32_t((x + 15) & ~int64_t(15)); }

// The look-ahead vectors M_0 ... M_{N+2} of a direct form of order N >= 1 (biquad:
// N = 2), four lanes each, from the stored a[1] ... a[N] (a[0] unused).
template <class T>
void BuildFeedback(const T* a, int32_t n, T d, T* m) {
  // Reading past the order yields 0, so the recurrence below needs no special case for small N,
  // and nothing beyond a[N] is touched.
  const auto C = [&](int32_t t) { return t <= n ? -a[t] : T(0); };
  const T c1 = C(1), c2 = C(2), c3 = C(3);
  // Each vector is the response to a single past output, with each lane feeding the next. For N =
  // 2, a1 = -0.5 and a2 = 0.25 (c1 = 0.5, c2 = -0.25), M_0 is (0.5, 0, -0.125, -0.0625) and M_1 is
  // (-0.25, -0.125, 0, 0.03125).
  for (int32_t k = 0; k < n; ++k) {
    T* v = m + 4 * k;
    v[0] = C(k + 1);
    v[1] = c1 * v[0] + C(k + 2);
    v[2] = (c1 * v[1] + c2 * v[0]) + C(k + 3);
    v[3] = ((c1 * v[2] + c2 * v[1]) + c3 * v[0]) + C(k + 4);
  }
  // These lanes come from M_0, which the loop has filled only when N >= 1; that is why the caller
  // skips order 0. The three rows complete a table of 4 * (N + 3) values, which is 20 for a
  // biquad.
  const T h1 = m[0], h2 = m[1], h3 = m[2];
  T* w = m + 4 * n;
  const T rows[3][4] = {{d, h1, h2, h3}, {0, d, h1, h2}, {0, 0, d, h1}};
  std::memcpy(w, rows, sizeof rows);
}

// The section matrix of one biquad section (32 floats).
void BuildSectionMatrix(const float* t, float* out) {
  const float b[3] = {t[0], t[1], t[2]};
  const float c1 = -t[3], c2 = -t[4];
  // Feeds a unit impulse into one input at a time and runs the section's recursion for four
  // outputs. For the two y inputs the impulse is the starting history, so lane 0 of input 6 is c2
  // and lane 0 of input 7 is c1.
  for (int32_t v = 0; v < 8; ++v) {
    float pm2 = v == 6 ? 1.0f : 0.0f, pm1 = v == 7 ? 1.0f : 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
      // The lag j picks the feed-forward tap. For x[m-2] (v = 0) lane 0 has lag 2 and takes b[2],
      // and later lanes have no direct term; for x[m+3] (v = 5) only lane 3 reaches lag 0, so the
      // earlier lanes stay 0.
      const int32_t j = v < 6 ? i - (v - 2) : -1;  // x[m+i-j] is input v
      const float d = j >= 0 && j <= 2 ? b[j] : 0.0f;
      const float p = (c1 * pm1 + c2 * pm2) + d;
      out[4 * v + i] = p;
      pm2 = pm1, pm1 = p;
    }
  }
}

// Writes a biquad section's five stored taps from the caller's six.
template <class T>
void StoreSection(const T* in, T* out, bool keepUnitA0) {
  // The caller's order is b0, b1, b2, a0, a1, a2, and a0 is dropped from the stored five. With
  // keepUnitA0 an a0 of exactly 1 lets the taps through without any arithmetic.
  if (keepUnitA0 && in[3] == T(1)) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = in[4], out[4] = in[5];
    return;
  }
  // a0 must be nonzero here, which CheckSections establishes first. Multiplying by a rounded
  // reciprocal can differ in the last bit from dividing each tap.
  const T r = T(1) / in[3];
  out[0] = in[0] * r, out[1] = in[1] * r, out[2] = in[2] * r, out[3] = in[4] * r, out[4] = in[5] * r;
}

// -10 when any section has a zero a0 (or, with checkB0, a zero b0).
template <class T>
int32_t CheckSections(const T* taps, int32_t sections, bool checkB0) {
  for (int32_t s = 0; s < sections; ++s) {
    const T* t = taps + 6 * s;
    if (t[3] == T(0) || (checkB0 && t[0] == T(0))) return VecErrZeroDivisor;
  }
  return VecOk;
}

// The direct form's stored taps and, in the SIMD variants, its vectors.
template <class T>
int32_t SetDirect(const T* taps, IirState* state, T d, int32_t lanesPerTap) {
  const int32_t n = state->order;
  // The caller's array holds b0 ... bN and then a0 ... aN, so a0 sits at index N + 1. It is tested
  // before the first store.
  const T a0 = taps[n + 1];
  if (a0 == T(0)) return VecErrZeroDivisor;
  const T r = T(1) / a0;
  T* stored = state->At<T>(state->taps);
  for (int32_t k = 0; k <= n; ++k) stored[k] = taps[k] * r;
  // The stored form has no slot for a0: a[k] lands at stored[n + k], directly behind b[N]. Passing
  // stored + n to BuildFeedback therefore makes its a[1] the first feedback tap, and its unused
  // a[0] is b[N].
  for (int32_t k = 1; k <= n; ++k) stored[n + k] = taps[n + 1 + k] * r;
  if (!kSimd) return VecOk;
  T* fwd = state->At<T>(state->forwardVectors);
  // Repeats each tap across one 16-byte vector, four times for float and twice for double, so a
  // kernel can multiply consecutive samples by it directly.
  for (int32_t j = 0; j <= n; ++j)
    for (int32_t l = 0; l < lanesPerTap; ++l) fwd[lanesPerTap * j + l] = stored[j];
  if (n >= 1) BuildFeedback(stored + n, n, d, state->At<T>(state->feedbackMatrix));
  return VecOk;
}

}  // namespace

// ---- single-precision taps --------------------------------------------------

int32_t EKV(IirSetTapsDirect32f)(const float* taps, IirState* state) {
  return SetDirect<float>(taps, state, kGroupA ? 0.0f : 1.0f, 4);
}

// Besides the five taps, the SIMD variants write 32 matrix floats per section into workBuffer.
// Group A also comes through here for its ordinary biquad states, so their workBuffer must have
// room for the matrices too.
int32_t EKV(IirSetTapsDf1Biquad32f)(const float* taps, IirState* state) {
  const int32_t sections = state->sections;
  // The generic variant keeps no section matrices and accepts a zero b0 here.
  if (int32_t st = CheckSections(taps, sections, kSimd); st != VecOk) return st;
  float* stored = state->At<float>(state->taps);
  for (int32_t s = 0; s < sections; ++s) {
    StoreSection(taps + 6 * s, stored + 5 * s, true);
    if (kSimd) BuildSectionMatrix(stored + 5 * s, state->At<float>(state->workBuffer) + 32 * s);
  }
  return VecOk;
}

int32_t EKV(IirSetTapsBiquad32f)(const float* taps, IirState* state) {
  const int32_t sections = state->sections;
  int32_t status;
  if (kGroupA) {
    // The taps and section matrices first, then the tables of the other kernels.
    status = EKV(IirSetTapsDf1Biquad32f)(taps, state);
  } else {
    // Here every section is scaled by its reciprocal, even when a0 is 1. A zero b0 is refused in
    // the generic variant as well, unlike in the Df1 setter.
    status = CheckSections(taps, sections, true);
    if (status == VecOk)
      for (int32_t s = 0; s < sections; ++s) StoreSection(taps + 6 * s, state->At<float>(state->taps) + 5 * s, false);
  }
  // A rejected set returns before the derived tables are touched, so they keep matching the old
  // taps. The generic variant has no such tables.
  if (status != VecOk || !kSimd) return status;
  const float* stored = state->At<float>(state->taps);
  float* fwd = state->At<float>(state->forwardVectors);
  float* fb = state->At<float>(state->feedbackMatrix);
  float* sv = state->At<float>(state->sampleVectors);
  // The strides of 12, 20 and 8 floats are the 48, 80 and 32 bytes per section reserved by
  // IirLayoutBiquad32f; the two must change together.
  for (int32_t s = 0; s < sections; ++s) {
    const float* t = stored + 5 * s;
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t l = 0; l < 4; ++l) fwd[12 * s + 4 * j + l] = t[j];
    // Starting at t + 2 makes a[1] and a[2] of the helper fall on t[3] and t[4], the section's
    // feedback taps.
    BuildFeedback(t + 2, 2, kGroupA ? 0.0f : 1.0f, fb + 20 * s);
    // The feedback taps are stored negated, so a one-sample step can add all its products. The
    // zeros pad each half to four lanes.
    const float row[8] = {t[0], t[1], t[2], 0.0f, -t[3], -t[4], 0.0f, 0.0f};
    std::memcpy(sv + 8 * s, row, sizeof row);
  }
  return VecOk;
}

int32_t EKV(IirSetTaps32f)(const float* taps, IirState* state) {
  if (!taps || !state) return VecErrNullPointer;
  // The id selects the tap format. The state must have been laid out by a variant of the same
  // group, because the generic layout sets no vector offsets and group A places its vectors 16
  // bytes later than group B.
  switch (state->id) {
    case IirIdDirect32f: return EKV(IirSetTapsDirect32f)(taps, state);
    case IirIdBiquad32f: return EKV(IirSetTapsBiquad32f)(taps, state);
    case IirIdDf1Biquad32f: return EKV(IirSetTapsDf1Biquad32f)(taps, state);
    default: return VecErrWrongObject;
  }
}

// Offsets are in bytes from the start of the state. For one section the taps take 20 bytes rounded
// to 32 and the delay values 8 rounded to 16, so the vectors start 48 bytes after the header, or
// 64 in group A. The later table sizes are multiples of 16, which keeps the alignment that aligned
// loads need.
void EKV(IirLayoutBiquad32f)(IirState* state, int32_t sections) {
  const int64_t s = sections;
  state->taps = sizeof(IirState);
  state->delayLine = state->taps + R16(20 * s);
  if (!kSimd) return;
  // Group A keeps the four-float section scratch right after the delay values.
  state->forwardVectors = state->delayLine + R16(8 * s) + (kGroupA ? 16 : 0);
  state->feedbackMatrix = state->forwardVectors + uint32_t(48 * s);
  state->sampleVectors = state->feedbackMatrix + uint32_t(80 * s);
  state->workBuffer = state->sampleVectors + uint32_t(32 * s);
}

int32_t EKV(IirSetDelayLine32f)(IirState* state, const float* delay) {
  float* line = state->At<float>(state->delayLine);
  // A null delay means a start from rest. Each section has two values, taken in the caller's
  // order.
  return delay ? EKV(VecCopy32)(delay, line, 2 * state->sections) : EKV(VecZero32)(line, 2 * state->sections);
}

namespace {

// The block of a new biquad state, its header and layout; null when the size does
// not fit or the allocation fails.
IirState* NewBiquadState(int64_t size, uint32_t id, int32_t sections) {
  // The limit is tested before the cast below narrows the size to 32 bits.
  if (size > INT32_MAX) return nullptr;
  auto* state = static_cast<IirState*>(VecAlignedMalloc(int32_t(size)));
  if (!state) return nullptr;
  // Only the header is cleared. Offsets that a layout does not set therefore stay 0, while taps,
  // delay values and tables hold nothing usable until they are written.
  std::memset(state, 0, sizeof *state);
  state->id = id;
  state->order = 2 * sections;
  state->sections = sections;
  return state;
}

// Sets the taps; on success hands the state out, else releases it.
template <class T>
int32_t FinishBiquad(IirState** stateOut, IirState* state, const T* taps, int32_t (*setTaps)(const T*, IirState*)) {
  const int32_t status = setTaps(taps, state);
  state->owned = 1;
  // On failure the block is released here and the caller's pointer is left unwritten, so the
  // caller has nothing to free.
  if (status < 0) {
    VecAlignedFree(state);
    return status;
  }
  *stateOut = state;
  return status;
}

}  // namespace

int32_t EKV(IirAllocBiquad32f)(IirState** stateOut, const float* taps, int32_t sections, const float* delay,
                               uint32_t id) {
  if (!stateOut || !taps) return VecErrNullPointer;
  if (sections < 1) return VecErrSectionCount;
  // The size function must belong to the same group as the layout used below, since the groups
  // place different tables in the block.
  const int64_t size = kGroupA ? IirBiquadSize32f_Ssse3(sections)
                       : kSimd ? IirBiquadSize32f_Sse2(sections)
                               : IirBiquadSize32f_Gen(sections);
  IirState* state = NewBiquadState(size, id, sections);
  if (!state) return VecErrAllocation;
  // The layout has to come first, because both the delay line and the tap setter find their
  // targets through its offsets.
  EKV(IirLayoutBiquad32f)(state, sections);
  EKV(IirSetDelayLine32f)(state, delay);
  return FinishBiquad<float>(stateOut, state, taps, EKV(IirSetTapsBiquad32f));
}

int32_t EKV(IirInitBiquad32f)(IirState** stateOut, const float* taps, int32_t sections, const float* delay) {
  return EKV(IirAllocBiquad32f)(stateOut, taps, sections, delay, IirIdBiquad32f);
}

// ---- double-precision taps --------------------------------------------------

int32_t EKV(IirCopy64)(const double* src, double* dst, int32_t len) {
  if (!src || !dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  // The byte count is formed in 64 bits: 300,000,000 doubles are 2,400,000,000 bytes, more than an
  // int32_t holds.
  EKV(VecCopyBytes)(src, dst, 8 * int64_t(len));
  return VecOk;
}

int32_t EKV(IirZero64)(double* dst, int32_t len) {
  if (!dst) return VecErrNullPointer;
  if (len < 1) return VecErrLength;
  EKV(VecZeroBytes)(dst, 8 * int64_t(len));
  return VecOk;
}

int32_t EKV(IirSetTapsDirect64f)(const double* taps, IirState* state) { return SetDirect<double>(taps, state, 1.0, 2); }

int32_t EKV(IirSetTapsBiquad64f)(const double* taps, IirState* state) {
  const int32_t sections = state->sections;
  if (int32_t st = CheckSections(taps, sections, true); st != VecOk) return st;
  double* stored = state->At<double>(state->taps);
  for (int32_t s = 0; s < sections; ++s) StoreSection(taps + 6 * s, stored + 5 * s, false);
  if (!kSimd) return VecOk;
  double* fwd = state->At<double>(state->forwardVectors);
  double* fb = state->At<double>(state->feedbackMatrix);
  double* sv = state->At<double>(state->sampleVectors);
  // Per section this writes 6, 20 and 6 doubles, or 48, 160 and 48 bytes, matching the offsets of
  // IirLayoutBiquad64f. Each feed-forward tap is doubled to fill a two-lane vector.
  for (int32_t s = 0; s < sections; ++s) {
    const double* t = stored + 5 * s;
    const double pairs[6] = {t[0], t[0], t[1], t[1], t[2], t[2]};
    std::memcpy(fwd + 6 * s, pairs, sizeof pairs);
    BuildFeedback(t + 2, 2, 1.0, fb + 20 * s);
    // Three two-lane pairs: b0 twice, then b1 and b2, then the feedback taps negated so that they
    // are added.
    const double row[6] = {t[0], t[0], t[1], t[2], -t[3], -t[4]};
    std::memcpy(sv + 6 * s, row, sizeof row);
  }
  return VecOk;
}

int32_t EKV(IirSetTaps64f)(const double* taps, IirState* state) {
  if (!taps || !state) return VecErrNullPointer;
  switch (state->id) {
    case IirIdDirect64f: return EKV(IirSetTapsDirect64f)(taps, state);
    case IirIdBiquad64f: return EKV(IirSetTapsBiquad64f)(taps, state);
    default: return VecErrWrongObject;
  }
}

void EKV(IirLayoutBiquad64f)(IirState* state, int32_t sections) {
  const int64_t s = sections;
  state->taps = sizeof(IirState);
  state->delayLine = state->taps + R16(40 * s);
  if (!kSimd) return;
  // The delay values take 16 bytes per section and need no rounding, unlike the 40 bytes of taps.
  // Measured from forwardVectors, 48 + 160 gives the 208 of sampleVectors, and another 48 gives
  // the 256 of workBuffer.
  state->forwardVectors = state->delayLine + uint32_t(16 * s);
  state->feedbackMatrix = state->forwardVectors + uint32_t(48 * s);
  state->sampleVectors = state->forwardVectors + uint32_t(208 * s);
  state->workBuffer = state->forwardVectors + uint32_t(256 * s);
  // The first work buffer holds IirBlockLength doubles, and the second begins right behind it.
  state->workBuffer2 = state->workBuffer + 8 * IirBlockLength;
}

int32_t EKV(IirAllocBiquad64f)(IirState** stateOut, const double* taps, int32_t sections, const double* delay,
                               uint32_t id) {
  if (!stateOut || !taps) return VecErrNullPointer;
  if (sections < 1) return VecErrSectionCount;
  const int64_t size = kSimd ? (kGroupA ? IirBiquadSize64f_Ssse3(sections) : IirBiquadSize64f_Sse2(sections))
                             : IirBiquadSize64f_Gen(sections);
  IirState* state = NewBiquadState(size, id, sections);
  if (!state) return VecErrAllocation;
  EKV(IirLayoutBiquad64f)(state, sections);
  double* line = state->At<double>(state->delayLine);
  if (delay)
    EKV(IirCopy64)(delay, line, 2 * sections);
  else
    EKV(IirZero64)(line, 2 * sections);
  return FinishBiquad<double>(stateOut, state, taps, EKV(IirSetTapsBiquad64f));
}

int32_t EKV(IirInitBiquad64f)(IirState** stateOut, const double* taps, int32_t sections, const double* delay) {
  return EKV(IirAllocBiquad64f)(stateOut, taps, sections, delay, IirIdBiquad64f);
}
