// Character helpers: accent folding over the generated accent table.
#pragma once

#include <cstdint>

namespace EkChar {

struct AccentEntry {
  uint16_t character;
  uint16_t base;
};

// The accent table: rows sorted by character.
extern const AccentEntry kAccentTable[];
extern const int32_t kAccentTableSize;

// Bisection over rows first..last of table (the lower middle of an even
// range first); the row index, or -1 (also for a range of 2^31 rows or more).
int32_t FindAccentEntry(int32_t first, int32_t last, const AccentEntry* table, char16_t ch);
// The unaccented base character of ch, or ch itself when the table has no row.
char16_t FoldAccent(char16_t ch);
// 0-15 for a hexadecimal digit; throws EkException "Invalid character to be converted to a number.".
int32_t HexValue(char16_t ch);

}  // namespace EkChar
