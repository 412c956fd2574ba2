// The segment items of the envelope computer: values, slopes and renderers.
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_computer.h"
#include "vector/ek_sse_kernels.h"
#include "vector/ek_vec_copy.h"

#include <algorithm>
#include <bit>
#include <cmath>

using Computer = EkEnvelopeComputer;

namespace {

// The value is converted to the output type once, then its bit pattern is replicated, so integer
// set routines can write floating-point levels unchanged.
void Fill(float* out, double v, int32_t n) { VecSet32(std::bit_cast<uint32_t>(static_cast<float>(v)), out, n); }
void Fill(double* out, double v, int32_t n) { VecSet64(std::bit_cast<uint64_t>(v), out, n); }

// ValueAt at each position, the position advanced by adding dx.
template <class Out, class Value>
void Each(Out* out, double x, double dx, int32_t n, Value value) {
  // x is a running sum, so rounding builds up along the buffer. EachByFour has to follow the same
  // chain of additions for both to visit identical positions.
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<Out>(value(x));
    x += dx;
  }
}

// The same, four samples per pass.
template <class Out, class Value>
void EachByFour(Out* out, double x, double dx, int32_t n, Value value) {
  int32_t i = 0;
  // The bound i + 4 <= n leaves up to three samples to the loop below, which continues from the x
  // this loop leaves behind. With n = 10, two passes write eight samples and the tail writes two.
  for (; i + 4 <= n; i += 4) {
    double x1 = x + dx, x2 = x1 + dx, x3 = x2 + dx;
    out[i] = static_cast<Out>(value(x));
    out[i + 1] = static_cast<Out>(value(x1));
    out[i + 2] = static_cast<Out>(value(x2));
    out[i + 3] = static_cast<Out>(value(x3));
    x = x3 + dx;
  }
  for (; i < n; ++i) {
    out[i] = static_cast<Out>(value(x));
    x += dx;
  }
}

// trunc without the library call of a baseline x86-64 build: values of 2^52
// and beyond are whole already, and NaN stays NaN.
inline double Trunc(double v) {
  // The range test comes first because converting an out-of-range double or NaN to int64_t is
  // undefined; NaN fails the comparison and is returned as it came. Values between -1 and 0 become
  // 0, so a position a hair left of a segment's start still lands on stair 0.
  return std::fabs(v) < 4503599627370496.0 ? static_cast<double>(static_cast<int64_t>(v)) : v;
}

// The number of samples from x that lie before boundary (the sample on the
// boundary included), at least 1 and at most remaining; computed in double so
// that a tiny or zero step cannot overflow.
int32_t RunBefore(double boundary, double x, double dx, int32_t remaining) {
  // With boundary 1, x 0.25 and dx 0.25 the quotient is 3 and the result 4: the samples at 0.25,
  // 0.5, 0.75 and 1.
  double r = Trunc((boundary - x) / dx) + 1;
  if (!(r < remaining)) return remaining;  // also NaN (dx 0 on the boundary)
  // A boundary already behind x would give zero or less; returning 1 keeps the caller's loop
  // advancing. The conversion cannot overflow, as r is below remaining here.
  return r < 1 ? 1 : static_cast<int32_t>(r);
}

// Stair index of x: trunc((x - x0) / w), kept as a double.
double StairIndex(double x, double x0, double invW) { return Trunc((x - x0) * invW); }

// Parity of a stair index without an integer conversion that could overflow.
int Parity(double k) {
  // Infinity and NaN count as even, so the result is a valid index into a two-element array
  // whatever the position. The absolute value makes -3 odd as well.
  if (!std::isfinite(k)) return 0;
  return std::fmod(std::fabs(k), 2.0) >= 1.0 ? 1 : 0;
}

