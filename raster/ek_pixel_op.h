// Pixel operators: EkPixelOp<Op> combines one colour into one pixel of a 32-bit
// bitmap, by coverage (PlotCoverage) or by a source colour (PlotColor). The
// operator is a template parameter of every primitive, so the per-pixel step is
// inlined and nothing dispatches per pixel. Coordinates arrive clipped.
//
// Weights: PlotCoverage a = (coverage * (A + 1)) >> 8, PlotColor
// a = (A * (source alpha + 1)) >> 8, with A the operator colour's alpha. Blends
// divide by 256: (s * a + d * (255 - a)) >> 8.
#pragma once

#include "core/ek_color.h"
#include "core/ek_enum_tables.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_blend_rows.h"

#include <algorithm>
#include <cstdint>

// Opaque black for a colour of luma 128 or more, else opaque white.
EkColor ContrastingBlackOrWhite(EkColor color);

namespace ekraster {

inline uint8_t Blend(int32_t s, int32_t d, int32_t a) { return static_cast<uint8_t>((s * a + d * (255 - a)) >> 8); }

inline int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

// The Color operator's step: the source's hue with the pixel's saturation and value.
void ColorStep(EkColor& pixel, EkColor source, int32_t a);

// Scales the pixel's channels so that its largest becomes target (all become
// target when the pixel is black).
inline void ScaleValue(EkColor& p, int32_t v, int32_t target) {
  if (v == 0) {
    p.b = p.g = p.r = static_cast<uint8_t>(target);
    return;
  }
  p.b = static_cast<uint8_t>(p.b * target / v);
  p.g = static_cast<uint8_t>(p.g * target / v);
  p.r = static_cast<uint8_t>(p.r * target / v);
}

// One channel of the operators that treat B, G and R alike.
template <int32_t Op>
inline uint8_t Channel(int32_t s, int32_t d, int32_t a) {
  if constexpr (Op == EkColorOp::Alphablend) {
    return Blend(s, d, a);
  } else if constexpr (Op == EkColorOp::Modulate) {
    return Blend((s * (d + 1)) >> 8, d, a);
  } else if constexpr (Op == EkColorOp::Invert) {
    return Blend(255 - d, d, a);
  } else if constexpr (Op == EkColorOp::Add) {
    return static_cast<uint8_t>(std::min(255, d + (((s + 1) * a) >> 8)));
  } else if constexpr (Op == EkColorOp::Subtract) {
    return static_cast<uint8_t>(std::max(0, d - (((s + 1) * a) >> 8)));
  } else if constexpr (Op == EkColorOp::Difference) {
    return Blend(std::max(0, s - d), d, a);
  } else if constexpr (Op == EkColorOp::IncContrast) {
    return Blend(Clamp255(127 + ((d - 127) * (4335 - 16 * s)) / 255), d, a);
  } else if constexpr (Op == EkColorOp::DecContrast) {
    return Blend(Clamp255(127 + ((d - 127) * s) / 255), d, a);
  } else if constexpr (Op == EkColorOp::LightenByContrast) {
    const int32_t e = ((s + 1) * a) >> 8;
    return static_cast<uint8_t>(e == 255 ? 255 : std::min(255, d * 255 / (255 - e)));
  } else if constexpr (Op == EkColorOp::DarkenByContrast) {
    const int32_t e = ((256 - s) * a) >> 8;
    return static_cast<uint8_t>(e == 255 ? 0 : Clamp255((d - e) * 255 / (255 - e)));
  } else {
    static_assert(Op != Op, "not a per-channel operator");
  }
}

// Applies operator Op with weight a and source colour s to pixel p.
template <int32_t Op>
inline void Step(EkColor& p, EkColor s, int32_t a) {
  if constexpr (Op == EkColorOp::Copy) {
    p = EkColor{s.b, s.g, s.r, static_cast<uint8_t>(a)};
  } else if constexpr (Op == EkColorOp::Overlay) {
    if (p.a == 0) {
      p = EkColor{s.b, s.g, s.r, static_cast<uint8_t>(a)};
    } else {
      p.b = Blend(s.b, p.b, a);
      p.g = Blend(s.g, p.g, a);
      p.r = Blend(s.r, p.r, a);
      p.a = static_cast<uint8_t>(std::min(255, p.a + a));
    }
  } else if constexpr (Op == EkColorOp::Color) {
    ColorStep(p, s, a);
  } else if constexpr (Op == EkColorOp::Lighten) {
    const int32_t v = std::max({p.b, p.g, p.r});
    const int32_t m = std::max({s.b, s.g, s.r});
    ScaleValue(p, v, std::min(255, v + (((m + 1) * a) >> 8)));
  } else if constexpr (Op == EkColorOp::Darken) {
    const int32_t v = std::max({p.b, p.g, p.r});
    const int32_t m = std::max({s.b, s.g, s.r});
    ScaleValue(p, v, std::max(0, v - (((256 - m) * a) >> 8)));
  } else if constexpr (Op == EkColorOp::AddAndOverflow) {
    p.b = static_cast<uint8_t>(p.b + s.b);
    p.g = static_cast<uint8_t>(p.g + s.g);
    p.r = static_cast<uint8_t>(p.r + s.r);
  } else {
    p.b = Channel<Op>(s.b, p.b, a);
    p.g = Channel<Op>(s.g, p.g, a);
    p.r = Channel<Op>(s.r, p.r, a);
  }
}

}  // namespace ekraster

