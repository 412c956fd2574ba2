/*
 * Turns a curve segment's geometry into coefficients; the cubic and fourth-order fits divide by
 * the x distance, so their ends must differ in x.
 */
#include "editors/ek_curve_fits.h"

#include <cmath>

void EkCubicSegment::Fit(double x0, double y0, double s0, double x1, double y1, double s1) {
  double dx = x1 - x0;
  double dy = y1 - y0;
  // d and e are the coefficients in (x - x0), expanded below into powers of x: from (0, 0) to (1,
  // 1) with zero slopes, d = 3 and e = -2.
  double d = (3 * dy - dx * (2 * s0 + s1)) / (dx * dx);
  double e = (dy - dx * dx * d - dx * s0) / (dx * dx * dx);
  A3 = e;
  A2 = d - 3 * e * x0;
  A1 = s0 - 2 * d * x0 + 3 * e * x0 * x0;
  A0 = y0 - s0 * x0 + d * x0 * x0 - x0 * (e * x0 * x0);
}

void EkQuadraticSegment::Fit(double x0, double y0, double xc, double yc, double x2, double y2) {
  a2 = y0 - 2 * yc + y2;
  a1 = 2 * (yc - y0);
  a0 = y0;
  double g = x0 - 2 * xc + x2;
  if (std::fabs(g) < 1e-10) {
    // The control point lies midway in x: the parameter is linear in x.
    double h = 1 / (x2 - x0);
    double q2 = a2 * h * h;
    double q1 = a1 * h - 2 * x0 * q2;
    double q0 = a0 + q2 * x0 * x0 - a1 * h * x0;
    a2 = q2;
    a1 = q1;
    a0 = q0;
    Linear = 1;
    o = B = A = s = 0;
    return;
  }
  Linear = 0;
  // Solves x(u) = x for u; dividing the root by g, sign included, picks the branch where x grows
  // with u.
  o = (x0 - xc) / g;
  B = xc * xc - x0 * x2;
  A = g;
  s = 1 / g;
}

void EkFourthOrderSegment::Fit(double x0, double y0, double x1, double y1) {
  double dy = y1 - y0;
  double i = 1 / (x1 - x0);
  double z = -x0;
  // The members are input and output at once, so a second call would take the fitted polynomial
  // for a shape.
  double g4 = A4, g3 = A3, g2 = A2, g1 = A1, g0 = A0;
  double G4 = dy * g4 * i * i * i * i;
  double G3 = dy * g3 * i * i * i;
  double G2 = dy * g2 * i * i;
  double G1 = dy * g1 * i;
  A4 = G4;
  A3 = G3 + 4 * z * G4;
  A2 = G2 + 3 * z * G3 + 6 * z * z * G4;
  A1 = G1 + 2 * z * G2 + 3 * z * z * G3 + 4 * z * z * z * G4;
  A0 = y0 + dy * g0 + z * G1 + z * z * G2 + z * z * z * G3 + z * z * z * z * G4;
}
