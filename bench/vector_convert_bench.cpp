// 16s->32f, 32s->32f, 32f->16s, 32f->16f and the three windows of every variant
// beside plain loops compiled at -O3 for the same instruction set (SSE4.1 at most;
// the generic variant against a scalar loop without vectorisation). The plain
// float-to-integer loop rounds with lrintf and clamps; the plain windows compute
// each weight with cosf. The conversions to 16s and 16f have no generic variant.
// Sizes are bytes of the single-precision array (source or destination).
#pragma GCC optimize("O3")

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "bench/vector_compare.h"
#include "vector/ek_vec_convert.h"
#include "vector/ek_vec_window.h"

namespace {

// The target attribute sets the instruction set of each loop, and noinline keeps it a call of its
// own. On the way to 16s, fmax turns NaN into -32768 before lrintf sees it. For 16f, scaling by
// 2^-112 moves the exponent bias from 127 to 15: 1.0f becomes 0x07800000, and shifted right by 13
// that is 0x3C00. Adding 0xFFF plus the lowest kept bit rounds ties to even, and magnitudes from
// 65536 up end as 0x7C00, infinity. Small halves pass through subnormal floats, so this loop needs
// flush-to-zero off. The windows divide by n - 1 and need n of at least 2.
#define EK_PLAIN_CONVERT(suffix, isa)                                                                              \
  __attribute__((target(isa), noinline)) void Plain16sTo32f_##suffix(const int16_t* s, float* d, int n) {          \
    for (int i = 0; i < n; ++i) d[i] = float(s[i]);                                                                \
  }                                                                                                                \
  __attribute__((target(isa), noinline)) void Plain32sTo32f_##suffix(const int32_t* s, float* d, int n) {          \
    for (int i = 0; i < n; ++i) d[i] = float(s[i]);                                                                \
  }                                                                                                                \
  __attribute__((target(isa), noinline, unused)) void Plain32fTo16s_##suffix(const float* s, int16_t* d, int n) {  \
    for (int i = 0; i < n; ++i) {                                                                                  \
      const float x = std::fmin(std::fmax(s[i], -32768.0f), 32767.0f);                                             \
      d[i] = int16_t(lrintf(x));                                                                                   \
    }                                                                                                              \
  }                                                                                                                \
  __attribute__((target(isa), noinline, unused)) void Plain32fTo16f_##suffix(const float* s, uint16_t* d, int n) { \
    for (int i = 0; i < n; ++i) {                                                                                  \
      uint32_t b;                                                                                                  \
      std::memcpy(&b, &s[i], 4);                                                                                   \
      const uint32_t sign = (b >> 16) & 0x8000u;                                                                   \
      float a;                                                                                                     \
      const uint32_t m = b & 0x7FFFFFFFu;                                                                          \
      std::memcpy(&a, &m, 4);                                                                                      \
      a = a < 65536.0f ? a : 65536.0f;                                                                             \
      a *= 0x1p-112f;                                                                                              \
      std::memcpy(&b, &a, 4);                                                                                      \
      b = (b + 0xFFFu + ((b >> 13) & 1u)) >> 13;                                                                   \
      d[i] = uint16_t((b > 0x7FFFu ? 0x7FFFu : b) | sign);                                                         \
    }                                                                                                              \
  }                                                                                                                \
  __attribute__((target(isa), noinline)) void PlainBartlett_##suffix(float* x, int n) {                            \
    const float k2 = 2.0f / float(n - 1);                                                                          \
    for (int i = 0; i < n; ++i) x[i] *= 1.0f - std::fabs(float(i) * k2 - 1.0f);                                    \
  }                                                                                                                \
  __attribute__((target(isa), noinline)) void PlainHann_##suffix(float* x, int n) {                                \
    const float t = 6.2831853f / float(n - 1);                                                                     \
    for (int i = 0; i < n; ++i) x[i] *= 0.5f - 0.5f * cosf(float(i) * t);                                          \
  }                                                                                                                \
  __attribute__((target(isa), noinline)) void PlainBlackman_##suffix(float* x, int n) {                            \
    const float t = 6.2831853f / float(n - 1);                                                                     \
    for (int i = 0; i < n; ++i) x[i] *= 0.42f - 0.5f * cosf(float(i) * t) + 0.08f * cosf(2.0f * float(i) * t);     \
  }

// These four may be vectorised up to their own instruction set. The gen set below is also built
// for SSE2 and differs only in the no-tree-vectorize option, which the push and pop confine to it.
EK_PLAIN_CONVERT(sse2, "sse2")
EK_PLAIN_CONVERT(sse3, "sse3")
EK_PLAIN_CONVERT(ssse3, "ssse3")
EK_PLAIN_CONVERT(sse41, "sse4.1")
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
EK_PLAIN_CONVERT(gen, "sse2")
#pragma GCC pop_options

