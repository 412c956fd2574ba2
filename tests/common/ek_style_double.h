// A renderer double that records its calls, and a style double with settable
// metrics, colours, per-type text-shadow alphas, scale factors and fonts that
// hands out a renderer double.
#pragma once

#include "raster/ek_renderer.h"
#include "raster/ek_style.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace EkTest {

// A call record that threads may add to at once (a worker's layout beside the
// GUI thread's input); read it once they are done.
class EkCallLog : public std::vector<std::string> {
 public:
  void push_back(std::string call) {
    std::lock_guard<std::mutex> hold(*lock_);
    std::vector<std::string>::push_back(std::move(call));
  }

 private:
  std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
};

class EkRendererDouble : public EkRenderer {
 public:
  ~EkRendererDouble() override;

  void SetOwner(EkWindows* owner) override;
  void GeometryChanged(EkWindowClient* control) override;
  bool InvalidateRect(EkWindowClient* control, const EkRect& rect) override;
  void RenderControl(EkWindowClient* control, const EkRect& rect) override;
  EkDrawer* CreateDrawer(EkWindowClient* control) override;
  void DeleteDrawer(EkWindowClient* control, EkDrawer* drawer) override;
  void UpdateBitmap(EkBitmap& bitmap) override;
  void CreateBitmap(EkBitmap& bitmap, int32_t width, int32_t height) override;
  void ReleaseControlBitmap(EkWindowClient* control) override;
  void ReleaseControl(EkWindowClient* control) override;

  EkWindows* owner = nullptr;
  bool invalidateAnswer = true;
  EkDrawer* drawer = nullptr;  // what CreateDrawer lends
  bool* destroyed = nullptr;   // set true by the destructor
  EkCallLog calls;             // controls by the name of their control double
};

class EkStyleDouble : public EkStyle {
 public:
  static constexpr int kControlTypes = 21;

  EkStyleDouble();
  ~EkStyleDouble() override;

  EkStyleInfo& GetInfo(EkStyleInfo& info) override;
  void LoadResources(EkStream& stream) override;
  void SaveResources(EkStream& stream) override;
  EkString& GetStylesDirectory(EkString& directory) override;
  void LoadConfiguration(EkXmlItem& config) override;
  void SaveConfiguration(EkXmlItem& config) override;
  void LoadDefinition(EkWindows* windows) override;
  bool ShowConfiguration(EkWindowClient* parent) override;
  EkBitmap* GetIcon(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkBitmap* GetBitmap(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkFont* GetFont(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkCursor* GetCursor(int32_t index, EkWindowClient* control, uint8_t state) override;
  EkColor& GetColor(EkColor& color, int32_t index, EkWindowClient* control, uint8_t state) override;
  int32_t GetMetric(int32_t index) override;
  // The alpha of the control's type; 255 for a type outside the table.
  uint8_t GetTextShadowAlpha(EkWindowClient* control) override;
  void AdjustClientForCaption(EkWindowClient* control, EkRect& client) override;
  int32_t AddFrameSize(EkWindowClient* control, bool vertical, int32_t size) override;
  int32_t SubtractFrameSize(EkWindowClient* control, bool vertical, int32_t size) override;
  void GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) override;
  // Inside the control's visible rectangle.
  bool IsPointInside(EkWindowClient* control, int32_t x, int32_t y) override;
  bool IsPointInCaption(EkWindowClient* control, int32_t x, int32_t y) override;
  void GetMinimalClientSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  void GetDefaultSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  void GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) override;
  // value times the factor, toward zero.
  int32_t ScaleX(int32_t value) override;
  int32_t ScaleY(int32_t value) override;
  void SizeFromContent(EkWindowClient* control, int32_t contentWidth, int32_t contentHeight, int32_t& width,
                       int32_t& height, int32_t borderKind) override;
  void PrepareControl(EkWindowClient* control) override;
  int32_t HandleControlEvent(EkWindowClient* control, const EkSystemEvent& event) override;
  EkRenderer* GetRenderer(EkWindowClient* control) override;
  void DrawFrame(EkWindowClient* control, EkDrawer* drawer) override;
  void ReleaseControl(EkWindowClient* control) override;
  void GetWindowShape(EkWindowClient* window, EkAlphaMask* mask) override;
  void OffsetPressedContent(EkWindowClient* control, EkRect& content) override;
  double PositionToValue(EkWindowClient* control, int32_t x) override;
  EkRect& GetValueButtonRect(EkRect& rect, EkWindowClient* control) override;
  void GetRotatorCenter(EkWindowClient* control, int32_t& x, int32_t& y) override;
  double PointToRotatorValue(EkWindowClient* control, int32_t x, int32_t y) override;
  void RotatorValueToDirection(EkWindowClient* control, double value, double& dx, double& dy) override;
  int32_t ScrollBarMouseEvent(EkWindowClient* scrollBar, const EkSystemEvent& event) override;
  int32_t ScrollBarHitTest(EkWindowClient* scrollBar, int32_t x, int32_t y, int32_t reserved) override;
  void DrawItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState, const EkRect& rect) override;
  void DrawSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                    bool isCurrent) override;
  void DrawTreeExpander(EkWindowClient* control, EkDrawer* drawer, const EkRect& box, int32_t x, int32_t y,
                        bool expanded) override;
  void DrawTreeLine(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawTabSetItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      bool selected) override;
  void DrawMenuBarItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       bool selected, bool enabled) override;
  void DrawSplitterBar(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t orientation, bool active) override;

  // Settable answers, by the index of their enumeration.
  std::array<int32_t, 27> metrics{};  // 10 "alphaenabled" 255, 11 "alphadisabled" 128
  std::array<EkColor, 8> colors{};
  std::array<uint8_t, kControlTypes> textShadowAlpha{};  // 100 each, the skin default
  std::array<EkFont*, 8> fonts{};
  std::array<EkBitmap*, 53> icons{};
  std::array<EkBitmap*, 5> bitmaps{};
  std::array<EkCursor*, 14> cursors{};
  double scaleX = 1.0;
  double scaleY = 1.0;
  int32_t frameBorder = 0;  // each side, both axes
  int32_t eventAnswer = 0;  // of HandleControlEvent
  EkRendererDouble rendererDouble;

  // Calls other than the getters, controls by the name of their control double.
  EkCallLog calls;
};

}  // namespace EkTest
