/*
 * Builds one cycle of a waveform in Compute through a chain of steps over three work buffers, and
 * reads it back by phase in ValueAt. W1 carries the signal from step to step; the steps that read
 * other positions first copy it to W2, where Interpolated looks it up, and W3 takes the step
 * sequence or a rendered envelope. Order matters: warps and harmonics shape the base signal,
 * smoothing follows, and the amplitude transform comes after normalisation.
 */
#include "editors/ek_signal_generator.h"

#include "editors/ek_curve_fits.h"
#include "editors/ek_envelope_computer.h"
#include "editors/ek_signal_shapes.h"
#include "vector/ek_cpu.h"
#include "vector/ek_sse_kernels.h"
#include "vector/ek_vec_copy.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kLength = EkSignalGenerator::Length;
// Wraps an index into the cycle with one AND, which works only while the length is a power of two:
// 8192 becomes 0 and -1 becomes 8191.
constexpr int32_t kMask = kLength - 1;

double Clamp(double v, double low, double high) {
  if (!(v == v)) return 0;  // NaN counts as 0
  return std::clamp(v, low, high);
}

// At x = i * step for i = 0..8191.
void RenderEnvelope(const EkEnvelope& envelope, float* out, double step) {
  EkEnvelopeComputer computer(envelope);
  computer.RenderFloat(out, 0, step, kLength);
}

}  // namespace

// ---- operations ---------------------------------------------------------------

EkSignalOperations::EkSignalOperations() {
  // Both envelopes start as the identity over their own range, 0..1 for positions and -1..1 for
  // values, so enabling one before editing it changes nothing.
  Transform.MinX = 0;
  Transform.MaxX = 1;
  Transform.MinY = 0;
  Transform.MaxY = 1;
  Transform.AddEndPoints(0, 1);
  AmplitudeTransform.MinX = -1;
  AmplitudeTransform.MaxX = 1;
  AmplitudeTransform.MinY = -1;
  AmplitudeTransform.MaxY = 1;
  AmplitudeTransform.AddEndPoints(-1, 1);
}

EkSignalOperations::EkSignalOperations(const EkSignalOperations& other) { Assign(other); }

// The copy constructor and operator= both end here, so a field added to the class has to be added
// to this list too.
void EkSignalOperations::Assign(const EkSignalOperations& other) {
  if (this == &other) return;
  Skew = other.Skew;
  FullSkew = other.FullSkew;
  Halve = other.Halve;
  std::copy(other.HarmonicAmplitudes, other.HarmonicAmplitudes + 7, HarmonicAmplitudes);
  std::copy(other.HarmonicPhases, other.HarmonicPhases + 7, HarmonicPhases);
  TransformEnable = other.TransformEnable;
  AmplitudeTransformEnable = other.AmplitudeTransformEnable;
  Transform = other.Transform;
  AmplitudeTransform = other.AmplitudeTransform;
}

// ---- generator ------------------------------------------------------------------

EkSignalGenerator::EkSignalGenerator() {
  CustomShape.MinX = 0;
  CustomShape.MaxX = 1;
  Smoother.SetGaussianKernel(1);
  EkSignalShapes::Build();
  CustomShape.AddEndPoints(0, 0);
  for (EkEnvelopePoint* p : CustomShape.Points) p->Flags |= EkEnvelopePoint::FixedY;
  CustomShape.MinY = -1;
  EkEnvelopePoint* up = new EkEnvelopePoint;
  up->x = 0.25;
  up->y = 1;
  CustomShape.Points.InsertAt(1, up);
  EkEnvelopePoint* down = new EkEnvelopePoint;
  down->x = 0.75;
  down->y = -1;
  CustomShape.Points.InsertAt(2, down);
  for (int32_t i = 0; i < MaxSteps; ++i) Steps[i] = (i & 1) == 0 ? 1.0f : -1.0f;
  Shape = EkSignalShapes::Sine;
  Compute();
}

// The caller must have put the signal in W2. Position -0.25 truncates to 0, is lowered to -1 and
// leaves g = 0.75: a quarter of sample 8191 plus three quarters of sample 0.
float EkSignalGenerator::Interpolated(double p) const {
  if (!(std::fabs(p) < 4.0e18)) p = 0;  // also NaN; beyond, a position has no fraction anyway
  int64_t whole = static_cast<int64_t>(p);
  if (static_cast<double>(whole) > p) --whole;  // floor for negative positions
  double g = p - static_cast<double>(whole);
  int32_t i = static_cast<int32_t>(whole & kMask);
  return static_cast<float>(Work2[i] * (1 - g) + Work2[(i + 1) & kMask] * g);
}

