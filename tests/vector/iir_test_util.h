// Helpers of the IIR tests: states of the kinds no operation creates (direct forms
// and direct-form-I cascades), laid out as the family reads them and filled through
// the tap-setting operations; an allocator that records requests; random stable
// filters; and scalar models of the filters.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/vector/vec_test_util.h"
#include "vector/ek_vec_core.h"
#include "vector/ek_vec_status.h"
#include "vector/iir/ek_iir.h"
#include "vector/iir/ek_iir_kernels.h"

namespace iirtest {

inline uint32_t R16(int64_t x) { return uint32_t((x + 15) & ~int64_t(15)); }
inline bool GroupA(int v) { return v >= VecVariantSsse3; }

// Guard bytes after the last region of a test-made state.
inline constexpr uint32_t kGuardBytes = 64;
inline constexpr uint8_t kGuardByte = 0xA5;

// A state laid out region after region (16-byte aligned), owned by the family.
class StateBuilder {
 public:
  explicit StateBuilder(uint32_t id) { header_.id = id; }
  // Adds a region of `bytes` and returns its offset.
  uint32_t Region(int64_t bytes) {
    const uint32_t at = size_;
    size_ += R16(bytes);
    return at;
  }
  IirState& header() { return header_; }
  // Allocates the block, copies the header, zeroes the regions and sets the guards.
  IirState* Build() {
    auto* s = static_cast<IirState*>(VecAlignedMalloc(int32_t(size_ + kGuardBytes)));
    std::memset(s, 0, size_);
    std::memset(reinterpret_cast<char*>(s) + size_, kGuardByte, kGuardBytes);
    header_.owned = 1;
    std::memcpy(s, &header_, sizeof header_);
    return s;
  }
  uint32_t size() const { return size_; }

