/*
 * Pins down the exact results of EkString and its helpers: comparing, searching, replacing,
 * splitting, trimming, path handling, number conversion and narrowing. Most tests walk a table of
 * inputs and expected values, and many mix plain literals with strings built by H, because the two
 * are stored differently and must still give matching results. The accent table is tested first,
 * since comparison and narrowing rely on its folding. One test changes a global multiplier and has
 * to restore it.
 */
#include "core/ek_char.h"
#include "core/ek_char_filter.h"
#include "core/ek_exception.h"
#include "core/ek_list.h"
#include "core/ek_string.h"
#include "core/ek_text_fields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A heap string from UTF-8 source text.
EkString H(const char* utf8) { return EkString::FromUtf8(utf8); }

// Copies the items into standard strings, so that whole lists can be compared and printed in a
// single expectation.
std::vector<std::string> Texts(const EkList<EkString>& list) {
  std::vector<std::string> out;
  for (const EkString& s : list) out.push_back(s.Utf8());
  return out;
}

// Compare returns a difference of characters and not just -1, 0 or 1, so the tables hold signs and
// results are reduced before the check.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Strictly ascending order, which also rules out duplicates, is what the bisecting search depends
// on. The size is asserted first because the checks below read row 987.
TEST(AccentTableTest, GeneratedTableIsSortedWithTellingRows) {
  ASSERT_EQ(EkChar::kAccentTableSize, 988);
  for (int i = 1; i < EkChar::kAccentTableSize; ++i)
    ASSERT_LT(EkChar::kAccentTable[i - 1].character, EkChar::kAccentTable[i].character);
  EXPECT_EQ(EkChar::kAccentTable[0].character, 0xC0);
  EXPECT_EQ(EkChar::kAccentTable[987].character, 0xFB4E);
  // Folding gives one character at most and need not end at a plain letter: U+01E2 becomes U+00C6,
  // which has no row of its own and so stays as it is.
  const std::pair<char16_t, char16_t> rows[] = {
      {0xC0, u'A'},
      {0xC5, u'A'},
      {0xC7, u'C'},
      {0xE9, u'e'},
      {0xFF, u'y'},
      {0x1D5, u'U'},
      {0x1E2, 0xC6},
      {0xF73, 0xF71},
      {0xFB4E, 0x5E4},
      {0x1E08, u'C'},
      {0x958, 0x915},
      // No row: unchanged.
      {0xC6, 0xC6},
      {0xD0, 0xD0},
      {0xD7, 0xD7},
      {0xD8, 0xD8},
      {0xDE, 0xDE},
      {0xDF, 0xDF},
      {0xE6, 0xE6},
      {0xF0, 0xF0},
      {0xF7, 0xF7},
      {0xF8, 0xF8},
      {0xFE, 0xFE},
      {0x344, 0x344},
      {0xAC00, 0xAC00},
      {u'A', u'A'},
      {0xFFE9, 0xFFE9},
  };
  for (auto [ch, base] : rows) EXPECT_EQ(EkChar::FoldAccent(ch), base) << std::hex << int(ch);
}

// Both bounds are inclusive, hence 0 to 987 for 988 rows. The result is the index of the row, or
// -1 if the character is not in the range.
TEST(AccentTableTest, FindAccentEntryBisectsEveryRowAndRange) {
  for (int i = 0; i < EkChar::kAccentTableSize; ++i)
    ASSERT_EQ(EkChar::FindAccentEntry(0, 987, EkChar::kAccentTable, EkChar::kAccentTable[i].character), i);
  // U+00C6 falls into a gap between existing rows, while U+FFFF lies beyond the last one.
  EXPECT_EQ(EkChar::FindAccentEntry(0, 987, EkChar::kAccentTable, 0xC6), -1);
  EXPECT_EQ(EkChar::FindAccentEntry(0, 987, EkChar::kAccentTable, 0xFFFF), -1);
  EXPECT_EQ(EkChar::FindAccentEntry(5, 4, EkChar::kAccentTable, 0xC5), -1);  // empty range
  EXPECT_EQ(EkChar::FindAccentEntry(2, 3, EkChar::kAccentTable, 0xC3), 3);
  // Ranges of 2^31 rows or more are refused before any row is read.
  EXPECT_EQ(EkChar::FindAccentEntry(0, INT32_MAX, EkChar::kAccentTable, 0xC0), -1);
  // From INT32_MIN to -1 there are exactly 2^31 rows, the same count as from 0 to INT32_MAX, so
  // this range is refused although both of its bounds are negative.
  EXPECT_EQ(EkChar::FindAccentEntry(INT32_MIN, -1, EkChar::kAccentTable, 0xC0), -1);
}

