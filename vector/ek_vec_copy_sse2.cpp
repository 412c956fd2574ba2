// Copy, set, move and zero: the Sse2 variant.
#include "vector/ek_vec_copy_simd.h"

void* VecCopyBytes_Sse2(const void* src, void* dst, int64_t len) { return CopyDesign3(src, dst, len); }
void VecMoveBytes_Sse2(const void* src, void* dst, int64_t len) { MoveDesign2(src, dst, len); }

EK_VEC_DEFINE_COPY_ENTRIES(Sse2)
