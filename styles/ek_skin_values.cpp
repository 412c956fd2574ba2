/*
 * Converts the attributes of skin elements into integers, numbers, colours, flags and enumeration
 * values, keeping no state between calls. Inherited integers, numbers and flags are written out as
 * text and become the attribute's default, so they take the same path as text from the skin.
 * Inherited colours, operators and fills skip the parser and are returned as they are when the
 * text is empty. Number does not limit its result; a caller that needs bounds passes it through
 * Checked.
 */
#include "styles/ek_skin_values.h"

#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"

#include <cmath>

// Never returns, which is why Checked and Integer can carry on after the call as if the value were
// good.
void EkSkinValues::ThrowInvalid(const EkString& name) {
  throw EkException(EkFormat(EkTranslate("Invalid style value ({0})."), name));
}

double EkSkinValues::Checked(double value, double low, double high, const EkString& name) {
  // The finite test is needed for NaN, which is neither below low nor above high. Both bounds
  // themselves are accepted.
  if (!std::isfinite(value) || value < low || value > high) ThrowInvalid(name);
  return value;
}

int32_t EkSkinValues::Integer(const EkXmlItem& element, const EkString& name, const EkString& defaultText) {
  // Every later size sum stays inside 32 bits.
  const int64_t value = element.GetAttribute(name, defaultText).ToInteger(10);
  // Tested while still 64 bits wide, so a huge number is refused rather than cut down to one that
  // fits.
  if (value < -32768 || value > 32767) ThrowInvalid(name);
  return static_cast<int32_t>(value);
}

int32_t EkSkinValues::Integer(const EkXmlItem& element, const EkString& name, int32_t inherited) {
  // The inherited value is range-checked again on this path.
  return Integer(element, name, EkString::FromInt32(inherited));
}

double EkSkinValues::Number(const EkXmlItem& element, const EkString& name, const EkString& defaultText) {
  return element.GetAttribute(name, defaultText).ToDouble();
}

double EkSkinValues::Number(const EkXmlItem& element, const EkString& name, double inherited) {
  // Six decimals round the inherited value: a third arrives as 0.333333.
  return Number(element, name, EkString::FromDouble(inherited, 6));
}

EkColor EkSkinValues::Color(const EkXmlItem& element, const EkString& name, const EkString& defaultText) {
  return EkColor::FromHexText(element.GetAttribute(name, defaultText));
}

EkColor EkSkinValues::StateColor(const EkXmlItem& element, const EkString& name, EkColor inherited) {
  // Read without a default, so a missing attribute and an empty one both inherit.
  const EkString text = element.GetAttribute(name);
  return text.IsEmpty() ? inherited : EkColor::FromHexText(text);
}

bool EkSkinValues::Flag(const EkXmlItem& element, const EkString& name, bool inherited) {
  // Any nonzero integer is on, so 2 and -1 count as well, but the limits of Integer still apply.
  return Integer(element, name, inherited ? 1 : 0) != 0;
}

int32_t EkSkinValues::Operator(const EkXmlItem& element, const EkString& name, int32_t inherited) {
  const EkString text = element.GetAttribute(name);
  // The parser sees only text that is not empty, so a missing attribute cannot be refused as an
  // unknown name.
  return text.IsEmpty() ? inherited : EkColorOp::Parse(text);
}

uint8_t EkSkinValues::Fill(const EkXmlItem& element, const EkString& name, uint8_t inherited) {
  const EkString text = element.GetAttribute(name);
  return text.IsEmpty() ? inherited : static_cast<uint8_t>(EkBitmapFill::Parse(text));
}

int32_t EkSkinValues::Font(const EkXmlItem& element, const EkString& name) {
  // Nothing is inherited here; a missing attribute goes to the parser as well.
  return EkStdFont::Parse(element.GetAttribute(name));
}
