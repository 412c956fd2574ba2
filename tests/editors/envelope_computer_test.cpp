/*
 * Checks the curve computer against closed formulas, hand-worked numbers and a second computer. An
 * envelope is filled with points, a computer turns it into a list of items, and the curve is then
 * read point by point with GetValue or in runs with RenderDouble and RenderFloat, which must
 * agree. For plain segments, item 0 lies before the first point, item n joins points n-1 and n,
 * and a last item follows the last point; a smoothed corner adds an item of its own. The processor
 * flag must be set before a computer is built, because it decides the item classes.
 */
#include "core/ek_exception.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_computer.h"
#include "editors_test_util.h"
#include "vector/ek_cpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace editors_test;
using Computer = EkEnvelopeComputer;
using T = EkEnvelopePointType;

namespace {

// Every case runs with the SSE2 items and with the plain ones.
class EnvelopeComputerTest : public ::testing::TestWithParam<bool> {
 protected:
  // The flag is a global shared with the other tests of the process, so its old value is kept here
  // and put back in TearDown.
  void SetUp() override {
    saved_ = EkCpuHasSse2;
    EkCpuHasSse2 = GetParam() ? 1 : 0;
  }
  void TearDown() override { EkCpuHasSse2 = saved_; }

 private:
  uint8_t saved_ = 0;
};

// Bool() runs each case with false and true; the lambda turns that into the test name suffix Off
// or On.
INSTANTIATE_TEST_SUITE_P(Sse2, EnvelopeComputerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Gives null when the item is of another class. A plain class also matches the SSE2 items derived
// from it, so asking for a plain class does not prove that the plain code is in use.
template <class Item>
const Item* ItemAs(const Computer& computer, int32_t index) {
  return dynamic_cast<const Item*>(computer.Items()[index]);
}

EkEnvelopePoint Point(double x, double y, double c = 0) {
  EkEnvelopePoint p;
  p.x = x;
  p.y = y;
  p.c = c;
  return p;
}

// Each f is the exact curve from (0,0) to (1,1) for its type and curvature. For Mode3, e = exp(3c)
// = 2 gives a quarter circle: t = 0.6 yields 1 - 0.8 = 0.2. For Free1 with cx = 0.5 and c = 0 the
// control point is (0.75, 0.5), so y equals the curve parameter u and x = 1.5u - 0.5u²; solving
// for u gives 1.5 - sqrt(2.25 - 2t).
TEST_P(EnvelopeComputerTest, ShapesOnTheUnitSegment) {
  struct Row {
    const char* name;
    int32_t type;
    double cx, c;
    std::function<double(double)> f;
  };
  const Row rows[] = {
      {"Mode1 c=1", T::Mode1, 0, 1, [](double t) { return t * t; }},
      {"Mode1 c=-1", T::Mode1, 0, -1, [](double t) { return 2 * t - t * t; }},
      {"Mode2 k=1", T::Mode2, 0, 1, [](double t) { return std::pow(t, 4); }},
      {"Mode2 k=-1", T::Mode2, 0, -1, [](double t) { return 1 - std::pow(1 - t, 4); }},
      {"Mode3 e=2", T::Mode3, 0, std::log(2.0) / 3, [](double t) { return 1 - std::sqrt(1 - t * t); }},
      {"Free1 cx=0", T::Free1, 0, 0.5, [](double t) { return -0.5 * t * t + 1.5 * t; }},
      {"Free1 cx=0.5", T::Free1, 0.5, 0, [](double t) { return 1.5 - std::sqrt(2.25 - 2 * t); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EkEnvelope e;
    AddPoints(e, {{0, 0, row.type, row.c}, {1, 1}});
    // PointRow has no cx, so it is set on the point itself, and before the computer is built from
    // the envelope.
    e.Points[0]->cx = row.cx;
    Computer computer(e);
    ASSERT_EQ(computer.Items().Count(), 3);
    if (row.type == T::Free1) {
      // With cx = 0 the control point sits halfway in x, so x grows linearly with the curve
      // parameter and no quadratic has to be solved.
      EXPECT_EQ(ItemAs<Computer::ItemBezier>(computer, 1)->Segment.Linear, row.cx == 0 ? 1 : 0);
    }
    double rendered[11];
    computer.RenderDouble(rendered, 0, 0.1, 11);
    for (int i = 0; i <= 10; ++i) {
      double t = i / 10.0;
      EXPECT_NEAR(computer.GetValue(t), i == 10 ? 1.0 : row.f(t), 1e-12) << t;
      EXPECT_NEAR(rendered[i], i == 10 ? 1.0 : row.f(t), 1e-12) << t;
    }
  }
  // The item classes follow the processor flag.
  EkEnvelope e;
  // The type of a point shapes the segment to its right, so the types of points 0, 1 and 2 show up
  // in items 1, 2 and 3.
  AddPoints(e, {{0, 0, T::Mode1, 0.5}, {1, 1, T::Free1, 0.5}, {2, 0, T::Mode2, 0.5}, {3, 1}});
  Computer computer(e);
  EXPECT_NE(ItemAs<Computer::ItemQuadratic>(computer, 1), nullptr);
  EXPECT_EQ(ItemAs<Computer::ItemQuadraticSSE>(computer, 1) != nullptr, GetParam());
  EXPECT_EQ(ItemAs<Computer::ItemBezierSSE>(computer, 2) != nullptr, GetParam());
  EXPECT_EQ(ItemAs<Computer::ItemFourthOrderSSE>(computer, 3) != nullptr, GetParam());
}

TEST_P(EnvelopeComputerTest, ShortSegmentsFarFromZeroKeepTheirPrecision) {
  // A quartic 1e-4 wide at x = 1: in absolute x its coefficients reach 1e16.
  for (int32_t type : {T::Mode1, T::Mode2, T::Free1}) {
    EkEnvelope e;
    e.MaxX = 2;
    AddPoints(e, {{1, 0.2, type, -0.7}, {1 + 1e-4, 0.9}});
    e.Points[0]->cx = 0.3;
    Computer computer(e);
    EkEnvelope wide;
    wide.MaxX = 2;
    // The same shape stretched to width 1 at x = 0 serves as the reference: sample i of the narrow
    // segment, at 1 + i * 0.25e-4, must equal the wide curve at i / 4.
    AddPoints(wide, {{0, 0.2, type, -0.7}, {1, 0.9}});
    wide.Points[0]->cx = 0.3;
    Computer reference(wide);
    double rendered[5];
    computer.RenderDouble(rendered, 1, 0.25e-4, 5);
    for (int i = 0; i <= 4; ++i) {
      double expected = reference.GetValue(i / 4.0);
      EXPECT_NEAR(computer.GetValue(1 + i * 0.25e-4), expected, 1e-9) << type << " " << i;
      EXPECT_NEAR(rendered[i], expected, 1e-9) << type << " " << i;
    }
  }
}

TEST(CurveFitTest, RecordsOfTheFits) {
  EkCubicSegment cubic;
  // The arguments are x, y and slope of the start, then of the end. Flat ends from (0,0) to (1,1)
  // give -2x³ + 3x², which is 0.5 at x = 0.5.
  cubic.Fit(0, 0, 0, 1, 1, 0);
  EXPECT_EQ(cubic.A3, -2);
  EXPECT_EQ(cubic.A2, 3);
  EXPECT_EQ(cubic.A1, 0);
  EXPECT_EQ(cubic.A0, 0);
  cubic.Fit(2, 1, 0.5, 4, -1, -2);
  EXPECT_NEAR(cubic.ValueAt(2), 1, 1e-12);
  EXPECT_NEAR(cubic.ValueAt(4), -1, 1e-12);
  // The derivative 3·A3·x² + 2·A2·x + A1 at x = 4 must be the end slope passed in, -2.
  EXPECT_NEAR(3 * cubic.A3 * 16 + 2 * cubic.A2 * 4 + cubic.A1, -2, 1e-12);

  EkQuadraticSegment straight, curved;
  straight.Fit(0, 0, 0.5, 0.9, 1, 1);
  EXPECT_EQ(straight.Linear, 1);
  // A is the quadratic coefficient of x over the curve parameter: 0 - 2 * 0.75 + 1 = -0.5. A
  // middle x of 0.5, as in the fit before, makes it zero and the segment linear.
  curved.Fit(0, 0, 0.75, 0.5, 1, 1);
  EXPECT_EQ(curved.Linear, 0);
  EXPECT_DOUBLE_EQ(curved.A, -0.5);
}

TEST_P(EnvelopeComputerTest, StairsAndPulses) {
  EkEnvelopePoint a = Point(0, 0), b = Point(1, 1);
  Computer::ItemStairs stairs(a, b, 0.25);  // 64 * 0.0625 = 4 stairs
  EXPECT_EQ(stairs.ValueAt(0.25), 0.25);
  EXPECT_EQ(stairs.ValueAt(0.9), 0.75);
  double out[8];
  stairs.RenderDouble(out, 0, 0.125, 8);
  // On an edge the renderer still gives the stair before it: the sample at x = 0.25 is 0, while
  // ValueAt(0.25) above is 0.25.
  EXPECT_EQ(std::vector<double>(out, out + 8), (std::vector<double>{0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75}));
  float outFloat[8];
  stairs.RenderFloat(outFloat, 0, 0.125, 8);
  EXPECT_EQ(outFloat[3], 0.25f);

  // 64 * 0.25 = 16 pulses, so a half pulse is 1/32 wide and x below is its middle. A positive c
  // starts on the second point's y, a negative c on the first point's.
  Computer::ItemPulses up(a, b, 0.5), down(a, b, -0.5);
  for (int k = 0; k < 32; ++k) {
    double x = (k + 0.5) / 32;
    EXPECT_EQ(up.ValueAt(x), k % 2 == 0 ? 1.0 : 0.0) << k;
    EXPECT_EQ(down.ValueAt(x), k % 2 == 0 ? 0.0 : 1.0) << k;
  }
  double pulses[64];
  // Starting at 1/128 with a step of 1/64 puts two samples inside each half pulse and none on an
  // edge.
  up.RenderDouble(pulses, 1.0 / 128, 1.0 / 64, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(pulses[i], (i / 2) % 2 == 0 ? 1.0 : 0.0) << i;
}

TEST_P(EnvelopeComputerTest, SimpleEnvelopes) {
  EkEnvelope empty;
  Computer none(empty);
  // Without points the curve is constant at the middle of the y range, here 0.5.
  EXPECT_EQ(none.GetValue(-3), 0.5);
  EXPECT_EQ(none.GetValue(7), 0.5);
  // 1.7e308 stands for a curve that has no x from which it stays at zero.
  EXPECT_EQ(none.ZeroFromX, 1.7e308);

  EkEnvelope one;
  AddPoints(one, {{0.5, 0.25}});
  Computer single(one);
  EXPECT_EQ(single.GetValue(0), 0.25);

  EkEnvelope line;
  AddPoints(line, {{0, 0}, {1, 1}});
  Computer computer(line);
  ASSERT_NE(ItemAs<Computer::ItemLinear>(computer, 1), nullptr);
  EXPECT_EQ(computer.GetValue(0.25), 0.25);
  EXPECT_EQ(computer.GetValue(1), 1);
  EXPECT_EQ(computer.GetValue(-0.5), 0);
  double out[10];
  // The samples run from -1 to 1.25; before the first point and after the last one the curve keeps
  // the y of that point.
  computer.RenderDouble(out, -1, 0.25, 10);
  EXPECT_EQ(std::vector<double>(out, out + 10), (std::vector<double>{0, 0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1}));
  EXPECT_EQ(line.GetValue(0.75), 0.75);

  EkEnvelope jump;
  // A segment 1e-9 wide becomes a constant item instead of a line with a slope of 1e9.
  AddPoints(jump, {{0, 0}, {0.5, 0}, {0.5 + 1e-9, 1}, {1, 1}});
  Computer jumps(jump);
  EXPECT_NE(ItemAs<Computer::ItemConstant>(jumps, 2), nullptr);
  EXPECT_EQ(jumps.GetValue(0.5), 0);
  EXPECT_EQ(jumps.GetValue(0.50001), 1);

  EkEnvelope steps;
  // 64 * 0.01 = 0.64 is less than one stair, so the stairs collapse to a constant at the first
  // point's y, while pulses of the same curvature remain.
  AddPoints(steps, {{0, 0, T::Stairs, 0.1}, {0.5, 1, T::Pulses, 0.1}, {1, 0}});
  Computer few(steps);
  EXPECT_NE(ItemAs<Computer::ItemConstant>(few, 1), nullptr);
  EXPECT_NE(ItemAs<Computer::ItemPulses>(few, 2), nullptr);
  EXPECT_EQ(few.GetValue(0.4), 0);
  EXPECT_EQ(few.GetValue(0.6), 0);  // the falling pulse starts at the lower value
  EXPECT_EQ(few.GetValue(0.8), 1);
}

// The end slopes of the cubic item at index.
std::pair<double, double> CubicSlopes(const Computer& computer, int32_t index, double x0, double x1) {
  // The plain and the SSE2 cubic are looked up separately, and the coefficients are relative to
  // the item's Origin, so x is shifted before the derivative is taken. An item that is no cubic
  // yields NAN, which fails the comparisons of the caller.
  const EkCubicSegment* g = nullptr;
  double origin = 0;
  if (auto* plain = ItemAs<Computer::ItemCubic>(computer, index)) g = &plain->Segment, origin = plain->Origin;
  if (auto* sse = ItemAs<Computer::ItemCubicSSE>(computer, index)) g = &sse->Segment, origin = sse->Origin;
  if (g == nullptr) return {NAN, NAN};
  auto slope = [g, origin](double x) {
    x -= origin;
    return 3 * g->A3 * x * x + 2 * g->A2 * x + g->A1;
  };
  return {slope(x0), slope(x1)};
}

TEST_P(EnvelopeComputerTest, SmoothSegments) {
  EkEnvelope rising;
  // The segments have slopes 1, 2 and 3. Smooth2 uses the mean of the two slopes that meet at a
  // point: (1 + 2) / 2 and (2 + 3) / 2.
  AddPoints(rising, {{0, 0}, {1, 1, T::Smooth2}, {2, 3}, {3, 6}});
  Computer mean(rising);
  auto [s1, s2] = CubicSlopes(mean, 2, 1, 2);
  EXPECT_NEAR(s1, 1.5, 1e-9);
  EXPECT_NEAR(s2, 2.5, 1e-9);

  EkEnvelope minimum;
  // The slopes are 1, -0.5 and 1.5. The maximum at x = 1 gets (1 - 0.5) / 2 = 0.25, whereas the
  // minimum at x = 2 gets 0 and not the mean 0.5.
  AddPoints(minimum, {{0, 0, T::Smooth2}, {1, 1, T::Smooth2}, {2, 0.5, T::Smooth2}, {3, 2}});
  Computer flat(minimum);
  auto [f1, f2] = CubicSlopes(flat, 1, 0, 1);
  EXPECT_NEAR(f1, 0, 1e-12);    // the first point
  EXPECT_NEAR(f2, 0.25, 1e-9);  // a maximum keeps the mean slope
  auto [m1, m2] = CubicSlopes(flat, 3, 2, 3);
  EXPECT_NEAR(m1, 0, 1e-12);  // a local minimum
  EXPECT_NEAR(m2, 0, 1e-12);  // the last point

  EkEnvelope neighbours;
  // Smooth1 takes over the slopes of the neighbouring segments, 1 on the left and 3 on the right.
  // At its middle such a cubic is the mean of the end values plus width * (s1 - s2) / 8, so 2 -
  // 0.25 = 1.75.
  AddPoints(neighbours, {{0, 0}, {1, 1, T::Smooth1}, {2, 3}, {3, 6}});
  Computer taken(neighbours);
  auto [n1, n2] = CubicSlopes(taken, 2, 1, 2);
  EXPECT_NEAR(n1, 1, 1e-5);  // finite differences under SSE2
  EXPECT_NEAR(n2, 3, 1e-5);
  EXPECT_NEAR(taken.GetValue(1.5), (1 + 3) / 2.0 + (1 - 3) / 8.0, 1e-5);
}

TEST_P(EnvelopeComputerTest, Corners) {
  struct Row {
    const char* name;
    int32_t smoothing;
    double y1;
    int32_t items;
    bool bezier;
  };
  for (const Row& row : {Row{"Mode1 peak", EkEnvelopeSmoothing::Mode1, 0.5, 5, true},
                         Row{"Mode2 peak", EkEnvelopeSmoothing::Mode2, 0.5, 5, false},
                         Row{"flat", EkEnvelopeSmoothing::Mode1, 0, 4, false}}) {
    SCOPED_TRACE(row.name);
    EkEnvelope e;
    // The peak joins slopes 1 and -1, and the smoothing replaces 0.125 on each side of it. That
    // gives five items: before, line, corner, line, after. In the flat row there is no corner to
    // round, which leaves four.
    AddPoints(e, {{0, 0}, {0.5, row.y1}, {1, 0}});
    e.Points[1]->SmoothX1 = e.Points[1]->SmoothX2 = 0.5;
    e.Points[1]->SmoothingType = row.smoothing;
    Computer computer(e);
    ASSERT_EQ(computer.Items().Count(), row.items);
    if (row.items == 4) continue;
    EXPECT_EQ(computer.Items()[1]->EndX, 0.375);
    EXPECT_EQ(computer.Items()[2]->EndX, 0.625);
    EXPECT_EQ(ItemAs<Computer::ItemBezier>(computer, 2) != nullptr, row.bezier);
    EXPECT_NEAR(computer.GetValue(0.375), 0.375, 1e-12);
    // The Bezier's control point is the corner itself: 0.25 * 0.375 + 0.5 * 0.5 + 0.25 * 0.375.
    // The cubic gives 0.375 + 0.25 * 2 / 8, which is the same.
    EXPECT_NEAR(computer.GetValue(0.5), 0.4375, 1e-12);  // the Bezier and the cubic meet here
    EXPECT_NEAR(computer.GetValue(0.625), 0.375, 1e-12);
    EXPECT_LT(computer.GetValue(0.5), 0.5);
  }
  // Tangents that meet outside the corner fall back to the cubic.
  EkEnvelope steep;
  AddPoints(steep, {{0, 0}, {0.5, 0.5, T::Mode1, -1}, {1, 1}});
  steep.Points[1]->SmoothX1 = 1;
  Computer computer(steep);
  ASSERT_EQ(computer.Items().Count(), 5);
  EXPECT_EQ(ItemAs<Computer::ItemBezier>(computer, 2), nullptr);
}

TEST_P(EnvelopeComputerTest, ZeroFromX) {
  EkEnvelope tail;
  AddPoints(tail, {{0, 1}, {0.5, 0}, {0.7, 0}, {1, 0}});
  EXPECT_EQ(Computer(tail).ZeroFromX, 0.5);
  EkEnvelope ends;
  // A zero stretch at the start does not count when the last point is above zero.
  AddPoints(ends, {{0, 0}, {0.5, 0}, {1, 0.1}});
  EXPECT_EQ(Computer(ends).ZeroFromX, 1.7e308);
  EkEnvelope corner;
  AddPoints(corner, {{0, 1}, {0.5, 1}, {0.6, 0}, {1, 0}});
  corner.Points[2]->SmoothX1 = 0.5;
  double start, end;
  corner.GetSmoothingBounds(2, start, end);
  // Smoothing rounds the point at 0.6, so the curve reaches zero only where the rounding ends, not
  // at the point.
  EXPECT_EQ(Computer(corner).ZeroFromX, end);
}

TEST_P(EnvelopeComputerTest, InvalidTypeLeavesOneConstant) {
  EkEnvelope e;
  e.MinY = -1;
  e.MaxY = 3;
  AddPoints(e, {{0, 0}, {0.5, 1}, {0.75, 0, 9}, {1, 1}});
  // Built from an empty envelope first and then rebuilt, because a constructor that throws would
  // leave no computer to examine.
  EkEnvelopeComputer computer(EkEnvelope{});
  try {
    computer.Build(e);
    FAIL() << "no exception";
  } catch (const EkException& ex) {
    EXPECT_EQ(ex.Message().Utf8(), "Invalid control point type.");
    EXPECT_EQ(ex.Code(), 0);
  }
  ASSERT_EQ(computer.Items().Count(), 1);
  // 1 is the middle of the range -1..3. The failed Build leaves a computer that can still be read
  // and rendered.
  EXPECT_EQ(computer.GetValue(0.9), 1);
  float out[4];
  computer.RenderFloat(out, 0.5, 0.25, 4);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_THROW(e.GetValue(0.5), EkException);
}

TEST_P(EnvelopeComputerTest, RenderSteps) {
  EkEnvelope e;
  AddPoints(e, {{0, 0}, {1, 1}});
  Computer computer(e);
  // The nines show whether a refused step has written anything before it threw.
  double out[4] = {9, 9, 9, 9};
  for (double dx : {-0.1, std::nan(""), HUGE_VAL})
    EXPECT_THROW(computer.RenderDouble(out, 0, dx, 4), EkException) << dx;
  EXPECT_EQ(out[0], 9);
  // A step of zero is allowed and repeats the value at the start x.
  computer.RenderDouble(out, 0.5, 0, 4);
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>(4, 0.5)));
  computer.RenderDouble(out, 0.1, 1e-300, 4);  // a run count far beyond int32
  EXPECT_NEAR(out[3], 0.1, 1e-12);
  // Counts of zero and below write nothing; a sample 3 rendered here would be 1, not the 0.1 left
  // from the call before.
  computer.RenderDouble(out, 0, 0.5, 0);
  computer.RenderDouble(out, 0, 0.5, -3);
  EXPECT_NEAR(out[3], 0.1, 1e-12);
}

// A random envelope of every type, curvature and smoothing.
EkEnvelope RandomEnvelope(int points, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  EkEnvelope e;
  e.MinX = -1;
  e.MaxX = 2;
  for (int i = 0; i < points; ++i) {
    EkEnvelopePoint* p = new EkEnvelopePoint;
    // Each point stays within 0.2 to 0.8 of its own slot, so x ascends and neighbours are at least
    // 0.4 of a slot apart.
    p->x = e.MinX + (e.MaxX - e.MinX) * (i + 0.2 + 0.6 * unit(rng)) / points;
    // About a tenth of the points lie exactly on zero.
    p->y = unit(rng) < 0.1 ? 0 : unit(rng);
    p->Type = static_cast<int32_t>(rng() % 8);
    p->c = 2 * unit(rng) - 1;
    p->cx = 2 * unit(rng) - 1;
    p->Flags = static_cast<int32_t>(rng() % 16);
    if (unit(rng) < 0.5) p->SmoothX1 = unit(rng);
    p->SmoothX2 = unit(rng);
    p->SmoothingType = static_cast<int32_t>(rng() % 2);
    e.Points.Add(p);
  }
  return e;
}

TEST_P(EnvelopeComputerTest, RenderingMatchesValuesAndSeeksBack) {
  EkEnvelope e = RandomEnvelope(200, 7);
  Computer computer(e);
  // A second computer supplies the expected values, so its GetValue calls do not disturb the
  // position of the one that renders.
  Computer reference(e);
  // The samples run from -1.05 to about 2.05, past both ends of the range -1..2.
  double x0 = -1.05, dx = 3.1 / 1000;
  std::vector<double> out(1000);
  std::vector<float> outFloat(1000);
  computer.RenderDouble(out.data(), x0, dx, 1000);
  computer.RenderFloat(outFloat.data(), x0, dx, 1000);  // seeks back by itself
  int compared = 0;
  for (int i = 0; i < 1000; ++i) {
    double x = x0 + i * dx;
    // Skip samples next to a discontinuity: the renderer's position is a sum.
    if (std::fabs(reference.GetValue(x - 1e-9) - reference.GetValue(x + 1e-9)) > 1e-6) continue;
    double v = reference.GetValue(x);
    ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(out[i], v, 1e-9) << i;
    // The float tolerance grows with the value, as the rounding error of a float does.
    EXPECT_NEAR(outFloat[i], v, 1e-6 * (1 + std::fabs(v))) << i;
    ++compared;
  }
  // Guards against a curve so broken up that the skip above leaves little to compare.
  EXPECT_GT(compared, 900);
  // Going back without Seek still gives the curve's value.
  double at01 = reference.GetValue(0.1);
  // Moves the computer forward, so that the next read has to go back; the result must then be
  // identical, not just close.
  reference.GetValue(0.9);
  EXPECT_EQ(reference.GetValue(0.1), at01);
}

TEST(EnvelopeItemTest, ExponentialStaysFiniteAtItsEnds) {
  EkEnvelopePoint a = Point(0.1, 0.3), b = Point(0.7, 0.9);
  for (double c : {-1.0, -0.3, 0.4, 1.0}) {
    Computer::ItemExponencial item(a, b, c);
    // Includes the doubles directly next to 0.1 and 0.7 on the outside, and points a little
    // further out; the values must stay within the two y values.
    for (double x : {0.1 - 1e-17, 0.1, 0.0999999, 0.7, 0.7 + 1e-16, 0.70001}) {
      double v = item.ValueAt(x);
      EXPECT_TRUE(std::isfinite(v)) << c << " " << x;
      EXPECT_GE(v, 0.3);
      EXPECT_LE(v, 0.9 + 1e-15);
    }
  }
}

}  // namespace
