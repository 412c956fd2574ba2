// Builders for the control and widget suites: controls of a fixed place and
// size outside any layout, plain test windows and scripted input events.
#pragma once

#include "controls/ek_control.h"
#include "controls/ek_window.h"

#include <memory>

namespace EkTest {

// Puts c at rect (parent coordinates, inclusive), with the style's default
// size switched off.
inline void PlaceAt(EkControl* c, EkRect rect) {
  c->SetFlag(EkControlFlag::styleDefaultSize, false);
  c->posx = rect.left;
  c->posy = rect.top;
  c->sizex = rect.right - rect.left + 1;
  c->sizey = rect.bottom - rect.top + 1;
}

// A new T(parent, id, args...) at rect.
template <class T = EkControl, class... Args>
T* Place(EkControl* parent, const char* id, EkRect rect, Args... args) {
  auto* c = new T(parent, id, args...);
  PlaceAt(c, rect);
  return c;
}

// A window of a fixed client size at the screen's origin, which neither
// detects its minimal size nor centres itself.
inline std::unique_ptr<EkWindow> MakeTestWindow(const char* id, int32_t width, int32_t height) {
  auto window = std::make_unique<EkWindow>(nullptr, id, id, 1);
  window->minClientSize = {width, height};
  window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  window->SetFlag(EkControlFlag::moveToScreenCenter, false);
  return window;
}

// A scripted input event.
inline EkSystemEvent MakeEvent(int32_t type, int32_t x = 0, int32_t y = 0, int32_t keyCode = 0, uint8_t activated = 0,
                               uint8_t modifiers = 0) {
  EkSystemEvent event;
  event.type = type;
  event.x = x;
  event.y = y;
  event.keyCode = keyCode;
  event.activated = activated;
  event.modifiers = modifiers;
  return event;
}

}  // namespace EkTest
