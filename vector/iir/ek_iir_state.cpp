// Sizes, release, dispatch tables and stubs of the IIR family.
#include "vector/ek_vec_core.h"
#include "vector/ek_vec_status.h"
#include "vector/iir/ek_iir_kernels.h"

namespace {

// Rounds up to the next multiple of 16 and leaves exact multiples alone: 20 gives 35 & ~15 = 32,
// 16 stays 16.
int64_t R16(int64_t x) { return (x + 15) & ~int64_t(15); }

// Clears the id of an owned state before releasing it, so that a second release
// of the same state is refused instead of freeing the block again.
int32_t Free(IirState* state, uint32_t id1, uint32_t id2, uint32_t id3) {
  // Null is reported as an error here, not quietly accepted as a release of nothing.
  if (!state) return VecErrNullPointer;
  // The id is checked before anything is written or freed, so an object of another kind is refused
  // untouched.
  const uint32_t id = state->id;
  if (id != id1 && id != id2 && id != id3) return VecErrWrongObject;
  // A state whose owned field is 0 keeps both its id and its memory; the call still returns VecOk
  // and the state stays usable.
  if (state->owned != 0) {
    state->id = 0;
    VecAlignedFree(state);
  }
  return VecOk;
}

}  // namespace

// Byte sizes by section count, computed in 64 bits. One section gives 288 + 4240 + 32 + 16 = 4576
// here, 4424 for Sse2 and 128 for Gen.
int64_t IirBiquadSize32f_Ssse3(int64_t s) { return 288 * s + 4240 + R16(20 * s) + R16(8 * s); }
int64_t IirBiquadSize32f_Sse2(int64_t s) { return 160 * s + 4216 + R16(20 * s) + R16(8 * s); }
int64_t IirBiquadSize32f_Gen(int64_t s) { return 80 + R16(20 * s) + R16(8 * s); }
int64_t IirBiquadSize64f_Ssse3(int64_t s) { return 272 * s + 16432 + R16(40 * s); }
int64_t IirBiquadSize64f_Sse2(int64_t s) { return IirBiquadSize64f_Ssse3(s); }
// The last term is already a multiple of 16 and needs no rounding; one section gives 48 + 48 + 16
// = 112.
int64_t IirBiquadSize64f_Gen(int64_t s) { return 48 + R16(40 * s) + 16 * s; }

int32_t IirFree32f_Gen(IirState* state) { return Free(state, IirIdDirect32f, IirIdBiquad32f, IirIdDf1Biquad32f); }
int32_t IirFree32f_Sse2(IirState* state) { return Free(state, IirIdDirect32f, IirIdBiquad32f, IirIdDf1Biquad32f); }
// The double-tap family has two state kinds, so the second id is repeated to fill the third
// parameter.
int32_t IirFree64f_Gen(IirState* state) { return Free(state, IirIdDirect64f, IirIdBiquad64f, IirIdBiquad64f); }
int32_t IirFree64f_Sse2(IirState* state) { return Free(state, IirIdDirect64f, IirIdBiquad64f, IirIdBiquad64f); }
int32_t IirFreeOther_Gen(IirState* state) { return Free(state, IirIdOther13, IirIdOther14, IirIdOther14); }
int32_t IirFreeOther_Sse2(IirState* state) { return Free(state, IirIdOther13, IirIdOther14, IirIdOther14); }

// Release has two versions: entry 0 takes the generic one and the other five share the Sse2 one.
// The position in the table is the variant number that VecDispatchIndex selects.
#define EK_IIR_FREE_TABLE(name)                                                          \
  const IirFreeFn name##Table[VecVariantCount] = {name##_Gen,  name##_Sse2, name##_Sse2, \
                                                  name##_Sse2, name##_Sse2, name##_Sse2};
EK_IIR_FREE_TABLE(IirFree32f)
EK_IIR_FREE_TABLE(IirFree64f)
EK_IIR_FREE_TABLE(IirFreeOther)
#undef EK_IIR_FREE_TABLE

const IirInitBiquad32fFn IirInitBiquad32fTable[VecVariantCount] = EK_VEC_SIX(IirInitBiquad32f);
const IirSetTaps32fFn IirSetTaps32fTable[VecVariantCount] = EK_VEC_SIX(IirSetTaps32f);
const IirInitBiquad64fFn IirInitBiquad64fTable[VecVariantCount] = EK_VEC_SIX(IirInitBiquad64f);
const IirSetTaps64fFn IirSetTaps64fTable[VecVariantCount] = EK_VEC_SIX(IirSetTaps64f);
const IirFilter32fFn IirFilter32fTable[VecVariantCount] = EK_VEC_SIX(IirFilter32f);
const IirFilter32fTaps64fFn IirFilter32fTaps64fTable[VecVariantCount] = EK_VEC_SIX(IirFilter32fTaps64f);

// The public entries read VecDispatchIndex on each call and return the variant's status unchanged.
// The index must be below VecVariantCount, since it goes straight into the table.
int32_t IirInitBiquad32f(IirState** stateOut, const float* taps, int32_t sections, const float* delay) {
  return IirInitBiquad32fTable[VecDispatchIndex](stateOut, taps, sections, delay);
}
int32_t IirSetTaps32f(const float* taps, IirState* state) { return IirSetTaps32fTable[VecDispatchIndex](taps, state); }
int32_t IirInitBiquad64f(IirState** stateOut, const double* taps, int32_t sections, const double* delay) {
  return IirInitBiquad64fTable[VecDispatchIndex](stateOut, taps, sections, delay);
}
int32_t IirSetTaps64f(const double* taps, IirState* state) { return IirSetTaps64fTable[VecDispatchIndex](taps, state); }
int32_t IirFilter32f(const float* src, float* dst, int32_t len, IirState* state) {
  return IirFilter32fTable[VecDispatchIndex](src, dst, len, state);
}
int32_t IirFilter32fTaps64f(const float* src, float* dst, int32_t len, IirState* state) {
  return IirFilter32fTaps64fTable[VecDispatchIndex](src, dst, len, state);
}
int32_t IirFree32f(IirState* state) { return IirFree32fTable[VecDispatchIndex](state); }
int32_t IirFree64f(IirState* state) { return IirFree64fTable[VecDispatchIndex](state); }
int32_t IirFreeOther(IirState* state) { return IirFreeOtherTable[VecDispatchIndex](state); }
