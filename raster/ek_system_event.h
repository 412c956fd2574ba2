// EkSystemEvent: the input event record that the window procedure builds and
// every control handler receives.
#pragma once

#include <cstdint>

class EkWindowClient;

struct EkSystemEvent {
  // Pointer events (LeftDown ... MouseLeave) are routed by position, key events
  // (KeyDown ... Character) follow the focus.
  enum Type : int32_t {
    LeftDown = 0,
    RightDown = 1,
    MiddleDown = 2,
    LeftUp = 3,
    RightUp = 4,
    MiddleUp = 5,
    LeftDoubleClick = 6,
    RightDoubleClick = 7,
    MiddleDoubleClick = 8,
    MouseMove = 9,
    MouseWheel = 10,
    MouseEnter = 11,
    MouseLeave = 12,
    KeyDown = 13,
    KeyUp = 14,
    Character = 15,
    FocusGained = 16,
    FocusLost = 17,
    Activation = 18,
    CollapsedChanged = 19,
    Hidden = 20,
    MenuClosed = 21,
  };

  // Bits of `modifiers`; the window system's input state uses the same layout.
  enum Modifier : uint8_t {
    LeftButton = 0x01,
    MiddleButton = 0x02,
    RightButton = 0x04,
    CtrlKey = 0x10,
    AltKey = 0x20,
    ShiftKey = 0x40,
  };

  // Values of `menuResult`.
  enum MenuResult : int32_t {
    MenuChosen = 1,
    MenuCancelled = 2,
    // The focus left a menu bar's dropped chain, for `otherControl` (null:
    // outside the program); the menus are still open and the bar decides.
    MenuFocusLeft = 3,
  };

  int32_t type = LeftDown;
  int32_t x = 0;  // pointer position in window coordinates (key events: the cursor's)
  int32_t y = 0;
  uint8_t modifiers = 0;
  int32_t keyCode = 0;                     // virtual-key code (KeyDown, KeyUp)
  int32_t character = 0;                   // one UTF-16 unit (Character)
  int32_t wheelDelta = 0;                  // 120 per notch, positive away from the user (MouseWheel)
  uint8_t activated = 0;                   // Activation: 1 gained, 0 lost
  EkWindowClient* otherControl = nullptr;  // Activation, MenuFocusLeft: our window on the other side, if any
  EkWindowClient* menu = nullptr;          // MenuClosed: the top menu
  int32_t menuResult = 0;                  // MenuClosed: a MenuResult
};