 private:
  IirState header_{};
  uint32_t size_ = sizeof(IirState);
};

// Whether the guard bytes after a test-made state of `size` bytes hold.
inline bool GuardsIntact(IirState* s, uint32_t size) {
  const uint8_t* g = reinterpret_cast<const uint8_t*>(s) + size;
  for (uint32_t i = 0; i < kGuardBytes; ++i)
    if (g[i] != kGuardByte) return false;
  return true;
}

struct Made {
  IirState* state;
  uint32_t size;
};

// Checks the guard bytes of a test-made state (size 0: made by the family) and
// releases it with `release`.
inline void ReleaseChecked(Made m, int32_t (*release)(IirState*)) {
  if (m.size) {
    EXPECT_TRUE(GuardsIntact(m.state, m.size)) << "scratch overrun";
  }
  EXPECT_EQ(release(m.state), VecOk);
}

// "II01" of order n with the caller's 2n+2 taps, set by variant v.
inline Made MakeDirect32f(int v, int32_t n, const float* taps) {
  StateBuilder b(IirIdDirect32f);
  IirState& h = b.header();
  h.order = n;
  h.taps = b.Region(4 * (2 * n + 1));
  h.delayLine = b.Region(4 * (n + 1));
  h.forwardVectors = b.Region(16 * (n + 1));
  h.feedbackMatrix = b.Region(16 * (n + 3));
  h.workBuffer = b.Region(4 * IirBlockLength);
  IirState* s = b.Build();
  EXPECT_EQ(IirSetTaps32fTable[v](taps, s), VecOk);
  return {s, b.size()};
}

// "II29" of `sections` sections (six caller taps each), set by variant v.
inline Made MakeDf1Biquad32f(int v, int32_t sections, const float* taps) {
  StateBuilder b(IirIdDf1Biquad32f);
  IirState& h = b.header();
  h.sections = sections;
  h.order = 2 * sections;
  h.taps = b.Region(20 * sections);
  h.delayLine = b.Region(16 * sections);
  h.workBuffer = b.Region(128 * sections);
  IirState* s = b.Build();
  EXPECT_EQ(IirSetTaps32fTable[v](taps, s), VecOk);
  return {s, b.size()};
}

// "II17" of order n, set by variant v.
inline Made MakeDirect64f(int v, int32_t n, const double* taps) {
  StateBuilder b(IirIdDirect64f);
  IirState& h = b.header();
  h.order = n;
  h.taps = b.Region(8 * (2 * n + 1));
  h.delayLine = b.Region(8 * (n + 1));
  h.forwardVectors = b.Region(16 * (n + 1));
  h.feedbackMatrix = b.Region(32 * (n + 3));
  h.workBuffer = b.Region(8 * IirBlockLength);
  h.workBuffer2 = b.Region(8 * IirBlockLength);
  IirState* s = b.Build();
  EXPECT_EQ(IirSetTaps64fTable[v](taps, s), VecOk);
  return {s, b.size()};
}

// ---- complex taps ------------------------------------------------------------------
// No operation makes a state with complex taps; these lay one out as the complex
// kernels read it (see vector/iir/ek_iir_complex_impl.h), with the ids that only
// IirFreeOther releases ("II13" direct form, "II14" cascade). Taps are normalised (a0 = 1).

using Cx = std::complex<float>;

// A direct form of order n: b[0..n], a[1..n] (a[0] unused).
inline Made MakeComplexDirect(int32_t n, const std::vector<Cx>& b, const std::vector<Cx>& a) {
  StateBuilder builder(IirIdOther13);
  IirState& h = builder.header();
  h.order = n;
  h.taps = builder.Region(8 * (2 * n + 1));
  h.delayLine = builder.Region(8 * (n + 1));
  h.sampleVectors = builder.Region(16 * (1 + 4 * ((n + 1) / 2)));
  IirState* s = builder.Build();
  Cx* t = s->At<Cx>(s->taps);
  for (int32_t k = 0; k <= n; ++k) t[k] = b[size_t(k)];
  for (int32_t k = 1; k <= n; ++k) t[n + k] = a[size_t(k)];
  float* v = s->At<float>(s->sampleVectors);
  const float head[4] = {b[0].real(), b[0].real(), -b[0].imag(), b[0].imag()};
  std::memcpy(v, head, sizeof head);
  for (int32_t k = 0; k < n; k += 2) {
    float* q = v + 4 + 8 * k;
    for (int32_t half = 0; half < 2 && k + half < n; ++half) {
      const Cx bb = b[size_t(k + half + 1)], aa = a[size_t(k + half + 1)];
      const float f[4][2] = {
          {bb.real(), bb.real()}, {-bb.imag(), bb.imag()}, {-aa.real(), -aa.imag()}, {aa.imag(), -aa.real()}};
      for (int r = 0; r < 4; ++r) q[4 * r + 2 * half] = f[r][0], q[4 * r + 2 * half + 1] = f[r][1];
    }
  }
  return {s, builder.size()};
}

// A cascade: five taps per section, b0 b1 b2 a1 a2.
inline Made MakeComplexCascade(int32_t sections, const std::vector<Cx>& taps) {
  StateBuilder builder(IirIdOther14);
  IirState& h = builder.header();
  h.sections = sections;
  h.order = 2 * sections;
  h.taps = builder.Region(40 * sections);
  h.delayLine = builder.Region(16 * sections);
  h.sampleVectors = builder.Region(80 * sections);
  IirState* s = builder.Build();
  std::copy(taps.begin(), taps.end(), s->At<Cx>(s->taps));
  for (int32_t k = 0; k < sections; ++k) {
    const Cx* t = &taps[5 * size_t(k)];
    const float q[20] = {t[0].real(),  t[0].imag(), -t[0].imag(), t[0].real(),  t[1].real(),
                         t[1].imag(),  t[2].real(), t[2].imag(),  -t[1].imag(), t[1].real(),
                         -t[2].imag(), t[2].real(), -t[3].real(), -t[3].imag(), -t[4].real(),
                         -t[4].imag(), t[3].imag(), -t[3].real(), t[4].imag(),  -t[4].real()};
    std::memcpy(s->At<float>(s->sampleVectors) + 20 * k, q, sizeof q);
  }
  return {s, builder.size()};
}

// The block kernels' tap vectors (two per tap) and feedback table (N+1 groups).
inline std::vector<float> ComplexForwardVectors(const std::vector<Cx>& b) {
  std::vector<float> v;
  for (const Cx& t : b)
    for (float f : {t.real(), t.real(), t.real(), t.real(), -t.imag(), t.imag(), -t.imag(), t.imag()}) v.push_back(f);
  return v;
}
inline std::vector<float> ComplexFeedbackTable(const std::vector<Cx>& a, int32_t n) {
  const auto A = [&](int32_t t) { return t <= n ? a[size_t(t)] : Cx(0); };
  std::vector<float> table;
  for (int32_t g = 0; g <= n; ++g) {
    Cx c[4];
    for (int32_t i = 0; i < 4; ++i) {
      c[i] = g < n ? -A(g + 1 + i) : Cx(i == 0 ? 1.0f : 0.0f);
      for (int32_t t = 1; t <= i; ++t) c[i] -= A(t) * c[i - t];
    }
    for (int32_t half = 0; half < 2; ++half) {
      const Cx p = c[2 * half], q = c[2 * half + 1];
      for (float f : {p.real(), p.imag(), q.real(), q.imag(), -p.imag(), p.real(), -q.imag(), q.real()})
        table.push_back(f);
    }
  }
  return table;
}

// The same with complex double-precision taps (form A: (t.re, t.re), (-t.im, t.im);
// form B: (t.re, t.im), (-t.im, t.re); c = -a).
using Cxd = std::complex<double>;
inline void PutFormA(double* p, Cxd t) {
  const double v[4] = {t.real(), t.real(), -t.imag(), t.imag()};
  std::memcpy(p, v, sizeof v);
}
inline void PutFormB(double* p, Cxd t) {
  const double v[4] = {t.real(), t.imag(), -t.imag(), t.real()};
  std::memcpy(p, v, sizeof v);
}
inline Made MakeComplexDirect64(int32_t n, const std::vector<Cxd>& b, const std::vector<Cxd>& a) {
  StateBuilder builder(IirIdOther13);
  IirState& h = builder.header();
  h.order = n;
  h.delayLine = builder.Region(16 * (n + 1));
  h.sampleVectors = builder.Region(32 * (1 + 2 * n));
  IirState* s = builder.Build();
  double* v = s->At<double>(s->sampleVectors);
  PutFormA(v, b[0]);
  for (int32_t k = 1; k <= n; ++k) PutFormA(v + 8 * k - 4, b[size_t(k)]), PutFormA(v + 8 * k, -a[size_t(k)]);
  return {s, builder.size()};
}
inline Made MakeComplexCascade64(int32_t sections, const std::vector<Cxd>& taps) {
  StateBuilder builder(IirIdOther14);
  IirState& h = builder.header();
  h.sections = sections;
  h.order = 2 * sections;
  h.delayLine = builder.Region(32 * sections);
  h.sampleVectors = builder.Region(160 * sections);
  IirState* s = builder.Build();
  double* v = s->At<double>(s->sampleVectors);
  for (int32_t k = 0; k < sections; ++k) {
    const Cxd* t = &taps[5 * size_t(k)];
    for (int j = 0; j < 5; ++j) PutFormB(v + 20 * k + 4 * j, j < 3 ? t[j] : -t[j]);
  }
  return {s, builder.size()};
}
inline std::vector<double> ComplexForward64(const std::vector<Cxd>& b) {
  std::vector<double> v(4 * b.size());
  for (size_t j = 0; j < b.size(); ++j) PutFormA(&v[4 * j], b[j]);
  return v;
}
inline std::vector<double> ComplexFeedback64(const std::vector<Cxd>& a, int32_t n) {
  std::vector<double> v(16 * size_t(n), 0.0);
  const auto C = [&](int32_t k) { return k <= n ? -a[size_t(k)] : Cxd(0); };
  for (int32_t k = 1; k <= n; ++k) {
    PutFormA(&v[16 * size_t(k - 1)], C(k));
    PutFormA(&v[16 * size_t(k - 1) + 4], C(1) * C(k) + C(k + 1));
  }
  return v;
}

// Records the sizes requested from the aligned allocator and the blocks released;
// can refuse every allocation, or keep released blocks (so a test may look at them).
class AllocatorSpy {
 public:
  explicit AllocatorSpy(bool fail = false, bool keepReleased = false) : saved_(VecAllocatorHandlers) {
    active_ = this;
    fail_ = fail, keep_ = keepReleased;
    VecAllocatorHandlers.allocate = [](size_t n) -> void* {
      active_->requests.push_back(int64_t(n) - VecAlignedOverhead);
      return active_->fail_ ? nullptr : active_->saved_.allocate(n);
    };
    VecAllocatorHandlers.release = [](void* p) {
      active_->releases.push_back(p);
      if (active_->keep_)
        active_->kept_.push_back(p);
      else
        active_->saved_.release(p);
    };
  }
  ~AllocatorSpy() {
    VecAllocatorHandlers = saved_;
    for (void* p : kept_) saved_.release(p);
    active_ = nullptr;
  }
  AllocatorSpy(const AllocatorSpy&) = delete;
  AllocatorSpy& operator=(const AllocatorSpy&) = delete;
  std::vector<int64_t> requests;
  std::vector<void*> releases;

