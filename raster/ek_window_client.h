// EkWindowClient: the face of a control that the window system, the windows
// manager, the renderer and the drawer call. EkControl derives from it; nothing
// below the control framework sees more of a control than this.
#pragma once

#include "core/ek_geometry.h"
#include "core/ek_hash.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "raster/ek_system_event.h"

#include <cstdint>

class EkDrawer;
class EkERWLock;
class EkStyle;

class EkWindowClient {
 public:
  virtual ~EkWindowClient() = default;

  // Operations of the control framework.

  // Routes an input event into the subtree; non-zero when handled.
  virtual int32_t DispatchEvent(const EkSystemEvent& event) = 0;
  // Gives the window (or the dialog that blocks it) the foreground and the focus.
  virtual void ActivateWindow() = 0;
  // False while a dialog up the owner chain blocks this control's window.
  virtual bool IsNotBlockedByModal() = 0;
  // The deepest visible control under a point in window coordinates.
  virtual EkWindowClient* FindControlAt(int32_t x, int32_t y) = 0;
  // Re-sends the pointer position to the control under the mouse.
  virtual void RefreshHover() = 0;
  // The pointer position in the window's client coordinates.
  virtual EkPoint GetCursorPosition() = 0;
  // The work area (inclusive) of the monitor that holds the window's centre.
  virtual EkRect GetWindowWorkArea() = 0;
  // Per axis the configured minimal client size when set, else the computed one.
  virtual EkSize GetMinimalClientSize() = 0;
  // Marks the visible rectangle dirty and invalidates it natively.
  virtual void Invalidate() = 0;
  // The same for a part of the control (control coordinates, inclusive).
  virtual void InvalidateRect(const EkRect& rect) = 0;
  // Marks the whole effective client area dirty without native invalidation.
  virtual void MarkAllDirty() = 0;
  // First step of a paint pass: pending rectangles become paint rectangles down
  // the tree; inherited is null for none.
  virtual void CollectPaintRegion(const EkRect* inherited) = 0;
  // Second step: renders every dirty control through the style's renderer.
  virtual void PaintTree() = 0;
  // Offers dropped files to the control under the pointer and its ancestors up
  // to the first that accepts files; true when taken.
  virtual bool DropFiles(const EkList<EkString>& files) = 0;
  virtual EkString GetCaption() = 0;
  // The native close request: the window's close query and, when it agrees,
  // the window tree is closed; true when it closed.
  virtual bool CloseIfQueryAllows() = 0;

  // Overridable control operations.

  // Bits 1 enabled, 2 focused, 4 hovered, 8 pressed.
  virtual void GetStateFlags(uint8_t& bits) = 0;
  virtual void PaintBackground(EkDrawer* drawer) = 0;
  virtual void Paint(EkDrawer* drawer) = 0;
  virtual void ResetHover() = 0;
  virtual void OnMouseLeave() = 0;
  virtual void SetSize(int32_t width, int32_t height) = 0;
  // Files dropped on this control; the default asks the parent.
  virtual bool OnDropFiles(const EkList<EkString>& files) = 0;
  // Repaints at once; every timer tick calls it.
  virtual void RedrawNow() = 0;

  // Fields.

  // The top-level control of the tree; it holds the tree's lock.
  virtual EkWindowClient* GetWindow() = 0;
  // The tree's lock; null while the tree is not a window yet.
  virtual EkERWLock* GetLock() = 0;
  // Per-control objects of other layers under four-character keys.
  virtual EkSmallMap16& GetProperties() = 0;
  virtual EkWindowClient* GetParent() = 0;
  // The EkControlType; 0 ("empty") has no back buffer of its own.
  virtual int32_t GetControlType() = 0;
  // The window's style, else the windows manager's default style.
  virtual EkStyle* GetStyle() = 0;
  // The stored position: in the parent's client area, on the screen for a window.
  virtual EkPoint GetStoredPosition() = 0;
  virtual void SetStoredPosition(EkPoint position) = 0;
  virtual EkSize GetSize() = 0;
  // The size, with each non-zero axis of the collapsed size while collapsed.
  virtual EkSize GetEffectiveSize() = 0;
  virtual EkSize GetCollapsedSize() = 0;
  virtual bool IsCollapsed() = 0;
  // What is still to be painted, in control coordinates.
  virtual EkRect GetPendingRect() = 0;
  virtual bool GetPendingFlag() = 0;
  virtual void SetPending(const EkRect& rect, bool flag) = 0;
  // The visible part, in control coordinates, clipped by every ancestor.
  virtual EkRect GetVisibleRect() = 0;
  // The control's origin in window coordinates.
  virtual EkPoint GetAbsolutePosition() = 0;
  // The control's position in its parent's coordinates.
  virtual EkPoint GetLayoutPosition() = 0;
  // The EkStdFont index the control paints its text with.
  virtual int32_t GetFontIndex() = 0;
  // 0 while the window's modal run goes on.
  virtual int32_t GetModalResult() = 0;
  virtual void SetModalResult(int32_t result) = 0;
  // The window has the focus (the activation).
  virtual bool IsActive() = 0;
  // The window runs in a modal loop.
  virtual bool IsRunningModally() = 0;
  // The window takes the focus back when it loses it during its modal run.
  virtual bool KeepsFocus() = 0;
  // The window activates on any pointer event while inactive, not only on a press.
  virtual bool ActivatesOnAnyInput() = 0;
  // Pointer events over this control reach it while its window is inactive.
  virtual bool IsClickThrough() = 0;
  // Dropped files are offered to this control; on a window the native window accepts them.
  virtual bool AcceptsFiles() = 0;
  // The drawer takes the style's text-shadow alpha for this control.
  virtual bool HasTextShadow() = 0;
  // The smallest and the largest size a window manager may give the window.
  virtual void GetSizeLimits(EkSize& minimal, EkSize& maximal) = 0;
  // The size the host gave the window (a window manager's, a fullscreen's):
  // the layout follows it and does not move the window back into the work area.
  // It comes after the members whose order is fixed.
  virtual void SetSizeFromHost(int32_t width, int32_t height) { SetSize(width, height); }
};
