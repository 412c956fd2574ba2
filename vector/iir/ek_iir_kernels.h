// The per-variant building blocks of the IIR family: sizes, layouts, tap setting
// and the filter kernels. Kernels check nothing and return nothing; the operations
// of ek_iir.h validate their arguments first.
//
// Look-ahead vectors (float taps: four lanes; double taps: rows of four): with
// c_t = -a_t (0 beyond the order) and lane i belonging to y[m+i],
//   M_k (k < N), the weight of y[m-1-k]:  M_k[0] = c_{k+1}, M_k[1] = c1 M_k[0] + c_{k+2},
//     M_k[2] = c1 M_k[1] + c2 M_k[0] + c_{k+3}, M_k[3] = c1 M_k[2] + c2 M_k[1] + c3 M_k[0] + c_{k+4};
//   M_N = (d, h1, h2, h3), M_{N+1} = (0, d, h1, h2), M_{N+2} = (0, 0, d, h1), with h the lanes of M_0,
// the weights of w[m], w[m+1], w[m+2] (w the feed-forward sums). d is 0 in group A, whose
// feedback kernel adds all four w itself, and 1 in group B and every double-taps state.
//
// Section matrix (float biquad, group A "II02" and every SIMD "II29"): eight vectors for
// x[m-2], x[m-1], x[m], x[m+1], x[m+2], x[m+3], y[m-2], y[m-1]; lane i is the weight of
// that input in y[m+i] (P[i] = (c1 P[i-1] + c2 P[i-2]) + D[i]).
#pragma once

#include <cstdint>

#include "vector/iir/ek_iir.h"

// Sizes requested for a biquad state of S sections, in 64 bits (an S that does not
// fit a 32-bit size gives a value above INT32_MAX).
int64_t IirBiquadSize32f_Ssse3(int64_t sections);  // group A
int64_t IirBiquadSize32f_Sse2(int64_t sections);   // group B
int64_t IirBiquadSize32f_Gen(int64_t sections);
int64_t IirBiquadSize64f_Ssse3(int64_t sections);  // every SIMD variant
int64_t IirBiquadSize64f_Sse2(int64_t sections);
int64_t IirBiquadSize64f_Gen(int64_t sections);

#define EK_IIR_SETUP_DECLS(T)                                                                                   \
  int32_t IirSetTapsDirect32f_##T(const float* taps, IirState* state);                                          \
  int32_t IirSetTapsBiquad32f_##T(const float* taps, IirState* state);                                          \
  int32_t IirSetTapsDf1Biquad32f_##T(const float* taps, IirState* state);                                       \
  int32_t IirAllocBiquad32f_##T(IirState** stateOut, const float* taps, int32_t sections, const float* delay,   \
                                uint32_t id);                                                                   \
  void IirLayoutBiquad32f_##T(IirState* state, int32_t sections);                                               \
  int32_t IirSetDelayLine32f_##T(IirState* state, const float* delay);                                          \
  int32_t IirSetTapsDirect64f_##T(const double* taps, IirState* state);                                         \
  int32_t IirSetTapsBiquad64f_##T(const double* taps, IirState* state);                                         \
  int32_t IirAllocBiquad64f_##T(IirState** stateOut, const double* taps, int32_t sections, const double* delay, \
                                uint32_t id);                                                                   \
  void IirLayoutBiquad64f_##T(IirState* state, int32_t sections);                                               \
  int32_t IirCopy64_##T(const double* src, double* dst, int32_t len);                                           \
  int32_t IirZero64_##T(double* dst, int32_t len);                                                              \
  int32_t IirScale32f_##T(const float* src, float factor, float* dst, int32_t n);                               \
  int32_t IirFilterDf1Cascade32f_##T(const float* src, float* dst, int32_t len, IirState* state);
EK_IIR_SETUP_DECLS(Gen)
EK_IIR_SETUP_DECLS(Sse2)
EK_IIR_SETUP_DECLS(Sse3)
EK_IIR_SETUP_DECLS(Ssse3)
EK_IIR_SETUP_DECLS(Sse41)
EK_IIR_SETUP_DECLS(Avx)
#undef EK_IIR_SETUP_DECLS

// Complex samples, real part first.
struct IirComplex32f {
  float re, im;
};
struct IirComplex16s {
  int16_t re, im;
};
struct IirComplex32s {
  int32_t re, im;
};
struct IirComplex64f {
  double re, im;
};

