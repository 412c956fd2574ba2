// The SSE3 member of the framework's kernel set.
#include "vector/ek_sse_kernels.h"

#define EK_VEC_LEVEL 2
#include "vector/ek_vec_arith_simd.h"

// a * b for every element: the first count mod 4 one at a time, then two per
// step with the duplicate and add-subtract instructions.
void EkComplexMulSSE3(float* dst, const float* a, const float* b, int32_t count) {
  int32_t i = 0;
  for (; i < count % 4; ++i) {
    const float ar = Ld<float>(a + 2 * i), ai = Ld<float>(a + 2 * i + 1);
    const float br = Ld<float>(b + 2 * i), bi = Ld<float>(b + 2 * i + 1);
    St(dst + 2 * i, ar * br - ai * bi);
    St(dst + 2 * i + 1, ar * bi + ai * br);
  }
  for (; i < count; i += 2) {
    const __m128 x = _mm_loadu_ps(a + 2 * i), y = _mm_loadu_ps(b + 2 * i);
    const __m128 ys = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_ps(dst + 2 * i, _mm_addsub_ps(_mm_mul_ps(_mm_moveldup_ps(x), y), _mm_mul_ps(_mm_movehdup_ps(x), ys)));
  }
}
