// Integer points, sizes and rectangles, double rectangles and the 2-D vector.
#pragma once

#include <cstdint>

class EkString;

struct EkRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // both ends inclusive

  // No normalisation: disjoint rectangles give right < left or bottom < top.
  static EkRect Intersect(const EkRect& a, const EkRect& b);
  bool Contains(int32_t x, int32_t y) const { return left <= x && x <= right && top <= y && y <= bottom; }
  bool operator==(const EkRect&) const = default;
};

struct EkPoint {
  int32_t x = 0, y = 0;
  bool operator==(const EkPoint&) const = default;
};

struct EkSize {
  int32_t width = 0, height = 0;
  bool operator==(const EkSize&) const = default;
};

struct EkRectD {
  double left = 0, top = 0, right = 0, bottom = 0;

  // Inclusive with a tolerance of 1e-50 on every side.
  bool Contains(double x, double y) const;
  bool operator==(const EkRectD&) const = default;
};

struct EkVector2 {
  double x = 0, y = 0;

  // The vector divided by its length; the zero vector stays as it is.
  EkVector2 Normalized() const;
  // "x,y" or "x;y"; missing numbers stay 0.
  static EkVector2 Parse(const EkString& text);
  bool operator==(const EkVector2&) const = default;
};
