/*
 * Covers the hash that ignores case and the containers around it. In the tables and the dictionary
 * the hash picks a bucket and a binary search in that sorted bucket finds the entry, so hash and
 * comparison must fold case alike. The small maps work without buckets: a key starts at the slot
 * given by the exclusive-or of its bytes and moves on to the next free one. The dictionary in use
 * is a single pointer for the whole process, so the test that sets it also takes it back.
 */
#include "core/ek_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes UTF-8, so that an accented letter is one character and not two bytes.
EkString H(const char* utf8) { return EkString::FromUtf8(utf8); }

TEST(HashNoCaseTest, FoldsCaseAndReadsFewCharacters) {
  EXPECT_EQ(EkString("utf8").HashNoCase(), H("UTF8").HashNoCase());
  // The character at place i is shifted left by i: 97 ^ 196 ^ 396 = 297.
  EXPECT_EQ(EkString("abc").HashNoCase(), 'a' ^ ('b' << 1) ^ ('c' << 2));
  EXPECT_EQ(EkString("").HashNoCase(), 0);
  // Characters are cut to 8 bits and sign-extended: U+00E9 and the narrow byte 0xE9 agree.
  EXPECT_EQ(H("\u00e9").HashNoCase(), static_cast<int32_t>(0xFFFFFFE9u));
  EXPECT_EQ(EkString("\xe9").HashNoCase(), H("\u00e9").HashNoCase());
  // 15 characters: the last is shifted by 14.
  EXPECT_NE(EkString("aaaaaaaaaaaaaab").HashNoCase(), EkString("aaaaaaaaaaaaaac").HashNoCase());
  // 16 to 19 characters: only the first counts.
  EXPECT_EQ(EkString("a123456789012345").HashNoCase(), EkString("Azzzzzzzzzzzzzzzzzz").HashNoCase());
  EXPECT_EQ(EkString("a123456789012345").HashNoCase(), 'a');
  // 20 or more: the first and the fifth (shifted by 4).
  EXPECT_EQ(EkString("abcdEfghijklmnopqrst").HashNoCase(), 'a' ^ ('e' << 4));
  // Texts of different length and content may share a hash, so an equal hash never replaces the
  // comparison of the keys.
  EXPECT_EQ(EkString("a...e_______________").HashNoCase(), EkString("A---E-------------------------").HashNoCase());
  EXPECT_NE(EkString("a...e_______________").HashNoCase(), EkString("a...f_______________").HashNoCase());
}

TEST(PairListTest, SortedInsertAndFind) {
  EkList<EkStringPair> list;
  const char* keys[] = {"b", "a", "c", "b"};
  const char* values[] = {"first", "x", "y", "second"};
  std::vector<int> indexes;
  for (int i = 0; i < 4; ++i) indexes.push_back(list.Insert(EkStringPair{keys[i], values[i]}));
  // b goes to 0, a before it to 0, c to the end at 2. The second b lands at 1, in front of the
  // equal key already there.
  EXPECT_EQ(indexes, (std::vector<int>{0, 0, 2, 1}));
  std::vector<std::string> got;
  for (const EkStringPair& p : list) got.push_back(p.key.Utf8() + "=" + p.value.Utf8());
  EXPECT_EQ(got, (std::vector<std::string>{"a=x", "b=second", "b=first", "c=y"}));
  // Two equal keys lie at 1 and 2, and the search may return either. The assertion below also
  // keeps -1 from being used as an index.
  int found = list.FindSorted(0, list.Count() - 1, EkString("B"));
  ASSERT_GE(found, 1);
  EXPECT_EQ(list[found].key, "b");
  EXPECT_EQ(list.FindSorted(0, list.Count() - 1, EkString("bb")), -1);
  // A last index below the first is an empty range and simply finds nothing.
  EXPECT_EQ(list.FindSorted(0, -1, EkString("a")), -1);

  EkList<EkStringIntPair> ints;
  ints.Insert(EkStringIntPair{H("Zeta"), 1});
  ints.Insert(EkStringIntPair{"alpha", 2});
  EXPECT_EQ(ints[ints.FindSorted(0, 1, EkString("ZETA"))].value, 1);
  ints.RemoveAll(false);
  EXPECT_EQ(ints.Capacity(), 0);
}

