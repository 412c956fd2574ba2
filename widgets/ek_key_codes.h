// Virtual-key codes the widgets answer to (the window system's key events
// carry them in EkSystemEvent::keyCode).
#pragma once

#include <cstdint>

namespace EkKey {
inline constexpr int32_t Enter = 13;
inline constexpr int32_t End = 35;
inline constexpr int32_t Home = 36;
inline constexpr int32_t Left = 37;
inline constexpr int32_t Up = 38;
inline constexpr int32_t Right = 39;
inline constexpr int32_t Down = 40;
}  // namespace EkKey
