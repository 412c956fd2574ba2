// The FFT convolver and the signal generator beside the same periodic
// convolution through FFTW3f: the extended block transformed (r2c), multiplied
// by the kernel's spectrum, transformed back (c2r) and scaled, with
// FFTW_MEASURE plans made before timing. Runs alternate in one process;
// "x_fftw" is our time over FFTW's (below 1: faster). The direct path at
// h = 30 is reported beside the FFT path at h = 31 ("x_fft31": direct time
// over FFT time). The editor's slider step at Smoothness 1 (the new waveform
// and a repainted 400 x 92 preview) is timed against the same FFTW pipeline
// (goal: "x_fftw" at most 2.5). Pin the run with taskset.
#include "controls/ek_control_host.h"
#include "core/ek_event.h"
#include "editors/ek_fft_convolver.h"
#include "editors/ek_signal_generator.h"
#include "editors/ek_signal_generator_editor.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "vector/ek_cpu.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kN = 8192;

template <class Body>
double Seconds(Body&& body) {
  auto t0 = Clock::now();
  body();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The FFTW pipeline of one periodic convolution with a kernel of 2h + 1 taps.
class FftwConvolution {
 public:
  FftwConvolution(const EkFftConvolver& kernel, int n) : n_(n), h_(kernel.HalfWidth) {
    size_ = 1;
    while (size_ < n + 2 * h_) size_ *= 2;
    block_ = fftwf_alloc_real(size_);
    spectrum_ = fftwf_alloc_complex(size_ / 2 + 1);
    kernelSpectrum_ = fftwf_alloc_complex(size_ / 2 + 1);
    forward_ = fftwf_plan_dft_r2c_1d(size_, block_, spectrum_, FFTW_MEASURE);
    inverse_ = fftwf_plan_dft_c2r_1d(size_, spectrum_, block_, FFTW_MEASURE);
    std::memset(block_, 0, sizeof(float) * size_);
    for (int i = 0; i <= 2 * h_; ++i) block_[i] = kernel.Kernel[i];
    fftwf_execute(forward_);
    std::memcpy(kernelSpectrum_, spectrum_, sizeof(fftwf_complex) * (size_ / 2 + 1));
  }
  ~FftwConvolution() {
    fftwf_destroy_plan(forward_);
    fftwf_destroy_plan(inverse_);
    fftwf_free(block_);
    fftwf_free(spectrum_);
    fftwf_free(kernelSpectrum_);
  }

  void Process(float* dst, const float* src) {
    std::memcpy(block_, src + n_ - h_, sizeof(float) * h_);
    std::memcpy(block_ + h_, src, sizeof(float) * n_);
    std::memcpy(block_ + h_ + n_, src, sizeof(float) * (size_ - h_ - n_));
    fftwf_execute(forward_);
    for (int k = 0; k <= size_ / 2; ++k) {
      float re = spectrum_[k][0] * kernelSpectrum_[k][0] - spectrum_[k][1] * kernelSpectrum_[k][1];
      float im = spectrum_[k][0] * kernelSpectrum_[k][1] + spectrum_[k][1] * kernelSpectrum_[k][0];
      spectrum_[k][0] = re;
      spectrum_[k][1] = im;
    }
    fftwf_execute(inverse_);
    float scale = 1.0f / size_;
    for (int i = 0; i < n_; ++i) dst[i] = block_[2 * h_ + i] * scale;
  }

 private:
  int n_, h_, size_;
  float* block_;
  fftwf_complex* spectrum_;
  fftwf_complex* kernelSpectrum_;
  fftwf_plan forward_, inverse_;
};

std::vector<float> Noise() {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<float> x(kN);
  for (float& v : x) v = unit(rng);
  return x;
}

// Alternates ours and theirs; reports ours and the ratio.
template <class Ours, class Theirs>
void Alternate(benchmark::State& state, Ours ours, Theirs theirs, const char* counter) {
  ours();
  theirs();
  double oursSeconds = 0, theirsSeconds = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    double a, b;
    if (oursFirst) {
      a = Seconds(ours);
      b = Seconds(theirs);
    } else {
      b = Seconds(theirs);
      a = Seconds(ours);
    }
    oursFirst = !oursFirst;
    oursSeconds += a;
    theirsSeconds += b;
    state.SetIterationTime(a);
  }
  state.counters[counter] = oursSeconds / theirsSeconds;
}

