// EkValueRef, EkStorable and the EkValue base behaviour.
#include "core/ek_geometry.h"
#include "values/ek_value.h"
#include "values/ek_value_number.h"
#include "value_test_util.h"

#include <gtest/gtest.h>

using values_test::ParseXml;
using values_test::U8;

// Exercises the references and storables beneath the values, then the behaviour values share, seen
// through EkValueInt and EkValueDouble. The cases build up: a reference holds its own value or is
// bound to an outside variable, a storable writes itself to an element, and a value adds a display
// handler, indexes and an id. Tests build their own objects, but RecordingHandler hands the text
// it receives back through the file-level g_seenInput. Counted and Tracker expose writes and
// deletions that a plain result would not show.
TEST(EkValueRefTest, HoldsBindsAndCopies) {
  EkValueRef<int> empty;
  EXPECT_FALSE(empty.IsAssigned());
  EXPECT_EQ(empty.Get(), 0);

  EkValueRef<int> held(7);
  EXPECT_TRUE(held.IsAssigned());
  EXPECT_FALSE(held.IsExternal());

  // A copy of a reference that holds its value points at its own storage.
  EkValueRef<int> copy(held);
  copy = 9;
  EXPECT_EQ(held.Get(), 7);
  EXPECT_EQ(copy.Get(), 9);
  EXPECT_FALSE(copy.IsExternal());

  int variable = 3;
  EkValueRef<int> bound(&variable);
  EkValueRef<int> boundCopy(bound);
  // Copying a bound reference copies the binding, so the 5 written here lands in the variable and
  // is read back through bound as well.
  boundCopy = 5;
  EXPECT_EQ(variable, 5);
  EXPECT_EQ(bound.Get(), 5);

  EkValueRef<int> assigned;
  assigned = held;
  EXPECT_TRUE(assigned.IsAssigned());
  EXPECT_EQ(assigned.Get(), 7);
  EXPECT_FALSE(assigned.IsExternal());
}

// Counts writes to the variable, to see that assigning an equal value writes nothing.
struct Counted {
  int value = 0;
  int* writes = nullptr;
  Counted() = default;
  Counted(int v) : value(v) {}  // NOLINT
  // Copies only the number. The writes pointer stays with the target, so assigning the temporary
  // Counted(6), whose pointer is null, still counts in the variable's counter.
  Counted& operator=(const Counted& other) {
    value = other.value;
    if (writes != nullptr) ++*writes;
    return *this;
  }
  bool operator==(const Counted& other) const { return value == other.value; }
};

TEST(EkValueRefTest, AssigningTheSameValueWritesNothingButMarksAssigned) {
  int writes = 0;
  Counted variable;
  variable.writes = &writes;
  variable.value = 4;
  EkValueRef<Counted> empty;
  EXPECT_FALSE(empty.IsAssigned());
  empty = Counted(0);  // equal to the zeroed storage
  EXPECT_TRUE(empty.IsAssigned());

  EkValueRef<Counted> bound(&variable);
  // 4 equals what the variable already holds, so the counter stays at 0; the 6 that follows
  // differs and gives exactly one write.
  bound = Counted(4);
  EXPECT_EQ(writes, 0);
  bound = Counted(6);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(variable.value, 6);
}

namespace {

struct Tracker : EkObject {
  explicit Tracker(bool* deleted) : deleted_(deleted) {}
  ~Tracker() override { *deleted_ = true; }
  bool* deleted_;
};

}  // namespace

TEST(EkStorableTest, PlainStorableAndAttachedObjects) {
  auto element = ParseXml("<e VALUE=\"x\"/>");
  {
    EkStorable storable;
    EXPECT_EQ(U8(storable.GetName()), "value");
    EXPECT_TRUE(storable.SaveXml(*element));
    // The attribute found without regard to case is replaced by an empty one.
    EXPECT_EQ(element->Attributes().Count(), 1);
    EXPECT_EQ(U8(element->GetAttribute("value", "missing")), "");
    auto other = ParseXml("<e/>");
    storable.LoadXml(*other);
    EXPECT_FALSE(storable.ResetToDefault());
  }

  bool ownedDeleted = false, borrowedDeleted = false;
  // Declared outside the block so that it outlives b. Its flag is checked while it is still alive,
  // so true could only mean that b deleted it.
  Tracker borrowed(&borrowedDeleted);
  {
    EkStorable a, b;
    a.attached.mode = EkOwnedPointer::Owned;
    a.attached.object = new Tracker(&ownedDeleted);
    b.attached.mode = EkOwnedPointer::Borrowed;
    b.attached.object = &borrowed;
  }
  EXPECT_TRUE(ownedDeleted);
  EXPECT_FALSE(borrowedDeleted);
}