 private:
  static inline AllocatorSpy* active_ = nullptr;
  VecAllocatorTable saved_;
  bool fail_ = false, keep_ = false;
  std::vector<void*> kept_;
};

// ---- random filters --------------------------------------------------------

// Coefficients 1, a1, ... of the polynomial with the given roots (real results:
// the roots come in conjugate pairs).
inline std::vector<double> PolyFromRoots(const std::vector<std::complex<double>>& roots) {
  std::vector<std::complex<double>> p{1.0};
  for (const auto& r : roots) {
    p.push_back(0.0);
    for (size_t i = p.size() - 1; i > 0; --i) p[i] -= r * p[i - 1];
  }
  std::vector<double> out;
  for (const auto& c : p) out.push_back(c.real());
  return out;
}

// `count` roots within radius rmax, in conjugate pairs (one real root if odd).
inline std::vector<std::complex<double>> RandomRoots(std::mt19937& rng, int count, double rmax) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::complex<double>> roots;
  for (int i = 0; i + 1 < count; i += 2) {
    const auto r = std::polar(rmax * u(rng), 3.14159265358979 * u(rng));
    roots.push_back(r), roots.push_back(std::conj(r));
  }
  if (count % 2) roots.push_back(rmax * (2 * u(rng) - 1));
  return roots;
}