TEST(StringCompareTest, FoldsAccentsAndOptionallyCase) {
  // The exact column belongs to Compare, which folds accents but keeps case: "résumé" sorts after
  // "RESUME" because r is greater than R. The noCase column belongs to CompareNoCase, for which
  // the two are equal.
  struct Case {
    EkString a, b;
    int exact, noCase;  // signs
  };
  const Case cases[] = {
      {H("résumé"), "RESUME", 1, 0},
      {H("résumé"), "resume", 0, 0},
      {H("\u00e9"), "e", 0, 0},
      {"a", "ab", -1, -1},
      {"abc", H("ABD"), 1, -1},
      {"", "", 0, 0},
      {"", H("x"), -1, -1},
      {H("\u00c6"), "AE", 1, 1},    // no row: stays U+00C6
      {"\xe9", H("\u00e9"), 1, 1},  // narrow byte reads as U+FFE9
      {"_", "a", -1, -1},           // lowering puts letters after "_"
      {"_", "A", 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(c.a.Compare(c.b)), c.exact) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(c.a.CompareNoCase(c.b)), c.noCase) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign, otherwise sorting with this comparison would be
    // inconsistent.
    EXPECT_EQ(Sign(c.b.CompareNoCase(c.a)), -c.noCase) << c.b << " vs " << c.a;
  }
  // The difference of the first folded characters that differ.
  EXPECT_EQ(EkString("a").CompareNoCase("ab"), -'b');
  // The accent is folded before subtracting, so this is 101 - 102 = -1. In the next check both
  // letters lose their macron but keep their case, which leaves 97 - 65 = 32.
  EXPECT_EQ(H("\u00e9").Compare("f"), 'e' - 'f');
  EXPECT_EQ(H("\u0101").Compare(H("\u0100")), 'a' - 'A');
}

TEST(StringCompareTest, OffsetsAndCounts) {
  EkString a = H("xxHello");
  // The arguments are the offset in this string, the other string, its offset and the number of
  // characters compared. Five characters match as Hello and HELLO; a sixth sets the end of this
  // string against a space.
  EXPECT_EQ(a.CompareNoCase(2, "HELLO world", 0, 5), 0);
  EXPECT_NE(a.CompareNoCase(2, "HELLO world", 0, 6), 0);
  // Without a count the comparison runs to the end of both strings.
  EXPECT_EQ(a.Compare(2, "yyHello", 2), 0);
  // A count of zero compares nothing and so reports equality, even for different texts.
  EXPECT_EQ(a.Compare(0, "zz", 0, 0), 0);
  EXPECT_EQ(a.Compare(99, "", 0), 0);  // offsets beyond the end read as ended
}

// Unlike Compare, Find does not fold accents: "e" is not found in "été", and a capital É does not
// match a small é. The result is an index from the start of the text even when the search begins
// later, so "abc" in "abcabc" from 1 gives 3. An empty needle, or a start at or past the end,
// gives -1.
TEST(StringFindTest, IgnoresAsciiCaseOnly) {
  struct Case {
    EkString text, needle;
    int start, expected;
  };
  const Case cases[] = {
      {"xxabcxx", "ABC", 0, 2},
      {H("xxabcxx"), H("aBc"), 3, -1},
      {"abcabc", "abc", 1, 3},
      {H("\u00e9t\u00e9"), "e", 0, -1},
      {H("\u00e9t\u00c9"), H("\u00e9"), 1, -1},
      {"abc", "", 0, -1},
      {"abc", "c", 3, -1},
      {"abc", "c", 4, -1},
      {"ab", "abc", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text.Find(c.needle, c.start), c.expected) << c.text << " / " << c.needle;
}

// The scan continues behind the inserted text, so replacing "a" by "aa" in "aXa" ends after two
// replacements. Matches do not overlap: "aaa" without "aa" leaves one "a". Patterns ignore ASCII
// case, and an empty pattern changes nothing and counts 0.
TEST(StringReplaceTest, ReplacesAndCounts) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    const char* expected;
    int count;
  };
  const Case cases[] = {
      {"aXa", "a", "aa", "aaXaa", 2}, {"a{X}b{x}", "{x}", "1", "a1b1", 2}, {"abc", "", "z", "abc", 0},
      {"abc", "d", "z", "abc", 0},    {"aaa", "aa", "", "a", 1},
  };
  for (const Case& c : cases) {
    EkString s = c.text;
    EXPECT_EQ(s.Replace(c.find, c.with), c.count) << c.text;
    EXPECT_EQ(s, c.expected) << c.text;
  }
  // The pattern is the very string being changed, so it has to stay readable until the replacement
  // is done.
  EkString self = "ab";
  EXPECT_EQ(self.Replace(self, "x"), 1);
  EXPECT_EQ(self, "x");

  EkString chars = "a/b/c";
  // The replacement is a text of two backslashes, so the string grows with each of the two hits.
  EXPECT_EQ(chars.ReplaceChar(u'/', "\\\\"), 2);
  EXPECT_EQ(chars, "a\\\\b\\\\c");
}