// Kernels of the five SIMD variants.
#define EK_IIR_SIMD_DECLS(T)                                                                                           \
  void IirDirectSample32f_##T(float x, float* y, IirState* state);                                                     \
  void IirDirectFeedForward32f_##T(const float* src, float* work, int32_t count, const float* vectors, int32_t order); \
  void IirDirectFeedBack32f_##T(const float* work, float* y, int32_t count, const float* matrix, int32_t order);       \
  void IirBiquadSample32f_##T(float x, float* y, IirState* state);                                                     \
  void IirBiquadSectionBlock32f_##T(const float* src, float* dst, int32_t len, const float* matrix,                    \
                                    float* sectionState);                                                              \
  void IirBiquadFeedForward32f_##T(const float* src, float* work, int32_t count, const float* vectors);                \
  void IirBiquadFeedBack32f_##T(const float* work, float* y, int32_t count, const float* matrix);                      \
  /* Kernels no operation calls. 16-bit outputs: times 2^-sf, rounded, saturated. */                                   \
  void IirBiquadSectionBlock2Ch32f_##T(const float* src1, const float* src2, float* dst1, float* dst2, int32_t len,    \
                                       const float* matrix1, const float* matrix2, float* state1, float* state2);      \
  void IirBiquadSectionStep2Ch32f_##T(float x1, float x2, float* y1, float* y2, const float* matrix1,                  \
                                      const float* matrix2, float* state1, float* state2);                             \
  void IirBiquadSample16s_##T(int16_t x, int16_t* y, IirState* state, int32_t sf);                                     \
  void IirDirectSample16s_##T(int16_t x, int16_t* y, IirState* state, int32_t sf);                                     \
  void IirDirectSample16sWithFloat_##T(int16_t x, int16_t* y, float* yFloat, IirState* state, int32_t sf);             \
  void IirBiquadFeedForward16s_##T(const int16_t* src, float* work, int32_t count, const float* vectors);              \
  void IirBiquadFeedBack16s_##T(const float* work, float* y, int32_t count, const float* matrix, int16_t* dst,         \
                                int32_t sf);                                                                           \
  void IirDirectFeedForward16s_##T(const int16_t* src, float* work, int32_t count, const float* vectors,               \
                                   int32_t order);                                                                     \
  void IirDirectFeedBack16s_##T(const float* work, float* y, int32_t count, const float* matrix, int32_t order,        \
                                int16_t* dst, int32_t sf);                                                             \
  /* Complex taps and samples (layouts in ek_iir_complex_impl.h). */                                                   \
  void IirDirectSampleComplex32f_##T(IirComplex32f x, IirComplex32f* y, IirState* state);                              \
  void IirBiquadSampleComplex32f_##T(IirComplex32f x, IirComplex32f* y, IirState* state);                              \
  void IirDirectFeedForwardComplex32f_##T(const IirComplex32f* src, IirComplex32f* work, int32_t count,                \
                                          const float* vectors, int32_t order);                                        \
  void IirDirectFeedBackComplex32f_##T(const IirComplex32f* work, IirComplex32f* y, int32_t count, const float* table, \
                                       int32_t order);                                                                 \
  void IirDirectSampleComplex16s_##T(IirComplex16s x, IirComplex16s* dst, IirState* state, int32_t sf);                \
  void IirDirectSampleComplex16sWithFloat_##T(IirComplex16s x, IirComplex16s* dst, IirComplex32f* yf, IirState* state, \
                                              int32_t sf);                                                             \
  void IirBiquadSampleComplex16s_##T(IirComplex16s x, IirComplex16s* dst, IirState* state, int32_t sf);                \
  void IirDirectFeedForwardComplex16s_##T(const IirComplex16s* src, IirComplex32f* w, int32_t count,                   \
                                          const float* vectors, int32_t order);                                        \
  void IirDirectFeedBackComplex16s_##T(const IirComplex32f* w, IirComplex32f* y, int32_t count, const float* table,    \
                                       int32_t order, IirComplex16s* dst, int32_t sf);
EK_IIR_SIMD_DECLS(Sse2)
EK_IIR_SIMD_DECLS(Sse3)
EK_IIR_SIMD_DECLS(Ssse3)
EK_IIR_SIMD_DECLS(Sse41)
EK_IIR_SIMD_DECLS(Avx)
#undef EK_IIR_SIMD_DECLS

