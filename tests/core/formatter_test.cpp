/*
 * Checks the two users of numbered placeholders: EkFormatter, which fills a pattern with arguments
 * fed one after another, and EkScanner, which matches a text against such a pattern and hands out
 * the captured pieces. Both calls chain, and an argument or target belongs to the next number in
 * turn, not to the next placeholder in the text. A pattern that ends inside a placeholder throws
 * from the constructor of either class.
 */
#include "core/ek_exception.h"
#include "core/ek_formatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

struct FormatCase {
  const char* format;
  // A function and not a value, because the arguments of the cases differ in number and type.
  std::function<void(EkFormatter&)> feed;
  const char* expected;
};

TEST(EkFormatterTest, FillsPlaceholders) {
  // The options after the semicolon set sign, fill, width and decimals. The width leaves out the
  // sign, so 3 with +05 gives +00003, and zero gets no sign. Doubles have four decimals by
  // default, and 2.5 without decimals gives 2 because a tie goes to the even digit. A placeholder
  // without an argument stays empty, and of two equal numbers only the later one is filled.
  const FormatCase cases[] = {
      {"{0}/{1}", [](EkFormatter& f) { f.Argument(5).Argument(7); }, "5/7"},
      {"{0}/{1}", [](EkFormatter& f) { f.Argument(5); }, "5/"},
      {"{1}{0}", [](EkFormatter& f) { f.Argument("a").Argument("b"); }, "ba"},
      {"{0}{1}", [](EkFormatter& f) { f.Argument("a").Argument("b"); }, "ab"},
      {"{1} of {0}", [](EkFormatter& f) { f.Argument(3).Argument(7); }, "7 of 3"},
      {"{2}{0}{1}", [](EkFormatter& f) { f.Argument("a").Argument("b").Argument("c"); }, "cab"},
      {"{0}{2}{1}", [](EkFormatter& f) { f.Argument("a").Argument("bb").Argument("ccc"); }, "acccbb"},
      {"x{1;02}y", [](EkFormatter& f) { f.Argument(1).Argument(7); }, "x07y"},
      {"{0;+05}", [](EkFormatter& f) { f.Argument(3); }, "+00003"},
      {"{0;+05}", [](EkFormatter& f) { f.Argument(-3); }, "-00003"},
      {"{0;+}", [](EkFormatter& f) { f.Argument(0); }, "0"},
      {"{0; 4}|", [](EkFormatter& f) { f.Argument(42); }, "  42|"},
      {"{0x;02}", [](EkFormatter& f) { f.Argument(10); }, "0A"},
      {"{0x}", [](EkFormatter& f) { f.Argument(uint64_t{0xFFFFFFFFFFFFFFFFull}); }, "FFFFFFFFFFFFFFFF"},
      {"{0}", [](EkFormatter& f) { f.Argument(int64_t{INT64_MIN}); }, "-9223372036854775808"},
      {"{0;+}", [](EkFormatter& f) { f.Argument(5u); }, "+5"},
      {"{0}", [](EkFormatter& f) { f.Argument(static_cast<int8_t>(-5)); }, "-5"},
      {"{0}", [](EkFormatter& f) { f.Argument(static_cast<uint8_t>(200)); }, "200"},
      {"{0}", [](EkFormatter& f) { f.Argument(static_cast<uint32_t>(4000000000u)); }, "4000000000"},
      {"{0}", [](EkFormatter& f) { f.Argument(char16_t{65}); }, "65"},
      {"{0;.2}", [](EkFormatter& f) { f.Argument(1.5); }, "1.50"},
      {"{0}", [](EkFormatter& f) { f.Argument(1.5); }, "1.5000"},
      {"{0;+.02}", [](EkFormatter& f) { f.Argument(0.5); }, "+0.50"},
      {"{0;+.02}", [](EkFormatter& f) { f.Argument(0.0); }, "0.00"},
      {"{0;.0}", [](EkFormatter& f) { f.Argument(2.5f); }, "2"},
      {"{{{0}}}", [](EkFormatter& f) { f.Argument("a"); }, "{a}"},
      {"no braces", [](EkFormatter&) {}, "no braces"},
      {"}x}}", [](EkFormatter&) {}, "x}"},
      {"{0}", [](EkFormatter& f) { f.Argument(static_cast<const char*>(nullptr)); }, ""},
      {"{0}", [](EkFormatter& f) { f.Argument(EkString(u"\u00e9t\u00e9")); }, "\xc3\xa9t\xc3\xa9"},
      {"{0}", [](EkFormatter& f) { f.Argument("a").Argument("extra"); }, "a"},
      {"{1}", [](EkFormatter& f) { f.Argument("skipped").Argument("b"); }, "b"},
      {"{0}-{0}", [](EkFormatter& f) { f.Argument("a"); }, "-a"},
      {"{31}|{40}",
       [](EkFormatter& f) {
         // These take the numbers 0 to 30, so "last" is argument 31, while {40} never gets one.
         for (int k = 0; k < 31; ++k) f.Argument(k);
         f.Argument("last");
       },
       "last|"},
  };
  for (const FormatCase& c : cases) {
    EkFormatter f(c.format);
    c.feed(f);
    EXPECT_EQ(f.Result().Utf8(), std::string(c.expected)) << "format " << c.format;
  }
}

