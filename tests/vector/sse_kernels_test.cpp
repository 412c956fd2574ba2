// The framework's own SSE kernels and their wrappers: element-wise kernels and
// reductions against scalar models of their lane order, the conversions, readers,
// biquads, ramps and resampling, and the wrappers' portable loops without SSE.
#include "vector/ek_sse_kernels.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/vector/arith_test_util.h"
#include "vector/ek_cpu.h"

namespace {

// Compares the SSE kernels with scalar models that repeat their order of operations, because float
// results depend on grouping. Most tests fill guarded buffers at varied alignments, compute the
// expected values, run the kernel and then check that the guards are intact. Reductions also need
// a model of which lane each element is added to. The last test switches the EkCpuHasSse flag to
// send the wrappers down either path, so the flag has to be restored afterwards.
constexpr int kMaxLen = 300;

// Goes through memcpy because the buffers are also placed at offsets that aren't multiples of
// four.
float GetF(const uint8_t* p, int i) {
  float f;
  std::memcpy(&f, p + 4 * i, 4);
  return f;
}
void PutF(uint8_t* p, int i, float f) { std::memcpy(p + 4 * i, &f, 4); }
float* FP(GuardedBuffer& b) { return reinterpret_cast<float*>(b.data()); }

// The SSE maximum returns its second operand when either is NaN or both are zero, so argument
// order matters: MaxRule(NaN, 1) is 1, but MaxRule(1, NaN) is NaN. std::max wouldn't reproduce
// this.
float MaxRule(float acc, float x) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(acc), _mm_set_ss(x))); }
float MinRule(float acc, float x) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(acc), _mm_set_ss(x))); }
// Clears only the sign bit, so -0 becomes +0 and a NaN keeps its payload.
float AbsBits(float x) { return BitsF(FBits(x) & 0x7FFFFFFFu); }

// Overrides the global SSE flag for one scope. The destructor puts the old value back even when a
// failed ASSERT leaves the test early, so later tests see the flag they expect.
class SseFlag {
 public:
  explicit SseFlag(uint8_t value) : saved_(EkCpuHasSse) { EkCpuHasSse = value; }
  ~SseFlag() { EkCpuHasSse = saved_; }

 private:
  uint8_t saved_;
};

// ---- element-wise kernels ----------------------------------------------------------

// in: the element's source values; io: the destinations' old values, replaced by the new.
struct ElemCase {
  const char* name;
  // The test loop holds at most three inputs and two outputs per element; a case with more needs
  // larger arrays there.
  int ins;
  int outs;
  // Runs the kernel over whole arrays, whereas model below computes a single element.
  std::function<void(float** out, const float** in, int n)> run;
  std::function<void(const float* in, float* io)> model;
};

// Shared by all cases. lo and hi are the clamp limits but also serve as the second row of
// coefficients in the matrix mixes.
const float g1 = 0.75f, g2 = -1.25f, lo = -3.0f, hi = 2.5f;

