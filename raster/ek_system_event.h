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
  };

  int32_t type = LeftDown;
  int32_t x = 0;  // pointer position in window coordinates (key events: the cursor's)
  int32_t y = 0;
  uint8_t modifiers = 0;
  int32_t keyCode = 0;    // virtual-key code (KeyDown, KeyUp)
  int32_t character = 0;  // one UTF-16 unit (Character)
  int32_t wheelDelta = 0;  // 120 per notch, positive away from the user (MouseWheel)
  uint8_t activated = 0;   // Activation: 1 gained, 0 lost
  EkWindowClient* otherControl = nullptr;  // Activation: our window on the other side, if any
  EkWindowClient* menu = nullptr;          // MenuClosed: the top menu
  int32_t menuResult = 0;                  // MenuClosed: MenuChosen or MenuCancelled
};

// Virtual-key codes of KeyDown and KeyUp (keyCode); letters and digits are
// their upper-case ASCII codes.
namespace EkKey {
constexpr int32_t Backspace = 8;
constexpr int32_t Tab = 9;
constexpr int32_t Enter = 13;
constexpr int32_t Escape = 27;
constexpr int32_t Space = 32;
constexpr int32_t PageUp = 33;
constexpr int32_t PageDown = 34;
constexpr int32_t End = 35;
constexpr int32_t Home = 36;
constexpr int32_t Left = 37;
constexpr int32_t Up = 38;
constexpr int32_t Right = 39;
constexpr int32_t Down = 40;
constexpr int32_t Delete = 46;
constexpr int32_t F1 = 112;
}  // namespace EkKey
