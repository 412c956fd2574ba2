// The test style of the control and widget suites: settable metrics, frame
// border and default size per control type, caption size, scale factors and
// fixed colours; the textured slots record their calls. Controls are named by
// their id path in the records.
#pragma once

#include "controls/ek_control_host.h"
#include "core/ek_event.h"
#include "raster/ek_style.h"
#include "tests/common/ek_style_double.h"
#include "tests/common/ek_window_system_double.h"

#include <array>
#include <string>
#include <vector>

namespace EkTest {

// The id path of a control, the name of a control double, else "?".
std::string ControlName(EkWindowClient* control);

// The renderer double with controls named by ControlName.
class EkTestRenderer : public EkRendererDouble {
 public:
  bool InvalidateRect(EkWindowClient* control, const EkRect& rect) override;
  void RenderControl(EkWindowClient* control, const EkRect& rect) override;
  void ReleaseControlBitmap(EkWindowClient* control) override;
  void ReleaseControl(EkWindowClient* control) override;
};

class EkTestStyle : public EkStyleDouble {
 public:
  EkTestStyle();

  // Frame border of the control's type on each side.
  int32_t AddFrameSize(EkWindowClient* control, bool vertical, int32_t size) override;
  int32_t SubtractFrameSize(EkWindowClient* control, bool vertical, int32_t size) override;
  void GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) override;
  void GetDefaultSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  // captionSize for a control with a caption type, else 0 x 0.
  void GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  // backBufferRenderer when set, else the test renderer.
  EkRenderer* GetRenderer(EkWindowClient* control) override;
  // Records the control and the frame colour of its type.
  void DrawFrame(EkWindowClient* control, EkDrawer* drawer) override;
  void ReleaseControl(EkWindowClient* control) override;
  void PrepareControl(EkWindowClient* control) override;

  int32_t Border(EkWindowClient* control) const;

  std::array<int32_t, kControlTypes> typeFrameBorder{};
  std::array<EkSize, kControlTypes> typeDefaultSize{};
  std::array<EkColor, kControlTypes> typeFrameColor{};
  EkSize captionSize;
  EkRenderer* backBufferRenderer = nullptr;
  EkTestRenderer testRenderer;
};

// A control host for tests: an event queue as the processor, a test style as
// the default style, a window-system double; installed for its lifetime.
class EkTestControlHost : public EkControlHost {
 public:
  EkTestControlHost();
  ~EkTestControlHost() override;
  EkTestControlHost(const EkTestControlHost&) = delete;
  EkTestControlHost& operator=(const EkTestControlHost&) = delete;

  EkEventProcessor* GetEventProcessor() override { return &queue; }
  EkStyle* GetDefaultStyle() override { return defaultStyle; }
  EkWindowSystem* GetWindowSystem() override { return &windowSystem; }
  void RemoveWindow(EkWindowClient* window) override;
  void ShowControlHelp(EkWindowClient* context, EkWindowClient* control) override;

  EkEventQueue queue;
  EkTestStyle style;
  EkStyle* defaultStyle = &style;
  EkWindowSystemDouble windowSystem;
  std::vector<std::string> calls;

 private:
  EkControlHost* previous_;
};

}  // namespace EkTest
