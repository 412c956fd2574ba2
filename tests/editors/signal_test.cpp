/*
 * Checks the signal chain from the bottom up: the fixed shape tables, the split of a shape number
 * into two neighbouring tables, the Gaussian smoother, and the generator that mixes, warps and
 * normalises its sources into one waveform. Expected values come from small models in double
 * precision or from sample positions worked out by hand. Generator tests set public fields and
 * then call Compute to bring the waveform up to date, while CopyFrom and LoadValue do that
 * themselves. The closing tests cover XML output, loading defaults, a full round trip and the rule
 * that a refused load changes nothing.
 */
#include "core/ek_exception.h"
#include "editors/ek_fft_convolver.h"
#include "editors/ek_signal_generator.h"
#include "editors/ek_signal_shapes.h"
#include "editors_test_util.h"
#include "values/ek_value_units.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace editors_test;

namespace {

// The tables lie back to back in one float array, so table k starts k * Length floats in.
const float* ShapeTable(int32_t k) { return EkSignalShapes::Tables + k * EkSignalShapes::Length; }

std::unique_ptr<EkSignalGenerator> NewGenerator() { return std::make_unique<EkSignalGenerator>(); }

// Copies 8193 floats: the 8192 samples of a period plus one closing sample, so comparisons of
// whole waveforms cover that extra element too.
std::vector<float> WaveformOf(const EkSignalGenerator& g) { return std::vector<float>(g.Waveform, g.Waveform + 8193); }

TEST(SignalShapesTest, TablesAndNames) {
  EkSignalShapes::Build();
  ASSERT_TRUE(EkSignalShapes::IsBuilt());
  using N = EkSignalShapeNames;
  struct Row {
    int32_t table, index;
    float value;
  };
  // These samples are compared exactly, not within a tolerance, so a change in rounding fails too.
  // The rectangle's edges are ramps of 15 samples: index 8 holds 8/15, and after the zero at 4096
  // the value -1 is reached at 4111. Exponencial at 1024 is 0.5 to the fourth power, 0.0625, where
  // Triangle has 0.5.
  for (const Row& row :
       {Row{N::Sine, 2048, 1}, Row{N::Sine, 6144, -1}, Row{N::Sine, 0, 0}, Row{N::Sine, 4096, 0},
        Row{N::Rectangle, 2048, 1}, Row{N::Rectangle, 4095, 0}, Row{N::Rectangle, 4096, 0}, Row{N::Rectangle, 4111, -1},
        Row{N::Rectangle, 8, 8 / 15.0f}, Row{N::Noise, 0, 38 / 32767.0f}, Row{N::Mess, 0, 0.039906f},
        Row{N::Saw, 8191, 1 / 8192.0f}, Row{N::FullSaw, 8191, -4095 / 4096.0f}, Row{N::Disharmonics, 0, 0},
        Row{N::Disharmonics, 8191, 0}, Row{N::Triangle, 1024, 0.5f}, Row{N::Exponencial, 1024, 0.0625f},
        Row{N::Exponencial, 5120, -0.0625f}})
    EXPECT_EQ(ShapeTable(row.table)[row.index], row.value) << EkSignalShapes::Names[row.table] << " " << row.index;
  // The sine-based quarters follow the sine with its sign.
  for (int n : {100, 3000, 5000, 7000}) {
    double sine = std::sin(2 * std::numbers::pi * n / 8192);
    EXPECT_NEAR(ShapeTable(N::SineSquare)[n], sine * std::fabs(sine), 1e-6) << n;
    // The exponent is 0.2, and copysign restores the sign because a fractional power of a negative
    // number would give NaN.
    EXPECT_NEAR(ShapeTable(N::Sine4Root)[n], std::copysign(std::pow(std::fabs(sine), 0.2), sine), 1e-6) << n;
  }
  EXPECT_STREQ(EkSignalShapes::Names[0], "Exponencial");
  EXPECT_EQ(EkSignalShapes::Sine, 5);
  EXPECT_EQ(EkSignalShapes::Rectangle, 11);
}

// A shape number is a table index plus a blend fraction towards the next table: 5.25 is 75% of
// table 5 and 25% of table 6.
TEST(SignalShapesTest, LocateAndTheDisplayTextSplitAlike) {
  struct Row {
    double shape;
    int32_t index;
    double fraction;
  };
  // The index stops at 14 so that index + 1 is still a table; shape 15 and anything above
  // therefore become 14 with fraction 1. Negative numbers and NaN fall back to table 0 unblended.
  for (const Row& row : {Row{15, 14, 1}, Row{20, 14, 1}, Row{-3, 0, 0}, Row{5.25, 5, 0.25}, Row{std::nan(""), 0, 0}}) {
    // Starting from -1, which isn't a valid index, shows up a Locate that returns without writing
    // the index.
    int32_t index = -1;
    EXPECT_EQ(EkSignalShape::Locate(row.shape, &index), row.fraction) << row.shape;
    EXPECT_EQ(index, row.index) << row.shape;
  }
  // Percentages are rounded to whole numbers, and a share of 0% is dropped: 0.004 is 0.4%, so only
  // the first name remains, and 0.999 rounds to 100%, so only the second does.
  for (auto [shape, text] : {std::pair{0.004, "Exponencial"},
                             {0.999, "Triangle"},
                             {1.5, "50% Triangle, 50% Sine power 8"},
                             {5.25, "75% Sine, 25% Harmonics"}})
    EXPECT_EQ(EkValueSignalGeneratorShape::FormatValue(shape).Utf8(), text);
  // One split for both: the text names the tables Locate picks.
  for (int i = -100; i <= 1700; ++i) {
    // The sweep runs past both ends of the table range. The extra 0.003 puts the percentage near k
    // + 0.3, away from the .5 boundary where tiny floating-point errors could round the two sides
    // differently.
    double shape = i / 100.0 + 0.003;
    int32_t index;
    double fraction = EkSignalShape::Locate(shape, &index);
    std::string text = EkValueSignalGeneratorShape::FormatValue(shape).Utf8();
    int b = static_cast<int>(std::floor(fraction * 100 + 0.5));
    // With these sample points b reaches 100 only through the clamp at the top, where Locate gives
    // 14 and 1; the largest unclamped fraction is about 0.993, which rounds to 99.
    std::string expected = b == 0     ? EkSignalShapes::Names[index]
                           : b == 100 ? EkSignalShapes::Names[index + 1]
                                      : std::to_string(100 - b) + "% " + EkSignalShapes::Names[index] + ", " +
                                            std::to_string(b) + "% " + EkSignalShapes::Names[index + 1];
    ASSERT_EQ(text, expected) << shape;
  }
}

// Reference model for the convolver: a plain circular sum in double over the 2h + 1 kernel
// weights, centred on Kernel[h].
std::vector<float> Periodic(const std::vector<float>& x, const EkFftConvolver& c) {
  int n = static_cast<int>(x.size()), h = c.HalfWidth;
  std::vector<float> y(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    // The double remainder keeps the index in 0..n-1 even when d reaches several blocks back. With
    // n = 5, i = 0 and d = -8, the first remainder is -3, and adding 5 gives 2.
    for (int d = -h; d <= h; ++d) sum += c.Kernel[h + d] * x[((i + d) % n + n) % n];
    y[i] = static_cast<float>(sum);
  }
  return y;
}

TEST(FftConvolverTest, Kernels) {
  EkFftConvolver c;
  c.SetGaussianKernel(1);
  ASSERT_EQ(c.HalfWidth, 1);
  // The three weights add up to 1, so smoothing keeps the level. Each outer weight is exp(-4)
  // times the centre: 0.9646632 * 0.0183156 = 0.0176684.
  EXPECT_NEAR(c.Kernel[0], 0.0176684, 1e-7);
  EXPECT_NEAR(c.Kernel[1], 0.9646632, 1e-7);
  EXPECT_NEAR(c.Kernel[2], 0.0176684, 1e-7);

  EkFftConvolver identity;
  // A width this small still gets a half width of 1, but the outer weights vanish and the centre
  // is 1, so the output equals the input exactly.
  identity.SetGaussianKernel(1e-9);
  EXPECT_EQ(identity.HalfWidth, 1);
  std::vector<float> x = {0.5f, -1, 2, 0.25f, 7};
  std::vector<float> y(5);
  identity.Process(y.data(), x.data(), 5, true);
  EXPECT_EQ(y, x);

  EkFftConvolver same;
  same.SetGaussianKernel(3);
  same.Prepare(100, true);
  int32_t size = same.FftSize;
  same.SetGaussianKernel(3);
  EXPECT_EQ(same.FftSize, size);
  same.SetGaussianKernel(40.5);
  same.Prepare(100, true);
  ASSERT_NE(same.FftSize, 0);
  // Setting the same fractional width again still resets the FFT size to 0, so a size read earlier
  // can't be relied on until Prepare or Process has run again.
  same.SetGaussianKernel(40.5);
  EXPECT_EQ(same.FftSize, 0);  // rebuilt

  EkFftConvolver wide;
  wide.SetGaussianKernel(256);
  // The block together with the kernel's reach on both sides needs more than 8192 points, and
  // 16384 is the next power of two.
  EXPECT_EQ(wide.Prepare(8192, true), 16384);
  EkFftConvolver thirty;
  thirty.SetGaussianKernel(30);
  std::vector<float> block(8192, 1.0f);
  // Input and output are the same buffer here, which Process has to allow.
  thirty.Process(block.data(), block.data(), 8192, true);
  EXPECT_EQ(thirty.FftSize, 0);  // the direct path, whatever was asked
}

TEST(FftConvolverTest, PathsAgree) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<float> x(8192);
  for (float& v : x) v = unit(rng);
  // All widths lie above 30, where a request for the FFT is honoured; at 30 or less both calls
  // would take the direct path and the comparison would prove nothing.
  for (double width : {31.0, 64.5, 200.0, 256.0}) {
    EkFftConvolver c;
    c.SetGaussianKernel(width);
    std::vector<float> direct(8192), viaFft(8192);
    c.Process(direct.data(), x.data(), 8192, false);
    c.Process(viaFft.data(), x.data(), 8192, true);
    ASSERT_GT(c.FftSize, 0);
    for (int i = 0; i < 8192; ++i) ASSERT_NEAR(direct[i], viaFft[i], 1e-6) << width << " " << i;  // input peak 1
    // A constant stays constant on both paths.
    std::vector<float> flat(8192, 0.7f);
    // This holds only if the weights sum to 1 and the block wraps at its ends; padding with zeros
    // instead would make the output sag near samples 0 and 8191.
    for (bool fft : {false, true}) {
      std::vector<float> out(8192);
      c.Process(out.data(), flat.data(), 8192, fft);
      for (int i = 0; i < 8192; i += 97) ASSERT_NEAR(out[i], 0.7f, 1e-5) << width << " " << fft;
    }
  }
  // An impulse at 0 spreads over 8192 - h .. h.
  EkFftConvolver c;
  c.SetGaussianKernel(40);
  std::vector<float> impulse(8192, 0.0f), out(8192);
  impulse[0] = 1;
  // The direct path is needed for the exact zero test below, because an FFT leaves tiny rounding
  // residues outside the kernel's reach.
  c.Process(out.data(), impulse.data(), 8192, false);
  for (int i = 0; i < 8192; ++i) {
    bool inside = i <= 40 || i >= 8192 - 40;
    EXPECT_EQ(out[i] != 0, inside) << i;
  }
  // The impulse meets the centre weight at sample 0 and the outermost weight 40 samples earlier,
  // which wraps to 8152.
  EXPECT_FLOAT_EQ(out[0], c.Kernel[40]);
  EXPECT_FLOAT_EQ(out[8192 - 40], c.Kernel[0]);
}

