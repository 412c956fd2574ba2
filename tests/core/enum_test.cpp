/*
 * Checks that enumeration names and values convert into each other. AllTables puts the name array,
 * count, parser and optional getter of each listed enumeration into one row type, so that a single
 * loop can run the round trip over them. Further tests pin where the parsers differ: some give 0
 * for a text they do not know, others throw, and ParseError catches the message. The last two
 * tests look at the hash lookup behind the names and at lookups from several threads.
 */
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Table {
  const char* what;
  const char* const* names;
  // Values run from 0 to count - 1 and index names directly.
  int32_t count;
  int32_t (*parse)(const EkString&);
  EkString (*name)(int32_t);  // null when the enumeration has no getter
};

template <class E>
Table Entry(const char* what, EkString (*name)(int32_t) = nullptr) {
  // An enumeration fits in the table only if it offers Names, Count and a static Parse with
  // exactly this signature.
  return {what, E::Names, E::Count, &E::Parse, name};
}

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<Table>& AllTables() {
  static const std::vector<Table> tables = {
      Entry<EkEnvelopePointType>("EkEnvelopePointType", EkEnvelopePointTypeName),
      Entry<EkEnvelopeSmoothing>("EkEnvelopeSmoothing", EkEnvelopeSmoothingName),
      Entry<EkHorizontalObjectLayout>("EkHorizontalObjectLayout", EkHorizontalObjectLayoutName),
      Entry<EkVerticalObjectLayout>("EkVerticalObjectLayout", EkVerticalObjectLayoutName),
      Entry<EkBitmapFill>("EkBitmapFill"),
      Entry<EkColorOp>("EkColorOp"),
      Entry<EkControlType>("EkControlType", EkControlTypeName),
      Entry<EkCaptionType>("EkCaptionType", EkCaptionTypeName),
      Entry<EkAlignment>("EkAlignment"),
      Entry<EkModalValue>("EkModalValue", EkModalValueName),
      Entry<EkCheckBoxState>("EkCheckBoxState", EkCheckBoxStateName),
      Entry<EkStdSize>("EkStdSize"),
      Entry<EkStdCursor>("EkStdCursor", EkStdCursorName),
      Entry<EkStdFont>("EkStdFont", EkStdFontName),
      Entry<EkStdIcon>("EkStdIcon", EkStdIconName),
      Entry<EkStdBitmap>("EkStdBitmap", EkStdBitmapName),
      Entry<EkStdColor>("EkStdColor", EkStdColorName),
      Entry<EkSignalShapeNames>("EkSignalShapeNames"),
      Entry<EkLocale::Language>("EkLocale::Language", EkLocale::LanguageName),
      Entry<EkLocale::Country>("EkLocale::Country", EkLocale::CountryName),
  };
  return tables;
}

// Changes ASCII letters only ('a' is 97, 'A' is 65); digits, commas and blanks pass unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Returning "no exception" instead of failing here lets the caller's comparison report a parser
// that did not throw. The code and second text are checked on each caught exception.
std::string ParseError(int32_t (*parse)(const EkString&), const EkString& text) {
  try {
    parse(text);
  } catch (const EkException& e) {
    EXPECT_EQ(e.Code(), 0);
    EXPECT_TRUE(e.SecondText().IsEmpty());
    return e.Message().Utf8();
  }
  return "no exception";
}

}  // namespace

TEST(EkEnumTest, EveryTableRoundTripsNameValueName) {
  for (const Table& t : AllTables()) {
    SCOPED_TRACE(t.what);
    for (int32_t v = 0; v < t.count; ++v) {
      std::string name = t.names[v];
      // This also demands unique names: if two entries of a table matched, one of them would parse
      // to the other's value.
      EXPECT_EQ(t.parse(EkString(t.names[v])), v) << name;
      EXPECT_EQ(t.parse(EkString::CopyOfNarrow(Upper(name).c_str())), v) << name;
      if (t.name != nullptr) {
        EkString back = t.name(v);
        EXPECT_EQ(back.Utf8(), name);
        EXPECT_TRUE(back.IsStaticNarrow());
      }
    }
    if (t.name != nullptr) {
      // Values just outside the range give an empty text and do not throw.
      EXPECT_TRUE(t.name(t.count).IsEmpty());
      EXPECT_TRUE(t.name(-1).IsEmpty());
    }
  }
  // The counts are fixed on purpose: adding or removing a language or country means changing them
  // here too.
  EXPECT_EQ(EkLocale::Language::Count, 142);
  EXPECT_EQ(EkLocale::Country::Count, 241);
  EXPECT_EQ(EkLocale::LanguageName(EkLocale::Language::Nynorsk), "Nynorsk");
  EXPECT_EQ(EkLocale::CountryName(EkLocale::Country::Zimbabwe), "Zimbabwe");
}

