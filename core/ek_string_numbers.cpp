// Number texts in both directions and the narrow conversions.
#include "core/ek_char.h"
#include "core/ek_codec.h"
#include "core/ek_string.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Signed and unsigned values meet in one digit writer that takes a magnitude and a separate sign,
// so the public formatters differ only in how they prepare those two. Parsing goes the other way:
// integers are read straight from the characters in either storage form, while doubles first pass
// through a zero-terminated narrow buffer for the C library.
const char kDigits[] = "0123456789ABCDEF";

// A radix outside 2 to 16 falls back to 10. The sign goes before the fill and is not counted in
// minWidth, so -5 with width 3 and fill '0' gives "-005".
EkString DigitsWithFill(uint64_t magnitude, bool negative, int radix, int minWidth, char16_t fill) {
  if (radix < 2 || radix > 16) radix = 10;
  // Digits come out lowest first and are appended in reverse; 64 places hold a full 64-bit value
  // in radix 2.
  char16_t digits[64];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(kDigits[magnitude % radix]);
    magnitude /= radix;
  } while (magnitude != 0 && n < 64);
  EkString s;
  int width = minWidth > 62 ? 62 : minWidth;
  s.Reserve((width > n ? width : n) + 2);
  if (negative) s.Append(u'-');
  if (n < width) s.Append(fill, width - n);
  while (n > 0) s.Append(digits[--n]);
  return s;
}
}  // namespace

EkString EkString::FromInt64(int64_t value, int radix, int minWidth, char16_t fill) {
  bool negative = value < 0;
  // Negating in unsigned arithmetic gives the lowest int64 its magnitude without signed overflow.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return DigitsWithFill(magnitude, negative, radix, minWidth, fill);
}

EkString EkString::FromUInt64(uint64_t value, int radix, int minWidth, char16_t fill) {
  return DigitsWithFill(value, false, radix, minWidth, fill);
}

EkString EkString::ToHex8(int32_t value) { return FromInt64(value, 16, 8, u'0'); }

EkString EkString::FromUInt16(uint16_t value) { return FromUInt64(value); }

EkString EkString::FromDouble(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 99) decimals = 99;
  return FromPrintf("%.*f", decimals, value);
}

int64_t EkString::ToInteger(int radix, int32_t* consumed) const {
  int32_t i = 0;
  bool negative = false;
  if (length_ > 0 && CharAt(0) == u'-') {
    negative = true;
    i = 1;
  }
  uint64_t acc = 0;
  for (; i < length_; ++i) {
    char16_t c = CharAt(i);
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (radix != 10 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else if (radix != 10 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else
      break;
    // The first character that is no digit of the radix ends the number: "12ab" in radix 10 gives
    // 12 with consumed 2, which counts a leading minus.
    if (digit >= radix) break;
    acc = acc * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
  }
  if (consumed != nullptr) *consumed = i;
  return negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
}

double EkString::ToDouble() const {
  EkSharedBuffer narrow = ToNarrow(true);
  return std::atof(reinterpret_cast<const char*>(narrow.Data()));
}

uint32_t EkString::ToFourCC() const {
  uint32_t code = 0;
  // The first character lands in the lowest byte: "AB" gives 0x4241.
  for (int32_t i = 0; i < 4 && i < length_; ++i) code |= static_cast<uint32_t>(CharAt(i) & 0xFF) << (8 * i);
  return code;
}

EkSharedBuffer EkString::ToNarrow(bool terminate) const {
  // Static text is lent, not copied; its own closing zero serves as the terminator.
  if (IsStaticNarrow()) return EkSharedBuffer::FromExternal(NarrowData(), length_ + (terminate ? 1 : 0));
  return ToAsciiBuffer(terminate);
}

EkSharedBuffer EkString::ToUtf8(bool terminate) const { return EkEncoding::UTF8().Encode(*this, terminate); }

EkString FormatByteSize(int64_t value) {
  EkString text;
  // Each unit starts at ten of itself and division truncates, so 10485759 still reads "10239 kB".
  if (value < 10240) {
    text = EkString::FromInt64(value);
    text.Append(" B");
  } else if (value < 10485760) {
    text = EkString::FromInt64(value / 1024);
    text.Append(" kB");
  } else if (value < 10737418240LL) {
    text = EkString::FromInt64(value / 1048576);
    text.Append(" MB");
  } else {
    text = EkString::FromInt64(value / 1073741824LL);
    text.Append(" GB");
  }
  return text;
}
