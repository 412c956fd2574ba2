// Opening the X display within a deadline: a server that accepts the
// connection and never answers would hold XOpenDisplay for ever.
#include "os/ek_os_x11.h"

#include <chrono>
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

}  // namespace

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
  if (!display && why) *why = quoted + "refused (no X server there, or it does not let this program in).";
  return display;
}

}  // namespace ekos::x11