void ConvolverVsFftw(benchmark::State& state) {
  EkDetectCpuFeatures();
  VecCpuInit();
  EkFftConvolver convolver;
  convolver.SetGaussianKernel(256);
  FftwConvolution fftw(convolver, kN);
  std::vector<float> x = Noise(), a(kN), b(kN);
  convolver.Process(a.data(), x.data(), kN, true);
  fftw.Process(b.data(), x.data());
  for (int i = 0; i < kN; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-5) state.SkipWithError("the convolver and FFTW disagree");
  Alternate(
      state, [&] { convolver.Process(a.data(), x.data(), kN, true); }, [&] { fftw.Process(b.data(), x.data()); },
      "x_fftw");
}

void GeneratorVsFftw(benchmark::State& state, bool everyStage) {
  EkDetectCpuFeatures();
  VecCpuInit();
  auto g = std::make_unique<EkSignalGenerator>();
  g->Smoothness = 1;
  if (everyStage) {
    g->Shape = 6.5;
    g->EnvelopeDepth = 0.5;
    g->StepDepth = 0.5;
    g->Operations.Skew = 0.3;
    g->Operations.FullSkew = -0.2;
    g->Operations.Halve = 0.2;
    for (int k = 0; k < 7; ++k) {
      g->Operations.HarmonicAmplitudes[k] = 0.1;
      g->Operations.HarmonicPhases[k] = 0.1 * k;
    }
    g->Operations.TransformEnable = 1;
    g->Operations.AmplitudeTransformEnable = 1;
  }
  EkFftConvolver kernel;
  kernel.SetGaussianKernel(256);
  FftwConvolution fftw(kernel, kN);
  std::vector<float> x = Noise(), b(kN);
  Alternate(
      state, [&] { g->Compute(); }, [&] { fftw.Process(b.data(), x.data()); }, "x_fftw");
}

void DirectVsFft(benchmark::State& state) {
  EkDetectCpuFeatures();
  VecCpuInit();
  EkFftConvolver direct, viaFft;
  direct.SetGaussianKernel(30);
  viaFft.SetGaussianKernel(31);
  std::vector<float> x = Noise(), a(kN), b(kN);
  Alternate(
      state, [&] { direct.Process(a.data(), x.data(), kN, true); },
      [&] { viaFft.Process(b.data(), x.data(), kN, true); }, "x_fft31");
}

// The editor needs an event processor for its change; nothing else of a host.
class BenchHost : public EkControlHost {
 public:
  EkEventProcessor* GetEventProcessor() override { return &queue; }
  EkStyle* GetDefaultStyle() override { return nullptr; }
  EkWindowSystem* GetWindowSystem() override { return nullptr; }
  void RemoveWindow(EkWindowClient*) override {}
  void ShowControlHelp(EkWindowClient*, EkWindowClient*) override {}
  EkEventQueue queue;
};

// A bitmap drawer whose palette answers black, as a style would.
class FaceDrawer : public EkDrawerToEkBitmap {
 public:
  EkColor GetColor(int32_t) override { return EkColor{0, 0, 0, 255}; }
};

void EditorSliderStepVsFftw(benchmark::State& state) {
  EkDetectCpuFeatures();
  VecCpuInit();
  BenchHost host;
  EkSetControlHost(&host);
  {
    auto source = std::make_unique<EkSignalGenerator>();
    source->Target = source.get();
    auto editor = std::make_unique<EkSignalGeneratorEditor>(nullptr, "signal", *source, false);
    editor->SmoothnessValue.Set(1.0);
    editor->frameRect = {0, 0, 399, 91};
    EkBitmap face;
    face.CreateSystemBitmap(400, 92, true);
    FaceDrawer drawer;
    drawer.bitmap = &face;
    EkOnNotifyParams params{nullptr, editor.get()};
    EkFftConvolver kernel;
    kernel.SetGaussianKernel(256);
    FftwConvolution fftw(kernel, kN);
    std::vector<float> x = Noise(), b(kN);
    Alternate(
        state,
        [&] {
          editor->OnValueChanged(params);
          editor->Paint(&drawer);
        },
        [&] { fftw.Process(b.data(), x.data()); }, "x_fftw");
  }
  EkSetControlHost(nullptr);
}

BENCHMARK(ConvolverVsFftw)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GeneratorVsFftw, Smoothness1, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GeneratorVsFftw, EveryStage, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectVsFft)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EditorSliderStepVsFftw)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