// Each entry pairs a kernel call with its one-element model. The parentheses in the models are
// part of the expectation: regrouping a product or a sum may change the last bit.
std::vector<ElemCase> ElementCases() {
  return {
      {"AddScalar", 0, 1, [](float** o, const float**, int n) { EkAddScalarSSE(o[0], n, g1); },
       [](const float*, float* io) { io[0] = io[0] + g1; }},
      {"MulScalar", 0, 1, [](float** o, const float**, int n) { EkMulScalarSSE(o[0], n, g2); },
       [](const float*, float* io) { io[0] = io[0] * g2; }},
      {"Clamp", 0, 1, [](float** o, const float**, int n) { EkClampSSE(o[0], n, lo, hi); },
       [](const float*, float* io) { io[0] = MinRule(MaxRule(io[0], lo), hi); }},
      {"Add", 1, 1, [](float** o, const float** i, int n) { EkAddSSE(o[0], i[0], n); },
       [](const float* in, float* io) { io[0] = io[0] + in[0]; }},
      {"Subtract", 1, 1, [](float** o, const float** i, int n) { EkSubtractSSE(o[0], i[0], n); },
       [](const float* in, float* io) { io[0] = io[0] - in[0]; }},
      {"ScaledCopy", 1, 1, [](float** o, const float** i, int n) { EkScaledCopySSE(o[0], i[0], n, g1); },
       [](const float* in, float* io) { io[0] = in[0] * g1; }},
      {"ScaledCopy2", 1, 2, [](float** o, const float** i, int n) { EkScaledCopy2SSE(o[0], o[1], i[0], n, g1); },
       [](const float* in, float* io) { io[0] = io[1] = in[0] * g1; }},
      {"ScaledAdd", 1, 1, [](float** o, const float** i, int n) { EkScaledAddSSE(o[0], i[0], n, g2); },
       [](const float* in, float* io) { io[0] = in[0] * g2 + io[0]; }},
      {"ScaledAdd2", 1, 2, [](float** o, const float** i, int n) { EkScaledAdd2SSE(o[0], o[1], i[0], n, g2); },
       [](const float* in, float* io) { io[0] = in[0] * g2 + io[0], io[1] = in[0] * g2 + io[1]; }},
      {"Mul", 2, 1, [](float** o, const float** i, int n) { EkMulSSE(o[0], i[0], i[1], n); },
       [](const float* in, float* io) { io[0] = in[0] * in[1]; }},
      {"MulScaled", 2, 1, [](float** o, const float** i, int n) { EkMulScaledSSE(o[0], i[0], i[1], n, g1); },
       [](const float* in, float* io) { io[0] = (in[0] * in[1]) * g1; }},
      {"MulScaled2", 2, 2, [](float** o, const float** i, int n) { EkMulScaled2SSE(o[0], o[1], i[0], i[1], n, g1); },
       [](const float* in, float* io) { io[0] = io[1] = (in[0] * in[1]) * g1; }},
      {"Mix", 2, 1, [](float** o, const float** i, int n) { EkMixSSE(o[0], i[0], g1, i[1], g2, n); },
       [](const float* in, float* io) { io[0] = in[0] * g1 + in[1] * g2; }},
      {"MulAdd", 2, 1, [](float** o, const float** i, int n) { EkMulAddSSE(o[0], i[0], i[1], n); },
       [](const float* in, float* io) { io[0] = in[0] * in[1] + io[0]; }},
      {"MulScaledAdd", 2, 1, [](float** o, const float** i, int n) { EkMulScaledAddSSE(o[0], i[0], i[1], n, g2); },
       [](const float* in, float* io) { io[0] = (in[0] * in[1]) * g2 + io[0]; }},
      {"MulScaledAdd2", 2, 2,
       [](float** o, const float** i, int n) { EkMulScaledAdd2SSE(o[0], o[1], i[0], i[1], n, g2); },
       [](const float* in, float* io) {
         // The product is formed once per output, but each output adds its own old value.
         io[0] = (in[0] * in[1]) * g2 + io[0];
         io[1] = (in[0] * in[1]) * g2 + io[1];
       }},
      {"DecayPeak", 1, 1, [](float** o, const float** i, int n) { EkDecayPeakSSE(o[0], i[0], n, g1, g2); },
       [](const float* in, float* io) { io[0] = MaxRule(io[0] * g1 + g2, in[0]); }},
      {"MatrixMix", 2, 2,
       [](float** o, const float** i, int n) { EkMatrixMixSSE(o[0], o[1], i[0], i[1], n, g1, g2, lo, hi); },
       [](const float* in, float* io) {
         // For inputs 2 and 4 the outputs are 2 * 0.75 - 4 * 1.25 = -3.5 and 2 * -3 + 4 * 2.5 = 4.
         io[0] = in[0] * g1 + in[1] * g2;
         io[1] = in[0] * lo + in[1] * hi;
       }},
      {"MatrixMixGain", 3, 2,
       [](float** o, const float** i, int n) { EkMatrixMixGainSSE(o[0], o[1], i[0], i[1], i[2], n, g1, g2, lo, hi); },
       [](const float* in, float* io) {
         // The third input is a per-element gain, multiplied into both channels before the matrix;
         // scaling the mixed sums instead would round differently.
         const float l = in[0] * in[2], r = in[1] * in[2];
         io[0] = l * g1 + r * g2;
         io[1] = l * lo + r * hi;
       }},
      {"MatrixMixAdd", 2, 2,
       [](float** o, const float** i, int n) { EkMatrixMixAddSSE(o[0], o[1], i[0], i[1], n, g1, g2, lo, hi); },
       [](const float* in, float* io) {
         // The two products are added first and the old value last, since float addition isn't
         // associative.
         io[0] = (in[0] * g1 + in[1] * g2) + io[0];
         io[1] = (in[0] * lo + in[1] * hi) + io[1];
       }},
      {"MatrixMixGainAdd", 3, 2,
       [](float** o, const float** i, int n) {
         EkMatrixMixGainAddSSE(o[0], o[1], i[0], i[1], i[2], n, g1, g2, lo, hi);
       },
       [](const float* in, float* io) {
         const float l = in[0] * in[2], r = in[1] * in[2];
         io[0] = (l * g1 + r * g2) + io[0];
         io[1] = (l * lo + r * hi) + io[1];
       }},
  };
}

