/*
 * Plain value computations on rectangles and vectors; nothing here keeps state, and only the
 * vector parser relies on EkScanner.
 */
#include "core/ek_geometry.h"

#include "core/ek_formatter.h"

#include <algorithm>
#include <cmath>

EkRect EkRect::Intersect(const EkRect& a, const EkRect& b) {
  return EkRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool EkRectD::Contains(double x, double y) const {
  const double t = 1e-50;
  return left <= x + t && x <= right + t && top <= y + t && y <= bottom + t;
}

EkVector2 EkVector2::Normalized() const {
  double len2 = x * x + y * y;
  if (len2 == 0) return *this;
  double inv = 1.0 / std::sqrt(len2);
  return EkVector2{x * inv, y * inv};
}

EkVector2 EkVector2::Parse(const EkString& text) {
  EkVector2 v;
  EkScanner comma("{0},{1}", text);
  if (comma.Count() >= 1) comma.Read(v.x);
  if (comma.Count() >= 2) comma.Read(v.y);
  // "3;4" has no comma, so the first scan captures it whole and counts 1; this second scan splits
  // it and overwrites v.x.
  if (comma.Count() != 2) {
    EkScanner semicolon("{0};{1}", text);
    if (semicolon.Count() >= 1) semicolon.Read(v.x);
    if (semicolon.Count() >= 2) semicolon.Read(v.y);
  }
  return v;
}