TEST(FftConvolverTest, BlocksShorterThanTheKernelWrap) {
  std::vector<float> x = {1, 2, -1, 0.5f, 3};
  // Each kernel is longer than the five samples, so single samples are counted more than once:
  // width 8 has 17 weights. A wrap that corrects the index by only one block would read outside
  // the data.
  for (auto [width, fft] : {std::pair{8.0, false}, {40.0, true}, {3.0, false}}) {
    EkFftConvolver c;
    c.SetGaussianKernel(width);
    std::vector<float> out(5);
    c.Process(out.data(), x.data(), 5, fft);
    std::vector<float> expected = Periodic(x, c);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], expected[i], 1e-5) << width << " " << i;
  }
}

TEST(SignalGeneratorTest, DefaultsAndSteps) {
  auto g = NewGenerator();
  // No Compute is called before these reads: a new generator already holds a finished waveform, a
  // sine.
  EXPECT_EQ(g->Waveform[2048], 1);
  EXPECT_EQ(g->Waveform[6144], -1);
  EXPECT_EQ(g->Waveform[0], 0);
  EXPECT_EQ(g->Waveform[8192], 0);
  EXPECT_EQ(g->CustomShape.Points.Count(), 4);
  EXPECT_EQ(g->CustomShape.Points[0]->Flags, 0x0F);

  // At depth 1 the steps replace the shape completely, whether it is a single table or a blend
  // such as 7.5. The default eight steps alternate between 1 and -1, each 8192 / 8 = 1024 samples
  // long.
  g->StepDepth = 1;
  for (double shape : {0.0, 11.0, 7.5}) {
    g->Shape = shape;
    g->Compute();
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(g->Waveform[i], (i / 1024) % 2 == 0 ? 1 : -1) << shape << " " << i;
  }
  // Step borders are truncated to whole samples: 8192 / 3 = 2730.67 starts the second step at
  // 2730, and 2 * 8192 / 3 = 5461.33 starts the third at 5461.
  g->StepCount = 3;
  g->Steps[1] = 0.5f;
  g->Compute();
  EXPECT_EQ(g->Waveform[2729], 1);
  EXPECT_EQ(g->Waveform[2730], 0.5f);
  EXPECT_EQ(g->Waveform[5460], 0.5f);
  EXPECT_EQ(g->Waveform[5461], 1);
  // Counts set in code outside 1..32 compute as the nearest end.
  g->StepCount = 0;
  g->Compute();
  EXPECT_EQ(g->Waveform[8191], 1);
  g->StepCount = 40;
  // With 40 treated as 32, each step is 256 samples long, so the lone -1 fills 7936..8191 and
  // sample 7935 still belongs to the step before.
  for (int i = 0; i < 32; ++i) g->Steps[i] = i == 31 ? -1.0f : 1.0f;
  g->Compute();
  EXPECT_EQ(g->Waveform[8191], -1);
  EXPECT_EQ(g->Waveform[8192 - 256 - 1], 1);
}

