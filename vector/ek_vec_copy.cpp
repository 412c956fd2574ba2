// Dispatch stubs and tables of the copy, set, move and zero families.
#include "vector/ek_vec_copy.h"

// Each table holds one function per variant, and the stubs below forward their arguments unchanged
// to the entry that VecDispatchIndex selects. The index is read again on every call and is not
// range-checked here, so it must stay below VecVariantCount.
const VecCopy32Fn VecCopy32Table[VecVariantCount] = EK_VEC_SIX(VecCopy32);
const VecSet32Fn VecSet32Table[VecVariantCount] = EK_VEC_SIX(VecSet32);
const VecSet64Fn VecSet64Table[VecVariantCount] = EK_VEC_SIX(VecSet64);
const VecZero32Fn VecZero32Table[VecVariantCount] = EK_VEC_SIX(VecZero32);
const VecMove32Fn VecMove32Table[VecVariantCount] = EK_VEC_SIX(VecMove32);

int32_t VecCopy32(const void* src, void* dst, int32_t len) { return VecCopy32Table[VecDispatchIndex](src, dst, len); }
int32_t VecSet32(uint32_t val, void* dst, int32_t len) { return VecSet32Table[VecDispatchIndex](val, dst, len); }
int32_t VecSet64(uint64_t val, void* dst, int32_t len) { return VecSet64Table[VecDispatchIndex](val, dst, len); }
int32_t VecZero32(void* dst, int32_t len) { return VecZero32Table[VecDispatchIndex](dst, len); }