template <int32_t Op>
struct EkPixelOp {
  static_assert(Op >= EkColorOp::Alphablend && Op <= EkColorOp::AddAndOverflow, "operators are 1..16");
  static constexpr int32_t kOp = Op;

  EkColor color;

  void PlotCoverage(EkBitmap& bitmap, int32_t x, int32_t y, uint8_t coverage) const {
    ekraster::Step<Op>(bitmap.Pixels()[y * bitmap.width + x], color, (coverage * (color.a + 1)) >> 8);
  }
  // PlotCoverage for the pixels x0..x1 of row y, the weight taken once.
  void PlotSpan(EkBitmap& bitmap, int32_t x0, int32_t x1, int32_t y, uint8_t coverage) const {
    const int32_t a = (coverage * (color.a + 1)) >> 8;
    EkColor* row = bitmap.Pixels() + y * bitmap.width;
    if constexpr (Op == EkColorOp::Alphablend) {
      // Rows of four and more go to the vector rows, shorter ones stay inline.
      if (x1 - x0 >= 3) {
        ekraster::BlendFillRow(row + x0, x1 - x0 + 1, color, a);
        return;
      }
    }
    for (int32_t x = x0; x <= x1; ++x) ekraster::Step<Op>(row[x], color, a);
  }
  void PlotColor(EkBitmap& bitmap, int32_t x, int32_t y, EkColor source) const {
    ekraster::Step<Op>(bitmap.Pixels()[y * bitmap.width + x], source, (color.a * (source.a + 1)) >> 8);
  }
};

// Dotted lines: colour 0 where x + y is even, colour 1 where it is odd, blended
// by that colour's own alpha; the coverage is ignored.
struct EkPixelOpChecker {
  EkColor color0;
  EkColor color1;

  void Plot(EkBitmap& bitmap, int32_t x, int32_t y, uint8_t coverage) const;
};

// Calls f with the operator object EkPixelOp<op>{color}, chosen once; false
// (and nothing called) for 0 None and values above 16.
template <class F>
bool EkWithPixelOp(int32_t op, EkColor color, F&& f) {
  switch (op) {
    // clang-format off
#define EK_PIXEL_OP_CASE(n) \
  case n: f(EkPixelOp<n>{color}); return true;
    EK_PIXEL_OP_CASE(1) EK_PIXEL_OP_CASE(2) EK_PIXEL_OP_CASE(3) EK_PIXEL_OP_CASE(4)
    EK_PIXEL_OP_CASE(5) EK_PIXEL_OP_CASE(6) EK_PIXEL_OP_CASE(7) EK_PIXEL_OP_CASE(8)
    EK_PIXEL_OP_CASE(9) EK_PIXEL_OP_CASE(10) EK_PIXEL_OP_CASE(11) EK_PIXEL_OP_CASE(12)
    EK_PIXEL_OP_CASE(13) EK_PIXEL_OP_CASE(14) EK_PIXEL_OP_CASE(15) EK_PIXEL_OP_CASE(16)
#undef EK_PIXEL_OP_CASE
    default:
      return false;
  }
  // clang-format on
}