TEST(EkEnumTest, LenientParsersGiveZeroForEmptyAndUnknownTexts) {
  EXPECT_EQ(EkStdIcon::Parse("ok"), 29);
  EXPECT_EQ(EkStdIcon::Parse("ok"), EkStdIcon::Ok);
  EXPECT_EQ(EkStdIcon::Parse("OK"), 29);
  // The whole text has to match; beginning with a known name is not enough. As the entry with
  // value 0 also parses to 0, the result cannot tell it from an unknown text.
  EXPECT_EQ(EkStdIcon::Parse("okay"), 0);
  EXPECT_EQ(EkStdIcon::Parse(""), 0);
  EXPECT_EQ(EkStdColor::Parse("nocolour"), 0);
  EXPECT_EQ(EkLocale::Language::Parse("english"), EkLocale::Language::English);
  EXPECT_EQ(EkLocale::Country::Parse("UNITEDKINGDOM"), EkLocale::Country::UnitedKingdom);
  EXPECT_EQ(EkSignalShapeNames::Parse("sine 4-root"), EkSignalShapeNames::Sine4Root);
}

TEST(EkEnumTest, StrictParsersHaveEmptyValuesAndThrow) {
  // The empty text does not mean 0 here: it gives 1, the same as alphablend.
  EXPECT_EQ(EkColorOp::Parse(""), 1);
  EXPECT_EQ(EkColorOp::Parse("alphablend"), 1);
  EXPECT_EQ(EkColorOp::Parse("ALPHABLEND"), 1);
  EXPECT_EQ(ParseError(EkColorOp::Parse, "Alpha"), "Invalid EkColorOp identifier to parse (Alpha).");
  EXPECT_EQ(EkAlignment::Parse("left,top"), 5);
  EXPECT_EQ(EkAlignment::Parse("yyy"), 3);
  EXPECT_EQ(EkAlignment::Parse("xxx"), 7);
  EXPECT_EQ(EkAlignment::Parse(""), 0);
  // "left,top" is matched as one name, not split at the comma, so the same words in the other
  // order are unknown.
  EXPECT_EQ(ParseError(EkAlignment::Parse, "top,left"), "Invalid EkAlignment identifier to parse (top,left).");
  EXPECT_EQ(EkBitmapFill::Parse(""), 0);
  EXPECT_EQ(EkBitmapFill::Parse("pattern"), 3);
  // The rejected text must appear unchanged in the message, even when it looks like a placeholder
  // itself.
  EXPECT_EQ(ParseError(EkBitmapFill::Parse, "Tile {0}"), "Invalid EkBitmapFill identifier to parse (Tile {0}).");
}

TEST(EkEnumTest, AccentedTextIsFoundOnlyThroughTheNamesChain) {
  // The comparison folds accents but the hash does not: an accented text finds
  // its name exactly when it lands in the name's bucket.
  const EkEnumNames<EkStdColor::Count> table(EkStdColor::Names);
  const int32_t l = table.PrefixLength();
  ASSERT_GE(l, 1);
  const char16_t* accented[] = {u"r\u00e9d", u"gr\u00e9en", u"bl\u00fce", u"h\u00ecghlight"};
  const char* plain[] = {"red", "green", "blue", "highlight"};
  for (int i = 0; i < 4; ++i) {
    EkString text(accented[i]);
    // Proves that the comparison alone would accept the text, so a miss below can come only from
    // the hash.
    ASSERT_EQ(text.CompareNoCase(EkString(plain[i])), 0);
    // The expectation is worked out with eight buckets and the table's own prefix length. If the
    // table chooses its buckets differently, this line has to follow.
    const bool sameBucket = EkEnumNames<8>::Hash(text, l) % 8 == EkEnumNames<8>::Hash(EkString(plain[i]), l) % 8;
    // Find reports a miss as -1, where Parse turns it into 0.
    EXPECT_EQ(table.Find(text), sameBucket ? EkStdColor::Parse(plain[i]) : -1) << plain[i];
  }
}

TEST(EkEnumTest, FirstLookupsFromSeveralThreadsAgree) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element without a lock. The
  // initial -1 differs from the 0 that Parse gives for an unknown text.
  std::vector<int32_t> results(4, -1);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&results, i] { results[i] = EkLocale::Country::Parse("Switzerland"); });
  for (auto& t : threads) t.join();
  for (int32_t r : results) EXPECT_EQ(r, EkLocale::Country::Switzerland);
}
