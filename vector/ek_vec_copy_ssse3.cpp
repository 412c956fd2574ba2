// Copy, set, move and zero: the Ssse3 variant.
#include "vector/ek_vec_copy_simd.h"

void* VecCopyBytes_Ssse3(const void* src, void* dst, int64_t len) { return CopyDesign1(src, dst, len); }
void VecMoveBytes_Ssse3(const void* src, void* dst, int64_t len) { MoveDesign1(src, dst, len); }

EK_VEC_DEFINE_COPY_ENTRIES(Ssse3)
