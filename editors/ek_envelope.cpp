/*
 * Keeps an envelope's control points inside its ranges, edits them and moves them to and from XML.
 * Saving goes from the envelope through the serializer to each point; loading takes the same path
 * and ends in Normalize, which clamps and separates what was read. The other editing methods
 * change the list in place and do not call Normalize themselves. Curve values come from an
 * EkEnvelopeComputer built from the points, which in turn asks the envelope for the smoothing
 * bounds of its corners.
 */
#include "editors/ek_envelope.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "editors/ek_editor_input.h"
#include "editors/ek_envelope_computer.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <cmath>

// Indexed by Type, so the rows must follow the order of the enumeration. The masks combine
// PropertyBits: 6 is UsesC | HandleOnCurve, 3 is UsesCx | UsesC. The two rows with 4 use no
// curvature, which is how the envelope computer recognises its smooth segments.
const EkEnvelopePoint::TypeProperties EkEnvelopePoint::PointTypeProperties[EkEnvelopePointType::Count] = {
    {6, "Fastest, minimal curvature freedom."},
    {6, "Fast, average curvature freedom."},
    {6, "Very slow, very high curvature freedom."},
    {3, "Normal speed, curvature adjustable in both axes."},
    {4, "Fast, no curvature, provides smooth connection between neighboring segments."},
    {4, "Fast, no curvature, provides smooth connection between neighboring segments."},
    {2, "Stairs-like image, curvature controls number of stairs."},
    {2, "Pulses, curvature controls number of pulses."},
};

const char* const EkEnvelopePoint::SmoothingHelpTexts[EkEnvelopeSmoothing::Count] = {
    "Slower, but usually gives less unnecessary curving.",
    "Faster, but can give unnecessary curving.",
};

namespace {

// Stands for the distance to a missing neighbour, so that the minimum in GetSmoothingRange falls
// on the side that exists.
constexpr double kHuge = 1.7e308;

double RoundHalfUp(double v) { return EkRoundHalfUp(v); }

// The low byte of a decimal integer attribute.
int32_t ReadLowByte(const EkXmlItem& item, const EkString& name) {
  // Higher bits are dropped rather than refused: 268 reads as 12.
  return static_cast<int32_t>(static_cast<uint64_t>(item.GetAttribute(name).ToInteger(10)) & 0xFF);
}

}  // namespace

// ---- points ---------------------------------------------------------------

bool EkEnvelopePoint::IsStraight() const {
  // A type outside the table gets an empty mask and therefore counts as straight.
  int32_t mask = Type >= 0 && Type < EkEnvelopePointType::Count ? PointTypeProperties[Type].Mask : 0;
  if ((mask & UsesCx) != 0 && std::fabs(cx) >= 1e-20) return false;
  if ((mask & UsesC) != 0 && std::fabs(c) >= 1e-20) return false;
  return true;
}

EkString EkEnvelopePoint::GetDescription() const {
  // Halves go upward for negative values too: 0.125 shows as 13%, -0.125 as -12%.
  auto percent = [](double v) { return static_cast<int64_t>(RoundHalfUp(100.0 * v)); };
  switch (Type) {
    case EkEnvelopePointType::Mode1:
    case EkEnvelopePointType::Mode2:
    case EkEnvelopePointType::Mode3: return EkFormat("{0}%", percent(c));
    case EkEnvelopePointType::Free1: return EkFormat(EkTranslate("{0}% x {1}%"), percent(cx), percent(c));
    case EkEnvelopePointType::Stairs:
    case EkEnvelopePointType::Pulses: {
      bool stairs = Type == EkEnvelopePointType::Stairs;
      // The count comes from the function that also shapes the segment, so label and curve agree:
      // c = 0.5 gives 64 * 0.25 = 16 stairs. The sign of c has no effect.
      int32_t n = EkEnvelopeComputer::StairsCount(c);
      if (n < 2) return EkTranslate(stairs ? "1 stair" : "1 pulse");
      return EkFormat(EkTranslate(stairs ? "{0} stairs" : "{0} pulses"), n);
    }
    default: return EkString();
  }
}