// A policy object that counts its deletions.
struct Policy : EkObject {
  // The counter belongs to the test and has to outlive the object, whose destructor writes to it.
  explicit Policy(int* deleted) : deleted_(deleted) {}
  ~Policy() override { ++*deleted_; }
  int* deleted_;
};

TEST(HashTableTest, FillFindAndClear) {
  EkHashTable<32> table;
  const char* names[] = {"windows-1252", "CP1252", "iso-8859-1", "latin1", "koi8-r", "a", "b"};
  for (int i = 0; i < 7; ++i) table.Add(EkStringIntPair{names[i], i});
  EXPECT_EQ(table.Count(), 7);
  for (int i = 0; i < 7; ++i) {
    // The key is looked up in lower case although some were added in capitals, so hash and
    // comparison both have to ignore case.
    const EkStringIntPair* e = table.Find(EkString(names[i]).ToLower());
    ASSERT_NE(e, nullptr) << names[i];
    EXPECT_EQ(e->value, i);
    // It lives in the bucket of the low 5 bits of its hash.
    const auto& bucket = table.GetBucket(EkString(names[i]).HashNoCase() & 31);
    EXPECT_GE(bucket.FindSorted(EkString(names[i])), 0);
  }
  EXPECT_EQ(table.Find(EkString("cp1253")), nullptr);

  table.Put("CP1252", 42);  // replaces
  table.Put("utf7", 43);    // adds
  // Seven entries plus one: the first Put found its key and changed only the value.
  EXPECT_EQ(table.Count(), 8);
  EXPECT_EQ(table.Find(EkString("cp1252"))->value, 42);
  EXPECT_EQ(table.Find(EkString("UTF7"))->value, 43);

  int deleted = 0;
  // With true the table takes the policy over, reports ownership kind 2 and deletes the object in
  // Clear.
  table.SetPolicy(new Policy(&deleted), true);
  EXPECT_EQ(table.OwnershipKind(), 2);
  table.Clear();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(table.OwnershipKind(), 0);
  EXPECT_EQ(table.Count(), 0);
  for (int b = 0; b < 32; ++b) EXPECT_EQ(table.GetBucket(b).Capacity(), 0);
  // The policy pointer was dropped by the first Clear, so a second one must not delete it again.
  table.Clear();
  EXPECT_EQ(deleted, 1);

  Policy borrowed(&deleted);
  {
    EkHashTable<8> small;
    // With false the policy is only borrowed. It lives on the stack, so the table's destructor
    // must leave it alone.
    small.SetPolicy(&borrowed, false);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(HashTableTest, StringMap) {
  EkStringMap<32> map;
  map.Put("Title", H("Caf\u00e9"));
  map.Put("title", "Bar");
  EXPECT_EQ(map.Count(), 1);
  ASSERT_NE(map.Get("TITLE"), nullptr);
  EXPECT_EQ(*map.Get("TITLE"), "Bar");
  EXPECT_EQ(map.Get("none"), nullptr);
}

TEST(TranslationTest, DictionaryLookupByTextAndContext) {
  EkTranslationDictionary dictionary;
  dictionary.Add(new EkTranslationEntry{"Close", "button", H("Schlie\u00dfen")});
  dictionary.Add(new EkTranslationEntry{"Close", "menu", "Beenden"});
  dictionary.Add(new EkTranslationEntry{"Error", "", "Fehler"});
  EXPECT_EQ(dictionary.Count(), 3);

  EXPECT_EQ(EkLookupTranslation(dictionary, "close", "BUTTON"), H("Schlie\u00dfen"));
  EXPECT_EQ(EkLookupTranslation(dictionary, "Close", "menu"), "Beenden");
  // An unknown context gives the text asked for back, with no fallback to another context.
  EXPECT_EQ(EkLookupTranslation(dictionary, "Close", "other"), "Close");
  EXPECT_EQ(EkLookupTranslation(dictionary, "Error", ""), "Fehler");

  EXPECT_EQ(EkGetTranslationDictionary(), nullptr);
  EXPECT_EQ(EkTranslate("Error", ""), "Error");
  // The setter returns the previous dictionary. The address of a local object is installed here,
  // so it has to be taken out again before the test ends.
  EXPECT_EQ(EkSetTranslationDictionary(&dictionary), nullptr);
  EXPECT_EQ(EkTranslate("Error", ""), "Fehler");
  EXPECT_EQ(EkTranslate("Unknown", ""), "Unknown");
  EXPECT_EQ(EkSetTranslationDictionary(nullptr), &dictionary);
  EXPECT_EQ(EkTranslate("Error", ""), "Error");

  // Entries in one bucket are ordered by text, then context.
  const auto& bucket = dictionary.GetBucket((EkString("button").HashNoCase() ^ EkString("Close").HashNoCase()) & 255);
  // The entry serves as a search key: text and context are compared without case, and the empty
  // translation plays no part.
  EXPECT_GE(bucket.FindSorted(EkTranslationEntry{"CLOSE", "Button", ""}), 0);
}

TEST(SmallMapTest, ProbesFromXorSlotAndRefusesWhenFull) {
  EkSmallMap8 map;
  for (const EkSmallMapSlot& s : map.slots) {
    EXPECT_EQ(s.key, 0xFFFFFFFFu);
    EXPECT_EQ(s.first, 0);
    EXPECT_EQ(s.second, 0);
  }
  uint32_t kbcp = EkString("KBCP").ToFourCC();
  // 0x4B ^ 0x42 ^ 0x43 ^ 0x50 = 0x1A, and its low three bits give slot 2. PCBK has the same bytes
  // and moves on to slot 3.
  int home = ('K' ^ 'B' ^ 'C' ^ 'P') & 7;
  EXPECT_EQ(map.Insert(kbcp, 1, 2), home);
  // Same exclusive-or of the bytes: the neighbouring slot.
  uint32_t pcbk = EkString("PCBK").ToFourCC();
  EXPECT_EQ(map.Insert(pcbk, 3, 4), (home + 1) & 7);
  EXPECT_EQ(map.slots[(home + 1) & 7].first, 3);
  // Six more keys fill the eight slots; with no free slot left, the next Insert has to throw
  // instead of overwriting.
  for (uint32_t k = 0; k < 6; ++k) map.Insert(k, 0, 0);
  for (const EkSmallMapSlot& s : map.slots) EXPECT_NE(s.key, 0xFFFFFFFFu);
  try {
    map.Insert(99, 0, 0);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "The tag map is full.");
  }

  EkSmallMap16 wide;
  EXPECT_EQ(wide.Insert(0x0F000000u, 0, 0), 15);
  // Insert does not look for an equal key: the same key takes a second slot, behind the last one
  // and so at 0.
  EXPECT_EQ(wide.Insert(0x0F000000u, 0, 0), 0);  // wraps
  for (int i = 0; i < 14; ++i) wide.Insert(static_cast<uint32_t>(i), 0, 0);
  EXPECT_THROW(wide.Insert(1, 0, 0), EkException);
}

// Erasing from a chain that wraps: the entries behind the gap move back
// towards their home slots, an entry at its own home stays.
TEST(SmallMapTest, EraseKeepsTheEntriesBehindTheGapReachable) {
  EkSmallMap16 map;
  const uint32_t a = 0x0F000000u, b = 0x000F0000u, c = 0x00000F00u, d = 2;  // homes 15, 15, 15, 2
  EXPECT_EQ(map.Insert(a, 1, 10), 15);
  EXPECT_EQ(map.Insert(b, 2, 20), 0);
  EXPECT_EQ(map.Insert(c, 3, 30), 1);
  EXPECT_EQ(map.Insert(d, 4, 40), 2);
  // Slot 15 becomes free. b moves from 0 to its home 15 and c from 1 to 0, while d is at home in 2
  // and stays, which leaves slot 1 empty.
  map.Erase(map.SlotOf(a));
  EXPECT_EQ(map.SlotOf(a), -1);
  EXPECT_EQ(map.SlotOf(b), 15);
  EXPECT_EQ(map.SlotOf(c), 0);
  EXPECT_EQ(map.SlotOf(d), 2);
  EXPECT_EQ(map.slots[0].second, 30);
  EXPECT_EQ(map.slots[1].key, EkSmallMapSlot::kEmptyKey);
  map.Erase(map.SlotOf(d));
  EXPECT_EQ(map.SlotOf(c), 0);
  // Home 15 is taken by b and slot 0 by c, so a ends up in slot 1.
  EXPECT_EQ(map.Insert(a, 1, 10), 1);
}

}  // namespace
