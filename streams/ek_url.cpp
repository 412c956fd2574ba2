/*
 * Turns each unit that a test picks into a percent sign and two upper-case hexadecimal digits; the
 * two public functions share one loop and differ only in that test.
 */
#include "streams/ek_url.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

template <class Predicate>
EkString EscapeWhere(const EkString& text, Predicate mustEscape) {
  EkString out;
  out.Reserve(text.Length() + 1);
  for (int32_t i = 0; i < text.Length(); ++i) {
    char16_t c = text[i];
    if (mustEscape(c)) {
      out.Append(u'%');
      out.Append(static_cast<char16_t>(kHexDigits[(c >> 4) & 15]));
      out.Append(static_cast<char16_t>(kHexDigits[c & 15]));
    } else {
      out.Append(c);
    }
  }
  return out;
}

}  // namespace

namespace EkUrl {

EkString EscapeControlChars(const EkString& text) {
  // As a signed byte, 0x80 reads as -128 and is escaped, while 0x7F reads as 127 and stays.
  return EscapeWhere(text, [](char16_t c) { return static_cast<int8_t>(c & 0xFF) <= 32; });
}

EkString Escape(const EkString& text) {
  return EscapeWhere(text, [](char16_t c) {
    return !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
  });
}

}  // namespace EkUrl
