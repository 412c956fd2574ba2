// Percent-encodings of request texts. Each returns a new text.
#pragma once

#include "core/ek_string.h"

namespace EkUrl {

// Replaces every character whose low byte, as a signed byte, is 32 or less
// (0x00-0x20, 0x80-0xFF) by "%XX" of that low byte; used on request paths.
EkString EscapeControlChars(const EkString& text);
// Replaces everything but a-z, A-Z and 0-9 by "%XX" of its low byte; used on
// request parameter values.
EkString Escape(const EkString& text);

}  // namespace EkUrl
