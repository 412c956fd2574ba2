// Bit-reversal kernels and the swap-list builders, shared by the variants' sources
// (internal linkage: each variant compiles its own copy with its own flags).
//
// Elements are moved as raw bytes of width S, so any alignment works and the
// aligned and unaligned roads give the same result.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace {

template <int S>
struct FftElem {
  unsigned char b[S];
};

template <int S>
inline FftElem<S> FftLoad(const unsigned char* base, int64_t i) {
  FftElem<S> e;
  std::memcpy(&e, base + i * S, S);
  return e;
}

template <int S>
inline void FftStore(unsigned char* base, int64_t i, const FftElem<S>& e) {
  std::memcpy(base + i * S, &e, S);
}

template <int S>
inline void FftSwap(unsigned char* base, int64_t i, int64_t j) {
  const FftElem<S> a = FftLoad<S>(base, i);
  const FftElem<S> b = FftLoad<S>(base, j);
  FftStore<S>(base, i, b);
  FftStore<S>(base, j, a);
}

// Two-bit reversal of a group's rows and columns.
constexpr int kFftRho[4] = {0, 2, 1, 3};

// One group read row by row and transposed with reversed rows and columns: output
// row R is input column rho(R) taken in the row order 0, 2, 1, 3. Four 16-byte
// rows hold a group of 4-byte elements, eight a group of 8-byte elements.
template <int S>
struct FftGroupRows {
  __m128 r[S / 4][4];
};

template <int S>
inline FftGroupRows<S> FftLoadTransposed(const unsigned char* d, int64_t quarter, int64_t at) {
  FftGroupRows<S> g;
  if constexpr (S == 4) {
    const float* f = reinterpret_cast<const float*>(d);
    __m128 x0 = _mm_loadu_ps(f + at), x1 = _mm_loadu_ps(f + quarter + at);
    __m128 x2 = _mm_loadu_ps(f + 2 * quarter + at), x3 = _mm_loadu_ps(f + 3 * quarter + at);
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);  // x_k = column k
    g.r[0][0] = _mm_shuffle_ps(x0, x0, _MM_SHUFFLE(3, 1, 2, 0));
    g.r[0][1] = _mm_shuffle_ps(x2, x2, _MM_SHUFFLE(3, 1, 2, 0));
    g.r[0][2] = _mm_shuffle_ps(x1, x1, _MM_SHUFFLE(3, 1, 2, 0));
    g.r[0][3] = _mm_shuffle_ps(x3, x3, _MM_SHUFFLE(3, 1, 2, 0));
  } else {
    const double* e = reinterpret_cast<const double*>(d);
    __m128d a[4], b[4];
    for (int q = 0; q < 4; ++q) {
      a[q] = _mm_loadu_pd(e + q * quarter + at);      // columns 0, 1
      b[q] = _mm_loadu_pd(e + q * quarter + at + 2);  // columns 2, 3
    }
    // Rows 0..3 take columns 0, 2, 1, 3; each row as (rows 0, 2) then (rows 1, 3).
    g.r[0][0] = _mm_castpd_ps(_mm_unpacklo_pd(a[0], a[2]));
    g.r[1][0] = _mm_castpd_ps(_mm_unpacklo_pd(a[1], a[3]));
    g.r[0][1] = _mm_castpd_ps(_mm_unpacklo_pd(b[0], b[2]));
    g.r[1][1] = _mm_castpd_ps(_mm_unpacklo_pd(b[1], b[3]));
    g.r[0][2] = _mm_castpd_ps(_mm_unpackhi_pd(a[0], a[2]));
    g.r[1][2] = _mm_castpd_ps(_mm_unpackhi_pd(a[1], a[3]));
    g.r[0][3] = _mm_castpd_ps(_mm_unpackhi_pd(b[0], b[2]));
    g.r[1][3] = _mm_castpd_ps(_mm_unpackhi_pd(b[1], b[3]));
  }
  return g;
}

template <int S>
inline void FftStoreRows(unsigned char* d, int64_t quarter, int64_t at, const FftGroupRows<S>& g) {
  for (int row = 0; row < 4; ++row) {
    for (int h = 0; h < S / 4; ++h) {
      _mm_storeu_ps(reinterpret_cast<float*>(d + (row * quarter + at) * S) + 4 * h, g.r[h][row]);
    }
  }
}

