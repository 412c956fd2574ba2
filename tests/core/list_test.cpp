/*
 * Checks EkList in its two forms: elements stored in the array itself, and, with 2 as the second
 * template argument, pointers to objects the list owns. Adding and removing go through one
 * capacity rule, so many tests compare the capacity as well as the content. For owned lists the
 * tests count live objects or deletions, which shows whether a call deletes, keeps or copies. The
 * search functions need a list sorted by the comparison they use themselves; sorting, inserting in
 * order and number lists follow in the later tests.
 */
#include "core/ek_list.h"
#include "core/ek_named_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts live instances so that ownership mistakes show up as wrong counts.
struct Tracked {
  // Shared by all instances, so each test that uses it starts by setting it to 0.
  static int live;
  int value;
  explicit Tracked(int v) : value(v) { ++live; }
  // Copies have to count too: without this a deep copy would lower the count on destruction
  // without having raised it.
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  ~Tracked() { --live; }
};
int Tracked::live = 0;

std::vector<std::string> Texts(const EkList<EkString>& list) {
  std::vector<std::string> out;
  for (const EkString& s : list) out.push_back(s.Utf8());
  return out;
}

// Adds one element at a time, so the capacity follows the growth rule: three texts give a capacity
// of 4.
EkList<EkString> MakeList(std::initializer_list<const char*> texts) {
  EkList<EkString> list;
  for (const char* t : texts) list.Add(EkString(t));
  return list;
}

TEST(ListTest, CapacityGrowsByRuleAndShrinksOnRemoval) {
  EkList<int> list;
  std::vector<int> caps;
  for (int i = 0; i < 9; ++i) {
    list.Add(i);
    caps.push_back(list.Capacity());
  }
  // A full array doubles: the third element takes the capacity from 2 to 4, the fifth to 8 and the
  // ninth to 16.
  EXPECT_EQ(caps, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));

  EkList<int> five;
  for (int i = 0; i < 5; ++i) five.Add(i);
  ASSERT_EQ(five.Capacity(), 8);
  // Four elements are left in a capacity of 8, and the array shrinks to 4 at once.
  five.RemoveAt(0);
  EXPECT_EQ(five.Count(), 4);
  EXPECT_EQ(five.Capacity(), 4);
  // Three elements keep the capacity of 4; the next removal leaves 2 and 3 and brings it down to
  // 2.
  five.RemoveAt(3);
  five.RemoveAt(0);
  EXPECT_EQ(five.Capacity(), 2);
  EXPECT_EQ(five[0], 2);
  EXPECT_EQ(five[1], 3);
  five.RemoveAt(1);
  five.RemoveAt(0);
  // An empty list holds no array at all, so Data is null.
  EXPECT_EQ(five.Capacity(), 0);
  EXPECT_EQ(five.Data(), nullptr);
}

