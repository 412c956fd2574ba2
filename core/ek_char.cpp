/*
 * Folds accented characters to their base and reads hexadecimal digits. FoldAccent bisects the
 * sorted table through FindAccentEntry and turns its -1 into the unchanged character.
 */
#include "core/ek_char.h"

#include "core/ek_exception.h"

namespace EkChar {

int32_t FindAccentEntry(int32_t first, int32_t last, const AccentEntry* table, char16_t ch) {
  // A range of 2^31 rows or more has no size in 32 bits: no table is that long.
  if (static_cast<int64_t>(last) - first + 1 >= (int64_t{1} << 31)) return -1;
  while (first <= last) {
    int32_t size = last - first + 1;
    // Rows 0..3 have size 4 and probe row 1; rows 0..2 probe row 1 too.
    int32_t mid = first + size / 2 - ((size % 2) == 0 ? 1 : 0);
    uint16_t c = table[mid].character;
    if (c == static_cast<uint16_t>(ch)) return mid;
    if (c < static_cast<uint16_t>(ch))
      first = mid + 1;
    else
      last = mid - 1;
  }
  return -1;
}

char16_t FoldAccent(char16_t ch) {
  // Characters below 0xC0 skip the search, so a table row for one would have no effect.
  if (ch < 0xC0) return ch;
  int32_t row = FindAccentEntry(0, kAccentTableSize - 1, kAccentTable, ch);
  return row < 0 ? ch : static_cast<char16_t>(kAccentTable[row].base);
}

int32_t HexValue(char16_t ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  throw EkException(EkTranslate("Invalid character to be converted to a number."));
}

}  // namespace EkChar