// In place by 4-by-4 groups: group j holds the elements Q*(n/4) + 4j + k; its partner
// starts at element table[j]/2. Element (Q, k) goes to (rho(k), rho(Q)) of the partner.
template <int S>
void FftGroupInPlace(void* data, int32_t n, const int32_t* table) {
  auto* d = static_cast<unsigned char*>(data);
  if (n == 8) {
    FftSwap<S>(d, 1, 4);
    FftSwap<S>(d, 3, 6);
    return;
  }
  const int64_t quarter = n / 4;
  if constexpr (S == 4 || S == 8) {
    for (int64_t j = n / 16 - 1; j >= 0; --j) {
      const int64_t own = 4 * j;
      const int64_t partner = table[j] / 2;
      if (partner < own) continue;
      const FftGroupRows<S> a = FftLoadTransposed<S>(d, quarter, own);
      if (partner == own) {
        FftStoreRows<S>(d, quarter, own, a);
        continue;
      }
      const FftGroupRows<S> b = FftLoadTransposed<S>(d, quarter, partner);
      FftStoreRows<S>(d, quarter, partner, a);
      FftStoreRows<S>(d, quarter, own, b);
    }
    return;
  }
  for (int64_t j = n / 16 - 1; j >= 0; --j) {
    const int64_t own = 4 * j;
    const int64_t partner = table[j] / 2;
    if (partner < own) continue;
    FftElem<S> a[16];
    for (int q = 0; q < 4; ++q) {
      for (int k = 0; k < 4; ++k) a[q * 4 + k] = FftLoad<S>(d, q * quarter + own + k);
    }
    if (partner == own) {
      for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 4; ++k) FftStore<S>(d, kFftRho[k] * quarter + own + kFftRho[q], a[q * 4 + k]);
      }
      continue;
    }
    FftElem<S> b[16];
    for (int q = 0; q < 4; ++q) {
      for (int k = 0; k < 4; ++k) b[q * 4 + k] = FftLoad<S>(d, q * quarter + partner + k);
    }
    for (int q = 0; q < 4; ++q) {
      for (int k = 0; k < 4; ++k) {
        FftStore<S>(d, kFftRho[k] * quarter + partner + kFftRho[q], a[q * 4 + k]);
        FftStore<S>(d, kFftRho[k] * quarter + own + kFftRho[q], b[q * 4 + k]);
      }
    }
  }
}

// Copy by groups. Up to `turn` elements the source groups are read in descending
// order and written where their table entry says; above it the destination groups
// are written in ascending order from the source group their entry names.
template <int S>
void FftGroupCopy(const void* src, void* dst, int32_t n, const int32_t* table, int32_t turn) {
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  if (n == 8) {
    static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) FftStore<S>(d, i, FftLoad<S>(s, kOrder[i]));
    return;
  }
  const int64_t quarter = n / 4;
  if constexpr (S == 4 || S == 8) {
    if (n <= turn) {
      for (int64_t j = n / 16 - 1; j >= 0; --j) {
        FftStoreRows<S>(d, quarter, table[j] / 2, FftLoadTransposed<S>(s, quarter, 4 * j));
      }
    } else {
      for (int64_t j = 0; j < n / 16; ++j) {
        FftStoreRows<S>(d, quarter, 4 * j, FftLoadTransposed<S>(s, quarter, j == 0 ? 0 : table[j] / 2));
      }
    }
    return;
  }
  if (n <= turn) {
    for (int64_t j = n / 16 - 1; j >= 0; --j) {
      const int64_t from = 4 * j;
      const int64_t to = table[j] / 2;
      for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 4; ++k) {
          FftStore<S>(d, kFftRho[k] * quarter + to + kFftRho[q], FftLoad<S>(s, q * quarter + from + k));
        }
      }
    }
    return;
  }
  // The 16-byte member walks the destination groups downward; the result is the same.
  for (int64_t i = 0; i < n / 16; ++i) {
    const int64_t j = S == 16 ? n / 16 - 1 - i : i;
    const int64_t to = 4 * j;
    const int64_t from = j == 0 ? 0 : table[j] / 2;
    for (int q = 0; q < 4; ++q) {
      for (int k = 0; k < 4; ++k) {
        FftStore<S>(d, q * quarter + to + k, FftLoad<S>(s, kFftRho[k] * quarter + from + kFftRho[q]));
      }
    }
  }
}

