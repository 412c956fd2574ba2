// Opening the X display within a deadline: a server that accepts the
// connection and never answers would hold XOpenDisplay for ever. And its
// loss: Xlib ends the process when the connection breaks (a crashed server, a
// closed remote session); here the loss is a stop as a signal asks it
// (os/ek_os_stop_signals.h), so that running work undoes itself first.
#include "os/ek_os_x11.h"

#include "os/ek_os_stop_signals.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace ekos::x11 {

namespace {

int ConnectDeadlineMs() {
  const char* text = std::getenv("EK_X_CONNECT_TIMEOUT_MS");
  if (text != nullptr && *text != 0) {
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (end != text && *end == 0 && ms > 0 && ms <= 600000) return static_cast<int>(ms);
  }
  return 15000;
}

std::atomic<bool> lost{false};
std::atomic<bool> routed{false};  // the stop handlers took the loss

// Xlib's handler of a broken connection, on whichever thread met it.
int OnConnectionLost(Display* display) {
  if (!lost.exchange(true)) {
    std::fprintf(stderr, "x11 window host: the connection to the X display \"%s\" was lost.\n", DisplayString(display));
    // With no work running the program ends here.
    routed = RaiseStop(StopCause::kDisplayLost);
  }
  return 0;
}

// What Xlib calls next instead of exit(1). Without the stop handlers the
// program ends as Xlib's own handler ends it; with them the thread goes on,
// every further call on the connection failing at once, and the lock Xlib
// took for the exit is given back, so that no other thread waits for it.
void AfterConnectionLost(Display* display, void*) {
  if (!routed) std::exit(1);
  XUnlockDisplay(display);
}

}  // namespace

bool ConnectionLost() { return lost.load(); }

Display* OpenDisplayWithin(std::string* why) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == 0) {
    if (why) *why = "Cannot open X display: DISPLAY is not set.";
    return nullptr;
  }
  const int deadline = ConnectDeadlineMs();
  auto opened = std::make_shared<std::promise<Display*>>();
  std::future<Display*> result = opened->get_future();
  // The opening thread keeps the promise; left behind when the server stays
  // silent, it ends with the process.
  std::thread([opened] { opened->set_value(XOpenDisplay(nullptr)); }).detach();
  const std::string quoted = std::string("Cannot open X display \"") + name + "\": ";
  if (result.wait_for(std::chrono::milliseconds(deadline)) != std::future_status::ready) {
    if (why) *why = quoted + "no answer within " + std::to_string(deadline) + " ms.";
    return nullptr;
  }
  Display* display = result.get();
  if (display) {
    XSetIOErrorHandler(&OnConnectionLost);
    XSetIOErrorExitHandler(display, &AfterConnectionLost, nullptr);
  }
  if (!display && why) *why = quoted + "refused (no X server there, or it does not let this program in).";
  return display;
}

}  // namespace ekos::x11