// Kernels with double-precision taps, the same SSE2 code in the five SIMD variants.
// The filter operation's ("II17", "II18"):
#define EK_IIR_TAPS64_DECLS(T)                                                                                      \
  int32_t IirFilterDirectTaps64f_##T(const float* src, float* dst, int32_t len, IirState* state);                   \
  int32_t IirFilterBiquadTaps64f_##T(const float* src, float* dst, int32_t n, IirState* state);                     \
  void IirDirectSample32fTaps64f_##T(float x, float* out, IirState* state);                                         \
  void IirDirectSampleKeep32fTaps64f_##T(float x, float* out, double* out64, IirState* state);                      \
  void IirFeedForward32fTaps64f_##T(const float* src, double* dst, int32_t count, const double* vectors,            \
                                    int32_t order);                                                                 \
  void IirFeedBack32fTaps64f_##T(const double* w, double* y, int32_t count, const double* matrix, int32_t order,    \
                                 float* out);                                                                       \
  void IirBiquadSample32fTaps64f_##T(float x, float* out, IirState* state);                                         \
  void IirFeedForward64f_##T(const double* src, double* dst, int32_t count, const double* vectors, int32_t order);  \
  void IirFeedBack64f_##T(const double* w, double* y, int32_t count, const double* matrix, int32_t order);          \
  /* Kernels no operation calls. Integer outputs: times 2^-sf (zero: the factor's low word, 0), */                  \
  /* rounded under the current mode and saturated. Biquad block kernels: one section, outputs */                    \
  /* 2 ... count+1 from y[0], y[1] and the sums w[i] of output i+2. */                                              \
  void IirBiquadSample64f_##T(double x, double* y, IirState* state);                                                \
  void IirBiquadSample16sTaps64f_##T(int32_t x, int16_t* y, IirState* state, uint32_t zero, int32_t sf);            \
  void IirBiquadSample32sTaps64f_##T(int32_t x, int32_t* y, IirState* state, uint32_t zero, int32_t sf);            \
  void IirBiquadFeedForward64f_##T(const double* src, double* w, int32_t count, const double* forward);             \
  void IirBiquadFeedForward16sTaps64f_##T(const int16_t* src, double* w, int32_t count, const double* forward);     \
  void IirBiquadFeedForward32sTaps64f_##T(const int32_t* src, double* w, int32_t count, const double* forward);     \
  void IirBiquadFeedForward32fTaps64f_##T(const float* src, double* w, int32_t count, const double* forward);       \
  void IirBiquadFeedBack64f_##T(const double* w, double* y, int32_t count, const double* rows);                     \
  void IirBiquadFeedBack16sTaps64f_##T(const double* w, double* y, int32_t count, const double* rows, int16_t* dst, \
                                       int32_t sf);                                                                 \
  void IirBiquadFeedBack32sTaps64f_##T(const double* w, double* y, int32_t count, const double* rows, int32_t* dst, \
                                       int32_t sf);                                                                 \
  void IirBiquadFeedBack32fTaps64f_##T(const double* w, double* y, int32_t count, const double* rows, float* dst);  \
  void IirDirectSample64f_##T(double x, double* y, IirState* state);                                                \
  void IirFeedForward32sTaps64f_##T(const int32_t* src, double* w, int32_t count, const double* vectors,            \
                                    int32_t order);                                                                 \
  void IirFeedBack32sTaps64f_##T(const double* w, double* y, int32_t count, const double* matrix, int32_t order,    \
                                 int32_t* dst, int32_t sf);                                                         \
  void IirDirectSample32sTaps64f_##T(int32_t x, int32_t* dst, IirState* state, uint32_t zero, int32_t sf);          \
  void IirDirectSampleKeep32sTaps64f_##T(int32_t x, int32_t* dst, double* y, IirState* state, uint32_t zero,        \
                                         int32_t sf);                                                               \
  void IirDirectSample16sTaps64f_##T(int32_t x, int16_t* dst, IirState* state, uint32_t zero, int32_t sf);          \
  void IirDirectSampleKeep16sTaps64f_##T(int32_t x, int16_t* dst, double* y, IirState* state, uint32_t zero,        \
                                         int32_t sf);                                                               \
  void IirFeedForward16sTaps64f_##T(const int16_t* src, double* w, int32_t count, const double* forward,            \
                                    int32_t order);                                                                 \
  void IirFeedBack16sTaps64f_##T(const double* w, double* y, int32_t count, const double* matrix, int32_t order,    \
                                 int16_t* dst, int32_t sf);
