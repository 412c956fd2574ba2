// A connection to DISPLAY held for a benchmark's run. An X server whose last
// client leaves resets itself (a bare Xvfb does so after every child program
// of a start-up benchmark), and the next program's connection then waits for
// that reset or is refused during it: the time measured would be the server's.
// A desktop always has other clients, so holding one connection measures the
// start as a user meets it.
#pragma once

#include <X11/Xlib.h>

class EkBenchDisplayHold {
 public:
  EkBenchDisplayHold() : display_(XOpenDisplay(nullptr)) {}
  ~EkBenchDisplayHold() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  EkBenchDisplayHold(const EkBenchDisplayHold&) = delete;
  EkBenchDisplayHold& operator=(const EkBenchDisplayHold&) = delete;
  bool Held() const { return display_ != nullptr; }

 private:
  Display* display_;
};
