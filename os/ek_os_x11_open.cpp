// Opening the X display within a deadline: a server that accepts the
// connection and never answers would hold XOpenDisplay for ever.
#include "os/ek_os_x11.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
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

Display* OpenDisplayWithin() {
  auto opened = std::make_shared<std::promise<Display*>>();
  std::future<Display*> result = opened->get_future();
  // The opening thread keeps the promise; left behind when the server stays
  // silent, it ends with the process.
  std::thread([opened] { opened->set_value(XOpenDisplay(nullptr)); }).detach();
  if (result.wait_for(std::chrono::milliseconds(ConnectDeadlineMs())) != std::future_status::ready) return nullptr;
  return result.get();
}

}  // namespace ekos::x11