// In place by swap list (half = n/2): a pair (a, b) exchanges the four elements of two
// partner groups crosswise; the 0 that ends the pairs and each single entry after it
// exchange the middle two elements of a self-reversed group. The pair loop runs while
// a > 0, or while a != 0 (the 4-byte member's test; the same on every list).
template <int S, bool kNonZero = false, bool kWide = false>
void FftListInPlace(void* data, int32_t n, const int32_t* list) {
  if (n < 4) return;
  auto* d = static_cast<unsigned char*>(data);
  const int64_t half = n / 2;
  int64_t i = 0;
  if constexpr (kWide && S == 8) {
    // Two elements per 16-byte move: a pair exchange is a two-by-two transpose of the
    // units (p, p+1), (half+p, half+p+1) against those of q.
    double* e = static_cast<double*>(data);
    for (;;) {
      const int32_t a = list[i];
      if (a <= 0) break;
      const int64_t p = a / 2;
      const int64_t q = list[i + 1] / 2;
      i += 2;
      const __m128d u1 = _mm_loadu_pd(e + p), u2 = _mm_loadu_pd(e + half + p);
      const __m128d v1 = _mm_loadu_pd(e + q), v2 = _mm_loadu_pd(e + half + q);
      _mm_storeu_pd(e + p, _mm_unpacklo_pd(v1, v2));
      _mm_storeu_pd(e + half + p, _mm_unpackhi_pd(v1, v2));
      _mm_storeu_pd(e + q, _mm_unpacklo_pd(u1, u2));
      _mm_storeu_pd(e + half + q, _mm_unpackhi_pd(u1, u2));
    }
    int32_t s = list[i];
    do {
      const int64_t p = s / 2;
      const __m128d u1 = _mm_loadu_pd(e + p), u2 = _mm_loadu_pd(e + half + p);
      _mm_storeu_pd(e + p, _mm_unpacklo_pd(u1, u2));
      _mm_storeu_pd(e + half + p, _mm_unpackhi_pd(u1, u2));
      s = list[++i];
    } while (s != 0);
    return;
  }
  for (;;) {
    const int32_t a = list[i];
    if (kNonZero ? a == 0 : a <= 0) break;
    const int64_t p = a / 2;
    const int64_t q = list[i + 1] / 2;
    i += 2;
    FftSwap<S>(d, p, q);
    FftSwap<S>(d, p + 1, half + q);
    FftSwap<S>(d, half + p, q + 1);
    FftSwap<S>(d, half + p + 1, half + q + 1);
  }
  int32_t s = list[i];
  do {
    FftSwap<S>(d, s / 2 + 1, half + s / 2);
    s = list[++i];
  } while (s != 0);
}

// Copy by swap list; below 8 elements the list is not read.
template <int S>
void FftListCopy(const void* src, void* dst, int32_t n, const int32_t* list) {
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  if (n < 8) {
    FftStore<S>(d, 0, FftLoad<S>(s, 0));
    FftStore<S>(d, n - 1, FftLoad<S>(s, n - 1));
    if (n == 4) {
      FftStore<S>(d, 1, FftLoad<S>(s, 2));
      FftStore<S>(d, 2, FftLoad<S>(s, 1));
    }
    return;
  }
  const int64_t half = n / 2;
  int64_t i = 0;
  for (;;) {
    const int32_t a = list[i];
    if (a == 0) break;
    const int64_t p = a / 2;
    const int64_t q = list[i + 1] / 2;
    i += 2;
    FftStore<S>(d, q, FftLoad<S>(s, p));
    FftStore<S>(d, p, FftLoad<S>(s, q));
    FftStore<S>(d, q + 1, FftLoad<S>(s, half + p));
    FftStore<S>(d, p + 1, FftLoad<S>(s, half + q));
    FftStore<S>(d, half + q, FftLoad<S>(s, p + 1));
    FftStore<S>(d, half + p, FftLoad<S>(s, q + 1));
    FftStore<S>(d, half + q + 1, FftLoad<S>(s, half + p + 1));
    FftStore<S>(d, half + p + 1, FftLoad<S>(s, half + q + 1));
  }
  int32_t e = list[i];
  do {
    const int64_t p = e / 2;
    FftStore<S>(d, p, FftLoad<S>(s, p));
    FftStore<S>(d, half + p, FftLoad<S>(s, p + 1));
    FftStore<S>(d, p + 1, FftLoad<S>(s, half + p));
    FftStore<S>(d, half + p + 1, FftLoad<S>(s, half + p + 1));
    e = list[++i];
  } while (e != 0);
}

template <class T>
inline T* FftRound32(T* p) {
  return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
}

// The next value of a reversed counter over `range` values (a power of two).
inline int64_t FftNextReversed(int64_t d, int64_t range) {
  int64_t e = range / 2;
  while (e <= d) {
    d -= e;
    e /= 2;
  }
  return d + e;
}

// Swap list of order t (b = 2^(t-2) slots and a closing 0).
inline int32_t* FftSwapList(int32_t t, int32_t* list) {
  if (t < 2) return list;
  const int64_t b = int64_t{1} << (t - 2);
  int64_t front = 0;
  int64_t back = b - 1;
  int64_t d = 0;
  for (int64_t k = 1; k < b; ++k) {
    d = FftNextReversed(d, b);
    if (k < d) {
      list[front++] = static_cast<int32_t>(4 * k);
      list[front++] = static_cast<int32_t>(4 * d);
    } else if (k == d) {
      list[back--] = static_cast<int32_t>(4 * k);
    }
  }
  list[front] = 0;
  list[b] = 0;
  return FftRound32(list + b + 1);
}

