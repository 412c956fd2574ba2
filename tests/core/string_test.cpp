/*
 * Checks how EkString and EkSharedBuffer store, share, edit and convert their contents. Text
 * starts in a static form or in a counted heap block, and a write to static or shared text must
 * first move it into a block of its own, so several cases run on both forms. The storage cases
 * build on one growth rule, which is pinned down first and then used to work out later
 * expectations.
 */
#include "core/ek_exception.h"
#include "core/ek_string.h"

#include <gtest/gtest.h>

TEST(EkStringStorage, EmptyFormsAreStaticAndReserveMakesSixteenBytes) {
  EkString a;
  EkString b("");
  for (EkString* s : {&a, &b}) {
    EXPECT_EQ(s->Length(), 0);
    EXPECT_TRUE(s->IsStaticNarrow());
    s->Reserve(1);
    EXPECT_FALSE(s->IsStaticNarrow());
    EXPECT_EQ(s->BlockCapacity(), 16);
  }
}

TEST(EkStringStorage, CapacitySequenceWhileAppending) {
  // The argument counts 16-bit units, one more than the text has, and the result is in bytes. The
  // figures fit 2 * units + 8, raised to a power of two of at least 16: 12 units need exactly 32,
  // while 13 need 34 and get 64.
  EXPECT_EQ(EkString::GrowCapacity(1), 16);
  EXPECT_EQ(EkString::GrowCapacity(4), 16);
  EXPECT_EQ(EkString::GrowCapacity(5), 32);
  EXPECT_EQ(EkString::GrowCapacity(12), 32);
  EXPECT_EQ(EkString::GrowCapacity(13), 64);
  EXPECT_EQ(EkString::GrowCapacity(28), 64);
  EkString s;
  // Entry i belongs to i + 1 characters, which need i + 2 units: the fourth character asks for 5
  // and gets 32, the twelfth asks for 13 and gets 64.
  const int expected[] = {16, 16, 16, 32, 32, 32, 32, 32, 32, 32, 32, 64};
  for (int i = 0; i < 12; ++i) {
    s.Append(static_cast<char16_t>(u'a' + i));
    EXPECT_EQ(s.BlockCapacity(), expected[i]) << "after " << i + 1 << " characters";
  }
  EXPECT_EQ(s, "abcdefghijkl");
}

// A compact block holds the text in 8-byte steps, never more than the rule
// gives; appending grows it by the rule, and a shared one is copied first.
TEST(EkStringStorage, CompactBlocksHoldTheTextAndGrowByTheRule) {
  const std::u16string md5 = u"0123456789abcdef0123456789abcdef";
  // Twelve characters take 13 * 2 + 8 = 34 bytes, rounded up to 40 here where the growth rule
  // would give 64.
  struct Case {
    int32_t count;
    int32_t capacity;
  } const cases[] = {{1, 16}, {3, 16}, {4, 24}, {12, 40}, {13, 40}, {32, 80}};
  for (const Case& c : cases) {
    EkString s = EkString::Compact(md5.data(), c.count);
    EXPECT_EQ(s.BlockCapacity(), c.capacity) << c.count;
    EXPECT_EQ(s.ToU16(), md5.substr(0, static_cast<size_t>(c.count)));
    EkString shared = s;
    s.Append(u'!');
    EXPECT_EQ(s.ToU16(), md5.substr(0, static_cast<size_t>(c.count)) + u"!");
    EXPECT_EQ(s.BlockCapacity(), EkString::GrowCapacity(c.count + 2)) << c.count;
    EXPECT_EQ(shared.ToU16(), md5.substr(0, static_cast<size_t>(c.count)));
  }
  EXPECT_TRUE(EkString::Compact(md5.data(), 0).IsStaticNarrow());
}

