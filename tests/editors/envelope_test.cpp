/*
 * Checks the envelope's data from XML text to curve geometry: reading and writing points, keeping
 * them in range and order, smoothing ranges, selection, copies, float lists and the stairs count.
 * Many of the tests are tables whose rows name an input and the exact result. XML passes through a
 * serializer whose first member selects writing (true) or reading (false), and the same Serialize
 * call serves both directions. Reads that fail must throw with a precise message and leave the
 * target as it was, so those tests fill the target first. The tests share no state; each one
 * builds its own points and envelopes.
 */
#include "core/ek_exception.h"
#include "editors/ek_editor_input.h"
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_computer.h"
#include "editors_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace editors_test;

namespace {

constexpr int32_t kNewFlags = EkEnvelopePoint::LockSides | EkEnvelopePoint::Proportional;

// The point starts with its defaults, so attributes missing from the text show what a new point
// holds. The parsed item must outlive the Serialize call, as the serializer only has a pointer to
// it.
EkEnvelopePoint ReadPoint(const std::string& xml) {
  auto item = ParseXml(xml);
  EkEnvelopePoint point;
  EkXmlSerializer s{false, item.get()};
  point.Serialize(s);
  return point;
}

// Keeps the order of the list, so a comparison checks the sorting along with the values.
std::vector<double> Xs(const EkEnvelope& envelope) {
  std::vector<double> xs;
  for (const EkEnvelopePoint* p : envelope.Points) xs.push_back(p->x);
  return xs;
}

TEST(EditorInputTest, FiniteNumbersAndRefusals) {
  struct Row {
    const char* text;
    double value;
  };
  // The longest leading decimal number counts and the rest is ignored: "7e2x" is 700, and "0x10"
  // stops at the x and gives 0. Text without a number is 0 and no error, and so is a value too
  // small for a double such as 1e-400.
  for (const Row& row : {Row{"0.5", 0.5}, Row{" 2.5abc", 2.5}, Row{"", 0}, Row{"abc", 0}, Row{"+3", 3},
                         Row{"-.25", -0.25}, Row{"1e-400", 0}, Row{"7e2x", 700}, Row{"--1", 0}, Row{"0x10", 0},
                         Row{"1.7976931348623157e308", 1.7976931348623157e308}}) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(EkReadFiniteNumber(row.text, "a"), row.value);
  }
  // Written infinities and NaNs are refused in any case of letters, and so are numbers that
  // overflow a double.
  for (const char* text : {"nan", "-inf", "Infinity", "1e999", "-1e309", "NAN(1)"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(EkReadFiniteNumber(text, "a"), EkException);
  }
  EXPECT_EQ(ExceptionMessage([] { EkReadFiniteNumber("nan", "x"); }), "Invalid number (nan) in attribute (x).");
  // A message quotes at most 32 characters of the bad text, here "inf" and 29 of the 100 zeros, so
  // a long attribute cannot blow it up.
  std::string longText = "inf" + std::string(100, '0');
  EXPECT_EQ(ExceptionMessage([&] { EkReadFiniteNumber(EkString(longText.c_str()), "y"); }),
            "Invalid number (" + longText.substr(0, 32) + ") in attribute (y).");
}

TEST(EnvelopePointTest, ReadsAttributesByTheRules) {
  struct Row {
    const char* xml;
    int32_t type, flags;
    double c, cx;
  };
  // Without a Type, the presence of c decides: Mode 3 with it, Mode 2 without. An unknown type
  // name falls back to Mode 1. Curvature is clamped to -1 to 1. Flags keeps its low byte, so 300
  // becomes 0x2C and -1 becomes 0xFF, and it overrides fixed, which otherwise adds 0x01 to the
  // default 0x0C. Names are matched without regard to case.
  const Row rows[] = {
      {R"(<Point fixed="1"/>)", EkEnvelopePointType::Mode2, 0x0D, 0, 0},
      {R"(<Point/>)", EkEnvelopePointType::Mode2, 0x0C, 0, 0},
      {R"(<Point c="2.5" cx="-7"/>)", EkEnvelopePointType::Mode3, 0x0C, 1, -1},
      {R"(<Point c="0.3"/>)", EkEnvelopePointType::Mode3, 0x0C, 0.3, 0},
      {R"(<Point Type="free 1"/>)", EkEnvelopePointType::Free1, 0x0C, 0, 0},
      {R"(<Point Type="12" c="0.5"/>)", EkEnvelopePointType::Mode1, 0x0C, 0.5, 0},
      {R"(<Point Type=""/>)", EkEnvelopePointType::Mode1, 0x0C, 0, 0},
      {R"(<Point Flags="300" fixed="1"/>)", EkEnvelopePointType::Mode2, 0x2C, 0, 0},
      {R"(<Point Flags="-1"/>)", EkEnvelopePointType::Mode2, 0xFF, 0, 0},
      {R"(<Point FLAGS="0" TYPE="PULSES"/>)", EkEnvelopePointType::Pulses, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.xml);
    EkEnvelopePoint p = ReadPoint(row.xml);
    EXPECT_EQ(p.Type, row.type);
    EXPECT_EQ(p.Flags, row.flags);
    EXPECT_EQ(p.c, row.c);
    EXPECT_EQ(p.cx, row.cx);
  }
}

TEST(EnvelopePointTest, FixedPointReadsAndWritesBackWithoutSmoothX2) {
  EkEnvelopePoint p =
      ReadPoint(R"(<Point x="0.5" y="0.2" c="0.3" fixed="1" SmoothX1="0.4" SmoothX2="0.9" SmoothingType="mode 2"/>)");
  EXPECT_EQ(p.x, 0.5);
  EXPECT_EQ(p.y, 0.2);
  EXPECT_EQ(p.Type, EkEnvelopePointType::Mode3);
  EXPECT_EQ(p.Flags, 0x0D);
  EXPECT_EQ(p.SmoothingType, EkEnvelopeSmoothing::Mode2);
  EXPECT_EQ(p.SmoothX1, 0.4);
  EXPECT_EQ(p.SmoothX2, 0.4);  // LockSides: SmoothX2 is neither read nor written

  EkXmlItem out;
  out.SetName("Point");
  EkXmlSerializer s{true, &out};
  p.Serialize(s);
  // The old fixed attribute is not written again; its bit travels in Flags, where 0x0D is 13. The
  // zero cx is left out, and numbers get twelve decimals.
  EXPECT_EQ(XmlText(out), R"(<Point c="0.300000000000" Flags="13" SmoothingType="Mode 2" SmoothX1="0.400000000000" )"
                          R"(Type="Mode 3" x="0.500000000000" y="0.200000000000"/>)");
}

TEST(EnvelopePointTest, SmallValuesAreNotWrittenAndSmoothingIsClamped) {
  EkEnvelopePoint p;
  p.x = 1e-60;
  p.y = 0.75;
  // 8 + 32 + 128 = 168, the number expected in the Flags attribute below.
  p.Flags = 0x08 | 0x20 | 0x80;  // no LockSides; the meaningless bits travel too
  p.SmoothX1 = 0.25;
  p.SmoothX2 = 0.5;
  // The element already carries x and cx. Leaving out a value that is practically zero is not
  // enough then: the old attribute has to be removed, or the next read would bring 0.9 back.
  auto item = ParseXml(R"(<Point x="0.9" cx="0.1"/>)");
  EkXmlSerializer s{true, item.get()};
  p.Serialize(s);
  EXPECT_EQ(Attribute(*item, "x"), "<none>");
  EXPECT_EQ(Attribute(*item, "cx"), "<none>");
  EXPECT_EQ(Attribute(*item, "SmoothX2"), "0.500000000000");
  EXPECT_EQ(Attribute(*item, "Flags"), "168");
  EkEnvelopePoint back = ReadPoint(XmlText(*item));
  EXPECT_EQ(back.x, 0.0);
  EXPECT_EQ(back.Flags, 168);
  EXPECT_EQ(back.SmoothX2, 0.5);

  // Flags 0 switches LockSides off, so SmoothX2 is read by itself and both values show their
  // clamping to 0 to 1.
  EkEnvelopePoint far = ReadPoint(R"(<Point Flags="0" SmoothX1="-3" SmoothX2="7"/>)");
  EXPECT_EQ(far.SmoothX1, 0.0);
  EXPECT_EQ(far.SmoothX2, 1.0);
}

TEST(EnvelopePointTest, Descriptions) {
  struct Row {
    int32_t type;
    double cx, c;
    const char* text;
  };
  using T = EkEnvelopePointType;
  // Percentages are rounded, so 0.295 reads "30%", and Free 1 puts cx before c. Stairs and pulses
  // show the count that c stands for, with a singular for 1. Smooth types and numbers outside the
  // known types have no description.
  for (const Row& row : {Row{T::Mode1, 0, 0.25, "25%"}, Row{T::Mode2, 0, -0.5, "-50%"}, Row{T::Mode3, 0, 0.295, "30%"},
                         Row{T::Free1, 0.25, -0.5, "25% x -50%"}, Row{T::Stairs, 0, 0.1, "1 stair"},
                         Row{T::Stairs, 0, 0.3, "6 stairs"}, Row{T::Pulses, 0, 1, "64 pulses"},
                         Row{T::Pulses, 0, 0, "1 pulse"}, Row{T::Smooth2, 0, 0.5, ""}, Row{9, 0, 0.5, ""}}) {
    EkEnvelopePoint p;
    p.Type = row.type;
    p.cx = row.cx;
    p.c = row.c;
    EXPECT_EQ(p.GetDescription().Utf8(), row.text) << row.type << " " << row.c;
  }
}

TEST(EnvelopePointTest, StraightnessFollowsTheTypeMask) {
  EkEnvelopePoint p;
  p.Type = EkEnvelopePointType::Mode1;
  p.cx = 0.5;  // not used by Mode 1
  EXPECT_TRUE(p.IsStraight());
  p.Type = EkEnvelopePointType::Free1;
  EXPECT_FALSE(p.IsStraight());
  p.cx = 0;
  // The limit for a straight segment lies between 1e-21 and 1e-19, so tiny remainders of a
  // calculation do not count as curvature.
  p.c = 1e-21;
  EXPECT_TRUE(p.IsStraight());
  p.c = 1e-19;
  EXPECT_FALSE(p.IsStraight());
  EXPECT_EQ(EkEnvelopePoint::PointTypeProperties[EkEnvelopePointType::Free1].Mask, 3);
  EXPECT_STREQ(EkEnvelopePoint::PointTypeProperties[EkEnvelopePointType::Mode3].HelpText,
               "Very slow, very high curvature freedom.");
}

TEST(EnvelopeXmlTest, BytesAndPointsRoundTrip) {
  EkEnvelope envelope;
  envelope.DrawingMode = 1;
  envelope.SnapToGridY = 1;
  AddPoints(envelope, {{0, 0.1}, {0.5, 1, EkEnvelopePointType::Free1, 0.4}, {1, 0}});
  envelope.Points[1]->cx = -0.2;
  envelope.Points[1]->SmoothX1 = 0.3;
  envelope.Points[1]->SmoothX2 = 0.3;  // LockSides: written once, read back for both
  envelope.Points[1]->Flags |= EkEnvelopePoint::Selected;
  // The stale SnapToGridX must disappear because the envelope's value is 0, while the foreign
  // child element has to survive the save.
  auto item = ParseXml(R"(<Envelope SnapToGridX="1"><Other/></Envelope>)");
  EkXmlSerializer save{true, item.get()};
  envelope.Serialize(save);
  EXPECT_EQ(Attribute(*item, "DrawingMode"), "1");
  EXPECT_EQ(Attribute(*item, "SnapToGridX"), "<none>");
  ASSERT_EQ(item->SubItems().Count(), 4);
  EXPECT_EQ(item->SubItems()[0]->GetName().Utf8(), "Other");  // new points go after what was there

  EkEnvelope back;
  // Loading replaces the points, so this one may not show up among the three that are read.
  AddPoints(back, {{0.3, 0.3}});
  EkXmlSerializer load{false, item.get()};
  back.Serialize(load);
  EXPECT_EQ(back.DrawingMode, 1);
  EXPECT_EQ(back.SnapToGridX, 0);
  EXPECT_EQ(back.SnapToGridY, 1);
  ASSERT_EQ(back.Points.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const EkEnvelopePoint& a = *envelope.Points[i];
    const EkEnvelopePoint& b = *back.Points[i];
    // Exact comparison works because the values have few decimals: the twelve that are written
    // parse back to the same double.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.Flags, b.Flags);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.SmoothX1, b.SmoothX1);
    EXPECT_EQ(a.SmoothX2, b.SmoothX2);
  }
  // A present byte counts by its value; reading clamps points into the ranges.
  auto other = ParseXml(R"(<e DrawingMode="0" SnapToGridX="5"><point x="0.5" y="0.5"/><Point x="3" y="-2"/></e>)");
  EkEnvelope clamped;
  EkXmlSerializer l2{false, other.get()};
  clamped.Serialize(l2);
  EXPECT_EQ(clamped.DrawingMode, 0);
  EXPECT_EQ(clamped.SnapToGridX, 1);
  EXPECT_EQ(Xs(clamped), (std::vector<double>{0.5, 1}));
  EXPECT_EQ(clamped.Points[1]->y, 0.0);
}

TEST(EnvelopeXmlTest, RefusedElementsLeaveTheEnvelopeUnchanged) {
  std::string many;
  for (int i = 0; i < kEkMaxEnvelopePoints; ++i) many += "<Point/>";
  struct Row {
    std::string xml;
    std::string message;
  };
  const Row rows[] = {
      {R"(<e DrawingMode="1"><Point x="0.5"/><Point x="nan"/></e>)", "Invalid number (nan) in attribute (x)."},
      {R"(<e><Point y="inf"/></e>)", "Invalid number (inf) in attribute (y)."},
      {R"(<e><Point c="1e999"/></e>)", "Invalid number (1e999) in attribute (c)."},
      {R"(<e><Point SmoothX1="-nan" Flags="0"/></e>)", "Invalid number (-nan) in attribute (SmoothX1)."},
      {"<e>" + many + "<Point/></e>", "Envelope has too many points (65537); at most 65536."},
  };
  for (const Row& row : rows) {
    EkEnvelope envelope;
    envelope.SnapToGridY = 1;
    envelope.AddEndPoints(0.25, 0.75);
    auto item = ParseXml(row.xml);
    EkXmlSerializer s{false, item.get()};
    EXPECT_EQ(ExceptionMessage([&] { envelope.Serialize(s); }), row.message);
    EXPECT_EQ(envelope.DrawingMode, 0);
    EXPECT_EQ(envelope.SnapToGridY, 1);
    ASSERT_EQ(envelope.Points.Count(), 2);
    EXPECT_EQ(envelope.Points[1]->y, 0.75);
  }
  // Exactly the limit of 65536 points is accepted; the last row above has one more and is refused.
  auto full = ParseXml("<e>" + many + "</e>");
  EkEnvelope envelope;
  EkXmlSerializer s{false, full.get()};
  envelope.Serialize(s);
  EXPECT_GT(envelope.Points.Count(), 0);  // accepted; Normalize then drops the points it cannot keep apart
}

TEST(EnvelopeTest, NormalizeClampsSeparatesAndSorts) {
  EkEnvelope e;
  AddPoints(e, {{0.2, 0}, {0.5, 0}, {0.4, 0}});
  e.Normalize();
  // The point at 0.5 stands before one at 0.4 and is moved to 1e-10 below it instead of changing
  // places with it. The comparison is exact, so the expected value is computed by the same
  // subtraction.
  EXPECT_EQ(Xs(e), (std::vector<double>{0.2, 0.4 - 1e-10, 0.4}));

  EkEnvelope atEnd;
  AddPoints(atEnd, {{0, 0}, {1, 0, 0, 0, EkEnvelopePoint::FixedX}, {1, 0}});
  atEnd.Normalize();
  EXPECT_EQ(Xs(atEnd), (std::vector<double>{0, 1}));  // the movable one cannot go past MaxX

  EkEnvelope fixed;
  // FixedX and Locked points keep their x and are put in order, whereas the free point at (2, 5)
  // is clamped to (1, 1).
  AddPoints(fixed, {{0.6, 0, 0, 0, EkEnvelopePoint::FixedX}, {0.3, 0, 0, 0, EkEnvelopePoint::Locked}, {2, 5}});
  fixed.Normalize();
  EXPECT_EQ(Xs(fixed), (std::vector<double>{0.3, 0.6, 1}));
  EXPECT_EQ(fixed.Points[2]->y, 1.0);

  EkEnvelope inverted;
  // With the limits the wrong way round, the minimum wins: even a FixedX point at 1.5 ends at 2.
  inverted.MinX = 2;
  inverted.MaxX = 1;
  AddPoints(inverted, {{1.5, 0, 0, 0, EkEnvelopePoint::FixedX}});
  inverted.Normalize();
  EXPECT_EQ(Xs(inverted), (std::vector<double>{2}));
}

TEST(EnvelopeTest, SortEndsForTwoFullyFixedPointsAtOneX) {
  constexpr int32_t kBoth = EkEnvelopePoint::FixedX | EkEnvelopePoint::FixedY;
  EkEnvelope e;
  // Two points that may not move in x or y share one x, so a sort that tried to order them by
  // their flags could swap them forever. They keep their given order, and the free point at the
  // same x goes before them.
  AddPoints(e, {{0.5, 0.1, 0, 0, kBoth}, {0.5, 0.2, 0, 0, kBoth}, {0.5, 0.3}, {0.2, 0.4}});
  e.SortPoints();
  std::vector<double> ys;
  for (const EkEnvelopePoint* p : e.Points) ys.push_back(p->y);
  EXPECT_EQ(ys, (std::vector<double>{0.4, 0.3, 0.1, 0.2}));
}

TEST(EnvelopeTest, SegmentsDuplicatesAndSmoothing) {
  EkEnvelope two;
  EXPECT_EQ(two.FindSegment(0.5), 0);
  AddPoints(two, {{0, 0}, {1, 1}});
  // Positions before the first point give -1, and the x of the last point already counts as past
  // the end and gives the number of points, 2.
  for (auto [x, segment] : {std::pair{-0.5, -1}, {0.0, 0}, {0.5, 0}, {1.0, 2}}) EXPECT_EQ(two.FindSegment(x), segment);

  EkEnvelope dup;
  // Five points become three: the four at x 0 shrink to two, which keeps the jump from y 0 to y 1.
  AddPoints(dup, {{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0.5, 1}});
  dup.RemoveDuplicates();
  EXPECT_EQ(dup.Points.Count(), 3);

  EkEnvelope e;
  AddPoints(e, {{0.3, 0}, {0.5, 1}, {0.9, 0}});
  double left, right, start, end;
  // The point at 0.5 is 0.2 and 0.4 away from its neighbours, so the half distances are 0.1 and
  // 0.2. Proportional uses the smaller one on both sides, 0.4 to 0.6. Without that flag the right
  // side reaches 0.7.
  e.GetSmoothingRange(1, left, right);
  EXPECT_DOUBLE_EQ(left, 0.4);
  EXPECT_DOUBLE_EQ(right, 0.6);
  e.Points[1]->SmoothX1 = 0.5;
  e.Points[1]->SmoothX2 = 0.1;  // ignored under LockSides
  // The bounds are the range scaled by the smoothing values: 0.5 - 0.5 * 0.1 = 0.45 on the left
  // and, because LockSides applies SmoothX1 to both sides, 0.55 on the right.
  e.GetSmoothingBounds(1, start, end);
  EXPECT_DOUBLE_EQ(start, 0.45);
  EXPECT_DOUBLE_EQ(end, 0.55);
  e.Points[1]->Flags = EkEnvelopePoint::LockSides;
  e.GetSmoothingRange(1, left, right);
  EXPECT_DOUBLE_EQ(left, 0.4);
  EXPECT_DOUBLE_EQ(right, 0.7);
  e.GetSmoothingBounds(1, start, end);
  EXPECT_DOUBLE_EQ(start, 0.45);
  EXPECT_DOUBLE_EQ(end, 0.6);
  // The ends mirror their one neighbour, or take the other half distance.
  e.Points[0]->Flags = 0;
  e.GetSmoothingRange(0, left, right);
  EXPECT_DOUBLE_EQ(left, 0.2);
  EXPECT_DOUBLE_EQ(right, 0.4);
  // The last point's range extends to 1.1, past MaxX; it is not clamped.
  e.GetSmoothingRange(2, left, right);
  EXPECT_DOUBLE_EQ(left, 0.7);
  EXPECT_DOUBLE_EQ(right, 1.1);
}

TEST(EnvelopeTest, SelectionDeletionAndCopies) {
  EkEnvelope e;
  e.AddEndPoints(0.25, 0.75);
  EXPECT_EQ(e.Points[0]->Flags, 0x0D);
  EXPECT_EQ(e.Points[1]->x, 1.0);
  AddPoints(e, {{0.5, 0.5, 0, 0, EkEnvelopePoint::FixedY}, {0.6, 0.5, 0, 0, EkEnvelopePoint::Locked}, {0.7, 0.1}});
  e.SelectAll();
  EXPECT_EQ(e.CountSelected(), 5);
  // Fixed points survive a deletion even when selected, but a Locked one is removed like a free
  // one.
  e.DeleteSelected();
  ASSERT_EQ(e.Points.Count(), 3);  // the two end points and the FixedY one
  EXPECT_EQ(e.Points[2]->y, 0.5);
  e.DeselectAll();
  EXPECT_EQ(e.CountSelected(), 0);

  e.MinY = -1;
  e.SnapToGridX = 1;
  EkEnvelope copy;
  copy = e;
  EkEnvelope points;
  points.AssignPoints(e);
  // Changing the source afterwards proves that both copies own their points instead of sharing
  // pointers.
  e.Points[0]->y = 0.9;
  EXPECT_EQ(copy.Points[0]->y, 0.25);
  EXPECT_EQ(points.Points[0]->y, 0.25);
  EXPECT_EQ(copy.MinY, -1.0);
  EXPECT_EQ(copy.SnapToGridX, 1);
  EXPECT_EQ(points.MinY, 0.0);  // points only
}

TEST(FloatListTest, WritesSixDecimalsAndReadsAllOrNothing) {
  float values[4] = {1, -0.5f, 0.125f, 0};
  EkXmlItem item;
  EkXmlSerializer save{true, &item};
  // The last argument is the index of the first name, so the four values go to Item2 to Item5.
  save.SerializeFloats(values, 4, "Item", 2);
  EXPECT_EQ(Attribute(item, "Item2"), "1.000000");
  EXPECT_EQ(Attribute(item, "Item3"), "-0.500000");
  EXPECT_EQ(Attribute(item, "Item5"), "0.000000");

  // A child element wins over an attribute of the same name, so Item0 is 7 and not 0.5. Text that
  // is no number and a missing entry both give 0 and do not leave the 9 in place.
  auto element = ParseXml(R"(<e Item0="0.5" Item2="x"><Item1 value="-2"/><Item0 value="7"/></e>)");
  float read[4] = {9, 9, 9, 9};
  EkXmlSerializer load{false, element.get()};
  load.SerializeFloats(read, 4, "Item", 0);
  EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{7, -2, 0, 0}));

  struct Row {
    const char* xml;
    const char* message;
  };
  for (const Row& row :
       {Row{R"(<e Item0="1"><Item3/></e>)", "Could not find required attribute (value)."},
        Row{R"(<e Item0="1" Item2="1e39"/>)", "Invalid number (1e39) in attribute (Item2)."},
        Row{R"(<e Item0="1"><Item1 value="-inf"/></e>)", "Invalid number (-inf) in attribute (Item1)."}}) {
    auto bad = ParseXml(row.xml);
    float kept[32];
    for (float& v : kept) v = 3;
    EkXmlSerializer s{false, bad.get()};
    EXPECT_EQ(ExceptionMessage([&] { s.SerializeFloats32(kept, "Item", 0); }), row.message);
    EXPECT_EQ(kept[0], 3.0f);
  }
}

TEST(EnvelopeComputerTest, StairsCount) {
  struct Row {
    double c;
    int32_t n;
  };
  // The counts match 64 * c * c, rounded and kept within 1 to 64: 0.18 gives 2.07 and so 2, 0.3
  // gives 5.76 and so 6. The square makes the sign irrelevant, and NaN gives the lower limit.
  for (const Row& row : {Row{0, 1}, Row{0.08, 1}, Row{0.1, 1}, Row{0.15, 1}, Row{0.18, 2}, Row{0.2, 3}, Row{0.3, 6},
                         Row{1, 64}, Row{-1, 64}, Row{5, 64}, Row{std::nan(""), 1}})
    EXPECT_EQ(EkEnvelopeComputer::StairsCount(row.c), row.n) << row.c;
}

}  // namespace
