// Kernels with single-precision taps that no filter operation calls, in one SIMD
// variant (included at the end of ek_iir_simd_impl.h): two channels through one
// section each, and the 16-bit forms of the one-sample steps and block kernels.
// 16-bit outputs are the float output times 2^-sf (the bits of 1.0 less sf in the
// exponent), rounded under the current rounding mode and saturated; NaN gives -32768.

namespace {

inline float ScaleFactor32(int32_t sf) { return FromBits(0x3F800000u - (uint32_t(sf) << 23)); }

// Four floats to 16 bits: limited to 32767 first (minps hands back its second
// operand for a NaN, so NaN stays NaN and converts, like anything below -2^31, to
// the most negative integer), rounded, and packed with signed saturation.
inline __m128i To16(__m128 v) {
  const __m128i i = _mm_cvtps_epi32(_mm_min_ps(_mm_set1_ps(32767.0f), v));
  return _mm_packs_epi32(i, i);
}
inline int16_t To16(float v, float factor) { return int16_t(_mm_cvtsi128_si32(To16(_mm_set_ss(v * factor)))); }

struct Convert16 {
  int16_t* d;
  __m128 f;
  void Four(int32_t m, __m128 v) const { _mm_storel_epi64(reinterpret_cast<__m128i*>(d + m), To16(_mm_mul_ps(v, f))); }
  void One(int32_t m, float v) const { St(d + m, To16(v, _mm_cvtss_f32(f))); }
};

// Four 16-bit samples (8 bytes, any alignment) as floats.
inline __m128 Load16s(const int16_t* p) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}

// work[m] = sum_j b_j src[m+N-j] on the converted samples, taps from the oldest:
// groups of eight (orders up to 3) or four outputs, then single ones.
void FeedForward16s(const int16_t* src, float* work, int32_t count, const float* vectors, int32_t order) {
  const auto group = [&](int32_t m) {
    const int16_t* s = src + m + order;
    __m128 acc = _mm_mul_ps(_mm_load_ps(vectors + 4 * order), Load16s(s - order));
    for (int32_t j = order - 1; j >= 0; --j) acc = MulAdd(acc, _mm_load_ps(vectors + 4 * j), Load16s(s - j));
    _mm_store_ps(work + m, acc);
  };
  int32_t m = 0;
  if (order <= 3)
    for (; m + 8 <= count; m += 8) group(m), group(m + 4);
  for (; m + 4 <= count; m += 4) group(m);
  for (; m < count; ++m) {
    float acc = 0.0f;
    for (int32_t j = order; j >= 0; --j) acc = acc + vectors[4 * j] * float(src[m + order - j]);
    work[m] = acc;
  }
}

template <bool AlignedLoad, bool AlignedStore>
__attribute__((always_inline)) inline void TwoChannelGroups(const float* src1, const float* src2, float* dst1,
                                                            float* dst2, int32_t groups, SectionLanes& a,
                                                            SectionLanes& b) {
  for (int32_t g = 0; g < groups; ++g) {
    StorePs<AlignedStore>(dst1 + 4 * g, a.Group(LoadPs<AlignedLoad>(src1 + 4 * g)));
    StorePs<AlignedStore>(dst2 + 4 * g, b.Group(LoadPs<AlignedLoad>(src2 + 4 * g)));
  }
}

}  // namespace

// ---- two channels, one section each ---------------------------------------------------

void EKV(IirBiquadSectionStep2Ch32f)(float x1, float x2, float* y1, float* y2, const float* matrix1,
                                     const float* matrix2, float* s1, float* s2) {
  St(y1, EKV(IirBiquadSectionStep32f)(x1, matrix1, s1[0], s1[1], s1[2], s1[3]));
  St(y2, EKV(IirBiquadSectionStep32f)(x2, matrix2, s2[0], s2[1], s2[2], s2[3]));
}