TEST(EkSseKernels, ElementWiseKernelsMatchTheirModels) {
  for (const ElemCase& c : ElementCases()) {
    SCOPED_TRACE(c.name);
    // Reseeded for each case, so a case draws the same values whatever entries stand before it in
    // the table.
    ValueGen g(101);
    for (int n = 1; n <= kMaxLen; ++n) {
      for (int mis = 0; mis < 16; ++mis) {
        std::vector<GuardedBuffer> in, out;
        // The multipliers 3, 5 and 7 are odd, so each input passes through all sixteen offsets as
        // mis runs, and n changes how they combine.
        for (int k = 0; k < c.ins; ++k) in.emplace_back(4 * n, (mis * (3 + 2 * k) + n * (k + 1)) % 16);
        // The second output is displaced from the first by 12, 0, 4 or 8 bytes for n mod 4 = 1, 2,
        // 3 or 0, which covers both equal and differing alignment.
        for (int k = 0; k < c.outs; ++k) out.emplace_back(4 * n, k == 0 ? mis : (mis + 4 * n + 8) % 16);
        for (auto& b : in)
          for (int i = 0; i < n; ++i) PutF(b.data(), i, g.Float());
        for (auto& b : out)
          for (int i = 0; i < n; ++i) PutF(b.data(), i, g.Float());
        // Stored output by output, element i of output k at k * n + i. It must be filled before
        // the kernel runs, because accumulating kernels overwrite the old values the model reads.
        std::vector<float> want(size_t(n) * c.outs);
        for (int i = 0; i < n; ++i) {
          float iv[3], io[2];
          for (int k = 0; k < c.ins; ++k) iv[k] = GetF(in[k].data(), i);
          for (int k = 0; k < c.outs; ++k) io[k] = GetF(out[k].data(), i);
          c.model(iv, io);
          for (int k = 0; k < c.outs; ++k) want[size_t(k) * n + i] = io[k];
        }
        // Slots the case doesn't use stay null.
        float* o[2] = {nullptr, nullptr};
        const float* ip[3] = {nullptr, nullptr, nullptr};
        for (int k = 0; k < c.outs; ++k) o[k] = FP(out[k]);
        for (int k = 0; k < c.ins; ++k) ip[k] = FP(in[k]);
        c.run(o, ip, n);
        for (int k = 0; k < c.outs; ++k) {
          for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(SameFloat(want[size_t(k) * n + i], GetF(out[k].data(), i)))
                << "n " << n << " mis " << mis << " out " << k << " i " << i;
          }
          ASSERT_TRUE(out[k].Intact()) << n << " " << mis;
        }
      }
    }
  }
}

// ---- reductions ---------------------------------------------------------------------

// Lane model: elements before the 16-byte boundary and after the last whole step
// to lane 0; body elements to lane (offset mod 4).
template <class Acc>
void WalkLanes(uintptr_t addr, int n, bool fourStep, Acc acc) {
  // The head loop below stops at a 16-byte boundary. An address that isn't a multiple of four
  // never reaches one, so the head takes all n elements and everything lands in lane 0 in order.
  int i = 0;
  while (i < n && ((addr + 4u * i) & 15)) acc(0, i++);
  // Whole steps of sixteen spread their elements over four lanes. From an aligned start with n =
  // 23, elements 0 to 15 go here.
  for (; i + 16 <= n; i += 16)
    for (int j = 0; j < 16; ++j) acc(j % 4, i + j);
  // Of the seven left in that example, four more go to lanes 0 to 3 and three to lane 0; without
  // this step all seven go to lane 0.
  if (fourStep)
    for (; i + 4 <= n; i += 4)
      for (int j = 0; j < 4; ++j) acc(j, i + j);
  for (; i < n; ++i) acc(0, i);
}