TEST(SignalGeneratorTest, CustomShapeDepthsAndNormalisation) {
  auto g = NewGenerator();
  g->EnvelopeDepth = 1;
  g->Compute();
  EXPECT_EQ(g->Waveform[2048], 1);
  EXPECT_NEAR(g->Waveform[1024], 0.5, 1e-6);
  EXPECT_NEAR(g->Waveform[6144], -1, 1e-6);
  // The divisor used for normalising has a floor of 0.1, so 0.05 / 0.1 gives 0.5. This limits the
  // gain to ten and avoids dividing by zero for a silent shape.
  for (EkEnvelopePoint* p : g->CustomShape.Points) p->y *= 0.05;
  g->Compute();
  EXPECT_NEAR(g->Waveform[2048], 0.5, 1e-6);  // peak 0.05 counts as 0.1

  auto mixed = NewGenerator();
  mixed->StepDepth = 0.5;
  mixed->Compute();
  // 0.5 sine + 0.5 steps, normalised by its peak 1 at 2048.
  EXPECT_NEAR(mixed->Waveform[512], 0.5 * std::sin(std::numbers::pi / 8) + 0.5, 1e-6);
  EXPECT_NEAR(mixed->Waveform[1536], 0.5 * std::sin(3 * std::numbers::pi / 8) - 0.5, 1e-6);
}

