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

class EkCheckBox;
class EkScrollBar;
class EkTracker;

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

  // With markPending InvalidateRect marks as the back-buffer renderer does:
  // the rectangle joins the control's pending rectangle (an empty-type
  // control's also its nearest ancestor's of another type), and the answer is
  // false when it was covered already.
  bool markPending = false;
  // With a target RenderControl paints the control's background and content
  // into it at the control's absolute position, clipped to the rectangle;
  // empty-type controls paint nothing (their ancestor paints them).
  EkDrawer* target = nullptr;
  bool recording = true;  // RenderControl and InvalidateRect add to calls
  int32_t renders = 0;
  int64_t renderedPixels = 0;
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
  // A scroll bar's track handling and part under a point, with the arrows of
  // scrollArrowSize pixels.
  int32_t ScrollBarMouseEvent(EkWindowClient* scrollBar, const EkSystemEvent& event) override;
  int32_t ScrollBarHitTest(EkWindowClient* scrollBar, int32_t x, int32_t y, int32_t reserved) override;
  void ReleaseControl(EkWindowClient* control) override;
  void PrepareControl(EkWindowClient* control) override;
  // In a tree control, as DrawTreeSelector and DrawTreeItemCheckBox below.
  // Elsewhere, record as the double does; with paintFrames a selected item is filled in
  // blue, the current one outlined in red and a disabled one struck through
  // in grey; a check box is outlined in black with a full mark when checked,
  // the lower half marked when grayed, and no mark otherwise.
  void DrawSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                    bool isCurrent) override;
  void DrawItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState, const EkRect& rect) override;

  // Item parts, recorded with their arguments and the drawer's state; with
  // paintFrames painted in flat colours: a 1-pixel line, an expander box with
  // a bar (and a cross bar while closed), a selector filled while the item
  // flags carry the selected bit, a check box outlined with its state's mark.
  void DrawTreeLine(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawTreeExpander(EkWindowClient* control, EkDrawer* drawer, const EkRect& box, int32_t x, int32_t y,
                        bool expanded) override;
  void DrawTreeSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                        bool isCurrent);
  void DrawTreeItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState, const EkRect& rect);
  // Linear over the frame inside valueBorder on each side: the first pixel
  // inside is 0, the last 1 (not clamped).
  double PositionToValue(EkWindowClient* control, int32_t x) override;
  // valueButton.
  EkRect& GetValueButtonRect(EkRect& rect, EkWindowClient* control) override;
  // With paintFrames the bars and tabs are filled in flat colours (see below).
  void DrawTabSetItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      bool selected) override;
  void DrawSplitterBar(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t orientation, bool active) override;
  // With paintFrames a plain fill: menuBarColor, menuBarSelectedColor when
  // selected, menuBarDisabledColor for a disabled entry that is not.
  void DrawMenuBarItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       bool selected, bool enabled) override;

  int32_t Border(EkWindowClient* control) const;

  std::array<int32_t, kControlTypes> typeFrameBorder{};
  std::array<EkSize, kControlTypes> typeDefaultSize{};
  std::array<EkColor, kControlTypes> typeFrameColor{};
  EkSize captionSize;
  // DrawFrame fills the control with the colour of its type, and outlines it
  // in black when its type has a frame border. On top, in flat colours: a
  // progress bar's track and done part; a check box's box and mark by its state; a scroll bar's arrows and thumb
  // (after UpdateThumb with the sizes below); a button's 2-pixel bands along
  // its top edge, one for each of the state bits 2 (focused), 4 (hovered) and
  // 8 (pressed) it has, and a grey band along the bottom edge when disabled.
  bool paintFrames = false;
  int32_t scrollArrowSize = 10;
  int32_t scrollMinimalThumb = 6;
  EkRenderer* backBufferRenderer = nullptr;
  EkTestRenderer testRenderer;

  int32_t valueBorder = 0;
  EkRect valueButton{0, 0, -1, -1};
  // With paintFrames a tracker's value (from 0, an interval from its bottom
  // to its top) is filled inside valueBorder in valueBandColor.
  EkColor valueBandColor{0x20, 0x60, 0xE0, 0xFF};
  // Bars: splitterBarColor, the dragged one splitterActiveColor. Tabs:
  // tabColor, the selected one tabSelectedColor, outlined in black.
  EkColor splitterBarColor{0x70, 0x70, 0x70, 0xFF};
  EkColor splitterActiveColor{0xE0, 0x80, 0x20, 0xFF};
  EkColor tabColor{0xA0, 0xA0, 0xA0, 0xFF};
  EkColor tabSelectedColor{0xFF, 0xFF, 0xFF, 0xFF};
  EkColor menuBarColor{0xC8, 0xD0, 0xE0, 0xFF};
  EkColor menuBarSelectedColor{0x50, 0x60, 0x90, 0xFF};
  EkColor menuBarDisabledColor{0xE8, 0xE8, 0xE8, 0xFF};

 private:
  void DrawCheckBox(EkCheckBox* box, EkDrawer* drawer, EkSize size);
  void DrawScrollBar(EkScrollBar* bar, EkDrawer* drawer, EkSize size);
  void DrawValueBand(EkTracker* tracker, EkDrawer* drawer, EkSize size);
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
  // Leaves windows and records the call.
  void RemoveWindow(EkWindowClient* window) override;
  void ShowControlHelp(EkWindowClient* context, EkWindowClient* control) override;
  void AddWindow(EkWindowClient* window) override { windows.push_back(window); }
  int32_t GetWindowCount() override { return static_cast<int32_t>(windows.size()); }
  EkWindowClient* GetWindowAt(int32_t index) override { return windows[static_cast<size_t>(index)]; }
  int32_t GetForcedCursor() override { return forcedCursor; }
  void SetForcedCursor(int32_t cursor) override { forcedCursor = cursor; }

  EkEventQueue queue;
  EkTestStyle style;
  EkStyle* defaultStyle = &style;
  EkWindowSystemDouble windowSystem;
  EkCallLog calls;
  std::vector<EkWindowClient*> windows;
  int32_t forcedCursor = -1;

 private:
  EkControlHost* previous_;
};

}  // namespace EkTest
