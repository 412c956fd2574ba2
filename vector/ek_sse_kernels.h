// The framework's own SSE kernels, beside the dispatched vector library.
//
// Wrappers test EkCpuHasSse (vector/ek_cpu.h) and run either their SSE kernel or a
// portable loop that computes each element's whole expression in double precision
// and rounds once. Kernels check nothing and report nothing: counts are element
// counts (complex elements for the complex kernels) and are not negative.
//
// Element-wise kernels bring their main pointer to a 16-byte boundary one element
// at a time, then run 16 floats per step, then the rest one at a time; every
// element gets the same arithmetic on every path, each operation rounded to
// float. Sums keep four lane accumulators: head and tail elements go to lane 0,
// body elements to lane (offset from the first aligned address) mod 4, and the
// result is (lane0 + lane2) + (lane1 + lane3), so it depends on the alignment.
#pragma once

#include <cstdint>

// ---- Wrappers.
void EkAddScalar(float* data, int32_t count, float value);                   // data += value
void EkMulScalar(float* data, int32_t count, float value);                   // data *= value
void EkScaledCopy(float* dst, const float* src, int32_t count, float gain);  // dst = src * gain
void EkScaledAdd(float* dst, const float* src, int32_t count, float gain);   // dst += src * gain
void EkMix(float* dst, const float* a, float gainA, const float* b, float gainB, int32_t count);

// ---- Reductions (the maximum and minimum need at least 4 elements).
void EkMaxSSE(const float* src, int32_t count, float* out);
void EkMinSSE(const float* src, int32_t count, float* out);
void EkMinMaxSSE(const float* src, int32_t count, float* outMin, float* outMax);
void EkMaxAbsSSE(const float* src, int32_t count, float* out);
void EkSumSSE(const float* src, int32_t count, float* out);
void EkSumAbsSSE(const float* src, int32_t count, float* out);
void EkSumSquaresSSE(const float* src, int32_t count, float* out);
void EkDotProductSSE(const float* a, const float* b, int32_t count, float* out);

// ---- Element-wise operations; the first pointer is the destination.
void EkAddScalarSSE(float* data, int32_t count, float value);
void EkMulScalarSSE(float* data, int32_t count, float value);
void EkClampSSE(float* data, int32_t count, float low, float high);
void EkAddSSE(float* dst, const float* src, int32_t count);
void EkSubtractSSE(float* dst, const float* src, int32_t count);  // dst - src
void EkScaledCopySSE(float* dst, const float* src, int32_t count, float gain);
void EkScaledCopy2SSE(float* dst1, float* dst2, const float* src, int32_t count, float gain);
void EkScaledAddSSE(float* dst, const float* src, int32_t count, float gain);
void EkScaledAdd2SSE(float* dst1, float* dst2, const float* src, int32_t count, float gain);
void EkMulSSE(float* dst, const float* a, const float* b, int32_t count);
void EkMulScaledSSE(float* dst, const float* a, const float* b, int32_t count, float gain);
void EkMulScaled2SSE(float* dst1, float* dst2, const float* a, const float* b, int32_t count, float gain);
void EkMixSSE(float* dst, const float* a, float gainA, const float* b, float gainB, int32_t count);
void EkMulAddSSE(float* dst, const float* a, const float* b, int32_t count);
void EkMulScaledAddSSE(float* dst, const float* a, const float* b, int32_t count, float gain);
void EkMulScaledAdd2SSE(float* dst1, float* dst2, const float* a, const float* b, int32_t count, float gain);
void EkDecayPeakSSE(float* dst, const float* src, int32_t count, float factor, float offset);

// ---- Complex (interleaved float pairs).
void EkComplexMulSSE(float* dst, const float* a, const float* b, int32_t count);
void EkComplexMulAddSSE(float* dst, const float* a, const float* b, int32_t count);
void EkComplexMulSSE3(float* dst, const float* a, const float* b, int32_t count);  // needs SSE3
void EkMagnitudeSSE(float* dst, const float* src, int32_t count);

// ---- Conversions with a scale factor; float to integer rounds to nearest even,
// out-of-range values give -2^31, and the 16-bit forms keep the low 16 bits.
void EkConvert16sTo32fSSE(float* dst, const int16_t* src, int32_t count, float scale);
void EkConvert32sTo32fSSE(float* dst, const int32_t* src, int32_t count, float scale);
void EkConvert32fTo16sSSE(int16_t* dst, const float* src, int32_t count, float scale);
void EkConvert32fTo32sSSE(int32_t* dst, const float* src, int32_t count, float scale);
void EkConvert32fTo16sClampSSE(int16_t* dst, const float* src, int32_t count, float scale, float low, float high);
void EkConvert32fTo32sClampSSE(int32_t* dst, const float* src, int32_t count, float scale, float low, float high);

// ---- Two-channel matrix mixes: L = inL*a + inR*b, R = inL*c + inR*d.
void EkMatrixMixSSE(float* outL, float* outR, const float* inL, const float* inR, int32_t count, float a, float b,
                    float c, float d);
void EkMatrixMixGainSSE(float* outL, float* outR, const float* inL, const float* inR, const float* gains, int32_t count,
                        float a, float b, float c, float d);
void EkMatrixMixAddSSE(float* outL, float* outR, const float* inL, const float* inR, int32_t count, float a, float b,
                       float c, float d);
void EkMatrixMixGainAddSSE(float* outL, float* outR, const float* inL, const float* inR, const float* gains,
                           int32_t count, float a, float b, float c, float d);

// ---- Interpolating readers; *step is read again for every output.
void EkInterpolateCubicSSE(const double* position, const double* step, int32_t count, const float* src, float* dst,
                           int32_t highest);
void EkInterpolateCubic16sSSE(const double* position, const double* step, int32_t count, const int16_t* src, float* dst,
                              int32_t highest);
void EkInterpolateLinear16sSSE(const double* position, const double* step, int32_t count, const int16_t* src,
                               float* dst, int32_t highest);

// ---- Biquad sections: coefficients k0..k4, state (x[n-2], y[n-2], x[n-1], y[n-1]).
void EkBiquadSSE(const float* coef, float* state, const float* src, float* dst, int32_t count);
void EkBiquadDoubleStateSSE(const double* coef, double* state, const float* src, float* dst, int32_t count);
void EkBiquadDoubleSSE(const double* coef, double* state, const double* src, double* dst, int32_t count);

// ---- Ramp evaluators: x starts at *start and grows by *step after each output.
void EkEvalCubicRampSSE(const double* k, double* out, const double* start, const double* step, int32_t count);
void EkEvalCubicRampFloatSSE(const double* k, float* out, const double* start, const double* step, int32_t count);
void EkEvalQuadraticRampSSE(const double* k, double* out, const double* start, const double* step, int32_t count);
void EkEvalQuadraticRampFloatSSE(const double* k, float* out, const double* start, const double* step, int32_t count);
void EkEvalQuadraticSqrtRampSSE(const double* k, const double* s, double* out, const double* start, const double* step,
                                int32_t count);
void EkEvalQuadraticSqrtRampFloatSSE(const double* k, const double* s, float* out, const double* start,
                                     const double* step, int32_t count);
void EkEvalQuarticRampSSE(const double* k, double* out, const double* start, const double* step, int32_t count);
void EkEvalQuarticRampFloatSSE(const double* k, float* out, const double* start, const double* step, int32_t count);

// Resamples src (m values) to dst (n values) by linear interpolation; n, m >= 1.
void ResampleLinear(float* dst, int32_t n, const float* src, int32_t m);