// The double model of the time warps of skew and full skew.
double Warped(const float* sine, double y) {
  double p = y * 8191;
  double i = std::floor(p), g = p - i;
  int a = static_cast<int>(i) & 8191, b = (a + 1) & 8191;
  return sine[a] * (1 - g) + sine[b] * g;
}

TEST(SignalGeneratorTest, OperationsMatchTheirModels) {
  const float* sine = ShapeTable(EkSignalShapeNames::Sine);
  for (double skew : {0.5, -1.0}) {
    auto g = NewGenerator();
    g->Operations.Skew = skew;
    g->Compute();
    // The cubic below maps 0 to 0, 0.5 to 0.5 and 1 to 1 with slope p at both ends. Skew 0 gives p
    // = 1 and no warp. At skew 1, p = 3 makes the slope in the middle 1.5 - 0.5 * 3 = 0; a larger
    // skew would make time run backwards there.
    double p = std::pow(3.0, skew);
    std::vector<double> model(8192);
    double peak = 0;
    for (int i = 0; i < 8192; ++i) {
      double x = i / 8191.0;
      model[i] = Warped(sine, (2 * p - 2) * x * x * x + (3 - 3 * p) * x * x + p * x);
      // The model is scaled by its own peak because Compute normalises, and a warped sine sampled
      // on this grid needn't hit exactly 1.
      peak = std::max(peak, std::fabs(model[i]));
    }
    for (int i = 0; i < 8192; ++i) ASSERT_NEAR(g->Waveform[i], model[i] / peak, 1e-6) << skew << " " << i;
  }
  for (double full : {0.3, -0.7}) {
    auto g = NewGenerator();
    g->Operations.FullSkew = full;
    g->Compute();
    double q = std::pow(10.0, std::fabs(full));
    std::vector<double> model(8192);
    double peak = 0;
    for (int i = 0; i < 8192; ++i) {
      double x = i / 8191.0;
      // Positive values delay the start and negative ones mirror the curve. For 0.3, q is about 2,
      // so x = 0.5 reads the sine at about 0.25; for -0.7, q is about 5 and x = 0.5 already reads
      // at about 0.97.
      model[i] = Warped(sine, full > 0 ? std::pow(x, q) : 1 - std::pow(1 - x, q));
      peak = std::max(peak, std::fabs(model[i]));
    }
    for (int i = 0; i < 8192; ++i) ASSERT_NEAR(g->Waveform[i], model[i] / peak, 1e-6) << full << " " << i;
  }

  auto halved = NewGenerator();
  // Halve 0.5 moves the crossing between the two half waves from the middle of the period to three
  // quarters of it.
  halved->Operations.Halve = 0.5;
  halved->Compute();
  EXPECT_NEAR(halved->Waveform[6143], 0, 1e-6);
  EXPECT_GT(halved->Waveform[6000], 0);
  EXPECT_LT(halved->Waveform[6300], 0);

  auto harmonic = NewGenerator();
  // Amplitude index 0 belongs to the second harmonic, since the fundamental comes from the shape
  // itself.
  harmonic->Operations.HarmonicAmplitudes[0] = 1;
  harmonic->Compute();
  std::vector<double> model(8192);
  double peak = 0;
  for (int i = 0; i < 8192; ++i) {
    double x = 2 * std::numbers::pi * i / 8192;
    model[i] = std::sin(x) + std::sin(2 * x);
    peak = std::max(peak, std::fabs(model[i]));
  }
  for (int i = 0; i < 8192; ++i) ASSERT_NEAR(harmonic->Waveform[i], model[i] / peak, 1e-5) << i;

  auto plain = NewGenerator();
  auto identity = NewGenerator();
  // With their default points both transforms must be exact identities, so merely switching them
  // on may not alter a single bit.
  identity->Operations.TransformEnable = 1;
  identity->Operations.AmplitudeTransformEnable = 1;
  identity->Compute();
  EXPECT_EQ(WaveformOf(*identity), WaveformOf(*plain));
}