// Fit trims the array to the count, for inline and owned lists alike; adding
// afterwards grows by the rule again and keeps every element.
TEST(ListTest, FitTrimsToTheCountAndAddingGrowsByTheRule) {
  EkList<EkString> texts;
  for (int i = 0; i < 5; ++i) texts.Add(EkString::FromInt32(i));
  texts.Fit();
  EXPECT_EQ(texts.Capacity(), 5);
  texts.Add("5");
  // Growing from the trimmed 5 goes to 8, back to the powers of two, and not to twice the old
  // capacity.
  EXPECT_EQ(texts.Capacity(), 8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(texts[i], EkString::FromInt32(i));

  EkList<EkString, 2> owned;
  owned.Fit();  // empty: nothing to trim
  EXPECT_EQ(owned.Capacity(), 0);
  for (int i = 0; i < 3; ++i) owned.Add(new EkString(EkString::FromInt32(i)));
  owned.Fit();
  // Fit goes below the rule, which would give 4 for three elements. The removal that follows
  // leaves two and a capacity of 2.
  EXPECT_EQ(owned.Capacity(), 3);
  owned.RemoveAt(0);
  EXPECT_EQ(owned.Capacity(), 2);
  EXPECT_EQ(*owned[0], "1");
  EXPECT_EQ(*owned[1], "2");
}

TEST(ListTest, TruncateAndCopyCompact) {
  EkList<EkString> list;
  for (int i = 0; i < 9; ++i) list.Add(EkString::FromInt32(i));
  EkList<EkString> copy(list);
  EXPECT_EQ(copy.Capacity(), 16);
  list.Truncate(3);
  EXPECT_EQ(list.Count(), 3);
  // The capacity falls from 16 to 4, the smallest power of two that holds three elements.
  EXPECT_EQ(list.Capacity(), 4);
  list.Truncate(10);  // larger than the count: nothing
  EXPECT_EQ(list.Count(), 3);
  // A negative count is taken as zero and releases the array.
  list.Truncate(-1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  // The copy has its own array, so truncating the source did not reach it.
  EXPECT_EQ(copy.Count(), 9);
  EXPECT_EQ(copy[8], "8");
  list = copy;
  EXPECT_EQ(Texts(list), Texts(copy));
  EkList<EkString> three = MakeList({"a", "b", "c"});
  three.Truncate(5);
  EXPECT_EQ(three.Count(), 3);
  EXPECT_EQ(three.Capacity(), 4);
  three.Truncate(0);
  EXPECT_EQ(three.Count(), 0);
  EXPECT_EQ(three.Capacity(), 0);
}

TEST(ListTest, InsertAtClampsIndex) {
  EkList<EkString> list = MakeList({"b", "c"});
  // An index below zero means the front and one past the end means the back: b c becomes a b c,
  // then a b c d, then x goes in at 2. The return value is the index really used.
  EXPECT_EQ(list.InsertAt(-5, EkString("a")), 0);
  EXPECT_EQ(list.InsertAt(99, EkString("d")), 3);
  EXPECT_EQ(list.InsertAt(2, EkString("x")), 2);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "x", "c", "d"}));
  // Adding an element of the list itself survives the reallocation.
  EkList<EkString> grow = MakeList({"p", "q", "r", "s"});
  // Four elements fill the capacity of 4, so this Add has to move the array while its argument
  // still refers to an element in the old one.
  grow.Add(grow[0]);
  EXPECT_EQ(grow[4], "p");
}

TEST(ListTest, RemoveAtOutOfRangeThrowsAndLeavesList) {
  EkList<EkString> list = MakeList({"a", "b", "c"});
  // 3 is the first index past the end and -1 the last one before the start.
  for (int index : {3, -1}) {
    try {
      list.RemoveAt(index);
      FAIL() << "no exception for " << index;
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), "Index out of range.");
    }
  }
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list.Capacity(), 4);
}

TEST(ListTest, OwnedListDeletesUnlessKept) {
  Tracked::live = 0;
  {
    EkList<Tracked, 2> list;
    for (int i = 0; i < 5; ++i) list.Add(new Tracked(i));
    EXPECT_EQ(Tracked::live, 5);
    list.RemoveAt(0);
    EXPECT_EQ(Tracked::live, 4);
    Tracked* kept = list[0];
    // With true the object leaves the list without being deleted, and the caller has to delete it;
    // the pointer was saved above for that.
    list.RemoveAt(0, true);
    EXPECT_EQ(Tracked::live, 4);
    delete kept;

    EkList<Tracked, 2> copy(list);  // deep copy
    EXPECT_EQ(Tracked::live, 6);
    // The copy holds objects of its own; shared pointers would be deleted twice when both lists
    // end.
    EXPECT_NE(copy[0], list[0]);
    EXPECT_EQ(copy[0]->value, 2);

    // Clear(true) forgets the pointers without deleting, so they have to be saved first or the
    // three objects leak.
    std::vector<Tracked*> taken(list.begin(), list.end());
    list.Clear(true);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Tracked::live, 6);
    for (Tracked* t : taken) delete t;
    copy.Truncate(1);
    // Deleting the three taken objects left the three of the copy, and the truncation deleted two
    // of those.
    EXPECT_EQ(Tracked::live, 1);
  }
  // The last object went with the destructor of copy.
  EXPECT_EQ(Tracked::live, 0);
}

// An owned object that counts its deletions.
struct Payload : EkObject {
  explicit Payload(int* deleted) : deleted_(deleted) {}
  ~Payload() override { ++*deleted_; }
  // Points to a counter in the test, which must outlive the object.
  int* deleted_;
};

