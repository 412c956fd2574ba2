// The sixteen single-cycle shapes the signal generator starts from: one table
// of 8192 floats each (sample n at phase n/8192, no guard element), built once
// for the process by the first generator and never freed.
#pragma once

#include "core/ek_enum_tables.h"

#include <cstdint>

class EkSignalShapes {
 public:
  static constexpr int32_t Count = EkSignalShapeNames::Count;
  static constexpr int32_t Length = 8192;
  // Builds the tables once; later calls return at once.
  static void Build();
  static bool IsBuilt();

  // Table k starts at Tables + k * Length.
  static float Tables[Count * Length];
  // The shape names in table order (core's name table).
  static inline const char* const* const Names = EkSignalShapeNames::Names;
  // Shape values of three named shapes.
  static inline double Triangle = 1;
  static inline double Sine = 5;
  static inline double Rectangle = 11;
};

class EkSignalShape {
 public:
  // Splits a shape value 0..15 into a table index 0..14 and the share 0..1 of
  // table index + 1: 15 and above give (14, 1), below 0 (and NaN) count as 0.
  static double Locate(double shape, int32_t* index);
};