TEST(StringReplaceTest, ReplaceListRepeatsPassesAndStopsOnCycles) {
  EkList<EkString> find, with;
  find.Add("{dest}");
  with.Add("{programfiles}/X");
  find.Add("{ProgramFiles}");
  with.Add("c:/pf");
  // The value of {dest} contains another placeholder, so resolving {DEST} takes two replacements:
  // first {programfiles}/X, then c:/pf/X. {destination} stays, because the closing brace is part
  // of the pattern.
  EkString path = "{destination}{DEST}/Doc";
  EXPECT_EQ(path.ReplaceList(find, with), 2);
  EXPECT_EQ(path, "{destination}c:/pf/X/Doc");

  // A replacement that leads back to its own pattern stops after the bounded passes.
  EkList<EkString> f2, w2;
  f2.Add("{a}");
  w2.Add("{b}");
  f2.Add("{b}");
  w2.Add("{a}");
  EkString loop = "{a}";
  EXPECT_EQ(loop.ReplaceList(f2, w2), 32);
  EkString grow = "{a}";
  // The second pattern no longer occurs, which leaves one rule that reproduces its own pattern and
  // adds an x each time. With the limit of 5 the result holds five x and the count is 5.
  f2[1] = "{zz}";
  w2[0] = "x{a}";
  EXPECT_EQ(grow.ReplaceList(f2, w2, 5), 5);
  EXPECT_EQ(grow, "xxxxx{a}");
}

// Leading separators are skipped and a final one does not open another piece, while an empty piece
// between two separators is kept. So "/a//b/" gives a, an empty piece and b, and "///" gives
// nothing.
TEST(StringSplitJoinTest, Cases) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"/a//b/", {"a", "", "b"}}, {"a/b", {"a", "b"}}, {"///", {}}, {"", {}}, {"abc", {"abc"}}, {"a//", {"a", ""}},
  };
  for (const Case& c : cases) {
    EkList<EkString> list;
    // Split appends to the list it is given, so an item already there must still come first
    // afterwards.
    list.Add("keep");
    EkString(c.text).Split(u'/', list);
    std::vector<std::string> expected = {"keep"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(Texts(list), expected) << c.text;
  }
  EkList<EkString> list;
  EXPECT_EQ(EkString::Join(list, ", "), "");
  list.Add("a");
  EXPECT_EQ(EkString::Join(list, ", "), "a");
  // Join does not skip empty items; their separators remain visible in the result.
  list.Add("");
  list.Add(H("b"));
  EXPECT_EQ(EkString::Join(list, ", "), "a, , b");
}

TEST(StringSplitJoinTest, TextFieldsKeepTheRestInTheLastField) {
  EkTextFields few(EkString("a,,b"), u',');
  EXPECT_EQ(few.source, "a,,b");
  ASSERT_EQ(few.count, 3);
  EXPECT_EQ(few.fields[1], "");
  EXPECT_EQ(few.fields[2], "b");
  EkString text;
  // Builds 0;1;2 and so on up to 39, without a separator at the end: 40 items, more than the 32
  // fields available.
  for (int i = 0; i < 40; ++i) text += EkString::FromInt32(i) + (i < 39 ? EkString(";") : EkString());
  EkTextFields many(text, u';');
  // Fields 0 to 30 hold one number each, and field 31 takes the remaining nine together with their
  // separators, so no text is lost.
  EXPECT_EQ(many.count, 32);
  EXPECT_EQ(many.fields[30], "30");
  EXPECT_EQ(many.fields[31], "31;32;33;34;35;36;37;38;39");
}