// The kernels' expressions (vector/ek_sse_kernels.cpp), for single values.
double QuadraticSSE(const double* k, double x) { return (k[1] * x + k[2]) + k[0] * (x * x); }
// Coefficients run from the highest power down. The grouping of the additions matters:
// floating-point sums are not associative, so regrouping could change the last bits against the
// kernels.
double CubicSSE(const double* k, double x) {
  double x2 = x * x, x3 = x2 * x;
  return ((k[2] * x + k[3]) + k[0] * x3) + k[1] * x2;
}
double QuarticSSE(const double* k, double x) {
  double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
  return (((k[3] * x + k[4]) + k[2] * x2) + k[0] * x4) + k[1] * x3;
}
// k holds the polynomial in t, highest power first. s holds the offset added to the root, the
// constant and the x factor under the root, and the root's multiplier, in that order.
double QuadraticSqrtSSE(const double* k, const double* s, double x) {
  double u = s[2] * x + s[1];
  double t = std::sqrt(u > 0.0 ? u : 0.0) * s[3] + s[0];
  return (k[1] * t + k[2]) + k[0] * (t * t);
}

double BezierValue(const EkQuadraticSegment& g, double x) {
  // The Linear case is a plain polynomial in x. Otherwise x is first turned into the curve
  // parameter u by a square root, and y is a quadratic in u; the root's argument is held at zero
  // or more so that rounding at an end cannot produce NaN.
  if (g.Linear) return g.a2 * x * x + g.a1 * x + g.a0;
  double u = std::sqrt(std::max(0.0, g.A * x + g.B)) * g.s + g.o;
  return g.a2 * u * u + g.a1 * u + g.a0;
}

double QuarticValue(const EkFourthOrderSegment& g, double x) {
  double x2 = x * x;
  return g.A4 * x2 * x2 + g.A3 * x2 * x + g.A2 * x2 + g.A1 * x + g.A0;
}

}  // namespace

// ---- base -------------------------------------------------------------------

void Computer::Item::RenderFloat(float*, double, double, int32_t) const {}
void Computer::Item::RenderDouble(double*, double, double, int32_t) const {}
double Computer::Item::ValueAt(double) const { return 0; }
// The default slopes are one-sided differences over 1e-10. The left one samples at and before x,
// the right one at and after it, so at a segment's end or start they stay on that segment's side
// of the join.
double Computer::Item::SlopeLeft(double x) const { return (ValueAt(x) - ValueAt(x - 1e-10)) * 1e10; }
double Computer::Item::SlopeRight(double x) const { return (ValueAt(x + 1e-10) - ValueAt(x)) * 1e10; }

// ---- constant and linear ------------------------------------------------------

void Computer::ItemConstant::RenderFloat(float* out, double, double, int32_t n) const { Fill(out, Value, n); }
void Computer::ItemConstant::RenderDouble(double* out, double, double, int32_t n) const { Fill(out, Value, n); }

Computer::ItemLinear::ItemLinear(const EkEnvelopePoint& a, const EkEnvelopePoint& b) : Item(b.x) {
  // The line is kept as y = m * x + q in absolute x, which needs b.x to differ from a.x. Points
  // (2, 1) and (4, 5) give m = 2 and q = -3, so x = 3 yields 3.
  m = (b.y - a.y) / (b.x - a.x);
  q = a.y - m * a.x;
}

template <class Out>
static void RenderLinear(Out* out, double v, double step, int32_t n) {
  // The running value stays in double even for float output, so narrowing errors do not feed into
  // later samples.
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<Out>(v);
    v += step;
  }
}

void Computer::ItemLinear::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  RenderLinear(out, m * x0 + q, m * dx, n);
}
void Computer::ItemLinear::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  RenderLinear(out, m * x0 + q, m * dx, n);
}

// ---- exponential --------------------------------------------------------------

Computer::ItemExponencial::ItemExponencial(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double c) : Item(b.x) {
  NegX0 = -a.x;
  InvDx = 1 / (b.x - a.x);
  Y0 = a.y;
  Dy = b.y - a.y;
  // c = 0 gives E = 1, a straight line. Positive c raises E and holds the curve near Y0 before a
  // late rise; negative c makes it leave Y0 early. With E = 2, the midpoint t = 0.5 gives 1 -
  // sqrt(0.75), about 0.134 of Dy.
  E = std::exp(3 * c);
  InvE = 1 / E;
}