TEST(SignalGeneratorTest, ValuesAtPhasesAndOutOfRangeOperations) {
  auto g = NewGenerator();
  EXPECT_EQ(g->ValueAt(1.25), g->ValueAt(0.25));
  EXPECT_EQ(g->ValueAt(-0.25), g->ValueAt(0.75));
  EXPECT_EQ(g->ValueAt(0.25), 1);
  EXPECT_EQ(g->ValueAt(std::nan("")), g->ValueAt(0));
  // Wrapping -1e-30 by adding 1 rounds to exactly 1.0 in double, so a wrapped phase isn't
  // necessarily below 1 and the lookup has to cope with that end.
  EXPECT_TRUE(std::isfinite(g->ValueAt(-1e-30)));
  // Such a phase has no meaningful fraction left. As the value at phase 0 is 0, the tolerance of 1
  // asks only for a result within -1..1.
  EXPECT_NEAR(g->ValueAt(-1e300), g->ValueAt(0), 1);
  // Values far outside their ranges compute as the range's end.
  auto far = NewGenerator();
  far->Operations.Skew = 1000;
  far->Operations.Halve = 7;
  far->Operations.HarmonicAmplitudes[3] = -50;
  far->Shape = std::nan("");
  far->Compute();
  auto end = NewGenerator();
  end->Operations.Skew = 1;
  end->Operations.Halve = 1;
  end->Operations.HarmonicAmplitudes[3] = -1;
  end->Shape = 0;
  end->Compute();
  EXPECT_EQ(WaveformOf(*far), WaveformOf(*end));
}