TEST(StringTrimTest, TrimsAndFilters) {
  // Trimming treats control characters like blanks, so the \x01 near the end goes as well, while
  // the space inside "ab c" stays.
  EkString s = H(" \t\r\n ab c \x01 ");
  EkString left = s, right = s, both = s;
  left.TrimLeft();
  right.TrimRight();
  both.Trim();
  EXPECT_EQ(left, "ab c \x01 ");
  EXPECT_EQ(right, " \t\r\n ab c");
  EXPECT_EQ(both, "ab c");
  // When there is nothing to trim, the string must keep its static narrow storage instead of being
  // converted.
  EkString untouched = "abc";
  untouched.Trim();
  EXPECT_TRUE(untouched.IsStaticNarrow());

  // Tab and line feed are kept; \x01, the carriage return and \x1f are dropped. The copy is taken
  // beforehand to show that editing one string leaves the other at its 8 characters.
  EkString ctrl = H("a\x01\tb\r\nc\x1f");
  EkString copy = ctrl;
  ctrl.RemoveControlChars();
  EXPECT_EQ(ctrl, "a\tb\nc");
  EXPECT_EQ(copy.Length(), 8);  // the copy keeps its text
  EkString lf = "a\nb\n";
  EXPECT_EQ(lf.RemoveLineFeeds(), 2);
  EXPECT_EQ(lf, "ab");
  // Each control character, the tab included, becomes exactly one space, so the length stays the
  // same and two spaces end up before the c.
  EkString sp = H("a\tb\x01 c");
  sp.ControlCharsToSpaces();
  EXPECT_EQ(sp, "a b  c");

  // The class value is checked separately because it does not spell out which characters pass:
  // IntegerFilter reports 2 and lets "-" through, while AlphaStrictFilter reports 3 and does not.
  struct FilterCase {
    const EkCharFilter::Interface* filter;
    int classes;
    const char* kept;
  };
  EkCharFilter::AllFilter all;
  EkCharFilter::LettersFilter letters;
  EkCharFilter::AlphaFilter alpha;
  EkCharFilter::AlphaStrictFilter strict;
  EkCharFilter::IntegerFilter integer;
  EkCharFilter::IntegerHexaFilter hexa;
  EkCharFilter::FloatFilter real;
  const FilterCase cases[] = {
      {&all, 23, "aZ09 -.+_gG"}, {&letters, 1, "aZgG"}, {&alpha, 7, "aZ09 -.gG"}, {&strict, 3, "aZ09gG"},
      {&integer, 2, "09-"},      {&hexa, 10, "a09"},    {&real, 6, "09-."},
  };
  for (const FilterCase& c : cases) {
    EkString text = "aZ09 -.+_gG";
    text.Filter(*c.filter);
    EXPECT_EQ(text, c.kept);
    EXPECT_EQ(c.filter->GetCharClasses(), c.classes);
  }
  // Hexadecimal digits pass in both cases, and g is the first letter to be refused.
  EkString hex = "0aFfgG9";
  hex.Filter(hexa);
  EXPECT_EQ(hex, "0aFf9");
  // Letters means ASCII letters here, so an accented one is not accepted.
  EXPECT_FALSE(letters.Accepts(0xE9));
}

// If the path contains a backslash, the last backslash separates directory and name, even when a
// slash follows it: a/b\c/d splits into a/b and c/d. A dot inside the directory part does not
// start an extension. For a name that ends in a dot the base name loses the dot, but
// PathWithoutExtension returns the path unchanged.
TEST(StringPathTest, Pieces) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* base;
    const char* extension;
    const char* withoutExtension;
  };
  const Case cases[] = {
      {"a/b\\c/d", "a/b", "c/d", "c/d", "", "a/b\\c/d"},
      {"name", "", "name", "name", "", "name"},
      {"dir.x/name", "dir.x", "name", "name", "", "dir.x/name"},
      {"c:/dir/file.tar.gz", "c:/dir", "file.tar.gz", "file.tar", "gz", "c:/dir/file.tar"},
      {"c:\\dir\\file.txt", "c:\\dir", "file.txt", "file", "txt", "c:\\dir\\file"},
      {"/file.", "", "file.", "file", "", "/file."},
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EkString p = c.path;
    EXPECT_EQ(p.FileDirectory(), c.directory) << c.path;
    EXPECT_EQ(p.FileName(), c.name) << c.path;
    EXPECT_EQ(p.FileBaseName(), c.base) << c.path;
    EXPECT_EQ(p.FileExtension(), c.extension) << c.path;
    EXPECT_EQ(p.PathWithoutExtension(), c.withoutExtension) << c.path;
  }
  EXPECT_EQ(EkString::ReplaceExtension("a/b.txt", "xml"), "a/b.xml");
  // The dot belongs to the directory, so the extension is appended and nothing is cut off.
  EXPECT_EQ(EkString::ReplaceExtension("a.d/b", "xml"), "a.d/b.xml");
  EXPECT_EQ(EkString::ReplaceExtension("b", "xml"), "b.xml");
  EXPECT_EQ(EkString::ReplaceFileName("c:/a/old.txt", "new.txt"), "c:/a/new.txt");
  EXPECT_EQ(EkString::ReplaceFileName("old.txt", "new.txt"), "new.txt");
}