double Computer::ItemExponencial::ValueAt(double x) const {
  // Clamped before the first power as well: rounding at the segment's ends
  // must not give a negative base (and so NaN).
  double t = std::clamp((x + NegX0) * InvDx, 0.0, 1.0);
  double p = std::pow(t, E);
  return Y0 + Dy * (1 - std::pow(std::max(0.0, 1 - p), InvE));
}

void Computer::ItemExponencial::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  Each(out, x0, dx, n, [this](double x) { return ValueAt(x); });
}
void Computer::ItemExponencial::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  Each(out, x0, dx, n, [this](double x) { return ValueAt(x); });
}

// ---- stairs and pulses ------------------------------------------------------------

Computer::ItemStairs::ItemStairs(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double c) : Item(b.x) {
  int32_t count = StairsCount(c);
  X0 = a.x;
  Y0 = a.y;
  // Four stairs from (0, 0) to (1, 1) give W = H = 0.25 and levels 0, 0.25, 0.5 and 0.75; b.y
  // itself is reached at index 4, the segment's end. The count must not be zero.
  W = (b.x - a.x) / count;
  InvW = 1 / W;
  H = (b.y - a.y) / count;
}

// A position on a boundary takes the upper stair here: in the example above, x = 0.25 gives 0.25.
// A rendered run that began on the lower stair still writes 0 at that position.
double Computer::ItemStairs::ValueAt(double x) const { return Y0 + H * StairIndex(x, X0, InvW); }

// Runs of samples per stair: a sample exactly on a stair boundary still takes
// the lower stair (the run holds trunc(distance / dx) + 1 samples). Short runs
// are stored directly: a fill call costs more than a few stores.
template <class Out, class Level>
static void RenderSteps(Out* out, double x, double dx, int32_t n, double x0, double w, double invW, Level level) {
  // One pass writes one run of equal samples. With x0 = 0, w = 1, x = 0, dx = 0.375 and n = 5, the
  // first run covers 0, 0.375 and 0.75; x then moves to 1.125 on stair 1, and the last run is cut
  // to the two samples left.
  while (n > 0) {
    double k = StairIndex(x, x0, invW);
    int32_t run = RunBefore(x0 + (k + 1) * w, x, dx, n);
    double v = level(k);
    if (run <= 16) {
      Out o = static_cast<Out>(v);
      for (int32_t i = 0; i < run; ++i) out[i] = o;
    } else {
      Fill(out, v, run);
    }
    out += run;
    n -= run;
    // The position jumps by a product instead of repeated additions, so rounding accrues per run
    // and not per sample.
    x += run * dx;
  }
}

void Computer::ItemStairs::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  RenderSteps(out, x0, dx, n, X0, W, InvW, [this](double k) { return Y0 + H * k; });
}
void Computer::ItemStairs::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  RenderSteps(out, x0, dx, n, X0, W, InvW, [this](double k) { return Y0 + H * k; });
}

Computer::ItemPulses::ItemPulses(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double c) : Item(b.x) {
  int32_t count = StairsCount(c);
  X0 = a.x;
  // A pulse is two halves of width W, and the parity of the half's index selects the level. Two
  // pulses over 0..1 give W = 0.25 and the levels 0, 1, 0, 1.
  W = (b.x - a.x) / (2 * count);
  InvW = 1 / W;
  // The sign of c decides which point's value comes first; the tiny threshold makes zero and
  // rounding residue count as not positive, so a.y leads.
  bool swapped = c > 1e-20;
  Level[0] = swapped ? b.y : a.y;
  Level[1] = swapped ? a.y : b.y;
}

// At the segment's end the index is 2 * count, which is even, so this yields Level[0] there, while
// a rendered run reaching the end keeps Level[1].
double Computer::ItemPulses::ValueAt(double x) const { return Level[Parity(StairIndex(x, X0, InvW))]; }