void EkSignalGenerator::Compute() {
  EkSynchronizerLocker locked(Lock);
  float* w1 = Work1;
  float* w2 = Work2;
  float* w3 = Work3;

  // Values outside their ranges would take the resampling and the time warps
  // out of the cycle; inside the ranges nothing changes.
  if (!std::isfinite(Shape)) Shape = 0;
  Shape = std::clamp(Shape, 0.0, 15.0);
  int32_t k;
  double f = EkSignalShape::Locate(Shape, &k);
  ShapeFraction = f;
  const double skew = Clamp(Operations.Skew, -1, 1);
  const double fullSkew = Clamp(Operations.FullSkew, -1, 1);
  const double halve = Clamp(Operations.Halve, -1, 1);
  const double smoothness = Clamp(Smoothness, 0, 1);
  const int32_t stepCount = std::clamp(StepCount, 1, static_cast<int32_t>(MaxSteps));
  const double e = EnvelopeDepth;
  const double s = StepDepth;
  const bool fullE = e >= 0.99999;
  const bool fullS = s >= 0.99999;

  // Step sequence: into W1 when it is the whole signal, else into W3.
  if (s >= 1e-5) {
    float* steps = fullS ? w1 : w3;
    int32_t from = 0;
    for (int32_t i = 0; i < stepCount; ++i) {
      // Three steps end at samples 2730, 5461 and 8192. Computing each end from the whole length,
      // not adding up a rounded step length, fills the cycle without a gap.
      int32_t end = static_cast<int32_t>(static_cast<int64_t>(kLength) * (i + 1) / stepCount);
      float v = static_cast<float>(Steps[i] * s);
      for (int32_t j = from; j < end; ++j) steps[j] = v;
      from = end;
    }
  }

  // The base signal in W1.
  if (fullS) {
  } else if (fullE && s < 1e-5) {
    RenderEnvelope(CustomShape, w1, 1.0 / kLength);
  } else if (fullE) {
    // W3 is needed for the envelope, so the steps move to W1 first; the result is steps * s plus
    // envelope * (1 - s).
    VecCopy32(w3, w1, kLength);
    RenderEnvelope(CustomShape, w3, 1.0 / kLength);
    EkScaledAdd(w1, w3, kLength, static_cast<float>(1 - s));
  } else {
    const float* table = EkSignalShapes::Tables + k * kLength;
    EkMix(w1, table, static_cast<float>(1 - f), table + kLength, static_cast<float>(f), kLength);
    if (e > 1e-5) {
      RenderEnvelope(CustomShape, w2, 1.0 / kLength);
      EkMix(w1, w1, static_cast<float>(1 - e), w2, static_cast<float>(e), kLength);
    }
    // W3 was already scaled by s, hence the weight 1. With both depths at 0.5, the tables and the
    // custom shape contribute a quarter each and the steps half.
    if (s > 1e-5) EkMix(w1, w1, static_cast<float>(1 - s), w3, 1.0f, kLength);
  }

  // Skew: the cubic time warp with slope 3^skew at both ends.
  if (std::fabs(skew) >= 1e-50) {
    // Interpolated reads W2, so the signal has to be there before the loop overwrites W1. The
    // limit on skew keeps the warp from running backwards: its slope at the middle is 1.5 - p / 2,
    // which reaches 0 at p = 3.
    VecCopy32(w1, w2, kLength);
    double p = std::pow(3.0, skew);
    EkCubicSegment warp;
    warp.Fit(0, 0, p, 1, 1, p);
    for (int32_t i = 0; i < kLength; ++i) w1[i] = Interpolated(warp.ValueAt(i / 8191.0) * 8191);
  }

  // Full skew: the power time warp.
  if (std::fabs(fullSkew) >= 1e-50) {
    VecCopy32(w1, w2, kLength);
    double q = std::pow(10.0, std::fabs(fullSkew));
    for (int32_t i = 0; i < kLength; ++i) {
      double x = i / 8191.0;
      // At full skew 1 the exponent is 10, so the middle of the cycle reads 0.5^10 * 8191, about
      // sample 8; at -1 the mirrored curve reads about sample 8183.
      double y = fullSkew > 0 ? std::pow(x, q) : 1 - std::pow(1 - x, q);
      w1[i] = Interpolated(y * 8191);
    }
  }

  // Halve: the middle of the cycle moves to m.
  if (std::fabs(halve) >= 1e-50) {
    VecCopy32(w1, w2, kLength);
    // Stays within 2..8190, so both parts keep at least two samples. Halve = 0.5 gives 6143: the
    // first half stretches over 6143 samples, the second shrinks to 2049.
    int32_t m = 4096 + static_cast<int32_t>(4094 * halve);
    if (m != 4096) {
      ResampleLinear(w1, m, w2, 4096);
      ResampleLinear(w1 + m, kLength - m, w2 + 4096, 4096);
    }
  }

  // Harmonics 2..8: faster copies of the signal before this step.
  double amplitudes[7];
  bool anyHarmonic = false;
  for (int32_t j = 0; j < 7; ++j) {
    amplitudes[j] = Clamp(Operations.HarmonicAmplitudes[j], -1, 1);
    if (std::fabs(amplitudes[j]) >= 1e-50) anyHarmonic = true;
  }
  if (anyHarmonic) {
    // Each harmonic reads this copy, so none picks up the ones already added to W1.
    VecCopy32(w1, w2, kLength);
    for (int32_t h = 2; h <= 8; ++h) {
      double a = amplitudes[h - 2];
      if (std::fabs(a) < 1e-50) continue;
      double phase = Operations.HarmonicPhases[h - 2];
      phase = std::isfinite(phase) ? phase - std::floor(phase) : 0;
      if (std::fabs(phase) < 1e-50) {
        float af = static_cast<float>(a);
        for (int32_t i = 0; i < kLength; ++i) w1[i] += w2[(h * i) & kMask] * af;
      } else {
        double start = phase * kLength;
        int32_t j0 = static_cast<int32_t>(start);
        double g = start - j0;
        for (int32_t i = 0; i < kLength; ++i) {
          // With phase 0.25, j0 is 2048; harmonic 2 at i = 5000 then reads (2048 + 10000) & 8191 =
          // 3856.
          int32_t j = (j0 + h * i) & kMask;
          w1[i] += static_cast<float>(a * (w2[j] * (1 - g) + w2[(j + 1) & kMask] * g));
        }
      }
    }
  }

  // Shape transformation: each target position i / 8192 reads the source
  // position the transform gives (1 reads sample 0 again). Sampled at i / 8192
  // so that the identity reads every sample where it is.
  if (Operations.TransformEnable) {
    VecCopy32(w1, w2, kLength);
    RenderEnvelope(Operations.Transform, w3, 1.0 / kLength);
    for (int32_t i = 0; i < kLength; ++i) w1[i] = Interpolated(w3[i] * 8192.0);
  }

  if (smoothness >= 1e-50) {
    Smoother.SetGaussianKernel(256 * smoothness);
    Smoother.Process(w1, w1, kLength, true);
  }

  // Normalisation to a peak of 1; a peak below 0.1 counts as 0.1.
  float peak = 0;
  if (EkCpuHasSse) {
    EkMaxAbsSSE(w1, kLength, &peak);
  } else {
    for (int32_t i = 0; i < kLength; ++i) peak = std::max(peak, std::fabs(w1[i]));
  }
  // The negated test also catches a NaN peak. The floor limits the gain to 10, so a peak of 0.05
  // ends at 0.5.
  if (!(peak >= 0.1f)) peak = 0.1f;
  EkScaledCopy(Waveform, w1, kLength, static_cast<float>(1.0 / peak));

  if (Operations.AmplitudeTransformEnable) {
    EkEnvelopeComputer computer(Operations.AmplitudeTransform);
    for (int32_t i = 0; i < kLength; ++i) Waveform[i] = static_cast<float>(computer.GetValue(Waveform[i]));
  }

  // Has to follow the last change to sample 0, because ValueAt reads one sample past its index.
  Waveform[kLength] = Waveform[0];
  Dirty = 0;
  CycleRate = CycleCount / CycleSpan;
  CycleTableStep = kLength * CycleSpan / CycleCount;
}

