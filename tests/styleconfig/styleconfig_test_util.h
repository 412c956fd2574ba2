// Helpers of the colour and style configuration tests: colours from
// RRGGBB, their text, and a counter of change events.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_color.h"

#include <cstdint>
#include <string>

namespace styleconfig_test {

inline EkColor Rgb(uint32_t rrggbb, uint8_t a = 255) {
  return EkColor{static_cast<uint8_t>(rrggbb), static_cast<uint8_t>(rrggbb >> 8), static_cast<uint8_t>(rrggbb >> 16),
                 a};
}

inline std::string Hex(EkColor c) { return EkColor::ToHexText(c).Utf8(); }

struct ChangeCounter : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int32_t count = 0;
};

}  // namespace styleconfig_test