namespace {

EkString g_seenInput;
EkString RecordingHandler(EkValue* value, const EkString& text) {
  g_seenInput = text;
  // The cast is unchecked, so this handler may only be installed on an EkValueInt.
  static_cast<EkValueInt*>(value)->Set(500);  // out of range: the value clamps afterwards
  return "shown";
}
EkString IgnoringHandler(EkValue*, const EkString&) { return "fixed"; }

}  // namespace

TEST(EkValueBaseTest, DisplayHandler) {
  EkValueInt value(EkValueRef<int>(5), 0, 100);
  value.SetDisplayHandler(RecordingHandler);
  // A non-empty marker, so that the empty text found afterwards proves the handler ran and was
  // given no input.
  g_seenInput = "not called";
  EXPECT_EQ(U8(value.GetDisplayText()), "shown");
  EXPECT_TRUE(g_seenInput.IsEmpty());
  EXPECT_EQ(U8(value.GetDisplayContent().text), "shown");
  EXPECT_EQ(value.GetDisplayContent().alignment, 8);

  EXPECT_TRUE(value.SetFromDisplayText("42"));
  EXPECT_EQ(U8(g_seenInput), "42");
  // The result comes from the handler's 500, clamped to 100; the typed 42 only reaches the handler
  // and is never parsed into the value.
  EXPECT_EQ(value.Get(), 100);

  // A handler that leaves the value alone still reports a change.
  value.SetDisplayHandler(IgnoringHandler);
  EXPECT_TRUE(value.SetFromDisplayText("7"));
  EXPECT_EQ(value.Get(), 100);

  // Without a handler the text is parsed again: 7 changes the number, a second 7 does not, and
  // unreadable text leaves it alone.
  value.SetDisplayHandler(nullptr);
  EXPECT_TRUE(value.SetFromDisplayText("7"));
  EXPECT_EQ(value.Get(), 7);
  EXPECT_FALSE(value.SetFromDisplayText("7"));
  EXPECT_FALSE(value.SetFromDisplayText("abc"));
  EXPECT_EQ(value.Get(), 7);
}

TEST(EkValueBaseTest, IndexesMapToPositions) {
  EkValueInt range(EkValueRef<int>(0), 10, 20);  // 11 steps
  EXPECT_EQ(range.GetStepCount(), 11);
  // Index 3 is three whole steps above the minimum, 10 + 3 = 13; the last index, 10, reaches the
  // maximum.
  EXPECT_EQ(U8(range.GetContentForIndex(3).text), "13");
  EXPECT_TRUE(range.SetIndex(10));
  EXPECT_EQ(range.Get(), 20);
  EXPECT_EQ(range.GetMenuColumnCount(), 0);

  // One step (or none): every index stands for position 0.
  EkValueInt single(EkValueRef<int>(4), 4, 4);
  EXPECT_EQ(single.GetStepCount(), 1);
  EXPECT_EQ(U8(single.GetContentForIndex(9).text), "4");
  EkValueDouble none(EkValueRef<double>(0.7), 0.6, 0.8);  // floor 0 - ceil 1 + 1 = 0
  EXPECT_EQ(none.GetStepCount(), 0);
  // Index 5 falls back to position 0, the minimum, so 0.7 becomes 0.6 and counts as a change.
  EXPECT_TRUE(none.SetIndex(5));
  EXPECT_DOUBLE_EQ(none.Get(), 0.6);
}

TEST(EkValueBaseTest, LoadIdMatchesWithoutCase) {
  auto element = ParseXml("<v ID=\"gain\"/>");
  EkValueInt value;
  value.LoadId(*element);
  EXPECT_EQ(U8(value.GetName()), "gain");
  auto bare = ParseXml("<v/>");
  // An element without an id keeps the name loaded earlier.
  value.LoadId(*bare);
  EXPECT_EQ(U8(value.GetName()), "gain");
}

// A missing or unreadable component becomes 0 without spoiling the other one: "3" gives (3, 0) and
// "4;" gives (4, 0).
TEST(EkVector2Test, ParseCommaOrSemicolon) {
  struct Case {
    const char* text;
    double x, y;
  } cases[] = {
      {"1.5,-2", 1.5, -2}, {"1.5;-2", 1.5, -2}, {"3", 3, 0}, {"", 0, 0}, {"x,y", 0, 0}, {"4;", 4, 0},
  };
  for (const auto& c : cases) {
    EkVector2 v = EkVector2::Parse(c.text);
    EXPECT_DOUBLE_EQ(v.x, c.x) << c.text;
    EXPECT_DOUBLE_EQ(v.y, c.y) << c.text;
  }
}
