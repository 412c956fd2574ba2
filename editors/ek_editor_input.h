// Numbers read from editor XML (envelopes, float lists, signal-generator values).
// These arrive in presets, shared preset files and window states, so a text
// that names no finite number is refused instead of reaching the curve math.
#pragma once

#include "core/ek_string.h"

class EkXmlItem;

// The decimal number at the start of text, the rest ignored; an empty text or
// one without a leading number gives 0, and so does a value too small for a
// double. Independent of the C locale. NaN, infinities and values beyond the
// double range throw "Invalid number (<text>) in attribute (<name>)." with the
// text cut to 32 characters.
double EkReadFiniteNumber(const EkString& text, const EkString& name);

// The attribute name of item read as above; missing gives the fallback.
double EkReadFiniteAttribute(const EkXmlItem& item, const EkString& name, double fallback = 0.0);

// Throws the message of EkReadFiniteNumber for text and name.
[[noreturn]] void EkThrowInvalidNumber(const EkString& text, const EkString& name);