TEST(EkStringStorage, WritingToACopyLeavesTheSourceUnchanged) {
  EkString literal("abc");
  EkString heap = EkString::CopyOfNarrow("abc");
  for (const EkString& source : {literal, heap}) {
    for (int op = 0; op < 3; ++op) {
      EkString copy = source;
      if (op == 0) copy.Append("x");
      if (op == 1) copy.Insert(1, u'y');
      if (op == 2) copy.Delete(0, 1);
      EXPECT_EQ(source, "abc");
      EXPECT_NE(copy, "abc");
    }
  }
  EkString shared = heap;
  EXPECT_TRUE(shared.SharesBlockWith(heap));
  // The copies in the loop's list are gone by now, so only heap and shared hold the block.
  EXPECT_EQ(heap.ShareCount(), 2);
  shared.Append("!");
  EXPECT_EQ(heap.ShareCount(), 1);
}

TEST(EkStringStorage, AppendingAStringToItselfDoublesIt) {
  EkString s = EkString::CopyOfNarrow("ab");
  // Source and target are one object, so the old text must stay readable while the block grows.
  s.Append(s);
  EXPECT_EQ(s, "abab");
  EkString lit("xy");
  lit.Append(lit);
  EXPECT_EQ(lit, "xyxy");
}

TEST(EkStringReading, MidAndOutOfRangeArguments) {
  EkString s = EkString::CopyOfNarrow("abcdef");
  EXPECT_TRUE(s.Mid(0, 6).SharesBlockWith(s));
  // A count that is too large is cut to the rest of the text, but a negative start or count gives
  // an empty string instead of being moved to 0.
  EXPECT_EQ(s.Mid(2, 100), "cdef");
  EXPECT_EQ(s.Mid(-1, 3), "");
  EXPECT_EQ(s.Mid(7, 1), "");
  EXPECT_EQ(s.Mid(2, -1), "");
  EXPECT_TRUE(s.Mid(6, 1).IsStaticNarrow());
  EkString lit("abcdef");
  EXPECT_EQ(lit.Mid(1, 2), "bc");
}

TEST(EkStringEditing, InsertAndDeleteClampTheirArguments) {
  // Insert moves an index past the end back to the end. Delete cuts only its count: at index -1 it
  // removes nothing, although a count of 2 would reach the first character.
  struct Case {
    const char* start;
    int op;  // 0 insert text, 1 delete
    int index, count;
    const char* expected;
  } cases[] = {
      {"ab", 0, 99, 0, "abXY"}, {"ab", 0, 0, 0, "XYab"}, {"ab", 0, 1, 0, "aXYb"}, {"abc", 1, 1, 99, "a"},
      {"abc", 1, -1, 2, "abc"}, {"abc", 1, 1, 0, "abc"}, {"abc", 1, 3, 1, "abc"}, {"abc", 1, 0, 3, ""},
  };
  for (const auto& c : cases) {
    for (bool heap : {false, true}) {
      EkString s = heap ? EkString::CopyOfNarrow(c.start) : EkString(c.start);
      if (c.op == 0)
        s.Insert(c.index, EkString("XY"));
      else
        s.Delete(c.index, c.count);
      EXPECT_EQ(s, c.expected) << c.start << " op " << c.op << " " << c.index << "," << c.count;
    }
  }
}

TEST(EkStringReading, IndexOfAndLastIndexOf) {
  EkString s("a/b/c");
  EXPECT_EQ(s.IndexOf(u'/'), 1);
  EXPECT_EQ(s.IndexOf(u'/', 2), 3);
  EXPECT_EQ(s.IndexOf(u'/', 5), -1);
  EXPECT_EQ(s.LastIndexOf(u'/'), 3);
  EXPECT_EQ(s.LastIndexOf(u'/', 2), 1);
  EXPECT_EQ(s.LastIndexOf(u'/', -1), -1);
}