EK_IIR_TAPS64_DECLS(Sse2)
EK_IIR_TAPS64_DECLS(Sse3)
EK_IIR_TAPS64_DECLS(Ssse3)
EK_IIR_TAPS64_DECLS(Sse41)
EK_IIR_TAPS64_DECLS(Avx)
#undef EK_IIR_TAPS64_DECLS

// Complex samples through complex double-precision taps: one copy each, SSE2 only,
// no variant tag (layouts in ek_iir_complex64_impl.h). Integer outputs: times 2^-sf
// (zero: the factor's low word, 0). Keep: also the unscaled output, for N >= 1.
void IirDirectSampleComplex64f(IirComplex64f x, IirComplex64f* dst, IirState* state);
void IirBiquadSampleComplex64f(IirComplex64f x, IirComplex64f* dst, IirState* state);
void IirFeedForwardComplex64f(const IirComplex64f* src, IirComplex64f* w, int32_t count, const double* forward,
                              int32_t order);
void IirFeedBackComplex64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                           int32_t order);
void IirDirectSampleComplex32fTaps64f(IirComplex32f x, IirComplex32f* dst, IirState* state);
void IirDirectSampleKeepComplex32fTaps64f(IirComplex32f x, IirComplex32f* dst, IirComplex64f* y, IirState* state);
void IirBiquadSampleComplex32fTaps64f(IirComplex32f x, IirComplex32f* dst, IirState* state);
void IirFeedForwardComplex32fTaps64f(const IirComplex32f* src, IirComplex64f* w, int32_t count, const double* forward,
                                     int32_t order);
void IirFeedBackComplex32fTaps64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                                  int32_t order, IirComplex32f* dst);
void IirDirectSampleComplex32sTaps64f(IirComplex32s x, IirComplex32s* dst, IirState* state, uint32_t zero, int32_t sf);
void IirDirectSampleKeepComplex32sTaps64f(IirComplex32s x, IirComplex32s* dst, IirComplex64f* y, IirState* state,
                                          uint32_t zero, int32_t sf);
void IirBiquadSampleComplex32sTaps64f(IirComplex32s x, IirComplex32s* dst, IirState* state, uint32_t zero, int32_t sf);
void IirFeedForwardComplex32sTaps64f(const IirComplex32s* src, IirComplex64f* w, int32_t count, const double* forward,
                                     int32_t order);
void IirFeedBackComplex32sTaps64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                                  int32_t order, IirComplex32s* dst, int32_t sf);
void IirDirectSampleComplex16sTaps64f(IirComplex16s x, IirComplex16s* dst, IirState* state, uint32_t zero, int32_t sf);
void IirDirectSampleKeepComplex16sTaps64f(IirComplex16s x, IirComplex16s* dst, IirComplex64f* y, IirState* state,
                                          uint32_t zero, int32_t sf);
void IirBiquadSampleComplex16sTaps64f(IirComplex16s x, IirComplex16s* dst, IirState* state, uint32_t zero, int32_t sf);
void IirFeedForwardComplex16sTaps64f(const IirComplex16s* src, IirComplex64f* w, int32_t count, const double* forward,
                                     int32_t order);
void IirFeedBackComplex16sTaps64f(const IirComplex64f* w, IirComplex64f* y, int32_t count, const double* feedback,
                                  int32_t order, IirComplex16s* dst, int32_t sf);

// Scaling kernels: one for group A, one each for Sse3 and Sse2.
void IirScaleKernel32f_Ssse3(const float* src, float factor, float* dst, int32_t n);
void IirScaleKernel32f_Sse3(const float* src, float factor, float* dst, int32_t n);
void IirScaleKernel32f_Sse2(const float* src, float factor, float* dst, int32_t n);
// Groups of eight above which the scaling kernels store past the cache.
inline constexpr int32_t IirScaleStreamGroups = 16384;
inline constexpr int32_t IirScaleStreamGroupsSse2 = 8192;

// "II02" section by section through the section matrices (group A).
int32_t IirFilterBiquad32f_Ssse3(const float* src, float* dst, int32_t len, IirState* state);
int32_t IirFilterBiquad32f_Sse41(const float* src, float* dst, int32_t len, IirState* state);
int32_t IirFilterBiquad32f_Avx(const float* src, float* dst, int32_t len, IirState* state);

// Generic kernels.
void IirFilterDirect32f_Gen(const float* src, float* dst, int32_t len, IirState* state);
void IirFilterDirectTaps64f_Gen(const float* src, float* dst, int32_t len, IirState* state);
void IirBiquadSectionBlock32f_Gen(const float* src, float* dst, int32_t len, const float* taps, float* sectionState);
