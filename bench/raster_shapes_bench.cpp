// Circles drawn with Alphablend: outlines and discs of radius 4, 32 and 256 in
// a bitmap that holds them whole. "per_pixel" is the time per plotted pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "raster/ek_drawer_bitmap.h"
#include "tests/raster/ek_recording_op.h"

namespace {

// The largest circle, radius 256 about (260, 260), reaches from 4 to 516 and so stays inside
// 0..519.
constexpr int32_t kSize = 520;

template <bool Fill>
void BM_Circle(benchmark::State& state) {
  const auto radius = static_cast<int32_t>(state.range(0));
  EkBitmap bitmap(kSize, kSize, false);
  bitmap.SetAll({40, 80, 120, 255});
  const EkPoint centre{kSize / 2, kSize / 2};
  // An untimed pass through the same shape code records the plots, so the pixel count follows what
  // the timed loop draws.
  std::vector<EkPlot> plots;
  if (Fill)
    EkDrawerToEkBitmap::FillCircleT(bitmap, centre, radius, EkRecordingOp{&plots});
  else
    EkDrawerToEkBitmap::CircleT(bitmap, centre, radius, EkRecordingOp{&plots});
  const EkPixelOp<EkColorOp::Alphablend> op{{200, 150, 100, 160}};
  // The bitmap is not reset between iterations, so each blend lands on the previous result.
  for (auto _ : state) {
    if (Fill)
      EkDrawerToEkBitmap::FillCircleT(bitmap, centre, radius, op);
    else
      EkDrawerToEkBitmap::CircleT(bitmap, centre, radius, op);
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(plots.size());
  // The rate multiplies the plots by the iterations and divides by the time; kInvert turns that
  // into seconds per plot. 1000 plots, 10 iterations in 1 ms give 100 ns.
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(plots.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_Circle, false)->Name("Circle/Alphablend")->Arg(4)->Arg(32)->Arg(256);
BENCHMARK_TEMPLATE(BM_Circle, true)->Name("FillCircle/Alphablend")->Arg(4)->Arg(32)->Arg(256);

}  // namespace
