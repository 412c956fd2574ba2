// A control host over the test suites' doubles: an event queue, the style
// double with a fixed-size font, and the window-system double. The harness
// compiles the doubles' sources in.
#pragma once

#include "controls/ek_control_host.h"
#include "core/ek_event.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_style_double.h"
#include "tests/common/ek_window_system_double.h"

namespace ekfuzz {

class DoublesHost : public EkControlHost {
 public:
  DoublesHost() { style.fonts[0] = &font; }
  EkEventProcessor* GetEventProcessor() override { return &queue; }
  EkStyle* GetDefaultStyle() override { return &style; }
  EkWindowSystem* GetWindowSystem() override { return &system; }
  void RemoveWindow(EkWindowClient*) override {}
  void ShowControlHelp(EkWindowClient*, EkWindowClient*) override {}

  EkEventQueue queue;
  EkTest::EkStyleDouble style;
  EkTest::EkWindowSystemDouble system;
  EkTest::EkFontDouble font{7, 12};
};

}  // namespace ekfuzz
