// A recording window class for the window-host suites.
#pragma once

#include "tests/common/ek_test_window_host.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace EkTest {

struct Seen {
  ekos::Handle hwnd;
  uint32_t message;
  ekos::WPARAM wParam;
  ekos::LPARAM lParam;
};

// Every message that reaches a window of the class, in order. WM_PAINT is
// validated through BeginPaint/EndPaint; everything goes on to DefWindowProc.
class RecordingWindows : public WindowHostTest {
 protected:
  static std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
  }
  static std::mutex& LogLock() {
    static std::mutex m;
    return m;
  }
  static ekos::LRESULT Proc(ekos::Handle h, uint32_t m, ekos::WPARAM w, ekos::LPARAM l) {
    {
      std::lock_guard<std::mutex> g(LogLock());
      Log().push_back({h, m, w, l});
    }
    if (m == ekos::WM_PAINT) {
      ekos::PaintStruct ps;
      ekos::BeginPaint(h, &ps);
      ekos::EndPaint(h, &ps);
      return 0;
    }
    return ekos::DefWindowProc(h, m, w, l);
  }

  void SetUp() override {
    WindowHostTest::SetUp();
    Log().clear();
    ekos::WndClass wc;
    wc.style = ekos::CS_DBLCLKS;
    wc.proc = &Proc;
    wc.className = u"Recording";
    ASSERT_NE(ekos::RegisterClass(wc), 0);
    wc.style = 0;
    wc.className = u"RecordingPlain";
    ASSERT_NE(ekos::RegisterClass(wc), 0);
  }

  // A shown popup, painted once and with nothing left in the queue or the log.
  ekos::Handle Make(int32_t x, int32_t y, int32_t w, int32_t h, ekos::Handle owner = nullptr,
                    const char16_t* cls = u"Recording") {
    ekos::Handle hwnd = ekos::CreateWindowEx(0, cls, u"test", ekos::WS_POPUP, x, y, w, h, owner, 0, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    ekos::ShowWindow(hwnd, ekos::SW_SHOWNOACTIVATE);
    Drain();
    Log().clear();
    return hwnd;
  }

  // Takes, translates and dispatches every message there is; returns them.
  static std::vector<ekos::Msg> Drain() {
    std::vector<ekos::Msg> taken;
    ekos::Msg msg;
    while (ekos::PeekMessage(&msg, nullptr, 0, 0, ekos::PM_REMOVE)) {
      taken.push_back(msg);
      ekos::TranslateMessage(&msg);
      ekos::DispatchMessage(&msg);
    }
    return taken;
  }

  static std::vector<uint32_t> Messages(const std::vector<ekos::Msg>& msgs) {
    std::vector<uint32_t> out;
    for (const auto& m : msgs) out.push_back(m.message);
    return out;
  }

  // The recorded messages of a window among those listed (all when empty).
  static std::vector<Seen> SeenBy(ekos::Handle h, std::vector<uint32_t> only = {}) {
    std::lock_guard<std::mutex> g(LogLock());
    std::vector<Seen> out;
    for (const auto& s : Log())
      if (s.hwnd == h && (only.empty() || std::find(only.begin(), only.end(), s.message) != only.end()))
        out.push_back(s);
    return out;
  }
};

}  // namespace EkTest
