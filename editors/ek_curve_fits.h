// Coefficient records of the envelope computer's polynomial items and their
// fits. Each is a plain record whose leading doubles are handed to the SSE2
// ramp kernels (vector/ek_sse_kernels.h) as one coefficient array.
#pragma once

#include <cstddef>
#include <cstdint>

// y = A3 x^3 + A2 x^2 + A1 x + A0.
struct EkCubicSegment {
  double A3 = 0, A2 = 0, A1 = 0, A0 = 0;
  // The cubic through (x0, y0) with slope s0 and (x1, y1) with slope s1.
  void Fit(double x0, double y0, double s0, double x1, double y1, double s1);
  double ValueAt(double x) const { return A3 * x * x * x + A2 * x * x + A1 * x + A0; }
};

// A quadratic Bezier. With Linear set, y = a2 x^2 + a1 x + a0 directly in x;
// otherwise u = sqrt(max(0, A x + B)) s + o is the curve parameter at x and
// y = a2 u^2 + a1 u + a0.
struct EkQuadraticSegment {
  double a2 = 0, a1 = 0, a0 = 0;
  int32_t Linear = 0;
  double o = 0, B = 0, A = 0, s = 0;
  // The Bezier from (x0, y0) with control point (xc, yc) to (x2, y2).
  void Fit(double x0, double y0, double xc, double yc, double x2, double y2);
};

// y = A4 x^4 + A3 x^3 + A2 x^2 + A1 x + A0.
struct EkFourthOrderSegment {
  double A4 = 0, A3 = 0, A2 = 0, A1 = 0, A0 = 0;
  // Turns the normalised shape g(t) held in A4..A0 (t and g from 0 to 1) into
  // the polynomial in x of y = y0 + (y1 - y0) g((x - x0)/(x1 - x0)).
  void Fit(double x0, double y0, double x1, double y1);
};

// The kernels read the leading doubles as arrays.
static_assert(offsetof(EkCubicSegment, A0) == 3 * sizeof(double));
static_assert(offsetof(EkQuadraticSegment, a0) == 2 * sizeof(double));
static_assert(offsetof(EkQuadraticSegment, s) == offsetof(EkQuadraticSegment, o) + 3 * sizeof(double));
static_assert(offsetof(EkFourthOrderSegment, A0) == 4 * sizeof(double));