TEST(ListTest, NamedObjectsDeleteTheirObjectsUnlessKept) {
  int deleted = 0;
  EkList<EkNamedObject, 2> list;
  list.Add(new EkNamedObject("a", new Payload(&deleted)));
  list.Add(new EkNamedObject("b", new Payload(&deleted)));
  std::vector<EkNamedObject*> taken(list.begin(), list.end());
  // Releases the array but neither the named objects nor their payloads, so the same pointers can
  // be added again below.
  list.RemoveAll(true);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(list.Capacity(), 0);
  for (EkNamedObject* n : taken) list.Add(n);
  EXPECT_EQ(list[1]->name, "b");
  list.RemoveAll(false);
  // Each named object deletes its payload, so both payloads go with the two list elements.
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ListTest, MoveToHandsOverArrayOrAppends) {
  Tracked::live = 0;
  {
    EkList<Tracked, 2> source, target;
    for (int i = 0; i < 3; ++i) source.Add(new Tracked(i));
    Tracked* const* array = source.Data();
    source.MoveTo(target);
    // The address proves that the array itself changed hands; the source is left empty and can be
    // filled again.
    EXPECT_EQ(target.Data(), array);  // no copy into an empty target
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(source.Capacity(), 0);

    for (int i = 3; i < 6; ++i) source.Add(new Tracked(i));
    source.MoveTo(target);
    ASSERT_EQ(target.Count(), 6);
    // Now the target has content, so the pointers are appended behind it in their order. The live
    // count stays at 6, since no object is copied.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(target[i]->value, i);
    EXPECT_EQ(Tracked::live, 6);
  }
  EXPECT_EQ(Tracked::live, 0);
}

// Blocks from the runtime allocator: ASan reports a leaked block, a double free
// or a block freed with delete.
TEST(ListTest, FreeAllFreesEveryBlockAndLeavesTheListUsable) {
  // The elements are raw memory blocks and not objects made with new, so they have to go back
  // through FreeAll and not through the deleting calls.
  EkList<uint8_t, 2> blocks;
  auto fill = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto* block = static_cast<uint8_t*>(EkMemory::Allocate(16 + static_cast<size_t>(i)));
      block[0] = static_cast<uint8_t>(i);
      blocks.Add(block);
    }
  };
  fill(5);
  blocks.Add(nullptr);  // a null place is skipped
  // Five blocks and the null pointer fill six places, for which the rule gives 8.
  EXPECT_EQ(blocks.Capacity(), 8);
  blocks.FreeAll();
  EXPECT_EQ(blocks.Count(), 0);
  EXPECT_EQ(blocks.Capacity(), 0);
  EXPECT_EQ(blocks.Data(), nullptr);
  blocks.FreeAll();  // twice: nothing left to free
  EXPECT_EQ(blocks.Count(), 0);

  fill(3);  // reused after the release
  EXPECT_EQ(blocks.Count(), 3);
  EXPECT_EQ(blocks.Capacity(), 4);
  EXPECT_EQ(blocks[2][0], 2);
  blocks.FreeAll();
  EXPECT_EQ(blocks.Capacity(), 0);
}

