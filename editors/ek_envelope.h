// Envelopes: a curve over a bounded x range drawn as a row of control points.
// Each point carries the shape of the segment that starts at it and the
// smoothing of the corner at it; the envelope computer turns the points into
// a curve (editors/ek_envelope_computer.h).
//
// XML form (names matched without regard to case), on the owner's element:
//   <element DrawingMode="1" SnapToGridX="1" SnapToGridY="1">   zero bytes: no attribute
//     <Point x=".." y=".." c=".." cx=".."     12 decimals; |v| < 1e-50: no attribute, reads 0
//            Type="Mode 2"                    missing: Mode 2 when c is 0, else Mode 3
//            Flags="12"                       low byte; missing: "fixed" | LockSides | Proportional
//            SmoothingType="Mode 1"
//            SmoothX1=".." SmoothX2=".."/>   no SmoothX2 with LockSides (it follows SmoothX1)
//   </element>
// Reading refuses non-finite numbers and more than kEkMaxEnvelopePoints points;
// a refused element leaves the envelope as it was. "c" and "cx" are clamped into
// -1..1, the smoothing amounts into 0..1, and the points into the ranges
// (Normalize).
#pragma once

#include "core/ek_enum_tables.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "editors/ek_xml_serializer.h"

#include <cmath>
#include <cstdint>

// Nearest integer, halves upward.
inline double EkRoundHalfUp(double v) {
  double f = std::floor(v);
  return v - f >= 0.5 ? f + 1.0 : f;
}

// One control point; a plain record, copied bytewise.
struct EkEnvelopePoint {
  enum FlagBits : int32_t {
    FixedX = 0x01,        // x stays where it is
    FixedY = 0x02,        // y cannot be dragged
    LockSides = 0x04,     // SmoothX2 follows SmoothX1
    Proportional = 0x08,  // symmetric smoothing range
    Selected = 0x10,
    Locked = 0x40,  // neither moved nor deleted by the mouse; Normalize treats it as FixedX
  };
  // Property mask bits of the point types.
  enum PropertyBits : int32_t { UsesCx = 1, UsesC = 2, HandleOnCurve = 4 };
  struct TypeProperties {
    int32_t Mask;
    const char* HelpText;
  };
  static const TypeProperties PointTypeProperties[EkEnvelopePointType::Count];
  static const char* const SmoothingHelpTexts[EkEnvelopeSmoothing::Count];

  double x = 0.0;
  double y = 0.0;
  int32_t Flags = LockSides | Proportional;
  double cx = 0.0;
  double c = 0.0;
  double SmoothX1 = 0.0;
  double SmoothX2 = 0.0;
  int32_t Type = EkEnvelopePointType::Mode2;
  int32_t SmoothingType = EkEnvelopeSmoothing::Mode1;

  // Every curvature the type uses is below 1e-20: the segment is a straight line.
  bool IsStraight() const;
  // The label of the point's segment ("25%", "25% x -50%", "6 stairs", ...).
  EkString GetDescription() const;
  void Serialize(EkXmlSerializer& serializer);
};

class EkEnvelope {
 public:
  EkEnvelope() = default;
  EkEnvelope(const EkEnvelope& other) { *this = other; }
  // Points (new copies), the four ranges and the three bytes.
  EkEnvelope& operator=(const EkEnvelope& other);
  ~EkEnvelope() = default;

  // Clamps the points into the ranges and restores the x order after an edit;
  // points that cannot be kept apart inside the range are deleted.
  void Normalize();
  void SortPoints();
  // Deletes points that repeat their predecessor's x and y.
  void RemoveDuplicates();
  // The index of the point that starts the segment holding x: -1 before the
  // first point, the count from the last point on; 0 for an empty list.
  int32_t FindSegment(double x) const;
  // The smoothing area of point index (envelopes of two or more points).
  void GetSmoothingRange(int32_t index, double& left, double& right) const;
  void GetSmoothingBounds(int32_t index, double& start, double& end) const;
  int32_t CountSelected() const;
  void SelectAll();
  void DeselectAll();
  // Deletes the selected points that carry neither FixedX nor FixedY.
  void DeleteSelected();
  // Appends (MinX, yStart) and (MaxX, yEnd) with FixedX | LockSides | Proportional.
  void AddEndPoints(double yStart, double yEnd);
  void AssignPoints(const EkEnvelope& other);
  // The curve's value at x, through a temporary envelope computer.
  double GetValue(double x) const;
  void Serialize(EkXmlSerializer& serializer);

  EkList<EkEnvelopePoint, 2> Points;
  double MinX = 0.0;
  double MaxX = 1.0;
  double MinY = 0.0;
  double MaxY = 1.0;
  uint8_t DrawingMode = 0;
  uint8_t SnapToGridX = 0;
  uint8_t SnapToGridY = 0;
};