void EkEnvelopePoint::Serialize(EkXmlSerializer& serializer) {
  EkXmlItem& item = *serializer.Item;
  if (serializer.Saving) {
    EkWriteEditorDouble(item, "x", x);
    EkWriteEditorDouble(item, "y", y);
    EkWriteEditorDouble(item, "c", c);
    EkWriteEditorDouble(item, "cx", cx);
    item.SetAttribute("Type", EkEnvelopePointTypeName(Type));
    item.SetAttributeInteger("Flags", Flags & 0xFF);
    item.SetAttribute("SmoothingType", EkEnvelopeSmoothingName(SmoothingType));
    EkWriteEditorDouble(item, "SmoothX1", SmoothX1);
    if ((Flags & LockSides) == 0) EkWriteEditorDouble(item, "SmoothX2", SmoothX2);
    return;
  }
  // x and y are not clamped here because a point does not know the envelope's ranges; Normalize
  // does it after loading.
  x = EkReadFiniteAttribute(item, "x");
  y = EkReadFiniteAttribute(item, "y");
  c = std::clamp(EkReadFiniteAttribute(item, "c"), -1.0, 1.0);
  cx = std::clamp(EkReadFiniteAttribute(item, "cx"), -1.0, 1.0);
  // The fallback depends on c, so c has to be read before the type.
  if (item.FindAttributeIndex("Type") >= 0)
    Type = EkEnvelopePointType::Parse(item.GetAttribute("Type"));
  else
    Type = std::fabs(c) < 1e-50 ? EkEnvelopePointType::Mode2 : EkEnvelopePointType::Mode3;
  // Only the low byte comes from the XML; bits above it keep their value in the point.
  if (item.FindAttributeIndex("Flags") >= 0) {
    Flags = (Flags & ~0xFF) | ReadLowByte(item, "Flags");
  } else {
    Flags = (Flags & ~0xFF) | ReadLowByte(item, "fixed");
    Flags |= LockSides | Proportional;
  }
  SmoothingType = EkEnvelopeSmoothing::Parse(item.GetAttribute("SmoothingType"));
  SmoothX1 = std::clamp(EkReadFiniteAttribute(item, "SmoothX1"), 0.0, 1.0);
  // Tests the flags just read, so this must stay below the block that sets them.
  if ((Flags & LockSides) != 0)
    SmoothX2 = SmoothX1;
  else
    SmoothX2 = std::clamp(EkReadFiniteAttribute(item, "SmoothX2"), 0.0, 1.0);
}

void EkXmlSerializer::SerializePoints(EkList<EkEnvelopePoint, 2>& points, const EkString& name, bool clear) {
  if (Saving) {
    EkXmlItem* parent = Item;
    for (EkEnvelopePoint* point : points) {
      EkXmlSerializer child{true, new EkXmlItem(parent, name)};
      point->Serialize(child);
    }
    return;
  }
  // Counting first refuses an oversized list before a single point is allocated.
  int32_t count = 0;
  for (EkXmlItem* sub : Item->SubItems())
    if (sub->GetName().CompareNoCase(name) == 0) ++count;
  if (count > kEkMaxEnvelopePoints)
    throw EkException(
        EkFormat(EkTranslate("Envelope has too many points ({0}); at most {1}."), count, kEkMaxEnvelopePoints));
  // Points are gathered in a local list, so an exception from a bad number leaves the caller's
  // list untouched.
  EkList<EkEnvelopePoint, 2> read;
  for (EkXmlItem* sub : Item->SubItems()) {
    if (sub->GetName().CompareNoCase(name) != 0) continue;
    EkEnvelopePoint* point = new EkEnvelopePoint;
    // Added before it is read, so the list already owns the point if Serialize throws.
    read.Add(point);
    EkXmlSerializer child{false, sub};
    point->Serialize(child);
  }
  if (clear) points.Clear();
  read.MoveTo(points);
}

// ---- envelope --------------------------------------------------------------

EkEnvelope& EkEnvelope::operator=(const EkEnvelope& other) {
  if (this == &other) return *this;
  AssignPoints(other);
  MinX = other.MinX;
  MaxX = other.MaxX;
  MinY = other.MinY;
  MaxY = other.MaxY;
  DrawingMode = other.DrawingMode;
  SnapToGridX = other.SnapToGridX;
  SnapToGridY = other.SnapToGridY;
  return *this;
}

void EkEnvelope::AssignPoints(const EkEnvelope& other) {
  if (this == &other) return;
  Points = other.Points;  // the owned list copies each point
}

