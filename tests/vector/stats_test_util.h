// Scalar models of the statistics kernels: each replays its kernel's lanes and
// operand order, so that NaN placement and zero signs come out bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/vector/arith_test_util.h"
#include "vector/ek_vec_stats.h"

namespace statmodel {

inline uintptr_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Copies the bytes because the models also run on sources whose address is not a multiple of 4; i
// counts floats, not bytes.
inline float At(const float* p, intptr_t i) {
  float v;
  std::memcpy(&v, p + i, 4);
  return v;
}
// The SSE maximum (minimum): p when p > q (p < q), else q.
inline float M(bool max, float p, float q) { return max ? (p > q ? p : q) : (p < q ? p : q); }
// Strict, so a tie or a NaN on either side never wins and the earlier index stays.
inline bool Beats(bool max, float x, float r) { return max ? x > r : x < r; }

// VecMax32fKernel / VecMin32fKernel.
inline float Extreme(bool max, const float* src, int32_t len) {
  // Every lane starts as element 0, so len must be at least 1. The lane is the first operand of M
  // below: a NaN in the source enters its lane and the next value there replaces it.
  float acc[4];
  for (float& a : acc) a = At(src, 0);
  const float* p = src;
  int32_t c = len;
  const auto group = [&](float* lanes) {
    for (int k = 0; k < 4; ++k) lanes[k] = M(max, lanes[k], At(p, k));
    p += 4, c -= 4;
  };
  const auto reduce = [&] { return M(max, M(max, acc[0], acc[2]), M(max, acc[1], acc[3])); };
  float v;
  // Steps of 4 bytes never bring such an address to a 16-byte boundary, so there is no head and
  // groups of four start at once.
  if (A(p) & 3) {
    while (c >= 4) group(acc);
    v = reduce();
  } else {
    while (A(p) & 15) {
      acc[0] = M(max, acc[0], At(p, 0));
      ++p;
      if (--c == 0) return acc[0];
    }
    // Only lane 0 has seen the head. Reducing here would bring element 0 back from the other
    // lanes: after a head of NaN, 5 lane 0 holds 5, but the reduction would give NaN.
    if ((A(p) & 16) && c < 4) {
      v = acc[0];
    } else {
      if (A(p) & 16) group(acc);
      float k4[4][4];
      for (auto& k : k4) std::memcpy(k, acc, sizeof acc);
      while (c >= 16)
        for (auto& k : k4) group(k);
      for (int l = 0; l < 4; ++l) {
        const float a0 = M(max, k4[0][l], k4[2][l]), a1 = M(max, k4[1][l], k4[3][l]);
        acc[l] = M(max, a0, a1);
      }
      while (c >= 4) group(acc);
      v = reduce();
    }
  }
  for (; c > 0; --c, ++p) v = M(max, v, At(p, 0));
  return v;
}

// VecMinMax32fKernel: {min, max}.
inline std::pair<float, float> MinMax(const float* src, int32_t len) {
  float mx[4], mn[4];
  for (int k = 0; k < 4; ++k) mx[k] = mn[k] = At(src, 0);
  int32_t i = 0;
  for (; len - i >= 8; i += 8)
    for (int g = 0; g < 8; g += 4)
      for (int k = 0; k < 4; ++k)
        mx[k] = M(true, mx[k], At(src, i + g + k)), mn[k] = M(false, mn[k], At(src, i + g + k));
  for (; i < len; ++i) mx[0] = M(true, mx[0], At(src, i)), mn[0] = M(false, mn[0], At(src, i));
  // M gives its second operand on a tie, so lane 0 decides: a -0 minimum held only there survives
  // against +0 in the others, while one held only in lane 3 is lost.
  return {M(false, M(false, mn[3], mn[1]), M(false, mn[2], mn[0])),
          M(true, M(true, mx[3], mx[1]), M(true, mx[2], mx[0]))};
}

// The index search of a SIMD tag (1 Sse2 ... 5 Avx).
inline std::pair<float, int32_t> Index(bool max, int tag, const float* src, int32_t len) {
  float val = At(src, 0);
  int32_t idx = 0;
  // The new value is the first operand here, the reverse of Extreme: a NaN in the source is passed
  // over, but a NaN already in val stays.
  const auto step = [&](int32_t i) {
    const float x = At(src, i);
    if (Beats(max, x, val)) idx = i;
    val = M(max, x, val);
  };
  // n must be a positive multiple of 8. The accumulator comes first again, so 9, NaN, 1 in one
  // lane leaves 1 and the 9 is gone.
  const auto blockExtreme = [&](int32_t i, int32_t n) {
    float a[8];
    for (int k = 0; k < 8; ++k) a[k] = At(src, i + k);
    for (int32_t j = 8; j < n; j += 8)
      for (int k = 0; k < 8; ++k) a[k] = M(max, a[k], At(src, i + j + k));
    float r[4];
    for (int k = 0; k < 4; ++k) r[k] = M(max, a[k], a[k + 4]);
    return M(max, M(max, r[0], r[2]), M(max, r[1], r[3]));
  };
  if (len < 34) {
    const int32_t m = len - 1, g = tag == 1 ? 4 : 8;
    const int32_t h = int32_t((16 - (A(src + 1) & 15)) & 15) / 4;
    int32_t i = 1;
    if ((A(src + 1) & 3) || m < h + g) {
      for (; i < len; ++i) step(i);
      return {val, idx};
    }
    for (; i <= h; ++i) step(i);
    // With 18 floats and h = 3, 14 remain after the head: tag 1 takes 12 of them in lanes, the
    // other tags 8, and step does the rest.
    const int32_t body = (m - h) / g * g;
    float lv[4];
    int32_t li[4];
    for (int k = 0; k < 4; ++k) lv[k] = val, li[k] = idx;
    for (int32_t j = 0; j < body; ++j) {
      const int k = j % 4;
      const float x = At(src, i + j);
      if (Beats(max, x, lv[k])) li[k] = i + j;
      lv[k] = M(max, x, lv[k]);
    }
    i += body;
    const float v = M(max, M(max, lv[0], lv[2]), M(max, lv[1], lv[3]));
    // Lanes are matched with v by their bits, so -0 does not match +0; of the matching lanes the
    // smallest index is taken.
    int32_t best = INT32_MAX;
    for (int k = 0; k < 4; ++k)
      if (FBits(lv[k]) == FBits(v) && li[k] < best) best = li[k];
    if (best != INT32_MAX) idx = best;
    val = v;
    for (; i < len; ++i) step(i);
    return {val, idx};
  }
  int32_t i = 0;
  for (; A(src + i) & 15; ++i) {
    const float x = At(src, i);
    if (Beats(max, x, val)) val = x, idx = i;
    if (i + 1 == len) return {val, idx};
  }
  const int32_t n = len - i, t = n % 8;
  int32_t m = n - t;
  // The search for v ends because v is a copy of one of the block's elements. It runs only when v
  // beats val, so a tie with an earlier block leaves idx alone.
  const auto block = [&](int32_t count) {
    const float v = blockExtreme(i, count);
    if (Beats(max, v, val)) {
      val = v;
      int32_t j = 0;
      while (FBits(At(src, i + j)) != FBits(v)) ++j;
      idx = i + j;
    }
    i += count;
  };
  // The test is > and not >=, so the last block has 8 to 2048 elements; blockExtreme reads 8 even
  // for a count of 0.
  for (; m > 2048; m -= 2048) block(2048);
  block(m);
  for (; i < len; ++i) {
    const float x = At(src, i);
    if (Beats(max, x, val)) val = x, idx = i;
  }
  return {val, idx};
}

// Which of L0-L15 takes each product in the dot product of a SIMD tag.
inline std::vector<int> DotTargets(int tag, const float* s1, const float* s2, int32_t len) {
  std::vector<int> t(size_t(len), -1);
  int32_t i = 0;
  const auto restRule = [&] {
    const int32_t start = i;
    for (; i < len; ++i) t[size_t(i)] = (i - start) % 2;
    if ((len - start) % 2) t[size_t(len - 1)] = 0;
  };
  // Takes k products a step while at least more remain. After a start of four, 33 floats with (12,
  // 16) go 4, 16, 28, and the last 5 fall to restRule.
  const auto blocks = [&](int k, int32_t more) {
    for (; len - i >= more; i += k)
      for (int j = 0; j < k; ++j) t[size_t(i + j)] = j;
  };
  const auto head = [&](const float* a) {
    for (; i < len && (A(a + i) & 15); ++i) t[size_t(i)] = 0;
  };
  // An odd last product goes to lane 1 here, not to lane 0 as in restRule: with 15 floats that is
  // element 14.
  if (len <= 15) {
    for (; i + 1 < len; i += 2) t[size_t(i)] = 0, t[size_t(i + 1)] = 1;
    if (i < len) t[size_t(i)] = 1;
    return t;
  }
  const bool al1 = A(s1) % 16 == 0, al2 = A(s2) % 16 == 0;
  if (al1 && al2) {
    blocks(16, 16);
  } else if (tag >= 3) {
    const auto fourStartTwelves = [&] {
      for (int j = 0; j < 4; ++j) t[size_t(i + j)] = j;
      i += 4;
      blocks(12, 16);
    };
    if (A(s1) % 4 || A(s2) % 4) {
    } else if (al1 || al2) {
      fourStartTwelves();
    } else {
      head(s2);
      if (A(s1 + i) % 16 == 0)
        blocks(16, 16);
      else
        fourStartTwelves();
    }
  } else {
    // When neither address is a multiple of 4, head never finds a boundary and puts the whole
    // input into lane 0.
    const float* a = A(s2) % 4 == 0 ? s2 : A(s1) % 4 == 0 ? s1 : s2;
    const float* b = a == s2 ? s1 : s2;
    head(a);
    if (tag == 2) {
      blocks(16, 16);
    } else {
      const uintptr_t o = A(b + i) % 16;
      if (o == 0)
        blocks(16, 16);
      else if (o == 4 || o == 12)
        blocks(8, 8);
      else
        blocks(12, 12);
    }
  }
  restRule();
  return t;
}

// The dot product of a SIMD tag from its distribution.
inline float Dot(int tag, const float* s1, const float* s2, int32_t len) {
  const std::vector<int> t = DotTargets(tag, s1, s2, len);
  float L[16] = {};
  for (int32_t i = 0; i < len; ++i) L[t[size_t(i)]] = MAdd(L[t[size_t(i)]], MMul(At(s1, i), At(s2, i)));
  if (len <= 15) return MAdd(L[1], L[0]);
  float u[4];
  // Float sums depend on their order, so the lanes fold in fixed pairs. Lanes that took no product
  // still join as +0.
  for (int k = 0; k < 4; ++k) u[k] = MAdd(MAdd(L[k], L[4 + k]), MAdd(L[8 + k], L[12 + k]));
  return MAdd(MAdd(u[0], u[2]), MAdd(u[1], u[3]));
}

}  // namespace statmodel