TEST(ListTest, MoveShiftsAndClamps) {
  struct Case {
    // Both are indexes from before the move. An index outside the list is drawn to the nearest
    // end: 5 acts as 2 and -3 as 0.
    int from, to;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {5, 0, {"c", "a", "b"}},
      {0, 2, {"b", "c", "a"}},
      {-3, 1, {"b", "a", "c"}},
      {1, 1, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    EkList<EkString> list = MakeList({"a", "b", "c"});
    // The elements in between shift by one place: moving 2 to 0 turns a b c into c a b, and no
    // element is swapped with the target.
    list.Move(c.from, c.to);
    EXPECT_EQ(Texts(list), c.expected) << c.from << "->" << c.to;
  }
  EkList<EkString> empty;
  // In an empty list there is no index to clamp to, so nothing happens.
  empty.Move(5, 0);
  EXPECT_EQ(empty.Count(), 0);

  Tracked::live = 0;
  EkList<Tracked, 2> owned;
  for (int i = 0; i < 3; ++i) owned.Add(new Tracked(i));
  owned.Move(5, 0);
  // The pointers 0, 1, 2 become 2, 0, 1, the same shift as with inline elements.
  EXPECT_EQ(owned[0]->value, 2);
  EXPECT_EQ(owned[2]->value, 1);
}

TEST(ListTest, AddSortedPutsNewBeforeEqual) {
  EkList<EkString> list = MakeList({"a", "b", "c"});
  EkString oldB = list[1];
  // A separate block with the same text, so that the check on the shared block can tell the new b
  // from the old one.
  EkString newB = EkString::CopyOfNarrow("b");
  EXPECT_EQ(list.AddSorted(newB), 1);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "b", "c"}));
  EXPECT_TRUE(list[1].SharesBlockWith(newB));

  EkList<EkString> ac = MakeList({"a", "c"});
  // The order ignores case, so B goes between a and c; by character code it would come before
  // both.
  EXPECT_EQ(ac.AddSorted(EkString("B")), 1);
  EXPECT_EQ(ac.AddSorted(EkString("z")), 3);
  EXPECT_EQ(ac.AddSorted(EkString("")), 0);

  EkList<EkString, 2> owned;
  for (const char* t : {"m", "B", "a", "b"}) owned.InsertSorted(new EkString(t));
  std::vector<std::string> got;
  for (EkString* s : owned) got.push_back(s->Utf8());
  // m, then B m, then a B m; the final b compares equal to B and goes in front of it.
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "B", "m"}));
  EXPECT_EQ(owned.IndexOfNoCase("M"), 3);
  EXPECT_EQ(owned.IndexOfNoCase("x"), -1);
}

TEST(ListTest, FindSortedBisects) {
  EkList<EkString> list = MakeList({"alpha", "Beta", "delta", "Epsilon", "gamma"});
  for (int i = 0; i < list.Count(); ++i) {
    // The key is in lower case while the list holds capitals, so the search has to fold case as
    // the order of the list does.
    EXPECT_EQ(list.FindSorted(0, list.Count() - 1, list[i].ToLower()), i);
    // Every sub-range that holds the element finds it, even and odd sizes alike.
    for (int first = 0; first <= i; ++first)
      for (int last = i; last < list.Count(); ++last) EXPECT_EQ(list.FindSorted(first, last, list[i]), i);
  }
  EXPECT_EQ(list.FindSorted(EkString("c")), -1);
  EXPECT_EQ(list.FindSorted(EkString("zzz")), -1);
  // A range whose first index lies above the last is empty, even though delta stands at 2.
  EXPECT_EQ(list.FindSorted(2, 1, EkString("delta")), -1);
  EXPECT_EQ(list.IndexOfNoCase("BETA"), 1);
}

// The fixed seed gives the same names in each run, so a failure can be repeated.
std::vector<std::string> RandomNames(int count, unsigned seed) {
  std::mt19937 rng(seed);
  const char* pieces[] = {"a", "B", "e", "É", "z", "Zz", "m", "o", "ö", "_"};
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name;
    // Zero to five pieces: empty names and equal names turn up often, which exercises ties in the
    // comparison.
    int len = static_cast<int>(rng() % 6);
    for (int j = 0; j < len; ++j) name += pieces[rng() % 10];
    names.push_back(name);
  }
  return names;
}

// The list's order must equal std::stable_sort's by the same comparison, up
// to the order among elements that compare equal.
void ExpectSortedLikeStableSort(int count, unsigned seed) {
  std::vector<std::string> names = RandomNames(count, seed);
  EkList<EkString> list;
  std::vector<EkString> reference;
  for (const std::string& n : names) {
    list.Add(EkString::FromUtf8(n));
    reference.push_back(EkString::FromUtf8(n));
  }
  list.Sort();
  std::stable_sort(reference.begin(), reference.end(),
                   [](const EkString& a, const EkString& b) { return a.CompareNoCase(b) < 0; });
  // Fatal, because the loop below reads the list up to count.
  ASSERT_EQ(list.Count(), count);
  // Equality by the comparison is enough, because Sort may order equal names differently from the
  // stable sort.
  for (int i = 0; i < count; ++i) ASSERT_EQ(list[i].CompareNoCase(reference[i]), 0) << "place " << i << " of " << count;
  // Nothing lost or duplicated.
  std::vector<std::string> got = Texts(list), want;
  for (const EkString& s : reference) want.push_back(s.Utf8());
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  // The check by place would miss "a" replaced by "A"; comparing both sets of exact texts catches
  // that.
  EXPECT_EQ(got, want);
}