template <class Fn>
struct Six {
  // Indexed by the variant number of state.range(0): generic, SSE2, SSE3, SSSE3, SSE4.1, AVX. The
  // order must match that of the kernel tables, or a kernel would be timed beside the loop of
  // another instruction set.
  Fn f[6];
};
#define EK_PLAIN_SIX(name)                                                             \
  {                                                                                    \
    { name##_gen, name##_sse2, name##_sse3, name##_ssse3, name##_sse41, name##_sse41 } \
  }
const Six<void (*)(const int16_t*, float*, int)> kPlain16s = EK_PLAIN_SIX(Plain16sTo32f);
const Six<void (*)(const int32_t*, float*, int)> kPlain32s = EK_PLAIN_SIX(Plain32sTo32f);
const Six<void (*)(const float*, int16_t*, int)> kPlainTo16s = EK_PLAIN_SIX(Plain32fTo16s);
const Six<void (*)(const float*, uint16_t*, int)> kPlainTo16f = EK_PLAIN_SIX(Plain32fTo16f);
// The first index is the window (0 Bartlett, 1 Hann, 2 Blackman) and has to agree with kWin, since
// BM_Window uses one K for both.
const Six<void (*)(float*, int)> kPlainWin[3] = {EK_PLAIN_SIX(PlainBartlett), EK_PLAIN_SIX(PlainHann),
                                                 EK_PLAIN_SIX(PlainBlackman)};

using To16sFn = void (*)(const float*, int16_t*, int32_t, int32_t, int32_t);
using To16fFn = void (*)(const float*, uint16_t*, int32_t, int32_t);
// Entry 0 is null because there is no generic kernel, so these benchmarks must be registered from
// variant 1 on.
const To16sFn kTo16s[6] = {nullptr,
                           VecConvert32fTo16s_Sse2,
                           VecConvert32fTo16s_Sse3,
                           VecConvert32fTo16s_Ssse3,
                           VecConvert32fTo16s_Sse41,
                           VecConvert32fTo16s_Avx};
// The same layout as kTo16s, with the same null entry 0.
const To16fFn kTo16f[6] = {nullptr,
                           VecConvert32fTo16f_Sse2,
                           VecConvert32fTo16f_Sse3,
                           VecConvert32fTo16f_Ssse3,
                           VecConvert32fTo16f_Sse41,
                           VecConvert32fTo16f_Avx};
// Holds pointers to the library's own variant tables, so kWin[K][v] is window K in variant v. One
// function pointer type serves all three windows.
const WinHannInPlace32fFn* const kWin[3] = {WinBartlettInPlace32fTable, WinHannInPlace32fTable,
                                            WinBlackmanInPlace32fTable};

// Runs once for each placement, before any timing. It fills all three regions, so one fill serves
// conversions from a, conversions from b and the windows on d.
void FillAll(vecbench::Arrays& m) {
  auto* a = reinterpret_cast<float*>(m.a);
  auto* b = reinterpret_cast<int32_t*>(m.b);
  // The floats climb from -26250 to 26250 in steps of 0.75 and start again after 70001 elements.
  // They stay inside the 16s and 16f ranges, so neither conversion saturates, while steps such as
  // 1.5 give the rounding real ties. The 16384 elements of a 64 KiB array reach only -13962.75, so
  // positive values appear only at 16 MiB. The integers are the low 32 bits of the product: i = 1
  // gives -1640531535, so both signs and large magnitudes occur.
  for (size_t i = 0; i < m.bytes / 4; ++i)
    a[i] = float(int(i % 70001) - 35000) * 0.75f, b[i] = int32_t(i * 2654435761u);
  // The windows work in place on d and so need signal there; the conversions simply overwrite it.
  std::memcpy(m.d, m.a, m.bytes);
}

// The 16s source is the first half of region b, read as pairs of 16-bit values from the 32-bit
// pattern.
void BM_16sTo32f(benchmark::State& state) {
  const int v = int(state.range(0));
  const auto s = [](vecbench::Arrays& m) { return reinterpret_cast<const int16_t*>(m.b); };
  const auto d = [](vecbench::Arrays& m) { return reinterpret_cast<float*>(m.d); };
  // The size argument counts bytes of the float array, so 1 KiB gives 256 elements and the 16-bit
  // side takes up only 512 bytes.
  const int32_t n = int32_t(state.range(1) / 4);
  // Six bytes per element are two read and four written, so 256 elements count as 1536 bytes per
  // call. The figure affects only the reported throughput, not the ratios.
  vecbench::Compare(
      state, size_t(n) * 6, FillAll, [&](vecbench::Arrays& m) { VecConvert16sTo32fTable[v](s(m), d(m), n); },
      [&](vecbench::Arrays& m) { kPlain16s.f[v](s(m), d(m), n); });
}

void BM_32sTo32f(benchmark::State& state) {
  const int v = int(state.range(0));
  const auto s = [](vecbench::Arrays& m) { return reinterpret_cast<const int32_t*>(m.b); };
  const auto d = [](vecbench::Arrays& m) { return reinterpret_cast<float*>(m.d); };
  const int32_t n = int32_t(state.range(1) / 4);
  // Eight bytes per element: four read from b and four written to d.
  vecbench::Compare(
      state, size_t(n) * 8, FillAll, [&](vecbench::Arrays& m) { VecConvert32sTo32fTable[v](s(m), d(m), n); },
      [&](vecbench::Arrays& m) { kPlain32s.f[v](s(m), d(m), n); });
}

// Variant 0 must not get here, as kTo16s[0] is null; the registration below starts at 1.
void BM_32fTo16s(benchmark::State& state) {
  const int v = int(state.range(0));
  const auto s = [](vecbench::Arrays& m) { return reinterpret_cast<const float*>(m.a); };
  const auto d = [](vecbench::Arrays& m) { return reinterpret_cast<int16_t*>(m.d); };
  const int32_t n = int32_t(state.range(1) / 4);
  // Six bytes per element, here four read and two written. Both sides write the same d, so each
  // overwrites the other's output and neither depends on it.
  vecbench::Compare(
      state, size_t(n) * 6, FillAll, [&](vecbench::Arrays& m) { kTo16s[v](s(m), d(m), n, 1, 0); },
      [&](vecbench::Arrays& m) { kPlainTo16s.f[v](s(m), d(m), n); });
}

// Also limited to variants from 1 on. The nonzero inputs have magnitudes of at least 0.75, so no
// subnormal half arises and the timing covers ordinary values.
void BM_32fTo16f(benchmark::State& state) {
  const int v = int(state.range(0));
  const auto s = [](vecbench::Arrays& m) { return reinterpret_cast<const float*>(m.a); };
  const auto d = [](vecbench::Arrays& m) { return reinterpret_cast<uint16_t*>(m.d); };
  const int32_t n = int32_t(state.range(1) / 4);
  vecbench::Compare(
      state, size_t(n) * 6, FillAll, [&](vecbench::Arrays& m) { kTo16f[v](s(m), d(m), n, 1); },
      [&](vecbench::Arrays& m) { kPlainTo16f.f[v](s(m), d(m), n); });
}

// Windowing the same array over and over drives its ends into subnormals, whose
// assists would time one slow path on both sides: the windows run with
// flush-to-zero and denormals-are-zero.
template <int K>
void BM_Window(benchmark::State& state) {
  // K picks the window at compile time, and v picks the variant in both the kernel table and the
  // plain table.
  const int v = int(state.range(0));
  const int32_t n = int32_t(state.range(1) / 4);
  const auto d = [](vecbench::Arrays& m) { return reinterpret_cast<float*>(m.d); };
  const unsigned saved = _mm_getcsr();
  // Bit 15 is flush-to-zero and bit 6 denormals-are-zero. OR-ing them into the saved word keeps
  // the rounding mode and exception masks. This has to precede Compare, whose warm-up already
  // windows the arrays.
  _mm_setcsr(saved | 0x8040u);
  // Eight bytes per element, as each float is read and written back in place. Kernel and plain
  // loop take turns on the same d, so each starts from what the other left.
  vecbench::Compare(
      state, size_t(n) * 8, FillAll, [&](vecbench::Arrays& m) { kWin[K][v](d(m), n); },
      [&](vecbench::Arrays& m) { kPlainWin[K].f[v](d(m), n); });
  // The control register belongs to the thread and outlives this function. Left changed, it would
  // alter later benchmarks, such as the plain 16f loop with its subnormal intermediates.
  _mm_setcsr(saved);
}

// The initialiser runs as part of static initialisation, so the benchmarks are registered before
// main looks for them. The value itself carries nothing.
const int kRegistered = [] {
  vecbench::RegisterAll({{"BM_16sTo32f", BM_16sTo32f},
                         {"BM_32sTo32f", BM_32sTo32f},
                         {"BM_Bartlett", BM_Window<0>},
                         {"BM_Hann", BM_Window<1>},
                         {"BM_Blackman", BM_Window<2>}});
  // Starting at 1 skips the null entries of kTo16s and kTo16f, which would otherwise be called.
  vecbench::RegisterAll({{"BM_32fTo16s", BM_32fTo16s}, {"BM_32fTo16f", BM_32fTo16f}}, 1);
  return 0;
}();

}  // namespace