inline int32_t* FftTileTables(int32_t m, int32_t h, int32_t* out) {
  const int64_t tiles = int64_t{1} << (m - 2 * h);
  int64_t d = 0;
  for (int64_t k = 1; k < tiles; ++k) {
    d = FftNextReversed(d, tiles);
    out[k] = static_cast<int32_t>(d << h);
  }
  out[0] = 0;
  return FftSwapList(2 * h, out + tiles);
}

// Reversal table of complex order c: entry i = 2 * rev(i) over c - 2 bits, then 0.
inline int32_t* FftReversalTable(int32_t c, int32_t* out) {
  if (c < 2) return out;
  const int64_t count = int64_t{1} << (c - 2);
  int64_t d = 0;
  out[0] = 0;
  for (int64_t i = 1; i < count; ++i) {
    d = FftNextReversed(d, count);
    out[i] = static_cast<int32_t>(2 * d);
  }
  out[count] = 0;
  return FftRound32(out + count + 1);
}

}  // namespace

// The members of one variant: 8-, 4-byte and the swap-list copies.
#define EK_FFT_BITREV_MEMBERS(T, TURN8, TURN4)                                                                        \
  void FftBitReverseInPlace_##T(float* data, int32_t n, const int32_t* table) { FftGroupInPlace<8>(data, n, table); } \
  void FftBitReverseCopy_##T(const float* src, float* dst, int32_t n, const int32_t* table) {                         \
    FftGroupCopy<8>(src, dst, n, table, TURN8);                                                                       \
  }                                                                                                                   \
  void FftBitReverseTile_##T(float* data, int32_t n, const int32_t* list) {                                           \
    FftListInPlace<8, false, true>(data, n, list);                                                                    \
  }                                                                                                                   \
  void FftBitReverseInPlace32f_##T(float* data, int32_t n, const int32_t* table) {                                    \
    FftGroupInPlace<4>(data, n, table);                                                                               \
  }                                                                                                                   \
  void FftBitReverseCopy32f_##T(const float* src, float* dst, int32_t n, const int32_t* table) {                      \
    FftGroupCopy<4>(src, dst, n, table, TURN4);                                                                       \
  }                                                                                                                   \
  void FftBitReverseTile32f_##T(float* data, int32_t n, const int32_t* list) {                                        \
    FftListInPlace<4, true>(data, n, list);                                                                           \
  }                                                                                                                   \
  void FftBitReverseTileCopy32f_##T(const float* src, float* dst, int32_t n, const int32_t* list) {                   \
    FftListCopy<4>(src, dst, n, list);                                                                                \
  }                                                                                                                   \
  void FftBitReverseTileCopy_##T(const float* src, float* dst, int32_t n, const int32_t* list) {                      \
    FftListCopy<8>(src, dst, n, list);                                                                                \
  }                                                                                                                   \
  void FftBitReverseTile64s_##T(void* data, int32_t n, const int32_t* list) { FftListInPlace<8>(data, n, list); }

// The double-precision members (Avx, Sse41, Ssse3).
#define EK_FFT_BITREV_DOUBLE_MEMBERS(T)                                                             \
  void FftBitReverseInPlace64f_##T(double* data, int32_t n, const int32_t* table) {                 \
    FftGroupInPlace<8>(data, n, table);                                                             \
  }                                                                                                 \
  void FftBitReverseCopy64f_##T(const double* src, double* dst, int32_t n, const int32_t* table) {  \
    FftGroupCopy<8>(src, dst, n, table, FftBitReverseCopyTurn);                                     \
  }                                                                                                 \
  void FftBitReverseTile64f_##T(double* data, int32_t n, const int32_t* list) {                     \
    FftListInPlace<8, false, true>(data, n, list);                                                  \
  }                                                                                                 \
  void FftBitReverseInPlace64fc_##T(double* data, int32_t n, const int32_t* table) {                \
    FftGroupInPlace<16>(data, n, table);                                                            \
  }                                                                                                 \
  void FftBitReverseCopy64fc_##T(const double* src, double* dst, int32_t n, const int32_t* table) { \
    FftGroupCopy<16>(src, dst, n, table, FftBitReverseCopyTurn);                                    \
  }                                                                                                 \
  void FftBitReverseTile64fc_##T(double* data, int32_t n, const int32_t* list) { FftListInPlace<16>(data, n, list); }
