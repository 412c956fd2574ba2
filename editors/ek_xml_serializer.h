// EkXmlSerializer: the pair {direction, element} handed to the two-way
// serialise operations of envelopes, points and float lists.
//
// Float lists are attributes named prefix + index (first, first + 1, ...):
//   <element Item0="1.000000" Item1="-1.000000" ...>
// written with 6 decimals. Reading prefers a child element of that name, whose
// "value" attribute is then required; a missing attribute reads 0. A value that
// is not finite or lies beyond the float range refuses the whole list, and a
// refused list leaves the array as it was.
#pragma once

#include "core/ek_list.h"
#include "core/ek_string.h"

#include <cstdint>

class EkXmlItem;
struct EkEnvelopePoint;

struct EkXmlSerializer {
  bool Saving = false;
  EkXmlItem* Item = nullptr;

  // Writing appends one child element named name per point; reading takes every
  // child of that name (deleting the list's points first when clear is set).
  // Reading is all-or-nothing: the list changes only when every point was read.
  void SerializePoints(EkList<EkEnvelopePoint, 2>& points, const EkString& name, bool clear);
  void SerializeFloats(float* values, int32_t count, const EkString& prefix, int32_t first);
  void SerializeFloats32(float* values, const EkString& prefix, int32_t first) {
    SerializeFloats(values, 32, prefix, first);
  }
};

// Removes the attribute name when the element has it.
void EkRemoveAttribute(EkXmlItem& item, const EkString& name);
// Writes a double with 12 decimals; a magnitude below 1e-50 removes the
// attribute instead (and reads back as 0).
void EkWriteEditorDouble(EkXmlItem& item, const EkString& name, double v);

// The most "Point" children an envelope element may hold.
inline constexpr int32_t kEkMaxEnvelopePoints = 65536;
