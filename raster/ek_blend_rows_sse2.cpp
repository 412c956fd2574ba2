// The SSE2 blend rows (also used for the SSE3 and SSSE3 indices).
#define EK_BLEND_TAG Sse2
#include "raster/ek_blend_rows_simd.h"