TEST(EkSseKernels, ReductionsFollowTheirLaneOrder) {
  ValueGen g(103);
  for (int n = 1; n <= kMaxLen; ++n) {
    for (int mis = 0; mis < 16; ++mis) {
      // The two buffers get different offsets so the dot product shows which address its alignment
      // follows.
      GuardedBuffer a(4 * n, mis), b(4 * n, (mis * 7 + n) % 16);
      for (int i = 0; i < n; ++i) PutF(a.data(), i, g.Float()), PutF(b.data(), i, g.Float());
      auto x = [&](int i) { return GetF(a.data(), i); };
      const uintptr_t addr = reinterpret_cast<uintptr_t>(a.data());
      auto sum = [&](auto term) {
        float l[4] = {0, 0, 0, 0};
        WalkLanes(addr, n, true, [&](int lane, int i) { l[lane] = l[lane] + term(x(i)); });
        // Lanes are folded in pairs 0 with 2 and 1 with 3; a plain left-to-right sum could round
        // differently.
        return (l[0] + l[2]) + (l[1] + l[3]);
      };
      float got;
      EkSumSSE(FP(a), n, &got);
      ASSERT_TRUE(SameFloat(sum([](float v) { return v; }), got)) << n << " " << mis;
      EkSumAbsSSE(FP(a), n, &got);
      ASSERT_TRUE(SameFloat(sum(AbsBits), got)) << n << " " << mis;
      EkSumSquaresSSE(FP(a), n, &got);
      ASSERT_TRUE(SameFloat(sum([](float v) { return v * v; }), got)) << n << " " << mis;
      {
        float l[4] = {0, 0, 0, 0};
        // The dot product aligns on its second operand, hence the address of b, and has no
        // four-element step.
        WalkLanes(reinterpret_cast<uintptr_t>(b.data()), n, false,
                  [&](int lane, int i) { l[lane] = l[lane] + x(i) * GetF(b.data(), i); });
        EkDotProductSSE(FP(a), FP(b), n, &got);
        ASSERT_TRUE(SameFloat((l[0] + l[2]) + (l[1] + l[3]), got)) << n << " " << mis;
      }
      // The extremes take their starting lanes from the first four elements, so shorter inputs
      // aren't tested.
      if (n < 4) continue;
      auto extreme = [&](auto rule, bool abs) {
        float l[4];
        for (int j = 0; j < 4; ++j) l[j] = abs ? AbsBits(x(j)) : x(j);
        // The walk begins at element 4. Adding 16 to the address keeps the alignment, and the
        // index is shifted back by four when the value is read.
        WalkLanes(addr + 16, n - 4, true, [&](int lane, int i) {
          const float v = x(i + 4);
          // The accumulator must be the first argument, as the rule hands back the second one for
          // NaN or for two zeros.
          l[lane] = rule(l[lane], abs ? AbsBits(v) : v);
        });
        return rule(rule(l[0], l[2]), rule(l[1], l[3]));
      };
      float mn, mx;
      EkMaxSSE(FP(a), n, &got);
      // Compared by bits, so a zero of the wrong sign also fails.
      ASSERT_EQ(FBits(extreme(MaxRule, false)), FBits(got)) << n << " " << mis;
      EkMinSSE(FP(a), n, &got);
      ASSERT_EQ(FBits(extreme(MinRule, false)), FBits(got)) << n << " " << mis;
      EkMaxAbsSSE(FP(a), n, &got);
      ASSERT_EQ(FBits(extreme(MaxRule, true)), FBits(got)) << n << " " << mis;
      EkMinMaxSSE(FP(a), n, &mn, &mx);
      ASSERT_EQ(FBits(extreme(MinRule, false)), FBits(mn));
      ASSERT_EQ(FBits(extreme(MaxRule, false)), FBits(mx));
    }
  }
}

TEST(EkSseKernels, ReductionWorkedCases) {
  // The alignment puts buf[0] on a boundary, which makes the lane walk of each call below
  // predictable. The 9 and the 100 lie outside every window and would change the results if read.
  alignas(16) float buf[8] = {9, 1.0f, 2.0f, 3.0f, -7, 6, 5, 100};
  float out = -1;
  EkSumSSE(buf + 1, 3, &out);  // 4 bytes past a boundary: all three to lane 0
  EXPECT_EQ(6.0f, out);
  // Length 0 still writes the result, a plain zero.
  EkSumSSE(buf, 0, &out);
  EXPECT_EQ(0.0f, out);
  EkMaxSSE(buf + 3, 4, &out);  // exactly four elements; buf[7] is not looked at
  EXPECT_EQ(6.0f, out);
  EkMaxAbsSSE(buf + 3, 4, &out);
  EXPECT_EQ(7.0f, out);
}

// ---- complex ------------------------------------------------------------------------

TEST(EkSseKernels, ComplexKernelsMatchTheirModels) {
  ValueGen g(107);
  // Starts at 0, where the buffers are empty and only the guards are checked.
  for (int n = 0; n <= kMaxLen; ++n) {
    for (int mis = 0; mis < 16; ++mis) {
      GuardedBuffer a(8 * n, (mis * 3 + n) % 16), b(8 * n, (mis * 5) % 16);
      GuardedBuffer d1(8 * n, mis), d2(8 * n, mis), d3(8 * n, mis), m(4 * n, mis);
      for (int i = 0; i < 2 * n; ++i) {
        PutF(a.data(), i, g.Float()), PutF(b.data(), i, g.Float());
        // The second destination holds random old values because its kernel accumulates. The third
        // gets them too, although it must be overwritten, so a result that depended on them would
        // show.
        PutF(d1.data(), i, 0.0f), PutF(d2.data(), i, g.Float()), PutF(d3.data(), i, g.Float());
      }
      // Saved before the call, since the multiply-add replaces its addend.
      std::vector<float> old(2 * n);
      for (int i = 0; i < 2 * n; ++i) old[i] = GetF(d2.data(), i);
      EkComplexMulSSE(FP(d1), FP(a), FP(b), n);
      EkComplexMulAddSSE(FP(d2), FP(a), FP(b), n);
      EkComplexMulSSE3(FP(d3), FP(a), FP(b), n);
      EkMagnitudeSSE(FP(m), FP(a), n);
      for (int i = 0; i < n; ++i) {
        const float ar = GetF(a.data(), 2 * i), ai = GetF(a.data(), 2 * i + 1);
        const float br = GetF(b.data(), 2 * i), bi = GetF(b.data(), 2 * i + 1);
        // The expected real and imaginary parts serve three kernels: two must equal them, and the
        // accumulating one must equal them plus the old values.
        const float re = ar * br - ai * bi, im = ar * bi + ai * br;
        ASSERT_TRUE(SameFloat(re, GetF(d1.data(), 2 * i)) && SameFloat(im, GetF(d1.data(), 2 * i + 1)))
            << n << " " << i;
        ASSERT_TRUE(SameFloat(re, GetF(d3.data(), 2 * i)) && SameFloat(im, GetF(d3.data(), 2 * i + 1)))
            << n << " " << i;
        ASSERT_TRUE(SameFloat(re + old[2 * i], GetF(d2.data(), 2 * i)));
        ASSERT_TRUE(SameFloat(im + old[2 * i + 1], GetF(d2.data(), 2 * i + 1)));
        ASSERT_TRUE(SameFloat(MSqrt(ai * ai + ar * ar), GetF(m.data(), i))) << n << " " << i;
      }
      ASSERT_TRUE(d1.Intact() && d2.Intact() && d3.Intact() && m.Intact());
    }
  }
  // (1 + 2i)(3 + 4i) gives 3 - 8 = -5 for the real part and 4 + 6 = 10 for the imaginary part.
  const float a[2] = {1, 2}, b[2] = {3, 4};
  float d[2];
  EkComplexMulSSE(d, a, b, 1);
  EXPECT_EQ(-5.0f, d[0]);
  EXPECT_EQ(10.0f, d[1]);
}

