// What the colour, style and step-sequence kinds store in a plain "preset"
// element, and the contents by which a preset list or menu shows them. The
// editors' writers, readers and content makers are one-line calls of these.
//
//   colour          value="RRGGBBAA"                    hexadecimal, upper case
//   style           value0 .. value3="RRGGBBAA"          the four main colours
//   step sequence   name="..." Count="16"                "Count" decimal; all 32
//                   Item0 .. Item31="0.500000"           items, six decimals
//
// A colour of any length other than eight digits reads as RRGGBB with alpha 255
// (so a missing one is opaque black).
#pragma once

#include "core/ek_color.h"
#include "core/ek_string.h"

#include <cstdint>

class EkContentHandle;
class EkStyle;
class EkXmlItem;

struct EkPresetPayload {
  static constexpr int32_t kStepCount = 32;

  static void WriteColor(EkXmlItem& preset, EkColor color);
  static EkColor ReadColor(const EkXmlItem& preset);
  // An owned ScaleX(48) x ScaleY(24) bitmap of the colour as the content's
  // icon. A null style scales nothing.
  static bool MakeColorIcon(const EkXmlItem& preset, EkContentHandle& content, EkStyle* style);

  static void WriteMainColors(EkXmlItem& preset, const EkColor (&colors)[4]);
  // A missing "valueK" leaves colour K as it is.
  static void ReadMainColors(const EkXmlItem& preset, EkColor (&colors)[4]);
  // Four ScaleX(24) x ScaleY(24) squares side by side, value0 on the left; a
  // missing one is black.
  static bool MakeMainColorsIcon(const EkXmlItem& preset, EkContentHandle& content, EkStyle* style);

  static void WriteSteps(EkXmlItem& preset, int32_t count, const float (&values)[kStepCount]);
  // The "name" as the content's plain text ("Unnamed preset" when empty); false,
  // and the content untouched, without a "name".
  static bool MakeNameText(const EkXmlItem& preset, EkContentHandle& content);
};
