// A label drawn on a fill it must stand out from (a highlighted menu entry or
// row, a selected tab), whatever colours the style gives the two.
#pragma once

#include "controls/ek_content.h"
#include "core/ek_geometry.h"

class EkDrawer;

// content drawn into rect as Draw does, its text in the content's colour where
// that stands 4.5:1 out of the pixels already painted in inkBox, else in black
// or white (EkDrawReadableText), with the colour's alpha kept.
void EkDrawReadableContent(EkDrawer* drawer, const EkContentHandle& content, const EkRect& rect, const EkRect& inkBox);