TEST(SignalGeneratorTest, ReadersUnderTheLockSeeWholeWaveforms) {
  auto g = NewGenerator();
  g->Shape = 11;
  g->Smoothness = 0.5;
  g->Compute();
  std::vector<float> a = WaveformOf(*g);
  g->Shape = 2;
  g->Compute();
  std::vector<float> b = WaveformOf(*g);
  // The two waveforms must differ, or a mixture of old and new samples would go unnoticed.
  ASSERT_NE(a, b);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; round < 200 && !stop; ++round) {
      g->Shape = round % 2 == 0 ? 11 : 2;
      g->Compute();
    }
    stop = true;
  });
  int reads = 0;
  while (!stop) {
    // Holding the lock while copying is what makes the snapshot whole: Compute may replace the
    // samples at any other moment. Each snapshot must equal one of the two finished waveforms,
    // never a blend of both.
    EkSynchronizerLocker locked(g->Lock);
    std::vector<float> seen = WaveformOf(*g);
    ASSERT_TRUE(seen == a || seen == b);
    ++reads;
  }
  writer.join();
  EXPECT_GT(reads, 0);
}

TEST(SignalGeneratorTest, CopyFromGivesAnIndependentGenerator) {
  auto source = NewGenerator();
  source->Smoothness = 0.6;
  source->Operations.Skew = 0.2;
  source->Compute();
  auto copy = NewGenerator();
  // The finished waveform is copied along, so the copy matches before any Compute of its own.
  copy->CopyFrom(*source);
  EXPECT_EQ(WaveformOf(*copy), WaveformOf(*source));
  // Each generator needs its own FFT state; sharing the pointer would tie the copy to the source's
  // lifetime.
  EXPECT_NE(copy->Smoother.Fft.Spec, source->Smoother.Fft.Spec);
  // Changing a point of the source shows that the points themselves were copied, not just pointers
  // to them.
  source->CustomShape.Points[1]->y = 0.3;
  EXPECT_EQ(copy->CustomShape.Points[1]->y, 1);
  copy->Compute();
  source->Compute();
  EXPECT_NE(WaveformOf(*copy), std::vector<float>(8193, 0.0f));
}

// ---- value XML ------------------------------------------------------------------