void Computer::ItemPulses::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  RenderSteps(out, x0, dx, n, X0, W, InvW, [this](double k) { return Level[Parity(k)]; });
}
void Computer::ItemPulses::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  RenderSteps(out, x0, dx, n, X0, W, InvW, [this](double k) { return Level[Parity(k)]; });
}

// ---- polynomials --------------------------------------------------------------

Computer::ItemQuadratic::ItemQuadratic(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double k) : Item(b.x) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  // k = 0 keeps the chord's slope and A2 becomes 0; k = 1 starts flat. For dx = 2, dy = 4 and k =
  // 0.5, m is 1 and A2 is (4 - 2) / 4 = 0.5, which meets the end: 0.5 * 4 + 1 * 2 = 4.
  double m = dy / dx * (1 - k);
  // The start slope m and the end point, in x - a.x.
  Origin = a.x;
  A2 = (dy - m * dx) / (dx * dx);
  A1 = m;
  A0 = a.y;
}

double Computer::ItemQuadratic::ValueAt(double x) const {
  x -= Origin;
  return A2 * x * x + A1 * x + A0;
}
double Computer::ItemQuadratic::SlopeLeft(double x) const { return 2 * A2 * (x - Origin) + A1; }

void Computer::ItemQuadratic::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  // Origin is subtracted once up front and the lambda works on relative positions. Calling ValueAt
  // here instead would subtract it twice.
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return A2 * x * x + A1 * x + A0; });
}
void Computer::ItemQuadratic::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return A2 * x * x + A1 * x + A0; });
}

Computer::ItemFourthOrder::ItemFourthOrder(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double k) : Item(b.x) {
  // The normalised shape g(t), g(0) = 0 and g(1) = 1.
  Segment.A4 = k;
  Segment.A0 = 0;
  // The two branches are half-turn images of each other about the centre. Positive k gives k * t^4
  // + (1 - k) * t, so k = 1 puts the midpoint at 0.0625; k = -1 gives 1 - (1 - t)^4 and puts it at
  // 0.9375. Both meet at the straight line for k = 0.
  if (k > 0) {
    Segment.A3 = Segment.A2 = 0;
    Segment.A1 = 1 - k;
  } else {
    Segment.A3 = -4 * k;
    Segment.A2 = 6 * k;
    Segment.A1 = 1 - 3 * k;
  }
  Origin = a.x;
  // Fit needs the shape coefficients set above. The segment starts at 0 because positions are
  // taken relative to Origin, while the y values stay absolute.
  Segment.Fit(0, a.y, b.x - a.x, b.y);
}

double Computer::ItemFourthOrder::ValueAt(double x) const { return QuarticValue(Segment, x - Origin); }

double Computer::ItemFourthOrder::SlopeLeft(double x) const {
  const EkFourthOrderSegment& g = Segment;
  x -= Origin;
  return 4 * g.A4 * x * x * x + 3 * g.A3 * x * x + 2 * g.A2 * x + g.A1;
}

void Computer::ItemFourthOrder::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return QuarticValue(Segment, x); });
}
void Computer::ItemFourthOrder::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return QuarticValue(Segment, x); });
}

Computer::ItemBezier::ItemBezier(const EkEnvelopePoint& a, const EkEnvelopePoint& b, double cx, double c) : Item(b.x) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  Origin = a.x;
  // cx and c place the control point inside the segment's box: -1 is a's side, 1 is b's, and 0 for
  // both is the centre, which gives a straight line. With dx = 4 and cx = 0.5 it lies 3 to the
  // right of a.
  Segment.Fit(0, a.y, dx * (cx + 1) / 2, a.y + dy * (c + 1) / 2, dx, b.y);
}

