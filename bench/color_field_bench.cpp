// The wait while dragging in the colour field: rebuilding the field image
// (PaintGradientB, 65,536 pixels) and the strip (PaintGradientA), beside a
// plain loop converting the same 65,536 triples with HsvToRgb into a buffer.
// "vs_plain" is the rebuild's time over the plain loop's (goal: at most 1.5).
// Pin the run with taskset.
#include "core/ek_color.h"
#include "styleconfig/ek_color_field.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// The plain loop: the field's triples of strip component 0 (hue fixed,
// saturation across, value up), then the strip's 256.
double PlainSeconds(std::vector<EkColor>& out, uint8_t hue) {
  const auto start = std::chrono::steady_clock::now();
  EkColor c{0, 0, 0, 255};
  for (int32_t j = 0; j < 256; ++j)
    for (int32_t i = 0; i < 256; ++i) {
      HsvToRgb(c, hue, static_cast<uint8_t>(i), static_cast<uint8_t>(j));
      out[static_cast<size_t>((255 - j) * 256 + i)] = c;
    }
  for (int32_t i = 0; i < 256; ++i) {
    HsvToRgb(c, static_cast<uint8_t>(i), 255, 255);
    out[static_cast<size_t>(i)] = c;
  }
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ColorFieldRebuild(benchmark::State& state) {
  EkColorEditorField field(nullptr, "field");
  std::vector<EkColor> plain(256 * 256);
  double rebuildTotal = 0, plainTotal = 0;
  uint8_t hue = 0;
  for (auto _ : state) {
    field.hue = hue;
    const auto start = std::chrono::steady_clock::now();
    field.PaintGradientB();
    field.PaintGradientA();
    benchmark::DoNotOptimize(field.field.Pixels());
    rebuildTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    plainTotal += PlainSeconds(plain, hue);
    state.ResumeTiming();
    ++hue;
  }
  state.counters["vs_plain"] = plainTotal > 0 ? rebuildTotal / plainTotal : 0;
}
BENCHMARK(BM_ColorFieldRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
