// Paints a window's tree as the renderer does, control by control and
// parents first, through a style onto a bitmap of the window's size.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_color.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_style.h"

namespace EkTest {

// Hidden controls below the root are skipped with their subtrees.
inline void PaintControlTree(EkControl* control, EkStyle* style, EkBitmap& image) {
  if (!control->IsShowing() && control->parent != nullptr) return;
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(control, style);
  drawer.bitmap = &image;
  EkPoint at = control->GetAbsolutePosition();
  EkDrawer view(&drawer, at.x, at.y);
  control->PaintBackground(&view);
  control->Paint(&view);
  for (EkControl* child : control->children) PaintControlTree(child, style, image);
}

// The window's effective size filled with background, then its tree.
inline EkBitmap RenderWindowTree(EkControl* window, EkStyle* style, EkColor background) {
  EkSize size = window->GetEffectiveSize();
  EkBitmap image(size.width, size.height, false);
  image.SetAll(background);
  PaintControlTree(window, style, image);
  return image;
}

}  // namespace EkTest
