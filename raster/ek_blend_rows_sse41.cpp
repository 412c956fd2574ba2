// The SSE4.1 blend rows (also used for the AVX-class index).
#define EK_BLEND_TAG Sse41
#include "raster/ek_blend_rows_simd.h"