// ---- conversions -------------------------------------------------------------------

TEST(EkSseKernels, ConversionsRoundToNearestEvenAndWrapSixteenBits) {
  ValueGen g(109);
  for (int n = 1; n <= kMaxLen; ++n) {
    for (int mis = 0; mis < 16; ++mis) {
      const float scale = (n % 2) ? 0.5f : 3.0f;
      GuardedBuffer f(4 * n, mis), i16(2 * n, (mis * 3 + n) % 16), i32(4 * n, (mis * 5 + n) % 16);
      GuardedBuffer o16(2 * n, (mis + 2) % 16), o32(4 * n, (mis + 5) % 16), c16(2 * n, mis), c32(4 * n, mis);
      GuardedBuffer f16(4 * n, mis), f32(4 * n, (mis + 8) % 16);
      for (int i = 0; i < n; ++i) {
        const uint32_t r = g.Next();
        // The shift is at most 30, so the divisor fits an int, and the values range from fractions
        // to nearly 2^31.
        float v = float(int32_t(r)) / float(1 << (r % 31));
        if (r % 9 == 0) v = float(int32_t(r % 9) - 4) + 0.5f;  // exact halves
        // Scaled by 3 this exceeds the 32-bit range; scaled by 0.5 it becomes 1.5e9 and still
        // fits.
        if (r % 13 == 0) v = 3e9f;
        PutF(f.data(), i, v);
        const int16_t s16 = int16_t(g.Next());
        const int32_t s32 = int32_t(g.Next());
        std::memcpy(i16.data() + 2 * i, &s16, 2);
        std::memcpy(i32.data() + 4 * i, &s32, 4);
      }
      EkConvert32fTo16sSSE(reinterpret_cast<int16_t*>(o16.data()), FP(f), n, scale);
      EkConvert32fTo32sSSE(reinterpret_cast<int32_t*>(o32.data()), FP(f), n, scale);
      // The limits apply to the source value before scaling. With a scale of 0.5 the upper limit
      // gives 35000, beyond 16 bits, so the clamped result can still wrap, here to -30536.
      EkConvert32fTo16sClampSSE(reinterpret_cast<int16_t*>(c16.data()), FP(f), n, scale, -1000.0f, 70000.0f);
      EkConvert32fTo32sClampSSE(reinterpret_cast<int32_t*>(c32.data()), FP(f), n, scale, -1000.0f, 70000.0f);
      EkConvert16sTo32fSSE(FP(f16), reinterpret_cast<int16_t*>(i16.data()), n, scale);
      EkConvert32sTo32fSSE(FP(f32), reinterpret_cast<int32_t*>(i32.data()), n, scale);
      auto toInt = [](float v) -> int32_t {
        // Mirrors the SSE conversion, which yields INT32_MIN for anything out of range. The
        // negated comparison also catches NaN, for which every ordered comparison is false.
        if (!(std::fabs(v) < 2147483648.0f)) return INT32_MIN;
        // nearbyint follows the current rounding mode, which by default sends ties to the even
        // neighbour.
        return int32_t(std::nearbyint(v));
      };
      for (int i = 0; i < n; ++i) {
        const float v = GetF(f.data(), i);
        const int32_t r = toInt(v * scale);
        const float cv = std::min(std::max(v, -1000.0f), 70000.0f);
        const int32_t rc = toInt(cv * scale);
        int16_t a16, b16;
        int32_t a32, b32, s32;
        std::memcpy(&a16, o16.data() + 2 * i, 2), std::memcpy(&b16, c16.data() + 2 * i, 2);
        std::memcpy(&a32, o32.data() + 4 * i, 4), std::memcpy(&b32, c32.data() + 4 * i, 4);
        // The narrowing keeps the low sixteen bits without saturating, so an out-of-range
        // INT32_MIN turns into 0.
        ASSERT_EQ(int16_t(r), a16) << v;
        ASSERT_EQ(r, a32) << v;
        ASSERT_EQ(int16_t(rc), b16) << v;
        ASSERT_EQ(rc, b32) << v;
        int16_t s16;
        std::memcpy(&s16, i16.data() + 2 * i, 2), std::memcpy(&s32, i32.data() + 4 * i, 4);
        // The integer is converted first and scaled as a float; for 32-bit values the conversion
        // itself may already round.
        ASSERT_EQ(FBits(float(s16) * scale), FBits(GetF(f16.data(), i)));
        ASSERT_EQ(FBits(float(s32) * scale), FBits(GetF(f32.data(), i)));
      }
      ASSERT_TRUE(o16.Intact() && o32.Intact() && c16.Intact() && c32.Intact() && f16.Intact() && f32.Intact());
    }
  }
  // 40000 wraps to 40000 - 65536 = -25536, and the ties 2.5 and 3.5 go to 2 and 4.
  const float src[3] = {40000.0f, 2.5f, 3.5f};
  int16_t out[3];
  EkConvert32fTo16sSSE(out, src, 3, 1.0f);
  EXPECT_EQ(-25536, out[0]);
  EXPECT_EQ(2, out[1]);
  EXPECT_EQ(4, out[2]);
}