TEST(SignalValueXmlTest, DefaultGeneratorWritesItsParameters) {
  // Numbers are written as fixed-point text, with twelve decimals for the parameters and six for
  // the steps. The attribute "value" holds the shape number, and only the steps in use are
  // written.
  auto g = NewGenerator();
  EkXmlItem value;
  value.SetName("value");
  EXPECT_TRUE(g->SaveValue(value));
  EXPECT_EQ(Attribute(value, "value"), "5.000000000000");
  EXPECT_EQ(Attribute(value, "Smoothness"), "0.000000000000");
  EkXmlItem* step = value.FindSubItem("Step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(Attribute(*step, "StepItemCount"), "8");
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Attribute(*step, ("Item" + std::to_string(i)).c_str()), i % 2 == 0 ? "1.000000" : "-1.000000");
  EXPECT_EQ(Attribute(*step, "Item8"), "<none>");
  EkXmlItem* operations = value.FindSubItem("Operations");
  ASSERT_NE(operations, nullptr);
  // Operations at their neutral value write no attributes, though the points of both transforms
  // are still stored.
  EXPECT_EQ(operations->Attributes().Count(), 0);
  EXPECT_EQ(operations->FindSubItem("Transform")->SubItems().Count(), 2);
  EXPECT_EQ(operations->FindSubItem("AmplitudeTransform")->SubItems().Count(), 2);
  EXPECT_EQ(value.FindSubItem("Envelope")->SubItems().Count(), 4);

  // Saving again into the same element must update it in place: a value back at 0 removes its old
  // attribute, the point lists don't grow, and the operations pointer fetched earlier stays
  // usable.
  g->Operations.Skew = 0.5;
  g->SaveValue(value);
  EXPECT_EQ(Attribute(*operations, "Skew"), "0.500000000000");
  g->Operations.Skew = 0;
  g->SaveValue(value);
  EXPECT_EQ(Attribute(*operations, "Skew"), "<none>");
  EXPECT_EQ(value.FindSubItem("Envelope")->SubItems().Count(), 4);
  EXPECT_EQ(operations->FindSubItem("Transform")->SubItems().Count(), 2);
}

TEST(SignalValueXmlTest, LoadingRules) {
  auto g = NewGenerator();
  // Finite values outside their range are pulled to the nearest end on loading, 2.5 to 1 and 7 to
  // 1, rather than refused.
  auto element = ParseXml(R"(<value Smoothness="2.5"><Operations TransformEnable="7"/></value>)");
  g->LoadValue(*element);
  EXPECT_EQ(g->Smoothness, 1);
  EXPECT_EQ(g->Operations.TransformEnable, 1);
  EXPECT_EQ(g->Shape, 5);  // no "value": unchanged
  element = ParseXml(R"(<value Smoothness="-1"><Operations TransformEnable="0"/></value>)");
  g->LoadValue(*element);
  EXPECT_EQ(g->Smoothness, 0);
  EXPECT_EQ(g->Operations.TransformEnable, 0);

  g->Operations.Skew = 0.4;
  g->Operations.HarmonicAmplitudes[2] = 0.3;
  g->Operations.AmplitudeTransformEnable = 1;
  g->Operations.Transform.Points[1]->y = 0.5;
  g->EnvelopeDepth = 0.5;
  // Missing data isn't treated uniformly: operations and the envelope depth fall back to 0, while
  // transform points keep their current values. Loading also adds the missing Operations element
  // to the XML it was given, so the argument is modified.
  auto bare = ParseXml(R"(<value/>)");
  g->LoadValue(*bare);
  EXPECT_EQ(g->Operations.Skew, 0);
  EXPECT_EQ(g->Operations.HarmonicAmplitudes[2], 0);
  EXPECT_EQ(g->Operations.AmplitudeTransformEnable, 0);
  EXPECT_EQ(g->Operations.Transform.Points[1]->y, 0.5);
  EXPECT_EQ(g->EnvelopeDepth, 0);
  EXPECT_NE(bare->FindSubItem("Operations"), nullptr);
}