// Each leading ".." of the name takes one segment off the directory, so c:/a/b with ../../x gives
// c:/x. A directory segment that is itself ".." cannot be cancelled, and the new ".." is added
// behind it. A single slash is placed between the parts, and an empty part adds none.
TEST(StringPathTest, CombinePath) {
  struct Case {
    const char* directory;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"c:/a/b", "../../x", "c:/x"},
      {"../", "../x", "../../x"},
      {"c:/a/", "/x", "c:/a/x"},
      {"c:/a", "x/y", "c:/a/x/y"},
      {"", "x", "x"},
      {"c:/a", "", "c:/a"},
      {"c:/a/b", "..", "c:/a/"},
      {"a/../", "../x", "a/../../x"},
      {"c:/", "../x", "x"},
      {"..", "..", "../.."},
      {"/", "../x", "/../x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EkString::CombinePath(c.directory, c.name), c.expected) << c.directory << " + " << c.name;
}

// Leading segments that match without regard to case are dropped, each segment left in the base
// becomes "..", and the rest of the path follows. For c:/a/b/c from c:/a/d, d turns into ".." and
// b/c remains. If not even the drive matches, the path comes back unchanged, and equal paths give
// an empty text.
TEST(StringPathTest, RelativePath) {
  struct Case {
    const char* path;
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"c:/a/b/c", "c:/a/d", "../b/c"}, {"c:/a/b/c", "d:/a", "c:/a/b/c"}, {"c:/a/b", "C:/A/B", ""},
      {"c:/a/b/c", "c:/a", "b/c"},      {"c:/a", "c:/a/b/c", "../.."},    {"C:/Dir/x.txt", "c:/dir/sub", "../x.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EkString::RelativePath(c.path, c.base), c.expected) << c.path << " from " << c.base;
}

TEST(StringNumberTest, TextsAndParsing) {
  struct SizeCase {
    int64_t value;
    const char* text;
  };
  // A larger unit is used from 10240 of the smaller one upwards, and fractions are cut off:
  // 10485759 bytes are just under 10240 kB and show as 10239 kB.
  const SizeCase sizes[] = {
      {10239, "10239 B"}, {10240, "10 kB"}, {10485759, "10239 kB"}, {10485760, "10 MB"}, {10737418240LL, "10 GB"},
      {-5, "-5 B"},       {0, "0 B"},
  };
  for (const SizeCase& c : sizes) EXPECT_EQ(FormatByteSize(c.value), c.text) << c.value;

  // Parsing stops at the first character that is no digit in the given radix and reports how many
  // were read: "789" in radix 8 gives 7 with one character consumed. A minus sign is accepted and
  // counted even on its own, but a plus sign or a leading space ends the parse at once.
  struct ParseCase {
    EkString text;
    int radix;
    int64_t value;
    int consumed;
  };
  const ParseCase parses[] = {
      {"-12ab", 16, -4779, 5}, {H("-12ab"), 10, -12, 3}, {"-", 10, 0, 1},  {"x1", 10, 0, 0},   {"+5", 10, 0, 0},
      {" 5", 10, 0, 0},        {"777", 8, 511, 3},       {"789", 8, 7, 1}, {"fF", 16, 255, 2}, {"101", 2, 5, 3},
  };
  for (const ParseCase& c : parses) {
    // Starts at -1, a value no case expects, so a call that failed to set it would be noticed even
    // where 0 is the right answer.
    int32_t consumed = -1;
    EXPECT_EQ(c.text.ToInteger(c.radix, &consumed), c.value) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }

  // The width counts digits and not the sign, so four zero-padded digits of -5 make five
  // characters.
  EXPECT_EQ(EkString::FromInt64(-5, 10, 4, u'0'), "-0005");
  EXPECT_EQ(EkString::FromInt64(255, 16), "FF");
  EXPECT_EQ(EkString::FromInt64(0, 2), "0");
  EXPECT_EQ(EkString::ToHex8(0x1234ABC), "01234ABC");
  // Negative values are written as a sign and a magnitude, not in two's complement.
  EXPECT_EQ(EkString::ToHex8(-1), "-00000001");
  EXPECT_EQ(EkString::FromUInt16(65535), "65535");
  // A tie goes to the even digit here, so 2.5 without decimals gives 2 and not 3.
  EXPECT_EQ(EkString::FromDouble(2.5, 0), "2");
  EXPECT_EQ(EkString::FromDouble(1.23456, 3), "1.235");
  EXPECT_DOUBLE_EQ(H("1.5e3").ToDouble(), 1500.0);

  // The first character lands in the lowest byte: K is 0x4B, B 0x42, C 0x43 and P 0x50. Shorter
  // texts leave the upper bytes zero.
  EXPECT_EQ(EkString("KBCP").ToFourCC(), 0x5043424Bu);
  EXPECT_EQ(H("ab").ToFourCC(), 0x00006261u);
  EXPECT_EQ(EkString("").ToFourCC(), 0u);
}

TEST(StringNumberTest, HexValue) {
  EXPECT_EQ(EkChar::HexValue(u'0'), 0);
  EXPECT_EQ(EkChar::HexValue(u'9'), 9);
  EXPECT_EQ(EkChar::HexValue(u'a'), 10);
  EXPECT_EQ(EkChar::HexValue(u'F'), 15);
  // The last value is the full-width digit zero, a digit in Unicode that must be refused like any
  // letter beyond F.
  for (char16_t bad : {u'g', u' ', u'G', char16_t(0xFF10)}) {
    try {
      EkChar::HexValue(bad);
      FAIL() << int(bad);
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), "Invalid character to be converted to a number.");
    }
  }
}

