// EkStyle: the protocol through which every control measures and paints
// itself. The drawer forwards icons, bitmaps, fonts, colours, metrics, the
// text-shadow alpha and scaling (slots 9-11, 13-15, 25, 26); the renderer comes
// from GetRenderer. Control arguments are the controls concerned.
//
// The plain class answers what needs no tables (slots 4-8, 15, 25, 26, 30,
// 33) and owns the renderer; every other slot is left to the concrete styles.
#pragma once

#include "core/ek_color.h"
#include "core/ek_event.h"
#include "core/ek_geometry.h"
#include "core/ek_string.h"

#include <cstdint>

class EkAlphaMask;
class EkBitmap;
class EkCursor;
class EkDrawer;
class EkFont;
class EkRenderer;
class EkStream;
class EkWindowClient;
class EkWindows;
class EkXmlItem;
struct EkSystemEvent;

// What GetInfo fills (every field reset first).
struct EkStyleInfo {
  int32_t reserved = 0;
  int32_t version = 0;
  EkString className;
  EkString description;  // one line
  EkString author;
};

// The state byte of a control (EkWindowClient::GetStateFlags) and of a drawer.
struct EkStyleStateFlags {
  enum : uint8_t { Enabled = 1, Focused = 2, Highlighted = 4, Clicked = 8 };
};

class EkStyle : public EkEventTarget {
 public:
  EkStyle() = default;
  EkStyle(const EkStyle&) = delete;
  EkStyle& operator=(const EkStyle&) = delete;
  // Slot 0: frees the renderer.
  ~EkStyle() override;

  virtual EkStyleInfo& GetInfo(EkStyleInfo& info) = 0;  // 1
  virtual void LoadResources(EkStream& stream) = 0;     // 2
  virtual void SaveResources(EkStream& stream) = 0;     // 3
  // The explicit directory, else "EkStyles" under the common data folder
  // (whether it exists is not tested).
  virtual EkString& GetStylesDirectory(EkString& directory);  // 4
  virtual void LoadConfiguration(EkXmlItem& config);          // 5
  virtual void SaveConfiguration(EkXmlItem& config);          // 6
  virtual void LoadDefinition(EkWindows* windowsManager);     // 7
  // True when the user changed the configuration.
  virtual bool ShowConfiguration(EkWindowClient* parent);  // 8
  // Indices are EkStdIcon, EkStdBitmap, EkStdFont, EkStdCursor, EkStdColor and
  // EkStdSize values; state is the control's state flags.
  virtual EkBitmap* GetIcon(int32_t index, EkWindowClient* control, uint8_t state) = 0;    // 9
  virtual EkBitmap* GetBitmap(int32_t index, EkWindowClient* control, uint8_t state) = 0;  // 10
  virtual EkFont* GetFont(int32_t index, EkWindowClient* control, uint8_t state) = 0;      // 11
  virtual EkCursor* GetCursor(int32_t index, EkWindowClient* control, uint8_t state) = 0;  // 12
  virtual EkColor& GetColor(EkColor& color, int32_t index, EkWindowClient* control,
                            uint8_t state) = 0;                                                 // 13
  virtual int32_t GetMetric(int32_t index) = 0;                                                 // 14
  virtual uint8_t GetTextShadowAlpha(EkWindowClient* control);                                  // 15
  virtual void AdjustClientForCaption(EkWindowClient* control, EkRect& client) = 0;             // 16
  virtual int32_t AddFrameSize(EkWindowClient* control, bool vertical, int32_t size) = 0;       // 17
  virtual int32_t SubtractFrameSize(EkWindowClient* control, bool vertical, int32_t size) = 0;  // 18
  virtual void GetClientRects(EkWindowClient* control, EkRect& frame, EkRect& client) = 0;      // 19
  // Control coordinates.
  virtual bool IsPointInside(EkWindowClient* control, int32_t x, int32_t y) = 0;                    // 20
  virtual bool IsPointInCaption(EkWindowClient* control, int32_t x, int32_t y) = 0;                 // 21
  virtual void GetMinimalClientSize(EkWindowClient* control, int32_t& width, int32_t& height) = 0;  // 22
  virtual void GetDefaultSize(EkWindowClient* control, int32_t& width, int32_t& height) = 0;        // 23
  virtual void GetCaptionSize(EkWindowClient* control, int32_t& width, int32_t& height) = 0;        // 24
  virtual int32_t ScaleX(int32_t value);                                                            // 25
  virtual int32_t ScaleY(int32_t value);                                                            // 26
  virtual void SizeFromContent(EkWindowClient* control, int32_t contentWidth, int32_t contentHeight, int32_t& width,
                               int32_t& height, int32_t borderKind) = 0;  // 27
  virtual void PrepareControl(EkWindowClient* control) = 0;               // 28
  // Offered every event before the control handles it; non-zero ends the dispatch.
  virtual int32_t HandleControlEvent(EkWindowClient* control, const EkSystemEvent& event) = 0;  // 29
  virtual EkRenderer* GetRenderer(EkWindowClient* control);                                     // 30
  virtual void DrawFrame(EkWindowClient* control, EkDrawer* drawer) = 0;                        // 31
  virtual void ReleaseControl(EkWindowClient* control) = 0;                                     // 32
  virtual void GetWindowShape(EkWindowClient* window, EkAlphaMask* mask);                       // 33
  virtual void OffsetPressedContent(EkWindowClient* control, EkRect& content) = 0;              // 34
  virtual double PositionToValue(EkWindowClient* control, int32_t x) = 0;                       // 35
  virtual EkRect& GetValueButtonRect(EkRect& rect, EkWindowClient* control) = 0;                // 36
  virtual void GetRotatorCenter(EkWindowClient* control, int32_t& x, int32_t& y) = 0;           // 37
  virtual double PointToRotatorValue(EkWindowClient* control, int32_t x, int32_t y) = 0;        // 38
  virtual void RotatorValueToDirection(EkWindowClient* control, double value, double& dx,
                                       double& dy) = 0;                                            // 39
  virtual int32_t ScrollBarMouseEvent(EkWindowClient* scrollBar, const EkSystemEvent& event) = 0;  // 40
  virtual int32_t ScrollBarHitTest(EkWindowClient* scrollBar, int32_t x, int32_t y,
                                   int32_t reserved) = 0;  // 41
  virtual void DrawItemCheckBox(EkWindowClient* control, EkDrawer* drawer, uint8_t checkState,
                                const EkRect& rect) = 0;  // 42
  virtual void DrawSelector(EkWindowClient* control, EkDrawer* drawer, const EkRect& rect, uint8_t itemFlags,
                            bool isCurrent) = 0;  // 43
  virtual void DrawTreeExpander(EkWindowClient* control, EkDrawer* drawer, const EkRect& box, int32_t x, int32_t y,
                                bool expanded) = 0;  // 44
  virtual void DrawTreeLine(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2) = 0;  // 45
  virtual void DrawTabSetItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              bool selected) = 0;  // 46
  virtual void DrawMenuBarItem(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, bool selected, bool enabled) = 0;  // 47
  virtual void DrawSplitterBar(EkWindowClient* control, EkDrawer* drawer, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, int32_t orientation, bool active) = 0;  // 48

  EkRenderer* renderer = nullptr;  // owned
  EkWindows* windows = nullptr;    // set by LoadDefinition
  EkString stylesDirectory;        // explicit; empty for the standard folder
};