// ---- readers, biquads, ramps, resampling -------------------------------------------

TEST(EkSseKernels, InterpolatingReaders) {
  std::vector<float> src(64);
  std::vector<int16_t> src16(64);
  for (int i = 0; i < 64; ++i) src[i] = float(i * i) * 0.25f, src16[i] = int16_t(i * 300 - 9000);
  // Starting at 1 keeps the sample before the first position inside the array. The last position
  // is about 37.63, so the highest index read is 39.
  const double start = 1.0, step = 0.37;
  std::vector<float> cubic(100), cubic16(100), linear16(100);
  EkInterpolateCubicSSE(&start, &step, 100, src.data(), cubic.data(), 60);
  EkInterpolateCubic16sSSE(&start, &step, 100, src16.data(), cubic16.data(), 60);
  EkInterpolateLinear16sSSE(&start, &step, 100, src16.data(), linear16.data(), 60);
  double pos = start;
  // The position is accumulated, not computed as start + o * step, because the two round
  // differently and the results are compared by bits.
  for (int o = 0; o < 100; ++o, pos += step) {
    const int i = int(pos);
    const double t = pos - i;
    auto cub = [&](auto at) {
      // The slope at each end is half the difference of its neighbours. For samples 0, 0.25, 1 and
      // 2.25, m0 is 0.5, a is 0 and b is -0.25, giving 0.25 * (1 + t)^2, the parabola the samples
      // lie on.
      const double ym1 = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
      const double m0 = 0.5 * (y1 - ym1), w = m0 + (y0 - y1);
      const double a = (0.5 * (y2 - y0) + w) + (y0 - y1), b = a + w;
      return ((a * t - b) * t + m0) * t + y0;
    };
    auto f = [&](int k) { return double(src[k]); };
    auto s = [&](int k) { return double(src16[k]); };
    ASSERT_EQ(FBits(float(cub(f))), FBits(cubic[o])) << o;
    // The interpolation runs in double on raw integers; the scale comes last, followed by a single
    // rounding to float.
    ASSERT_EQ(FBits(float(cub(s) * (1.0 / 32768))), FBits(cubic16[o])) << o;
    ASSERT_EQ(FBits(float(((1 - t) * s(i) + t * s(i + 1)) * (1.0 / 32768))), FBits(linear16[o])) << o;
    // The reader passes through the samples at whole positions.
    if (t == 0) {
      ASSERT_EQ(src[i], cubic[o]);
    }
  }
  EXPECT_EQ(1.0, start);  // the caller's position is only read
}