// The single-channel block kernel for both channels in one loop: one-sample steps
// until dst1 is 16-byte aligned, groups of four per channel, then steps again.
void EKV(IirBiquadSectionBlock2Ch32f)(const float* src1, const float* src2, float* dst1, float* dst2, int32_t len,
                                      const float* matrix1, const float* matrix2, float* state1, float* state2) {
  float s1[4], s2[4];
  std::memcpy(s1, state1, sizeof s1), std::memcpy(s2, state2, sizeof s2);
  const auto step = [&](int32_t k) {
    EKV(IirBiquadSectionStep2Ch32f)
    (Ld<float>(src1 + k), Ld<float>(src2 + k), dst1 + k, dst2 + k, matrix1, matrix2, s1, s2);
  };
  int32_t k = 0;
  for (; k < len && (Addr(dst1 + k) & 15) != 0; ++k) step(k);
  const int32_t groups = (len - k) / 4;
  if (groups > 0) {
    SectionLanes a(matrix1, s1[0], s1[1], s1[2], s1[3]), b(matrix2, s2[0], s2[1], s2[2], s2[3]);
    const bool alignedStore = Al16(dst2 + k);
    const bool alignedLoad = alignedStore && Al16(src1 + k) && Al16(src2 + k);
    if (alignedLoad)
      TwoChannelGroups<true, true>(src1 + k, src2 + k, dst1 + k, dst2 + k, groups, a, b);
    else if (alignedStore)
      TwoChannelGroups<false, true>(src1 + k, src2 + k, dst1 + k, dst2 + k, groups, a, b);
    else
      TwoChannelGroups<false, false>(src1 + k, src2 + k, dst1 + k, dst2 + k, groups, a, b);
    a.Get(s1[0], s1[1], s1[2], s1[3]);
    b.Get(s2[0], s2[1], s2[2], s2[3]);
    k += 4 * groups;
  }
  for (; k < len; ++k) step(k);
  std::memcpy(state1, s1, sizeof s1), std::memcpy(state2, s2, sizeof s2);
}

// ---- 16-bit samples --------------------------------------------------------------------

void EKV(IirBiquadSample16s)(int16_t x, int16_t* y, IirState* state, int32_t sf) {
  float u;
  EKV(IirBiquadSample32f)(float(x), &u, state);
  St(y, To16(u, ScaleFactor32(sf)));
}

void EKV(IirDirectSample16s)(int16_t x, int16_t* y, IirState* state, int32_t sf) {
  float u;
  EKV(IirDirectSample32f)(float(x), &u, state);
  St(y, To16(u, ScaleFactor32(sf)));
}

void EKV(IirDirectSample16sWithFloat)(int16_t x, int16_t* y, float* yFloat, IirState* state, int32_t sf) {
  float u;
  EKV(IirDirectSample32f)(float(x), &u, state);
  St(yFloat, u);
  St(y, To16(u, ScaleFactor32(sf)));
}

void EKV(IirBiquadFeedForward16s)(const int16_t* src, float* work, int32_t count, const float* vectors) {
  FeedForward16s(src, work, count, vectors, 2);
}

void EKV(IirDirectFeedForward16s)(const int16_t* src, float* work, int32_t count, const float* vectors, int32_t order) {
  FeedForward16s(src, work, count, vectors, order);
}

// The order-2 recursion of the variant's matrix form; of the groups only the last
// one's float outputs go back to y.
void EKV(IirBiquadFeedBack16s)(const float* work, float* y, int32_t count, const float* matrix, int16_t* dst,
                               int32_t sf) {
  FeedBack<EK_IIR_GROUP == 2, 2, false>(work, y, count, matrix, 2, Convert16{dst, _mm_set1_ps(ScaleFactor32(sf))});
}

void EKV(IirDirectFeedBack16s)(const float* work, float* y, int32_t count, const float* matrix, int32_t order,
                               int16_t* dst, int32_t sf) {
  FeedBackAnyOrder<EK_IIR_GROUP == 2>(work, y, count, matrix, order, Convert16{dst, _mm_set1_ps(ScaleFactor32(sf))});
}