// Results and work buffers travel with the parameters, so a copy of an up-to-date source needs no
// Compute, while a set Dirty flag carries over.
void EkSignalGenerator::CopyFrom(const EkSignalGenerator& source) {
  if (this == &source) return;
  CycleRate = source.CycleRate;
  CycleTableStep = source.CycleTableStep;
  ShapeFraction = source.ShapeFraction;
  std::copy(source.Waveform, source.Waveform + Length + 1, Waveform);
  std::copy(source.Work1, source.Work1 + Length, Work1);
  std::copy(source.Work2, source.Work2 + Length, Work2);
  std::copy(source.Work3, source.Work3 + Length, Work3);
  Shape = source.Shape;
  CycleSpan = source.CycleSpan;
  CycleCount = source.CycleCount;
  CustomShape = source.CustomShape;
  EnvelopeDepth = source.EnvelopeDepth;
  std::copy(source.Steps, source.Steps + MaxSteps, Steps);
  StepCount = source.StepCount;
  StepDepth = source.StepDepth;
  Smoothness = source.Smoothness;
  Smoother = source.Smoother;
  Dirty = source.Dirty;
  Operations.Assign(source.Operations);
}

// Phase -0.25 becomes 0.75, sample 6144. Index 8191 takes the guard sample as its right neighbour,
// and a phase rounded up to 1 gives g = 1, which returns that guard sample.
float EkSignalGenerator::ValueAt(double phase) const {
  if (!std::isfinite(phase)) phase = 0;
  double p = (phase - std::floor(phase)) * kLength;
  double whole = std::floor(p);
  // A phase just below a whole number can round to the cycle's end.
  int32_t i = whole >= kLength - 1 ? kLength - 1 : static_cast<int32_t>(whole);
  double g = p - i;
  return static_cast<float>(Waveform[i] * (1 - g) + Waveform[i + 1] * g);
}
