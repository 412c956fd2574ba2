// The value forms of the skin XML, read from an element's attribute (names
// matched without case). Defaults are handed over as text, as an outer element
// hands its values to an inner one: integers in decimal, numbers with six
// decimals.
//
//   integer   decimal; no number reads 0; outside -32,768..32,767 refused
//   number    decimal floating point; no number reads 0
//   colour    RRGGBBAA; any other length RRGGBB with alpha FF (empty: opaque black)
//   state colour  as colour, but an empty text keeps the inherited colour
//   flag      integer, 0 off
//   operator  EkColorOp name; empty keeps the inherited one; unknown refused
//   fill      EkBitmapFill name; empty keeps the inherited one; unknown refused
//   font      EkStdFont name; anything else normal
//
// Refusals are EkExceptions: "Invalid style value ({0})." naming the attribute,
// and the enumerations' own parse messages.
#pragma once

#include "core/ek_color.h"
#include "core/ek_string.h"

#include <cstdint>

class EkXmlItem;

class EkSkinValues {
 public:
  static int32_t Integer(const EkXmlItem& element, const EkString& name, const EkString& defaultText);
  static int32_t Integer(const EkXmlItem& element, const EkString& name, int32_t inherited);
  static double Number(const EkXmlItem& element, const EkString& name, const EkString& defaultText);
  static double Number(const EkXmlItem& element, const EkString& name, double inherited);
  static EkColor Color(const EkXmlItem& element, const EkString& name, const EkString& defaultText);
  static EkColor StateColor(const EkXmlItem& element, const EkString& name, EkColor inherited);
  static bool Flag(const EkXmlItem& element, const EkString& name, bool inherited);
  static int32_t Operator(const EkXmlItem& element, const EkString& name, int32_t inherited);
  static uint8_t Fill(const EkXmlItem& element, const EkString& name, uint8_t inherited);
  static int32_t Font(const EkXmlItem& element, const EkString& name);

  // Throws "Invalid style value ({0})." naming the attribute.
  [[noreturn]] static void ThrowInvalid(const EkString& name);
  // A number that is finite and inside [low, high], else refused naming the attribute.
  static double Checked(double value, double low, double high, const EkString& name);
};
