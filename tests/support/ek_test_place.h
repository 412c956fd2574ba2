// Builds a control of a fixed place and size outside any layout, for the
// control and widget suites.
#pragma once

#include "controls/ek_control.h"

namespace EkTest {

// A new T(parent, id, args...) at rect (parent coordinates, inclusive), with
// the style's default size switched off.
template <class T = EkControl, class... Args>
T* Place(EkControl* parent, const char* id, EkRect rect, Args... args) {
  auto* c = new T(parent, id, args...);
  c->SetFlag(EkControlFlag::styleDefaultSize, false);
  c->posx = rect.left;
  c->posy = rect.top;
  c->sizex = rect.right - rect.left + 1;
  c->sizey = rect.bottom - rect.top + 1;
  return c;
}

}  // namespace EkTest
