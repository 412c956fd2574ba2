// The rasteriser's fills and blits beside pixman's, on 256 x 256 and
// 1920 x 1080 pixels, in Gpix/s: opaque fill (Copy, pixman SRC solid), OVER
// solid (Alphablend at alpha 128, pixman OVER solid), OVER blit (the system
// AlphaBlend onto a DIB back buffer and BitBltT<Alphablend>, pixman OVER
// a8r8g8b8) and the copy blit (pixman SRC a8r8g8b8). Each of our rows is
// registered beside its pixman row; run with repetitions and random
// interleaving so that the two sides alternate, pinned with taskset:
//   taskset -c 2 build/bench/bench_raster_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <vector>

#include "core/ek_enum_tables.h"
#include "raster/ek_drawer_bitmap.h"
#include "vector/ek_cpu.h"

namespace {

constexpr int32_t kSizes[][2] = {{256, 256}, {1920, 1080}};

void UseBestVariant() {
  static const bool chosen = (VecCpuInit(), true);
  (void)chosen;
}

// A source of every alpha: straight for us, premultiplied for pixman.
EkColor SourcePixel(int32_t x, int32_t y) {
  return EkColor{static_cast<uint8_t>(x * 3 + y), static_cast<uint8_t>(x + y * 5), static_cast<uint8_t>(x ^ y),
                 static_cast<uint8_t>(x * 7 + y * 13)};
}

void Fill(EkBitmap& b, bool source) {
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x)
      b.Pixels()[int64_t{y} * b.width + x] = source ? SourcePixel(x, y) : EkColor{40, 80, 120, 255};
}

void Count(benchmark::State& state, int32_t w, int32_t h) {
  state.counters["Gpix/s"] =
      benchmark::Counter(static_cast<double>(w) * h / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

enum class Row { OpaqueFill, OverSolid, OverBlitSystem, OverBlitSoftware, CopyBlit };

void Ours(benchmark::State& state, Row row) {
  UseBestVariant();
  const int32_t w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  // The system blend needs a DIB target; the software rows draw into plain memory.
  EkBitmap target(w, h, row == Row::OverBlitSystem);
  EkBitmap source(w, h, false);
  Fill(target, false);
  Fill(source, true);
  EkDrawerToEkBitmap drawer;
  drawer.bitmap = &target;
  auto draw = [&] {
    switch (row) {
      case Row::OpaqueFill: drawer.FillRectangle(0, 0, w - 1, h - 1, {10, 200, 30, 255}, EkColorOp::Copy); break;
      case Row::OverSolid: drawer.FillRectangle(0, 0, w - 1, h - 1, {10, 200, 30, 128}, EkColorOp::Alphablend); break;
      case Row::OverBlitSystem:
      case Row::OverBlitSoftware: drawer.BitBlt(0, 0, w - 1, h - 1, source, 0, 0, 255, EkColorOp::Alphablend); break;
      case Row::CopyBlit: drawer.BitBlt(0, 0, w - 1, h - 1, source, 0, 0, 255, EkColorOp::Copy); break;
    }
  };
  draw();  // the first blend makes the source's premultiplied copy, kept from then on
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  Count(state, w, h);
}

pixman_image_t* Image(int32_t w, int32_t h, std::vector<uint32_t>& bits, bool source) {
  bits.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const EkColor c = source ? SourcePixel(x, y) : EkColor{40, 80, 120, 255};
      const auto pre = [&](uint8_t v) { return static_cast<uint32_t>(v * c.a / 255); };
      bits[static_cast<size_t>(y) * w + x] = (uint32_t{c.a} << 24) | (pre(c.r) << 16) | (pre(c.g) << 8) | pre(c.b);
    }
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits.data(), w * 4);
}

void Pixman(benchmark::State& state, Row row) {
  const int32_t w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  std::vector<uint32_t> dstBits, srcBits;
  pixman_image_t* dst = Image(w, h, dstBits, false);
  pixman_image_t* src = Image(w, h, srcBits, true);
  const pixman_box32_t box{0, 0, w, h};
  // Premultiplied 16-bit channels.
  const pixman_color_t opaque{30 * 257, 200 * 257, 10 * 257, 0xFFFF};
  const pixman_color_t half{static_cast<uint16_t>(30 * 128 / 255 * 257), static_cast<uint16_t>(200 * 128 / 255 * 257),
                            static_cast<uint16_t>(10 * 128 / 255 * 257), 128 * 257};
  auto draw = [&] {
    switch (row) {
      case Row::OpaqueFill: pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &opaque, 1, &box); break;
      case Row::OverSolid: pixman_image_fill_boxes(PIXMAN_OP_OVER, dst, &half, 1, &box); break;
      case Row::OverBlitSystem:
      case Row::OverBlitSoftware:
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
        break;
      case Row::CopyBlit: pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h); break;
    }
  };
  draw();
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  Count(state, w, h);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

#define EK_RASTER_PAIR(name, row)                                                                   \
  BENCHMARK_CAPTURE(Ours, name, row)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(Pixman, name, row)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
EK_RASTER_PAIR(OpaqueFill_Copy_vs_SRC_solid, Row::OpaqueFill)
EK_RASTER_PAIR(OverSolid_Alphablend128_vs_OVER_solid, Row::OverSolid)
EK_RASTER_PAIR(OverBlit_SystemAlphaBlend_vs_OVER_a8r8g8b8, Row::OverBlitSystem)
EK_RASTER_PAIR(OverBlit_BitBltT_Alphablend_vs_OVER_a8r8g8b8, Row::OverBlitSoftware)
EK_RASTER_PAIR(CopyBlit_vs_SRC_a8r8g8b8, Row::CopyBlit)
#undef EK_RASTER_PAIR

}  // namespace
