// The flag bits of every control: 12 bytes, each value byte * 8 + bit. Bytes
// 10 and 11 are left to derived controls.
#pragma once

#include <cstdint>

enum class EkControlFlag : uint8_t {
  collapsed = 0,
  collapsable = 1,
  layoutManaged = 2,
  noLayoutOffset = 3,
  windowRealized = 4,
  layoutSaveRatio = 5,
  partOfParent = 6,
  stateRedraw = 7,
  inverted = 8,
  visible = 9,
  helpKey = 10,
  useParentHelp = 11,
  leftPressed = 12,
  middlePressed = 13,
  rightPressed = 14,
  enabled = 15,
  tabStop = 16,
  hovered = 17,
  dragging = 18,
  dialog = 19,
  showWithTree = 20,
  closeOnEscape = 21,
  resizableX = 22,
  resizableY = 23,
  movable = 24,
  embedded = 25,
  captionDragOnly = 26,
  moving = 27,
  // The host is sizing the window (a window manager did): its layout follows
  // and leaves the place alone.
  hostSizing = 28,
  active = 30,
  autoDetectMinimalSize = 31,
  styleDefaultSize = 32,
  nativeWindow = 33,
  independentEnable = 34,
  overlay = 35,
  plastic = 37,
  adaptSize = 38,
  initialSizeDone = 39,
  plasticAdaptSize = 40,
  moveToScreenCenter = 41,
  autoSaveState = 42,
  stateLoaded = 43,
  saveWindowPosSize = 44,
  enableSaveState = 45,
  minimalSizesDetected = 46,
  activateOnAnyInput = 47,
  positionRestored = 48,
  clickThrough = 49,
  nativeChild = 50,
  styleResources = 51,
  saveSubControlState = 52,
  paintSuspended = 53,
  countFreeChildren = 54,
  pressedLook = 55,
  saveStateOnSuccess = 56,
  helpFromChildren = 57,
  helpEnabled = 58,
  frameVariant = 61,
  closeOnDeactivate = 62,
  pressEvent = 63,
  confirmClose = 64,
  geometryDone = 65,
  passesEnable = 66,
  acceptsFiles = 68,
  acceptsInput = 70,
  highlighted = 71,
  documented = 72,
  noAutoCapture = 73,
  timerRunning = 76,
  shownModeless = 77,
  // The window takes the focus back when it loses it during its modal run;
  // nothing in the framework sets it.
  keepFocus = 78,
  // The drawer applies the style's text-shadow alpha for this control's type.
  textShadow = 79,
};

// The flag bytes of a new control.
inline constexpr uint8_t kEkControlFlagDefaults[12] = {
    0x00,  // byte 0
    0x86,  // visible, helpKey, enabled
    0xE1,  // tabStop, closeOnEscape, resizableX, resizableY
    0x85,  // movable, captionDragOnly, autoDetectMinimalSize
    0x41,  // styleDefaultSize, adaptSize
    0x36,  // moveToScreenCenter, autoSaveState, saveWindowPosSize, enableSaveState
    0xD0,  // saveSubControlState, countFreeChildren, pressedLook
    0x04,  // helpEnabled
    0x44,  // passesEnable, acceptsInput
    0x81,  // documented, textShadow
    0x00, 0x00,
};
