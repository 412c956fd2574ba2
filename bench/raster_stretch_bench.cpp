// Bilinear stretched transfers (software family, no system bitmaps): a 256 x
// 256 source drawn 2x up (512 x 512) and 0.5x down (128 x 128) with Alphablend
// (overall alpha 200) and Copy. "per_pixel" is the time per destination pixel.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "raster/ek_drawer_stretch.h"

namespace {

template <int32_t Op>
void BM_StretchBlt(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  EkBitmap source(256, 256, false);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      source.Pixels()[y * 256 + x] = EkColor{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                             static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(128 + (x & 127))};
  EkBitmap target(size, size, false);
  target.SetAll({40, 80, 120, 255});
  const EkPixelOp<Op> op{{0, 0, 0, 200}};
  for (auto _ : state) {
    EkDrawerToEkBitmap::StretchBltT(target, 0, 0, size - 1, size - 1, source, 0, 0, 255, 255, op);
    benchmark::ClobberMemory();
  }
  const double pixels = static_cast<double>(size) * size;
  state.counters["per_pixel"] =
      benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_StretchBlt, EkColorOp::Alphablend)->Name("StretchBlt/Alphablend")->Arg(512)->Arg(128);
BENCHMARK_TEMPLATE(BM_StretchBlt, EkColorOp::Copy)->Name("StretchBlt/Copy")->Arg(512)->Arg(128);

}  // namespace
