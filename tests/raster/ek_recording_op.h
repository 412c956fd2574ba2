// Test support: an operator that records every plot (x, y, coverage) in order
// and leaves the pixels alone. Shape families take it in place of EkPixelOp.
#pragma once

#include "platform/ek_bitmap.h"

#include <cstdint>
#include <vector>

struct EkPlot {
  int32_t x = 0, y = 0;
  int32_t coverage = 0;
  bool operator==(const EkPlot&) const = default;
};

struct EkRecordingOp {
  std::vector<EkPlot>* plots = nullptr;

  void PlotCoverage(EkBitmap&, int32_t x, int32_t y, uint8_t coverage) const { plots->push_back({x, y, coverage}); }
};
