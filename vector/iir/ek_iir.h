// IIR filters of the vector library.
//
// A filter lives in one block, the IirState: a 48-byte header, then the taps
// (divided by a0), the delay line that carries the filter from call to call, and
// the tables and scratch that the variant which laid it out derives from the taps.
// The header's region words hold byte offsets from the state's start (0: not set),
// so the header keeps its size of eleven 32-bit words on every target.
//
// Every operation is a six-entry table indexed by VecDispatchIndex; a state is
// always handled by the variant that made it. Variant groups: A (Avx, Sse41,
// Ssse3), B (Sse3, Sse2) and the generic variant lay out and fill a state each in
// their own way.
//
// Filter (taps divided by a0):  y[n] = sum b_k x[n-k] - sum_{k>=1} a_k y[n-k].
#pragma once

#include <cstdint>

#include "vector/ek_vec_dispatch.h"

// Ids, compared as whole words ("II01" is 0x49493031: bytes 0x31 0x30 0x49 0x49).
inline constexpr uint32_t IirIdDirect32f = 0x49493031;     // "II01" direct form, float taps
inline constexpr uint32_t IirIdBiquad32f = 0x49493032;     // "II02" biquad cascade (TDF-II), float taps
inline constexpr uint32_t IirIdDf1Biquad32f = 0x49493239;  // "II29" biquad cascade (direct form I), float taps
inline constexpr uint32_t IirIdDirect64f = 0x49493137;     // "II17" direct form, double taps
inline constexpr uint32_t IirIdBiquad64f = 0x49493138;     // "II18" biquad cascade, double taps
inline constexpr uint32_t IirIdOther13 = 0x49493133;       // "II13" released by IirFreeOther only
inline constexpr uint32_t IirIdOther14 = 0x49493134;       // "II14" released by IirFreeOther only

// Bytes of scratch per work buffer: 1024 samples, the longest block of a filter call.
inline constexpr int32_t IirBlockLength = 1024;

struct IirState {
  uint32_t id;
  uint32_t taps;            // direct form: b0..bN, a1..aN; biquad: b0 b1 b2 a1 a2 per section
  uint32_t delayLine;       // direct form: z0..z(N-1), guard zN = 0; TDF-II: z0 z1 per section;
                            // direct form I: x[n-2] x[n-1] y[n-2] y[n-1] per section
  int32_t order;            // direct form N; biquad 2*S
  uint32_t forwardVectors;  // feed-forward taps repeated across lanes
  uint32_t feedbackMatrix;  // the look-ahead vectors M_0 ... M_{N+2}
  int32_t sections;         // S
  uint32_t sampleVectors;   // taps as the one-sample kernels read them
  uint32_t workBuffer;      // block scratch, or the section matrices
  uint32_t workBuffer2;     // second block scratch (double taps)
  int32_t owned;            // 1: the family allocated the block and releases it
  uint32_t reserved;        // pads the header to 48 bytes; the taps follow

  template <class T>
  T* At(uint32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + offset);
  }
  // The offset of p, which lies inside this state's block.
  uint32_t OffsetOf(const void* p) const {
    return uint32_t(static_cast<const char*>(p) - reinterpret_cast<const char*>(this));
  }
};
static_assert(sizeof(IirState) == 48, "the taps begin 48 bytes after the state");

// Operations with an entry of their own at every dispatch index.
EK_VEC_FAMILY(IirInitBiquad32f, int32_t,
              (IirState * *stateOut, const float* taps, int32_t sections, const float* delay))
EK_VEC_FAMILY(IirSetTaps32f, int32_t, (const float* taps, IirState* state))
EK_VEC_FAMILY(IirInitBiquad64f, int32_t,
              (IirState * *stateOut, const double* taps, int32_t sections, const double* delay))
EK_VEC_FAMILY(IirSetTaps64f, int32_t, (const double* taps, IirState* state))
EK_VEC_FAMILY(IirFilter32f, int32_t, (const float* src, float* dst, int32_t len, IirState* state))
EK_VEC_FAMILY(IirFilter32fTaps64f, int32_t, (const float* src, float* dst, int32_t len, IirState* state))

// Release: entry 0 the _Gen function, entries 1-5 the _Sse2 one.
using IirFreeFn = int32_t (*)(IirState* state);
int32_t IirFree32f_Gen(IirState* state);
int32_t IirFree32f_Sse2(IirState* state);
int32_t IirFree64f_Gen(IirState* state);
int32_t IirFree64f_Sse2(IirState* state);
int32_t IirFreeOther_Gen(IirState* state);
int32_t IirFreeOther_Sse2(IirState* state);
extern const IirFreeFn IirFree32fTable[VecVariantCount];
extern const IirFreeFn IirFree64fTable[VecVariantCount];
extern const IirFreeFn IirFreeOtherTable[VecVariantCount];

// Stubs: entry VecDispatchIndex of each table.
//
// IirInitBiquad32f/64f: sections of b0 b1 b2 a0 a1 a2; delay (2*sections values,
// z0 z1 per section) or null for rest. *stateOut is written only on success.
// IirSetTaps32f/64f: replaces the taps of a state (direct form: b0..bN, a0..aN;
// biquad: six per section) and keeps its delay line; a rejected set leaves the
// state unchanged. Statuses: -8 null, -6 length, -9 allocation, -10 zero a0 (or a
// zero b0 of a biquad section), -17 wrong kind of state, -25 fewer than one section.
int32_t IirInitBiquad32f(IirState** stateOut, const float* taps, int32_t sections, const float* delay);
int32_t IirSetTaps32f(const float* taps, IirState* state);
int32_t IirInitBiquad64f(IirState** stateOut, const double* taps, int32_t sections, const double* delay);
int32_t IirSetTaps64f(const double* taps, IirState* state);
int32_t IirFilter32f(const float* src, float* dst, int32_t len, IirState* state);
// Float samples through an "II17" or "II18" state: taps, delay line and every sum
// in double, only the output rounded to float.
int32_t IirFilter32fTaps64f(const float* src, float* dst, int32_t len, IirState* state);
int32_t IirFree32f(IirState* state);
int32_t IirFree64f(IirState* state);
int32_t IirFreeOther(IirState* state);
