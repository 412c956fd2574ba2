// Fills the "{0}".."{9}" places of a network message with texts.
#pragma once

#include "core/ek_string.h"

#include <initializer_list>

// Copies format, putting args[d] where {d} stands: with two arguments {1} is filled and {2} stays
// as written. Inserted text is not scanned again, so braces inside an argument are kept.
inline EkString EkNetFill(const EkString& format, std::initializer_list<EkString> args) {
  EkString out;
  const EkString* values = args.begin();
  const int32_t count = static_cast<int32_t>(args.size());
  for (int32_t i = 0; i < format.Length(); ++i) {
    char16_t c = format[i];
    if (c == u'{' && i + 2 < format.Length() && format[i + 2] == u'}' && format[i + 1] >= u'0' &&
        format[i + 1] - u'0' < count) {
      out.Append(values[format[i + 1] - u'0']);
      i += 2;
      continue;
    }
    out.Append(c);
  }
  return out;
}
