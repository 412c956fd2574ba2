// A control double: a tree of rectangles behind the window-client face, with
// every flag and answer settable; it records each event and each call of an
// operation (accessors are not recorded).
#pragma once

#include "core/ek_sync.h"
#include "raster/ek_window_client.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace EkTest {

// "l,t,r,b", for recorded calls.
std::string Describe(const EkRect& rect);

class EkControlDouble : public EkWindowClient {
 public:
  // A root is a window with its own lock; rect is in the parent's coordinates
  // (on the screen for a root).
  explicit EkControlDouble(std::string name, EkRect rect = {0, 0, 99, 99}, EkControlDouble* parent = nullptr);
  ~EkControlDouble() override;
  EkControlDouble(const EkControlDouble&) = delete;
  EkControlDouble& operator=(const EkControlDouble&) = delete;

  // A child owned by this control, after the children added before it.
  EkControlDouble& AddChild(std::string childName, EkRect childRect);

  int32_t DispatchEvent(const EkSystemEvent& event) override;
  void ActivateWindow() override;
  bool IsNotBlockedByModal() override;
  // The deepest visible child whose rectangle holds the point, earlier
  // children first; this control when none does.
  EkWindowClient* FindControlAt(int32_t x, int32_t y) override;
  void RefreshHover() override;
  EkPoint GetCursorPosition() override;
  EkRect GetWindowWorkArea() override;
  EkSize GetMinimalClientSize() override;
  void GetSizeLimits(EkSize& minimal, EkSize& maximal) override;
  void Invalidate() override;
  void InvalidateRect(const EkRect& rect) override;
  void MarkAllDirty() override;
  void CollectPaintRegion(const EkRect* inherited) override;
  void PaintTree() override;
  // Offers the files to the control at the cursor and its ancestors up to the
  // first that accepts files.
  bool DropFiles(const EkList<EkString>& files) override;
  EkString GetCaption() override;
  bool CloseIfQueryAllows() override;

  void GetStateFlags(uint8_t& bits) override;
  void PaintBackground(EkDrawer* drawer) override;
  void Paint(EkDrawer* drawer) override;
  void ResetHover() override;
  void OnMouseLeave() override;
  void SetSize(int32_t width, int32_t height) override;
  bool OnDropFiles(const EkList<EkString>& files) override;
  void RedrawNow() override;

  EkWindowClient* GetWindow() override;
  EkERWLock* GetLock() override;
  EkSmallMap16& GetProperties() override;
  EkWindowClient* GetParent() override;
  int32_t GetControlType() override;
  EkStyle* GetStyle() override;
  EkPoint GetStoredPosition() override;
  void SetStoredPosition(EkPoint position) override;
  EkSize GetSize() override;
  EkSize GetEffectiveSize() override;
  EkSize GetCollapsedSize() override;
  bool IsCollapsed() override;
  EkRect GetPendingRect() override;
  bool GetPendingFlag() override;
  void SetPending(const EkRect& rect, bool flag) override;
  // The settable visibleRect, else the whole effective size.
  EkRect GetVisibleRect() override;
  EkPoint GetAbsolutePosition() override;
  EkPoint GetLayoutPosition() override;
  int32_t GetFontIndex() override;
  int32_t GetModalResult() override;
  void SetModalResult(int32_t result) override;
  bool IsActive() override;
  bool IsRunningModally() override;
  bool KeepsFocus() override;
  bool ActivatesOnAnyInput() override;
  bool IsClickThrough() override;
  bool AcceptsFiles() override;
  bool HasTextShadow() override;

  // Tree and geometry.
  std::string name;
  EkRect rect;
  EkControlDouble* parent = nullptr;
  std::vector<std::unique_ptr<EkControlDouble>> children;
  bool visible = true;
  int32_t controlType = 4;
  int32_t fontIndex = 0;
  bool collapsed = false;
  EkSize collapsedSize;
  EkRect pendingRect{0, 0, -1, -1};
  bool pendingFlag = false;
  std::optional<EkRect> visibleRect;
  EkSmallMap16 properties;
  EkStyle* style = nullptr;

  // Flags.
  bool active = false;
  bool runningModally = false;
  bool keepsFocus = false;
  bool activatesOnAnyInput = false;
  bool clickThrough = false;
  bool acceptsFiles = false;
  bool textShadow = true;
  int32_t modalResult = 0;

  // Answers.
  int32_t dispatchAnswer = 0;
  bool notBlockedByModal = true;
  bool closeAnswer = true;
  bool dropAnswer = true;
  uint8_t stateFlags = 1;
  EkPoint cursorPosition;
  EkRect workArea{0, 0, 1919, 1039};
  EkSize minimalClientSize;
  EkSize minimalSize{1, 1};
  EkSize maximalSize{INT32_MAX, INT32_MAX};
  EkString caption;

  // Records.
  std::vector<EkSystemEvent> events;
  std::vector<std::string> calls;

 private:
  EkControlDouble* Root();
  void Note(std::string call) { calls.push_back(std::move(call)); }

  std::unique_ptr<EkERWLock> lock_;
};

}  // namespace EkTest
