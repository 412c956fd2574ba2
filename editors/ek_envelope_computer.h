// EkEnvelopeComputer: the segment items built from an envelope, with value
// look-up, seeking and rendering into float or double buffers.
#pragma once

#include <cstdint>

class EkEnvelopeComputer {
 public:
  // The number of stairs (or pulses) for curvature c: max(1, round(64 c^2)),
  // halves rounded upward; 1 to 64.
  static int32_t StairsCount(double c);
};