TEST(SignalValueXmlTest, SaveAndLoadReproduceTheWaveform) {
  auto g = NewGenerator();
  g->Shape = 7.3;
  g->Smoothness = 0.2;
  g->EnvelopeDepth = 0.4;
  g->StepDepth = 0.3;
  g->StepCount = 5;
  g->Steps[2] = 0.25f;
  g->CustomShape.Points[1]->c = 0.6;
  g->CustomShape.Points[1]->Type = EkEnvelopePointType::Mode1;
  g->Operations.Skew = 0.3;
  g->Operations.FullSkew = -0.2;
  g->Operations.Halve = 0.1;
  // Harmonics get distinct amplitudes and distinct phases, so a mix-up of indices in saving or
  // loading changes the waveform.
  const double amplitudes[7] = {-0.25, -0.15, -0.05, 0.05, 0.15, 0.25, 0.35};
  const double phases[7] = {0, 0.07, 0.14, 0.21, 0.28, 0.35, 0.42};
  for (int k = 0; k < 7; ++k) {
    g->Operations.HarmonicAmplitudes[k] = amplitudes[k];
    g->Operations.HarmonicPhases[k] = phases[k];
  }
  g->Operations.TransformEnable = 1;
  g->Operations.AmplitudeTransformEnable = 1;
  g->Operations.Transform.Points[1]->c = 0.4;
  g->Operations.AmplitudeTransform.Points[0]->c = -0.3;
  g->Compute();
  EkXmlItem value;
  value.SetName("value");
  g->SaveValue(value);
  auto back = NewGenerator();
  back->LoadValue(*ParseXml(XmlText(value)));
  // Exact equality is possible because the settings are short decimals that twelve places hold in
  // full: 0.07 is written as 0.070000000000 and reads back as the same double.
  EXPECT_EQ(WaveformOf(*back), WaveformOf(*g));
}

TEST(SignalValueXmlTest, RefusalsLeaveTheGeneratorUnchanged) {
  struct Row {
    const char* xml;
    const char* message;
  };
  // Several rows pair a valid value="3" with a fault further in, so a loader that applied settings
  // while still reading would leave Shape at 3. The count 3000000000 doesn't fit in 32 bits, yet
  // the message must show it unwrapped, so the range check has to come before any narrowing.
  const Row rows[] = {
      {R"(<value value="nan"/>)", "Invalid number (nan) in attribute (value)."},
      {R"(<value value="3"><Operations Skew="inf"/></value>)", "Invalid number (inf) in attribute (Skew)."},
      {R"(<value value="3"><Step StepItemCount="0"/></value>)", "Step count (0) outside 1..32."},
      {R"(<value value="3"><Step StepItemCount="33"/></value>)", "Step count (33) outside 1..32."},
      {R"(<value value="3"><Step StepItemCount="-5"/></value>)", "Step count (-5) outside 1..32."},
      {R"(<value value="3"><Step StepItemCount="1000000"/></value>)", "Step count (1000000) outside 1..32."},
      {R"(<value value="3"><Step StepItemCount="3000000000"/></value>)", "Step count (3000000000) outside 1..32."},
      {R"(<value value="3"><Step StepItemCount="4" Item3="nan"/></value>)",
       "Invalid number (nan) in attribute (Item3)."},
      {R"(<value value="3"><Envelope><Point y="-inf"/></Envelope></value>)", "Invalid number (-inf) in attribute (y)."},
  };
  auto g = NewGenerator();
  // A smoothness other than the default 0 makes an unwanted reset visible as well.
  g->Smoothness = 0.1;
  g->Compute();
  std::vector<float> before = WaveformOf(*g);
  // One generator goes through all rows, so any change left by a refused load would also show in
  // the rows after it.
  for (const Row& row : rows) {
    auto element = ParseXml(row.xml);
    EXPECT_EQ(ExceptionMessage([&] { g->LoadValue(*element); }), row.message);
    EXPECT_EQ(g->Shape, 5);
    EXPECT_EQ(g->StepCount, 8);
    EXPECT_EQ(g->Smoothness, 0.1);
    EXPECT_EQ(g->CustomShape.Points.Count(), 4);
    EXPECT_EQ(WaveformOf(*g), before);
  }
}

}  // namespace