TEST(EkStringCharacters, NarrowBytesAreSignExtended) {
  static const char text[] = "\xE9";
  EkString s(text);
  // As a signed byte 0xE9 is -23, which widens to 0xFFE9 and not to 0x00E9. Narrowing keeps the
  // low byte and gives 0xE9 back.
  EXPECT_EQ(s.CharAt(0), 0xFFE9);
  EkSharedBuffer narrow = s.ToNarrow(false);
  ASSERT_EQ(narrow.Size(), 1);
  EXPECT_EQ(narrow.Data()[0], 0xE9);
  EXPECT_FALSE(narrow.IsOwned());
  EkString widened = EkString::CopyOfNarrow(text);
  EXPECT_EQ(widened.CharAt(0), 0xFFE9);
  EXPECT_EQ(widened, s);
}

TEST(EkStringConversions, Utf8AndWideBuffersRoundTrip) {
  const char16_t text[] = {0xD83D, 0xDE00, u'A', 0xE9, 0};
  EkString s(text);
  EkSharedBuffer utf8 = s.ToUtf8(false);
  const uint8_t expected[] = {0xF0, 0x9F, 0x98, 0x80, 0x41, 0xC3, 0xA9};
  // The surrogate pair becomes one four-byte sequence, 'A' one byte and 0xE9 two, with no
  // terminator counted.
  ASSERT_EQ(utf8.Size(), 7);
  EXPECT_EQ(0, memcmp(utf8.Data(), expected, 7));
  EXPECT_EQ(EkString::FromUtf8(std::string(reinterpret_cast<const char*>(expected), 7)), s);
  EkSharedBuffer wide = s.ToWideBuffer(true);
  EXPECT_EQ(wide.Size(), 10);
  EXPECT_EQ(EkString::FromWideBuffer(wide), s);
  EkString narrow;
  narrow.AssignNarrowBuffer(EkSharedBuffer::FromBytes("ab\0cd", 5));
  EXPECT_EQ(narrow, "ab");
}

TEST(EkStringNumbers, IntegerTexts) {
  EXPECT_EQ(EkString::FromInt64(-5, 10, 4, u'0'), "-0005");
  EXPECT_EQ(EkString::FromInt64(0), "0");
  EXPECT_EQ(EkString::FromInt64(255, 16), "FF");
  EXPECT_EQ(EkString::ToHex8(10), "0000000A");
  EXPECT_EQ(EkString::FromUInt64(18446744073709551615ull), "18446744073709551615");
  EXPECT_EQ(EkString::FromDouble(1.5, 2), "1.50");
  int32_t consumed = 0;
  // Base 16 reads all five characters, sign included, as -0x12AB = -4779, and base 10 stops at 'a'
  // after three. A lone sign counts as consumed although the value is 0.
  EXPECT_EQ(EkString("-12ab").ToInteger(16, &consumed), -4779);
  EXPECT_EQ(consumed, 5);
  EXPECT_EQ(EkString("-12ab").ToInteger(10, &consumed), -12);
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(EkString("-").ToInteger(10, &consumed), 0);
  EXPECT_EQ(consumed, 1);
}

TEST(EkStringNumbers, FormatByteSize) {
  // A unit is kept until the value reaches 10240 of it, and fractions are dropped: 10485759 / 1024
  // is just under 10240 and shows as 10239 kB.
  struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {10239, "10239 B"},  {10240, "10 kB"},         {10485759, "10239 kB"},
      {10485760, "10 MB"}, {10737418240LL, "10 GB"}, {-5, "-5 B"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.value), c.text) << c.value;
}

TEST(EkSharedBufferTest, CopyOnWrite) {
  EkSharedBuffer a = EkSharedBuffer::FromBytes("abc", 3);
  EkSharedBuffer b = a;
  EXPECT_EQ(a.ShareCount(), 2);
  b.WritableData()[0] = 'x';
  EXPECT_EQ(a.Data()[0], 'a');
  EXPECT_EQ(b.Data()[0], 'x');
  EXPECT_EQ(a.ShareCount(), 1);
  static const char external[] = "hello";
  EkSharedBuffer e = EkSharedBuffer::FromExternal(external, 5);
  EXPECT_FALSE(e.IsOwned());
  e.WritableData()[0] = 'j';  // detaches into an owned copy
  EXPECT_TRUE(e.IsOwned());
  EXPECT_EQ(external[0], 'h');
}