// Caller's taps b0..bN, a0..aN of a stable direct form of order `order` whose
// first `poles` poles lie within radius rmax (the others at 0), numerator taps
// uniform in +-1/(order+1), every tap times a0.
template <class T>
std::vector<T> RandomDirectTaps(std::mt19937& rng, int order, int poles, T a0 = T(1), double rmax = 0.95) {
  const auto a = PolyFromRoots(RandomRoots(rng, poles, rmax));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<T> taps(2 * order + 2, T(0));
  for (int k = 0; k <= order; ++k) taps[k] = T(u(rng) / (order + 1) * double(a0));
  for (int k = 0; k < int(a.size()); ++k) taps[order + 1 + k] = T(a[k] * double(a0));
  return taps;
}

// Six caller taps per section, each a stable section (poles within rmax) with its
// peak gain kept near 1; allpass sections when `allpass`.
template <class T>
std::vector<T> RandomBiquadTaps(std::mt19937& rng, int sections, bool allpass = false, double rmax = 0.95) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<T> taps;
  for (int s = 0; s < sections; ++s) {
    const auto a = PolyFromRoots(RandomRoots(rng, 2, rmax));
    std::vector<double> b;
    if (allpass) {
      b = {a[2], a[1], 1.0};
    } else {
      b = PolyFromRoots(RandomRoots(rng, 2, 1.0));
      const double scale = (1 - std::abs(a[1]) * 0.5 - std::abs(a[2]) * 0.5) * 0.5 + 0.05;
      for (double& x : b) x *= scale;
    }
    const double a0 = 1.0 + 0.5 * u(rng);
    for (double x : b) taps.push_back(T(x * a0));
    for (double x : a) taps.push_back(T(x * a0));
  }
  return taps;
}

inline std::vector<float> RandomSignal(std::mt19937& rng, size_t n) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

// ---- models -------------------------------------------------------------------

// Direct form in double precision on the stored taps (b0..bN, a1..aN) and delay line.
struct DirectModel {
  std::vector<double> b, a, z;  // a[0] unused; z has N+1 entries, the last 0
  DirectModel() = default;
  explicit DirectModel(IirState* s) {
    const int32_t n = s->order;
    const float* t = s->At<float>(s->taps);
    const float* d = s->At<float>(s->delayLine);
    b.assign(t, t + n + 1);
    a.assign(n + 1, 0.0);
    for (int k = 1; k <= n; ++k) a[k] = t[n + k];
    z.assign(d, d + n + 1);
  }
  double Step(double x) {
    const int n = int(b.size()) - 1;
    const double y = b[0] * x + z[0];
    for (int k = 0; k < n; ++k) z[k] = z[k + 1] + b[k + 1] * x - a[k + 1] * y;
    return y;
  }
};

// Biquad cascade in double precision (TDF-II) on the stored taps and delay pairs.
struct CascadeModel {
  std::vector<double> t, z;
  CascadeModel() = default;
  explicit CascadeModel(IirState* s, bool df1Rest = false) {
    const int32_t sections = s->sections;
    const float* p = s->At<float>(s->taps);
    t.assign(p, p + 5 * sections);
    if (df1Rest)
      z.assign(2 * sections, 0.0);
    else
      z.assign(s->At<float>(s->delayLine), s->At<float>(s->delayLine) + 2 * sections);
  }
  double Step(double x) {
    for (size_t s = 0; s < z.size() / 2; ++s) {
      const double* c = &t[5 * s];
      const double y = c[0] * x + z[2 * s];
      z[2 * s] = c[1] * x + z[2 * s + 1] - c[3] * y;
      z[2 * s + 1] = c[2] * x - c[4] * y;
      x = y;
    }
    return x;
  }
};

// Largest |a - b| over the largest |b|, and whether it is within 2^-18.
inline ::testing::AssertionResult WithinBound(const std::vector<float>& got, const std::vector<double>& want) {
  double peak = 0, err = 0;
  size_t at = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    peak = std::max(peak, std::abs(want[i]));
    const double e = std::abs(double(got[i]) - want[i]);
    if (!(e <= err)) err = e, at = i;
  }
  if (err <= std::ldexp(peak, -18)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error " << err << " at " << at << " (got " << got[at] << ", want "
                                       << want[at] << "), peak " << peak << ", ratio " << err / peak;
}
inline std::vector<double> Widen(const std::vector<float>& v) { return {v.begin(), v.end()}; }

inline bool SameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

}  // namespace iirtest