TEST(EkSseKernels, BiquadsAddTheirOffsetToEveryOutput) {
  // With all coefficients zero, only the constant offset is left in the output.
  const float zero[5] = {0, 0, 0, 0, 0};
  float state[4] = {0, 0, 0, 0};
  const float in[4] = {1, 2, 3, 4};
  float out[4];
  EkBiquadSSE(zero, state, in, out, 4);
  for (float y : out) EXPECT_EQ(1e-15f, y);
  // The state keeps two input and output pairs, the older first: slots 0 and 1 hold the last but
  // one, slots 2 and 3 the last.
  EXPECT_EQ(3.0f, state[0]);
  EXPECT_EQ(1e-15f, state[1]);
  EXPECT_EQ(4.0f, state[2]);
  EXPECT_EQ(1e-15f, state[3]);

  // A one-pole low-pass against the recurrence written out.
  const double k[5] = {0.25, 0.0, 0.0, 0.0, 0.75};
  // Each run needs its own zeroed state, because the second filter reads inputs rounded to float
  // and so follows a slightly different path.
  double st[4] = {0, 0, 0, 0}, std2[4] = {0, 0, 0, 0};
  std::vector<double> x(50), y(50);
  std::vector<float> xf(50), yf(50);
  for (int i = 0; i < 50; ++i) x[i] = std::sin(i * 0.3), xf[i] = float(x[i]);
  EkBiquadDoubleSSE(k, st, x.data(), y.data(), 50);
  EkBiquadDoubleStateSSE(k, std2, xf.data(), yf.data(), 50);
  double prev = 0, prevF = 0;
  for (int i = 0; i < 50; ++i) {
    const double want = ((0.0 * 0 + 0.0 * 0) + (0.0 * 0 + 0.75 * prev)) + 0.25 * x[i] + 1e-15;
    ASSERT_EQ(want, y[i]);
    prev = want;
    // Only the stored sample is rounded to float. The recurrence carries on with the unrounded
    // double, so feeding yf back in would drift from the kernel.
    const double wantF = ((0.0 + 0.0) + (0.0 + 0.75 * prevF)) + 0.25 * double(xf[i]) + 1e-15;
    ASSERT_EQ(float(wantF), yf[i]);
    prevF = wantF;
  }
  // The newest output and input are left in slots 3 and 2, which lets a later block continue from
  // them.
  EXPECT_EQ(prev, st[3]);
  EXPECT_EQ(x[49], st[2]);
}

TEST(EkSseKernels, RampEvaluators) {
  // Coefficients run from the highest power down, so this is x cubed, evaluated at 0, 0.5 and 1.
  const double cubicK[4] = {1, 0, 0, 0};
  const double start = 0, step = 0.5;
  double out[3];
  EkEvalCubicRampSSE(cubicK, out, &start, &step, 3);
  EXPECT_EQ(0.0, out[0]);
  EXPECT_EQ(0.125, out[1]);
  EXPECT_EQ(1.0, out[2]);

  // The shared array is longer than some evaluators need: the quadratics read three entries, the
  // cubic four and the quartic five.
  const double k[5] = {0.5, -1.25, 2.0, 0.75, -3.0}, s[4] = {0.25, 1.0, -0.5, 2.0};
  const double x0 = -1.3, dx = 0.173;
  double d[4][40];
  float f[4][40];
  EkEvalCubicRampSSE(k, d[0], &x0, &dx, 40);
  EkEvalQuadraticRampSSE(k, d[1], &x0, &dx, 40);
  EkEvalQuadraticSqrtRampSSE(k, s, d[2], &x0, &dx, 40);
  EkEvalQuarticRampSSE(k, d[3], &x0, &dx, 40);
  EkEvalCubicRampFloatSSE(k, f[0], &x0, &dx, 40);
  EkEvalQuadraticRampFloatSSE(k, f[1], &x0, &dx, 40);
  EkEvalQuadraticSqrtRampFloatSSE(k, s, f[2], &x0, &dx, 40);
  EkEvalQuarticRampFloatSSE(k, f[3], &x0, &dx, 40);
  // Advanced by repeated addition so that its rounding errors match those of the kernels.
  double x = x0;
  for (int i = 0; i < 40; ++i, x = x + dx) {
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
    const double u = s[2] * x + s[1];
    // The radicand is 1 - 0.5 * x, which turns negative once x passes 2. The sweep runs to about
    // 5.45, so the clamp to zero is exercised, leaving t at 0.25.
    const double t = std::sqrt(u > 0 ? u : 0) * s[3] + s[0];
    // The odd-looking grouping gives the rounding order being tested; rewriting it in Horner form
    // may break the exact comparison.
    const double want[4] = {((k[2] * x + k[3]) + k[0] * x3) + k[1] * x2, (k[1] * x + k[2]) + k[0] * x2,
                            (k[1] * t + k[2]) + k[0] * (t * t),
                            (((k[3] * x + k[4]) + k[2] * x2) + k[0] * x4) + k[1] * x3};
    for (int r = 0; r < 4; ++r) {
      ASSERT_EQ(want[r], d[r][i]) << r << " " << i;
      // The float forms must equal the double result rounded once at the end.
      ASSERT_EQ(float(want[r]), f[r][i]) << r << " " << i;
    }
  }
  // A count of zero must leave the output alone.
  double untouched = 42;
  EkEvalQuadraticRampSSE(k, &untouched, &x0, &dx, 0);
  EXPECT_EQ(42.0, untouched);
}

