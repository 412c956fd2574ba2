// Dispatch tables of the arithmetic, complex, phase and flip families, and the
// stub of the complex multiplication.
#include "vector/ek_vec_arith.h"

// The initialisers stand in the order that VecDispatchIndex counts, Gen in slot 0 up to Avx in
// slot 5. A variant placed in the wrong slot still compiles, since all entries of a table share
// one signature.
#define EK_VEC_OWN_TABLE(name)                                                            \
  const name##Fn name##Table[VecVariantCount] = {name##_Gen,   name##_Sse2,  name##_Sse3, \
                                                 name##_Ssse3, name##_Sse41, name##_Avx};

EK_VEC_OWN_TABLE(VecAbs32f)
EK_VEC_OWN_TABLE(VecAbsInPlace32f)
EK_VEC_OWN_TABLE(VecMulScalarInPlace32f)
EK_VEC_OWN_TABLE(VecMulComplex32f)
EK_VEC_OWN_TABLE(VecMagnitude32fc)
EK_VEC_OWN_TABLE(VecPhase32fc)
EK_VEC_OWN_TABLE(VecFlip32f)
EK_VEC_OWN_TABLE(VecFlipInPlace32f)

const VecAdd32fFn VecAdd32fTable[VecVariantCount] = {VecAdd32f_Gen,   VecAdd32f_Sse2,  VecAdd32f_Sse3,
                                                     VecAdd32f_Ssse3, VecAdd32f_Ssse3, VecAdd32f_Ssse3};
// The last two slots repeat the Ssse3 function, so indices 4 and 5 run the same code as index 3.
const VecSub32fFn VecSub32fTable[VecVariantCount] = {VecSub32f_Gen,   VecSub32f_Sse2,  VecSub32f_Sse3,
                                                     VecSub32f_Ssse3, VecSub32f_Ssse3, VecSub32f_Ssse3};

// Nothing is checked here: the chosen variant tests the pointers and the length and returns the
// status.
int32_t VecMulComplex32f(const float* src1, const float* src2, float* dst, int32_t len) {
  return VecMulComplex32fTable[VecDispatchIndex](src1, src2, dst, len);
}
