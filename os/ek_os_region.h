// Regions: sets of pixels kept as sorted half-open spans per row, as window
// shapes and clipping use them. Coordinates are Win32-style (right and bottom
// exclusive).
#pragma once

#include "os/ek_os_window.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ekos {

// CombineRgn modes.
constexpr int32_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

class Region {
 public:
  Region() = default;
  // The rectangle's pixels; empty when right <= left or bottom <= top.
  static Region Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The pixels whose centres lie inside the ellipse inscribed in the rectangle.
  static Region Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);

  bool Empty() const;
  bool Contains(int32_t x, int32_t y) const;
  RECT Bounds() const;  // {0, 0, 0, 0} when empty
  void Offset(int32_t dx, int32_t dy);
  // This region becomes (this mode other); RGN_COPY takes other as it is.
  void Combine(const Region& other, int32_t mode);
  bool operator==(const Region& other) const;
  // Calls f(a, b) for each run [a, b) of row y's pixels that lies within [x0, x1).
  template <class F>
  void ForEachRun(int32_t y, int64_t x0, int64_t x1, F&& f) const {
    if (!HasRow(y)) return;
    for (const auto& [a, b] : rows_[static_cast<size_t>(y - top_)]) {
      const int64_t lo = a > x0 ? a : x0, hi = b < x1 ? b : x1;
      if (lo < hi) f(lo, hi);
    }
  }

 private:
  using Spans = std::vector<std::pair<int32_t, int32_t>>;
  void Trim();
  bool HasRow(int32_t y) const { return y >= top_ && y < top_ + static_cast<int32_t>(rows_.size()); }
  int32_t top_ = 0;
  std::vector<Spans> rows_;  // rows_[i] is row top_ + i
};

}  // namespace ekos