TEST(EkSseKernels, ResampleLinear) {
  // Both ends of the source map to both ends of the destination, so five points over three samples
  // lie half a sample apart.
  const float three[3] = {1, 2, 3};
  float five[5];
  ResampleLinear(five, 5, three, 3);
  EXPECT_EQ((std::vector<float>{1, 1.5f, 2, 2.5f, 3}), std::vector<float>(five, five + 5));
  const float four[4] = {4, 5, 6, 7};
  // A single output takes the first source value, equal lengths copy the source, and two outputs
  // take its two ends.
  float one = 0, copy[4], two[2];
  ResampleLinear(&one, 1, four, 4);
  EXPECT_EQ(4.0f, one);
  ResampleLinear(copy, 4, four, 4);
  EXPECT_EQ((std::vector<float>{4, 5, 6, 7}), std::vector<float>(copy, copy + 4));
  ResampleLinear(two, 2, four, 4);
  EXPECT_EQ(4.0f, two[0]);
  EXPECT_EQ(7.0f, two[1]);
  float fill[6];
  // A source of one value has nothing to interpolate towards, so it fills the destination.
  ResampleLinear(fill, 6, four, 1);
  for (float v : fill) EXPECT_EQ(4.0f, v);
  // A long downsample stays inside the source and ends on its last value.
  std::vector<float> src(1000), dst(333);
  for (int i = 0; i < 1000; ++i) src[i] = float(i);
  ResampleLinear(dst.data(), 333, src.data(), 1000);
  // The source value equals its index, so output i should be its own source position, i * 999 /
  // 332.
  for (int i = 0; i < 333; ++i) EXPECT_NEAR(i * 999.0 / 332.0, dst[i], 1e-3) << i;
  EXPECT_EQ(999.0f, dst[332]);
}

// ---- wrappers ----------------------------------------------------------------------

TEST(EkSseKernels, WrappersRunTheKernelWithSseAndADoublePrecisionLoopWithout) {
  ValueGen g(113);
  for (int n : {1, 5, 17, 64, 299}) {
    std::vector<float> a(n), b(n), d0(n);
    for (int i = 0; i < n; ++i) a[i] = g.Float(false), b[i] = g.Float(false), d0[i] = g.Float(false);
    struct Run {
      const char* name;
      std::function<void(float*)> call;
      std::function<void(float*)> kernel;
      // The portable loops compute in double and round once, so their last bit can differ from the
      // float kernel's; each path therefore has its own expectation.
      std::function<float(int, const float*)> portable;  // element i from the old destination
    };
    const Run runs[] = {
        {"AddScalar", [&](float* d) { EkAddScalar(d, n, g1); }, [&](float* d) { EkAddScalarSSE(d, n, g1); },
         [&](int i, const float* o) { return float(double(o[i]) + g1); }},
        {"MulScalar", [&](float* d) { EkMulScalar(d, n, g2); }, [&](float* d) { EkMulScalarSSE(d, n, g2); },
         [&](int i, const float* o) { return float(double(o[i]) * g2); }},
        {"ScaledCopy", [&](float* d) { EkScaledCopy(d, a.data(), n, g1); },
         [&](float* d) { EkScaledCopySSE(d, a.data(), n, g1); },
         [&](int i, const float*) { return float(double(a[i]) * g1); }},
        {"ScaledAdd", [&](float* d) { EkScaledAdd(d, a.data(), n, g2); },
         [&](float* d) { EkScaledAddSSE(d, a.data(), n, g2); },
         [&](int i, const float* o) { return float(double(a[i]) * g2 + o[i]); }},
        {"Mix", [&](float* d) { EkMix(d, a.data(), g1, b.data(), g2, n); },
         [&](float* d) { EkMixSSE(d, a.data(), g1, b.data(), g2, n); },
         [&](int i, const float*) { return float(double(a[i]) * g1 + double(b[i]) * g2); }},
    };
    for (const Run& r : runs) {
      SCOPED_TRACE(r.name);
      // Each path starts from a fresh copy of d0, because several of these functions read the
      // destination they write.
      std::vector<float> viaSse = d0, kernel = d0, portable = d0;
      {
        // The braces end the override before the next call, so the two settings never overlap.
        SseFlag on(1);
        r.call(viaSse.data());
      }
      // Called directly, past the flag, as the reference for the wrapper's SSE path.
      r.kernel(kernel.data());
      {
        SseFlag off(0);
        r.call(portable.data());
      }
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(FBits(kernel[i]), FBits(viaSse[i])) << i;
        ASSERT_EQ(FBits(r.portable(i, d0.data())), FBits(portable[i])) << i;
      }
    }
  }
  // Without SSE, a mix of five elements gives a*ga + b*gb for all five.
  SseFlag off(0);
  const float a[5] = {1, 2, 3, 4, 5}, b[5] = {10, 20, 30, 40, 50};
  float d[5];
  // The first element is 1 * 2 + 10 * 0.5 = 7 and the last 5 * 2 + 50 * 0.5 = 35, all exact in
  // float.
  EkMix(d, a, 2.0f, b, 0.5f, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i] * 2 + b[i] * 0.5f, d[i]);
}

}  // namespace
