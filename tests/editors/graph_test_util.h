// Helpers of the graph tests: an editor resized to a given plot.
#pragma once

#include "editors/ek_graph_editor.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace editors_test
