// The per-pixel rules of the blend rows (raster/ek_blend_rows.h), shared by
// every variant for its tail; internal linkage and no shared inline function,
// so that each variant keeps its own copy built with its own instruction sets.
#pragma once

#include "core/ek_color.h"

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

}  // namespace
}  // namespace ekraster
