// The per-pixel rules of the blend rows (raster/ek_blend_rows.h), shared by
// every variant for its tail; internal linkage, so that each variant keeps
// its own copy built with its own instruction sets.
#pragma once

#include "core/ek_color.h"

#include <algorithm>
#include <cstdint>

namespace ekraster {
namespace {

[[maybe_unused]] inline void BlendFillPixel(EkColor& p, const EkColor& s, int32_t a) {
  p.b = static_cast<uint8_t>((s.b * a + p.b * (255 - a)) >> 8);
  p.g = static_cast<uint8_t>((s.g * a + p.g * (255 - a)) >> 8);
  p.r = static_cast<uint8_t>((s.r * a + p.r * (255 - a)) >> 8);
}

[[maybe_unused]] inline void BlendCopyPixel(EkColor& p, const EkColor& s, int32_t alpha) {
  BlendFillPixel(p, s, (alpha * (s.a + 1)) >> 8);
}

[[maybe_unused]] inline uint32_t SystemBlendPixel(uint32_t d, uint32_t s, uint32_t c) {
  const uint32_t a = (((s >> 24) * c + 127) / 255);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sv = (s >> shift) & 255, dv = (d >> shift) & 255;
    const uint32_t v = (sv * c + 127) / 255 + (dv * (255 - a) + 127) / 255;
    out |= std::min<uint32_t>(255, v) << shift;
  }
  return out;
}

}  // namespace
}  // namespace ekraster
