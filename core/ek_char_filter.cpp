/*
 * Decides character by character, from ASCII ranges alone, what an edit accepts. No filter sees
 * position or neighbours, so IntegerFilter passes each character of "1-2", and a caller that needs
 * a well-formed number must check the whole text.
 */
#include "core/ek_char_filter.h"

namespace EkCharFilter {

namespace {
// Accented letters such as U+00E9 fall outside both ranges.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
}  // namespace

bool AllFilter::Accepts(char16_t) const { return true; }

bool LettersFilter::Accepts(char16_t ch) const { return IsLetter(ch); }

bool AlphaFilter::Accepts(char16_t ch) const {
  return IsLetter(ch) || IsDigit(ch) || ch == u' ' || ch == u'-' || ch == u'.';
}

bool AlphaStrictFilter::Accepts(char16_t ch) const { return IsLetter(ch) || IsDigit(ch); }

bool IntegerFilter::Accepts(char16_t ch) const { return IsDigit(ch) || ch == u'-'; }

bool IntegerHexaFilter::Accepts(char16_t ch) const {
  return IsDigit(ch) || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

bool FloatFilter::Accepts(char16_t ch) const { return IsDigit(ch) || ch == u'-' || ch == u'.'; }

}  // namespace EkCharFilter
