// The double walk of the Bartlett windows, w(k+1) = w(k) + slope, with the same
// bits as one addition per pair but without the chain of dependent additions.
//
// While w stays within one binade [2^(E-1), 2^E), every sum rounds on the same
// grid of ulp(w), so w(k+j) = w + j x d exactly, d being the slope rounded to that
// grid in the current rounding mode. When the slope lies on a half of the grid,
// rounding to nearest picks the even neighbour, so the steps are constant once w
// is an even multiple of the grid (d is then the even neighbour, which
// nearbyint gives). Such stretches go in blocks of four pairs whose weights are
// independent; the steps into the next binade and the last pairs go one at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

// Calls four(k, (w0, w1), (w2, w3)) for pairs k..k+3 and one(k, w) for single
// pairs, for pairs k to end - 1, w being the weight of pair k. Within a stretch the
// weights step by 4 d exactly (every sum is a multiple of the grid below 2^E).
template <class Four, class One>
void WinSlopeWalk(int32_t k, int32_t end, double w, double slope, Four four, One one) {
  const auto bits = [](double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
  };
  const auto power = [](uint64_t field) {  // 2^(field - 1023)
    const uint64_t b = field << 52;
    double v;
    std::memcpy(&v, &b, 8);
    return v;
  };
  while (k < end) {
    const uint64_t wb = bits(w), field = wb >> 52;  // w is 0 or positive and normal
    const double top = power(field + 1);
    if (field > 52) {
      const double ulp = power(field - 52), q = slope / ulp;
      if (q - std::floor(q) == 0.5 && (wb & 1) != 0) {
        one(k++, w), w += slope;
        continue;
      }
      const double d = std::nearbyint(q) * ulp;
      // Step j stays inside while w + j d + slope < 2^E; two steps of margin for
      // the rounding of room.
      const double room = (top - w) - slope;
      int32_t m = 0;
      if (room > 2.0 * d) m = int32_t(std::min(room / d - 2.0, double(end - k))) / 4 * 4;
      __m128d w01 = _mm_setr_pd(w, w + d), w23 = _mm_setr_pd(w + 2.0 * d, w + 3.0 * d);
      const __m128d step = _mm_set1_pd(4.0 * d);
      for (int32_t j = 0; j < m; j += 4, w01 = _mm_add_pd(w01, step), w23 = _mm_add_pd(w23, step))
        four(k + j, w01, w23);
      k += m, w += double(m) * d;
    }
    for (; k < end && w < top; ++k, w += slope) one(k, w);
  }
}
