// Text that stays readable on what is painted below it: the contrast ratio of
// two colours (relative luminance of sRGB, (L1 + 0.05) / (L2 + 0.05)) and a
// text colour chosen, column by column, against the painted background.
#pragma once

#include "core/ek_color.h"
#include "core/ek_geometry.h"

#include <functional>

class EkDrawer;

// The least ratio text needs on its background.
inline constexpr double kEkMinTextContrast = 4.5;

// Relative luminance 0..1 of the colour's red, green and blue.
double EkRelativeLuminance(EkColor c);
// 1..21, the same either way round.
double EkContrastRatio(EkColor a, EkColor b);
// preferred when it reaches kEkMinTextContrast on background, else opaque
// black or white, whichever stands out more.
EkColor EkReadableTextColor(EkColor background, EkColor preferred);

// Draws text over rect (drawer coordinates, inclusive) once for each run of
// columns that want the same colour: the colour is chosen against the darkest
// and the lightest pixel of the column painted so far, and draw paints with
// the clip narrowed to the run (to its columns only, with clipRows false, so
// that glyphs reaching past rect's rows keep them).
void EkDrawReadableText(EkDrawer* drawer, const EkRect& rect, EkColor preferred,
                        const std::function<void(EkColor color)>& draw, bool clipRows = true);