TEST(StringNumberTest, YearCheckTextUsesTheMultiplierSetting) {
  // The multiplier is shared by the whole process, so it is saved here and written back at the end
  // to keep other tests unaffected.
  int32_t saved = EkYearCheckMultiplier();
  EXPECT_GT(saved, 0);
  auto year = static_cast<int>(
      std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())}.year());
  EkSetYearCheckMultiplier(3);
  EXPECT_EQ(YearCheckText(), EkString::FromInt32(year * 3));
  EkSetYearCheckMultiplier(2000000);  // the product wraps as a signed 32-bit value
  // The expected value is multiplied as unsigned, since signed overflow is undefined in C++. For
  // the year 2024 the product 4048000000 does not fit and wraps to -246967296.
  EXPECT_EQ(YearCheckText(), EkString::FromInt32(static_cast<int32_t>(static_cast<uint32_t>(year) * 2000000u)));
  EkSetYearCheckMultiplier(saved);
}

// A heap string is folded, so é narrows to the single byte e. The byte of a narrow literal passes
// through unchanged, and with true the buffer is one byte larger than the text.
TEST(StringNarrowTest, HeapAccentFoldsToBaseLetter) {
  EkSharedBuffer b = H("\u00e9").ToNarrow(false);
  ASSERT_EQ(b.Size(), 1);
  EXPECT_EQ(b.Data()[0], 'e');
  EkSharedBuffer literal = EkString("\xe9").ToNarrow(true);
  ASSERT_EQ(literal.Size(), 2);
  EXPECT_EQ(literal.Data()[0], 0xE9);
}

// The accented capital is left alone because just A to Z are lowered. A text that is already lower
// case keeps its static storage.
TEST(StringLowerTest, LowersAsciiOnly) {
  EXPECT_EQ(H("AbC\u00c9").ToLower(), H("abc\u00c9"));
  EkString lower = "abc";
  EXPECT_TRUE(lower.ToLower().IsStaticNarrow());
}

// Without a dictionary the result must share the block of the input, so an untranslated text costs
// no copy.
TEST(TranslateTest, NoDictionaryGivesTextBack) {
  EkString text = H("Out of memory.");
  EkString t = EkTranslate(text, "ctx");
  EXPECT_EQ(t, text);
  EXPECT_TRUE(t.SharesBlockWith(text));
}

}  // namespace