TEST(ListTest, SortMatchesStableSortForShortAndLongLists) {
  // The sizes 7, 8 and 9 lie around the change from selection sort, used below 8 elements, to the
  // method for longer lists.
  for (int count : {0, 1, 2, 7, 8, 9, 33}) ExpectSortedLikeStableSort(count, 11u + count);
  ExpectSortedLikeStableSort(100000, 5u);
}

TEST(ListTest, SortSubRangeAndCustomComparison) {
  EkList<int> list;
  for (int v : {9, 3, 7, 1, 8, 2, 6, 0, 5, 4}) list.Add(v);
  // Both bounds are inclusive: places 2 to 7 hold 7 1 8 2 6 0 and are sorted, while 9 3 before
  // them and 5 4 behind them stay.
  list.Sort(2, 7, [](int a, int b) { return a - b; });
  std::vector<int> got(list.begin(), list.end());
  EXPECT_EQ(got, (std::vector<int>{9, 3, 0, 1, 2, 6, 7, 8, 5, 4}));
  list.Sort(0, list.Count() - 1, [](int a, int b) { return b - a; });
  got.assign(list.begin(), list.end());
  EXPECT_EQ(got, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  // Already ordered and reversed inputs of many equal keys stay correct.
  EkList<int> same;
  for (int i = 0; i < 1000; ++i) same.Add(i % 3);
  same.Sort(0, same.Count() - 1, [](int a, int b) { return a - b; });
  EXPECT_TRUE(std::is_sorted(same.begin(), same.end()));
}

TEST(ListTest, SelectionSortKeepsFirstFoundAmongEqualsLast) {
  // Below 8 elements the greatest goes to the end, the first found winning
  // among equals: equal keys end up in reverse order of their places.
  EkList<EkString> list = MakeList({"b", "a", "B", "c"});
  EkString firstB = list[0];
  // c is already last. Among b a B the first b found wins and is swapped with B, giving B a b;
  // then B is swapped with a, giving a B b c.
  list.Sort();
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list[3], "c");
  EXPECT_EQ(list[2], "b");  // the first b found is swapped to the last b place
  EXPECT_EQ(list[1], "B");
}

