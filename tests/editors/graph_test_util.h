// Helpers of the graph tests: an editor resized to a given plot, a drawer's
// pixels as words.
#pragma once

#include "editors/ek_graph_editor.h"
#include "tests/common/ek_fixed_style_drawer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace editors_test {

// Resizes editor, below its minimal size too, so that its plot is width x height.
inline ::testing::AssertionResult SetPlotSize(EkGraphEditor* editor, int32_t width, int32_t height) {
  EkRect m = editor->GetMargins();
  editor->minimalSize = {};
  editor->SetSize(width + m.left + m.right, height + m.top + m.bottom);
  editor->UpdateClientRects();
  editor->UpdateGeometry();
  const EkRect& p = editor->plotRect;
  if (p.right - p.left + 1 != width || p.bottom - p.top + 1 != height)
    return ::testing::AssertionFailure() << "plot " << p.right - p.left + 1 << " x " << p.bottom - p.top + 1;
  return ::testing::AssertionSuccess();
}

// Every pixel as 0xAARRGGBB, row by row.
inline std::vector<uint32_t> Pixels(EkTest::EkFixedStyleDrawer& drawer) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < drawer.target.height; ++y)
    for (int32_t x = 0; x < drawer.target.width; ++x) {
      EkColor c = drawer.GetPixel(x, y);
      out.push_back(uint32_t{c.b} | uint32_t{c.g} << 8 | uint32_t{c.r} << 16 | uint32_t{c.a} << 24);
    }
  return out;
}

}  // namespace editors_test