void EkEnvelope::Normalize() {
  // 1. Clamp into the ranges (an inverted range gives its lower bound) and
  // note whether the order broke.
  double mark = MinX;
  // Once a point lies left of its predecessor, mark becomes MaxX + 1, which no clamped x can
  // reach, so it stays there as the signal for pass 3. With the range 0..1 and x = 0.2, 0.6, 0.4
  // it runs 0.2, 0.6, 2.
  for (EkEnvelopePoint* p : Points) {
    p->x = std::max(MinX, std::min(p->x, MaxX));
    p->y = std::max(MinY, std::min(p->y, MaxY));
    if (p->x >= mark)
      mark = p->x;
    else
      mark = MaxX + 1.0;
  }
  // 2. Keep movable points apart from their neighbours; one that cannot stay
  // inside the range is dropped.
  for (int32_t i = 0; i < Points.Count();) {
    EkEnvelopePoint* p = Points[i];
    if ((p->Flags & (EkEnvelopePoint::FixedX | EkEnvelopePoint::Locked)) != 0) {
      ++i;
      continue;
    }
    // A movable point directly behind one at MaxX would land at MaxX + 1e-10 and is deleted. The
    // index then stays, because the next point has slid into its place.
    if (i > 0 && Points[i - 1]->x >= p->x) {
      p->x = Points[i - 1]->x + 1e-10;
      if (p->x > MaxX) {
        Points.DeleteAt(i);
        continue;
      }
    }
    // Pass 2 often mends the order by itself: of movable points at 0.2, 0.6, 0.4 the middle one
    // moves to 0.4 - 1e-10.
    if (i + 1 < Points.Count() && p->x >= Points[i + 1]->x) {
      p->x = Points[i + 1]->x - 1e-10;
      if (p->x < MinX) {
        Points.DeleteAt(i);
        continue;
      }
    }
    ++i;
  }
  // 3. Restore the order when pass 1 saw it broken.
  if (mark > MaxX) SortPoints();
}

void EkEnvelope::SortPoints() {
  // A point fixed in both axes goes after the other points of its x; two such
  // points keep their order, so the passes end.
  constexpr int32_t kFixed = EkEnvelopePoint::FixedX | EkEnvelopePoint::FixedY;
  // The callback returns 1 when a belongs after b. The tolerance is far below the 1e-10 spacing
  // set by Normalize, so points separated there still compare as different.
  Points.BubbleSort([](const EkEnvelopePoint& a, const EkEnvelopePoint& b) {
    double d = a.x - b.x;
    if (d > 1e-50) return 1;
    if (d < -1e-50) return 0;
    return (a.Flags & kFixed) == kFixed && (b.Flags & kFixed) != kFixed ? 1 : 0;
  });
}

// Compares neighbours only, so equal points must be adjacent. The first of a run survives with its
// own type, flags and smoothing.
void EkEnvelope::RemoveDuplicates() {
  for (int32_t i = 1; i < Points.Count();) {
    if (std::fabs(Points[i - 1]->x - Points[i]->x) < 1e-50 && std::fabs(Points[i - 1]->y - Points[i]->y) < 1e-50)
      Points.DeleteAt(i);
    else
      ++i;
  }
}

// Needs points in x order. For points at 0, 0.5 and 1, x = 0.5 gives 1 and x = 1 gives 3; where
// several points share x, the last of them is found.
int32_t EkEnvelope::FindSegment(double x) const {
  for (int32_t i = 0; i < Points.Count(); ++i)
    if (x < Points[i]->x) return i - 1;
  return Points.Count();
}

void EkEnvelope::GetSmoothingRange(int32_t index, double& left, double& right) const {
  int32_t n = Points.Count();
  double x = Points[index]->x;
  bool hasLeft = index > 0;
  bool hasRight = index + 1 < n;
  // The range reaches at most halfway to each neighbour, so adjacent corners cannot overlap. For a
  // point at 0.4 between 0 and 1, Proportional takes the smaller half, 0.2, on both sides and
  // gives 0.2..0.6; without it the range is 0.2..0.7.
  if ((Points[index]->Flags & EkEnvelopePoint::Proportional) != 0) {
    double hl = hasLeft ? x - (Points[index - 1]->x + x) / 2 : kHuge;
    double hr = hasRight ? (Points[index + 1]->x + x) / 2 - x : kHuge;
    double h = std::min(hl, hr);
    left = x - h;
    right = x + h;
    return;
  }
  left = hasLeft ? (Points[index - 1]->x + x) / 2 : x;
  right = hasRight ? (x + Points[index + 1]->x) / 2 : x;
  // An end point mirrors its only side, so its range extends beyond the curve's end.
  if (!hasLeft) left = x - (right - x);
  if (!hasRight) right = x + (x - left);
}

