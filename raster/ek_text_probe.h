// The text-run probe: a test hook that sees every text run as it is drawn
// by the bitmap drawer's text output and by the styled paragraphs. Off (null)
// by default; while off the drawing paths only test the pointer once a run.
#pragma once

#include "core/ek_geometry.h"
#include "core/ek_string.h"

#include <algorithm>

class EkDrawer;

// One run as drawn, in the coordinates of the drawer it was drawn through.
struct EkTextRun {
  EkDrawer* drawer = nullptr;
  EkString text;             // the characters drawn (the laid-out text for the drawer's output)
  EkRect ink{0, 0, -1, -1};  // the union of the drawn glyphs' masks; empty when none had ink
  EkRect box{0, 0, -1, -1};  // the box the run was laid out in
  bool linesLeft = false;    // lines of it were not drawn because the box ended above them
};

using EkTextRunProbe = void (*)(const EkTextRun& run);

// Set by tests only, on the thread that paints; null turns the probe off.
extern EkTextRunProbe ekTextRunProbe;

// Grows the run's ink box by one glyph mask's rectangle.
inline void EkTextRunAddInk(EkTextRun& run, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (run.ink.right < run.ink.left) {
    run.ink = {left, top, right, bottom};
    return;
  }
  run.ink = {std::min(run.ink.left, left), std::min(run.ink.top, top), std::max(run.ink.right, right),
             std::max(run.ink.bottom, bottom)};
}