Computer::ItemBezier::ItemBezier(double x0, double y0, double xc, double yc, double x2, double y2) : Item(x2) {
  Origin = x0;
  // The x arguments are absolute and are shifted by x0 here to match Origin; the y arguments pass
  // through unshifted.
  Segment.Fit(0, y0, xc - x0, yc, x2 - x0, y2);
}

double Computer::ItemBezier::ValueAt(double x) const { return BezierValue(Segment, x - Origin); }

void Computer::ItemBezier::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return BezierValue(Segment, x); });
}
void Computer::ItemBezier::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return BezierValue(Segment, x); });
}

double Computer::ItemCubic::SlopeLeft(double x) const {
  x -= Origin;
  return 3 * Segment.A3 * x * x + 2 * Segment.A2 * x + Segment.A1;
}

void Computer::ItemCubic::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return Segment.ValueAt(x); });
}
void Computer::ItemCubic::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  EachByFour(out, x0 - Origin, dx, n, [this](double x) { return Segment.ValueAt(x); });
}

// ---- SSE2 variants ----------------------------------------------------------------

void Computer::ItemQuadraticSSE::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  double start = x0 - Origin;
  // The coefficients are read as an array starting at A2, so A2, A1 and A0 must stay adjacent
  // doubles in that order.
  EkEvalQuadraticRampFloatSSE(&A2, out, &start, &dx, n);
}
void Computer::ItemQuadraticSSE::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  double start = x0 - Origin;
  EkEvalQuadraticRampSSE(&A2, out, &start, &dx, n);
}
// Uses the kernels' grouping and not the scalar item's, so a single value can agree with the
// rendered samples to the last bit.
double Computer::ItemQuadraticSSE::ValueAt(double x) const { return QuadraticSSE(&A2, x - Origin); }

void Computer::ItemFourthOrderSSE::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  // The same layout rule holds for A4 down to A0 of the segment.
  double start = x0 - Origin;
  EkEvalQuarticRampFloatSSE(&Segment.A4, out, &start, &dx, n);
}
void Computer::ItemFourthOrderSSE::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  double start = x0 - Origin;
  EkEvalQuarticRampSSE(&Segment.A4, out, &start, &dx, n);
}
double Computer::ItemFourthOrderSSE::ValueAt(double x) const { return QuarticSSE(&Segment.A4, x - Origin); }

void Computer::ItemBezierSSE::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  double start = x0 - Origin;
  // The choice must match the one in ValueAt: a2 onwards are coefficients in x when Linear is set,
  // but in the root-derived parameter otherwise. The second case also reads four consecutive
  // doubles from o.
  if (Segment.Linear)
    EkEvalQuadraticRampFloatSSE(&Segment.a2, out, &start, &dx, n);
  else
    EkEvalQuadraticSqrtRampFloatSSE(&Segment.a2, &Segment.o, out, &start, &dx, n);
}
void Computer::ItemBezierSSE::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  double start = x0 - Origin;
  if (Segment.Linear)
    EkEvalQuadraticRampSSE(&Segment.a2, out, &start, &dx, n);
  else
    EkEvalQuadraticSqrtRampSSE(&Segment.a2, &Segment.o, out, &start, &dx, n);
}
double Computer::ItemBezierSSE::ValueAt(double x) const {
  x -= Origin;
  return Segment.Linear ? QuadraticSSE(&Segment.a2, x) : QuadraticSqrtSSE(&Segment.a2, &Segment.o, x);
}

void Computer::ItemCubicSSE::RenderFloat(float* out, double x0, double dx, int32_t n) const {
  double start = x0 - Origin;
  // A3 down to A0 are likewise read as one array, highest power first.
  EkEvalCubicRampFloatSSE(&Segment.A3, out, &start, &dx, n);
}
void Computer::ItemCubicSSE::RenderDouble(double* out, double x0, double dx, int32_t n) const {
  double start = x0 - Origin;
  EkEvalCubicRampSSE(&Segment.A3, out, &start, &dx, n);
}
double Computer::ItemCubicSSE::ValueAt(double x) const { return CubicSSE(&Segment.A3, x - Origin); }