void EkEnvelope::GetSmoothingBounds(int32_t index, double& start, double& end) const {
  double left, right;
  GetSmoothingRange(index, left, right);
  const EkEnvelopePoint& p = *Points[index];
  // An amount of 0 puts the bound on the point, 1 at the edge of the range. With x = 0.4, range
  // 0.2..0.6 and both amounts 0.5, the corner spans 0.3 to 0.5.
  double s1 = p.SmoothX1;
  double s2 = (p.Flags & EkEnvelopePoint::LockSides) != 0 ? p.SmoothX1 : p.SmoothX2;
  start = (1 - s1) * p.x + s1 * left;
  end = (1 - s2) * p.x + s2 * right;
}

int32_t EkEnvelope::CountSelected() const {
  int32_t n = 0;
  for (const EkEnvelopePoint* p : Points)
    if ((p->Flags & EkEnvelopePoint::Selected) != 0) ++n;
  return n;
}

void EkEnvelope::SelectAll() {
  for (EkEnvelopePoint* p : Points) p->Flags |= EkEnvelopePoint::Selected;
}

void EkEnvelope::DeselectAll() {
  for (EkEnvelopePoint* p : Points) p->Flags &= ~EkEnvelopePoint::Selected;
}

void EkEnvelope::DeleteSelected() {
  for (int32_t i = 0; i < Points.Count();) {
    int32_t f = Points[i]->Flags;
    if ((f & EkEnvelopePoint::Selected) != 0 && (f & (EkEnvelopePoint::FixedX | EkEnvelopePoint::FixedY)) == 0)
      Points.DeleteAt(i);
    else
      ++i;
  }
}

// The two points are appended without sorting, so a list that already holds points needs Normalize
// afterwards. Their default curvature of 0 makes the segment between them straight.
void EkEnvelope::AddEndPoints(double yStart, double yEnd) {
  constexpr int32_t kEndFlags = EkEnvelopePoint::FixedX | EkEnvelopePoint::LockSides | EkEnvelopePoint::Proportional;
  EkEnvelopePoint* first = new EkEnvelopePoint;
  first->x = MinX;
  first->y = yStart;
  first->Flags = kEndFlags;
  Points.Add(first);
  EkEnvelopePoint* last = new EkEnvelopePoint;
  last->x = MaxX;
  last->y = yEnd;
  last->Flags = kEndFlags;
  Points.Add(last);
}

// Builds the whole curve for one value; for many values, keep one computer and query that.
double EkEnvelope::GetValue(double x) const {
  EkEnvelopeComputer computer(*this);
  return computer.GetValue(x);
}

void EkEnvelope::Serialize(EkXmlSerializer& serializer) {
  EkXmlItem& item = *serializer.Item;
  static const char* const kByteNames[3] = {"DrawingMode", "SnapToGridX", "SnapToGridY"};
  uint8_t* bytes[3] = {&DrawingMode, &SnapToGridX, &SnapToGridY};
  if (serializer.Saving) {
    for (int k = 0; k < 3; ++k) {
      // A zero byte removes the attribute, since the element may still carry one from an earlier
      // save.
      if (*bytes[k] != 0)
        item.SetAttributeInteger(kByteNames[k], *bytes[k]);
      else
        EkRemoveAttribute(item, kByteNames[k]);
    }
    serializer.SerializePoints(Points, "Point", true);
    return;
  }
  // The bytes wait in a local array until the points have loaded, because SerializePoints can
  // throw and the envelope must then stay as it was. Any nonzero number reads as 1.
  uint8_t read[3];
  for (int k = 0; k < 3; ++k)
    read[k] = item.FindAttributeIndex(kByteNames[k]) >= 0 && item.GetAttribute(kByteNames[k]).ToInteger(10) != 0;
  serializer.SerializePoints(Points, "Point", true);
  for (int k = 0; k < 3; ++k) *bytes[k] = read[k];
  // The ranges are not part of the XML, so the owner must set them before loading; points are
  // clamped to whatever they hold now.
  Normalize();
}