TEST(EkFormatterTest, UnterminatedPlaceholderThrows) {
  for (const char* format : {"{0", "{0;02", "abc{1;+.", "{"}) {
    try {
      EkFormatter f(format);
      // Reached only if the constructor accepts the pattern; no argument is fed, so the error
      // cannot come from a later call.
      ADD_FAILURE() << "no exception for " << format;
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), "Formatting string ends in an argument specification.");
      EXPECT_EQ(e.Code(), 0);
    }
  }
}

TEST(EkFormatterTest, LongLiteralTextKeepsPositions) {
  // Literal text crosses the 255-unit gathering buffer before and between placeholders.
  std::string head(300, 'h');
  std::string middle(600, 'm');
  EkString format = EkString::CopyOfNarrow((head + "{1}" + middle + "{0}!").c_str());
  // The two literal runs have 300 and 600 units, so the buffer is flushed once and twice. {1}
  // stands first in the text, which puts B before A.
  EXPECT_EQ(EkFormat(format, "A", "B").Utf8(), head + "B" + middle + "A!");
}

TEST(EkFormatterTest, CopiesShareOneJob) {
  EkFormatter f("{0}+{1}");
  EkFormatter copy = f;
  f.Argument(1);
  // The copy continues the count of the original: 2 becomes argument 1, and f shows it.
  copy.Argument(2);
  EXPECT_EQ(f.Result(), "1+2");
  // 0.25 lies exactly between 0.2 and 0.3 and goes to the even digit.
  EXPECT_EQ(EkFormat("{0} of {1} ({2;.1})", 3, int64_t{4}, 0.25), "3 of 4 (0.2)");
}

TEST(EkScannerTest, ReadsCapturedPieces) {
  // The starting values differ from the scanned year, month and day, so a target that was not
  // written can be told from one that was.
  int16_t year = 1980;
  int8_t month = 1, day = 1;
  EkScanner("{0:04}-{1:02}-{2:02}", "2024-03-07").Read(year).Read(month).Read(day);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(day, 7);

  year = 1980, month = 1, day = 1;
  EkScanner short_("{0:04}-{1:02}-{2:02}", "2024-03");
  EXPECT_EQ(short_.Count(), 2);
  // Only two pieces were captured, so the third Read leaves day at 1.
  short_.Read(year).Read(month).Read(day);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(day, 1);

  int32_t color = 0;
  int64_t wide = 0;
  // The x makes the piece hexadecimal, in either case of letters: ff80 is read as 0xFF80.
  EkScanner("#{0x}/{1x}", "#ff80/zz").Read(color).Read(wide);
  EXPECT_EQ(color, 0xFF80);
  EXPECT_EQ(wide, 0);  // a 64-bit target takes even a text without digits

  // White space runs match each other; a trailing placeholder stops at white space.
  int32_t a = 0, b = 0;
  EkScanner s("{0} \t {1}", "12\n\n-34 56");
  s.Read(a).Read(b);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -34);
  EXPECT_EQ(s.CapturedText(1), "-34");

  // Escaped braces must match the text.
  EkScanner braces("{{{0}}}", "{77}");
  EXPECT_EQ(braces.CapturedText(0), "77");
  // The first character already differs from the escaped brace, so nothing is captured.
  EXPECT_EQ(EkScanner("{{{0}}}", "(77)").Count(), 0);

  double x = -1, y = -1;
  EkScanner pair("{0},{1}", "1.25,-2.5");
  pair.Read(x).Read(y);
  EXPECT_DOUBLE_EQ(x, 1.25);
  EXPECT_DOUBLE_EQ(y, -2.5);
}

TEST(EkScannerTest, NarrowReadWithoutDigitsStopsLaterReads) {
  int8_t first = 9, second = 9, third = 9;
  EkScanner s("{0}:{1}:{2}", "1:x:3");
  // The count covers pieces captured as text, so "x" is included; it fails only when it is read as
  // a number.
  EXPECT_EQ(s.Count(), 3);
  s.Read(first).Read(second).Read(third);
  EXPECT_EQ(first, 1);
  // The failed read leaves its target alone and stops the chain, so third keeps 9 although its
  // piece "3" is a valid number.
  EXPECT_EQ(second, 9);
  EXPECT_EQ(third, 9);

  // Reads past the placeholders met leave the targets alone; a mismatch stops quietly.
  int32_t a = 5, b = 5;
  EkScanner m("{0}-{1}", "7+8");
  m.Read(a).Read(b);
  // The 7 was captured before the literal '-' met '+', and it stays readable.
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 5);

  EXPECT_THROW(EkScanner("{0", "1"), EkException);
}

}  // namespace
