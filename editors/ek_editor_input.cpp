#include "editors/ek_editor_input.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For a number the parser found out of range: true when it is too large (an
// overflow), false when it is too small (it reads as 0). Looks at the decimal
// exponent of the first significant digit of the matched text.
bool IsOverflow(const char* p, const char* end) {
  int64_t digitsBefore = 0;      // integer digits from the first significant one
  int64_t leadingFraction = -1;  // places after the point before the first significant digit
  bool seenSignificant = false;
  for (; p < end && IsDigit(*p); ++p) {
    if (*p != '0') seenSignificant = true;
    if (seenSignificant) ++digitsBefore;
  }
  if (p < end && *p == '.') {
    ++p;
    int64_t zeros = 0;
    for (; p < end && IsDigit(*p); ++p) {
      if (!seenSignificant && leadingFraction < 0) {
        if (*p == '0')
          ++zeros;
        else
          leadingFraction = zeros;
      }
    }
  }
  int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < end && IsDigit(*p); ++p)
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  int64_t magnitude = seenSignificant ? digitsBefore - 1 + exponent : -(leadingFraction + 1) + exponent;
  return magnitude >= 0;
}

}  // namespace

void EkThrowInvalidNumber(const EkString& text, const EkString& name) {
  EkString shown = text.Length() > 32 ? text.Mid(0, 32) : text;
  throw EkException(EkFormat(EkTranslate("Invalid number ({0}) in attribute ({1})."), shown, name));
}

double EkReadFiniteNumber(const EkString& text, const EkString& name) {
  std::string narrow = text.Utf8();
  const char* p = narrow.data();
  const char* end = p + narrow.size();
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p == '+' || *p == '-') return 0.0;
  double value = 0.0;
  std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0.0;
  if (r.ec == std::errc::result_out_of_range) {
    if (IsOverflow(p, r.ptr)) EkThrowInvalidNumber(text, name);
    return negative ? -0.0 : 0.0;
  }
  if (!std::isfinite(value)) EkThrowInvalidNumber(text, name);
  return negative ? -value : value;
}

double EkReadFiniteAttribute(const EkXmlItem& item, const EkString& name, double fallback) {
  int32_t i = item.FindAttributeIndex(name);
  if (i < 0) return fallback;
  return EkReadFiniteNumber(item.Attributes()[i]->value, name);
}