TEST(ListTest, BubbleSortOrders) {
  EkList<int> list;
  for (int v : {5, 1, 4, 2, 3, 0}) list.Add(v);
  // Sorts the whole list; the comparison gives a negative, zero or positive number, as for Sort.
  list.BubbleSort([](int a, int b) { return a - b; });
  std::vector<int> got(list.begin(), list.end());
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A node that holds a list of its own kind (incomplete where the list is declared).
struct Node {
  int value = 0;
  EkList<Node> children;
};

TEST(ListTest, RecursiveInlineElements) {
  Node root;
  for (int i = 0; i < 5; ++i) {
    Node child;
    child.value = i;
    child.children.Add(Node{i * 10, {}});
    root.children.Add(std::move(child));
  }
  // Copies the tree through all its levels, so removing a child from root later does not change
  // it.
  Node copy = root;
  root.children.RemoveAt(0);
  ASSERT_EQ(copy.children.Count(), 5);
  // Child 4 was given a child of its own with the value 4 * 10.
  EXPECT_EQ(copy.children[4].children[0].value, 40);
  // With the first child gone, the child of value 1 has moved up to place 0.
  EXPECT_EQ(root.children[0].value, 1);
}

TEST(ListTest, SwapAndIndexOf) {
  EkList<EkString> list = MakeList({"a", "b", "c"});
  list.Swap(0, 2);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(list.IndexOf(EkString("a")), 2);
  // IndexOf compares exactly, unlike IndexOfNoCase.
  EXPECT_EQ(list.IndexOf(EkString("A")), -1);
}

EkList<double> Numbers(std::initializer_list<double> values) {
  EkList<double> list;
  for (double v : values) list.Add(v);
  return list;
}

TEST(ListTest, NumberListSearchesWithTolerance) {
  const EkList<double> grid = Numbers({0, 0.25, 0.5, 1});
  struct Row {
    double value;
    // The expected results of FindFloor, of BinarySearch with false, and of BinarySearch with
    // true. FindFloor names the start of an interval, so on four values it goes no higher than 2,
    // even for 1 and above. The other two give the neighbour below and above, and the same place
    // when the value is in the list.
    int32_t floor, lower, upper;
  };
  // 0.3 lies between 0.25 at place 1 and 0.5 at place 2, hence 1, 1, 2. Values outside the grid
  // are drawn to its ends. Adding 1e-60 to 0.5 changes nothing in a double, so that row repeats
  // the exact match.
  for (const Row& row : {Row{-0.1, 0, 0, 0}, Row{0.25, 1, 1, 1}, Row{0.3, 1, 1, 2}, Row{0.5, 2, 2, 2},
                         Row{0.5 + 1e-60, 2, 2, 2}, Row{0.7, 2, 2, 3}, Row{1, 2, 3, 3}, Row{1.5, 2, 3, 3}}) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(grid.FindFloor(row.value), row.floor);
    EXPECT_EQ(grid.BinarySearch(row.value, false), row.lower);
    EXPECT_EQ(grid.BinarySearch(row.value, true), row.upper);
  }
  EXPECT_EQ(EkList<double>().BinarySearch(0.3, false), -1);
  EXPECT_EQ(Numbers({0.4}).BinarySearch(0.3, true), 0);
  // One value makes no interval, so FindFloor finds none, while BinarySearch above still returns
  // the only place.
  EXPECT_EQ(Numbers({0.4}).FindFloor(0.3), -1);
  // Two values make a single interval, which starts at 0 and also answers for values beyond it.
  EXPECT_EQ(Numbers({0.4, 0.6}).FindFloor(2), 0);

  // Every value between two neighbours of a longer grid finds that interval.
  EkList<double> fine;
  for (int i = 0; i <= 100; ++i) fine.Add(i / 100.0);
  for (int i = 0; i < 100; ++i) {
    // The added 0.004 is less than half the step of 0.01, so rounding in i / 100.0 cannot push the
    // value into a neighbouring interval.
    EXPECT_EQ(fine.FindFloor(i / 100.0 + 0.004), i);
    EXPECT_EQ(fine.BinarySearch(i / 100.0 + 0.004, true), i + 1);
  }
}

TEST(ListTest, NumberListQuickSortKeepsDuplicates) {
  EkList<double> list = Numbers({0.5, 0.1, 1, 0, 0.75, 0.2, 0.3, 0.9, 0.4});
  // Both bounds are inclusive, as with Sort.
  list.QuickSort(0, list.Count() - 1);
  EXPECT_EQ(std::vector<double>(list.begin(), list.end()),
            (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.75, 0.9, 1}));
  list.Add(0.3);
  list.Add(0.05);
  // The input is now sorted except for two values at the end, one of them a duplicate of 0.3 that
  // has to survive.
  list.QuickSort(0, list.Count() - 1);
  EXPECT_EQ(std::vector<double>(list.begin(), list.end()),
            (std::vector<double>{0, 0.05, 0.1, 0.2, 0.3, 0.3, 0.4, 0.5, 0.75, 0.9, 1}));
}

TEST(ListTest, AssignmentOfFourByteElements) {
  EkList<int32_t> three;
  for (int32_t v : {7, 8, 9}) three.Add(v);
  EkList<int32_t> target;
  target.Add(1);
  target = three;
  // The old array for one element is replaced by one sized by the rule for three.
  EXPECT_EQ(target.Capacity(), 4);
  EXPECT_EQ(std::vector<int32_t>(target.begin(), target.end()), (std::vector<int32_t>{7, 8, 9}));
  target[0] = 1;
  EXPECT_EQ(three[0], 7);  // a copy, not a shared array
  const EkList<int32_t> empty;
  target = empty;
  EXPECT_EQ(target.Count(), 0);
  // Assigning an empty list releases the array instead of keeping it for later use.
  EXPECT_EQ(target.Data(), nullptr);
}

}  // namespace
