/*
 * Checks small core helpers one by one: copying exceptions, the memory functions, the catch-all
 * wrapper, geometry and owning pointers. The tests share no state, except that the diagnostic sink
 * is global and has to be put back by the test that sets it.
 */
#include "core/ek_exception.h"
#include "core/ek_geometry.h"
#include "core/ek_memory.h"
#include "core/ek_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

TEST(EkExceptionTest, ACopyOutlivesTheOriginal) {
  std::unique_ptr<EkException> original(new EkException("second", EkString::CopyOfNarrow("message"), 257));
  EkException copy = *original;
  // The original goes before the copy is read, so the copy may not depend on anything the original
  // held.
  original.reset();
  EXPECT_EQ(copy.SecondText(), "second");
  EXPECT_EQ(copy.Message(), "message");
  EXPECT_EQ(copy.Code(), 257);
}

TEST(EkMemoryTest, HooksFollowTheirRules) {
  EXPECT_EQ(EkMemory::Reallocate(nullptr, 0), nullptr);
  try {
    // Unlike the C library's free, releasing null is an error.
    EkMemory::Free(nullptr);
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "NULL cannot be released.");
    EXPECT_EQ(e.Code(), 0);
  }
  void* block = EkMemory::Reallocate(nullptr, 16);
  ASSERT_NE(block, nullptr);
  block = EkMemory::Reallocate(block, 4096);
  // A size of 0 ends the block and gives null, so no Free follows.
  EXPECT_EQ(EkMemory::Reallocate(block, 0), nullptr);
  const EkMemory::Table& table = EkMemory::GetTable();
  void* b2 = table.allocate(8);
  table.free(b2);
  table.reserved1();
}

TEST(EkCatchAllTest, EkExceptionsGoToTheHandlerOthersToTheLog) {
  std::vector<std::string> reports;
  // The sink refers to the local reports vector, so it has to be reset before the test ends.
  EkSetDiagnosticSink([&](const EkString& text) { reports.push_back(text.Utf8()); });
  EkString shown;
  bool done = EkCatchAll(
      "EkTest::Entry", [] { throw EkException("boom"); }, [&](const EkException& e) { shown = e.Message(); });
  EXPECT_FALSE(done);
  EXPECT_EQ(shown, "boom");
  EXPECT_TRUE(reports.empty());
  // Without a handler, and with a foreign exception type, the failure is reported under the
  // entry's name; the exception's own text "x" is not included.
  done = EkCatchAll("EkControlInvalidator::Process", [] { throw std::runtime_error("x"); });
  EXPECT_FALSE(done);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "SYSTEM EXCEPTION! EkControlInvalidator::Process");
  EXPECT_TRUE(EkCatchAll("EkTest::Quiet", [] {}));
  EkSetDiagnosticSink(nullptr);
}

TEST(EkGeometryTest, RectanglesAndVectors) {
  EkRect r = EkRect::Intersect({0, 0, 10, 10}, {20, 20, 30, 30});
  // Rectangles that do not meet give an inverted result: the larger left is 20 and the smaller
  // right is 10. Callers recognise an empty intersection by right < left.
  EXPECT_LT(r.right, r.left);
  EXPECT_EQ(r, (EkRect{20, 20, 10, 10}));
  EkRect box{0, 0, 10, 10};
  // Both edges belong to the rectangle.
  EXPECT_TRUE(box.Contains(10, 10));
  EXPECT_TRUE(box.Contains(0, 0));
  EXPECT_FALSE(box.Contains(11, 5));
  EkRectD d{0, 0, 1, 1};
  // The floating-point version allows a tiny tolerance at the edge, between 1e-60 and 1e-40.
  EXPECT_TRUE(d.Contains(-1e-60, 0.5));
  EXPECT_FALSE(d.Contains(-1e-40, 0.5));
  // A zero vector stays zero and is not divided by its length.
  EXPECT_EQ(EkVector2{}.Normalized(), (EkVector2{0, 0}));
  EkVector2 n = EkVector2{3, 4}.Normalized();
  EXPECT_DOUBLE_EQ(n.x, 0.6);
  EXPECT_DOUBLE_EQ(n.y, 0.8);
}

TEST(EkOwnershipTest, OwnedPointerAndHolder) {
  struct Probe : EkObject {
    // The flag lives outside the object, so it can be read after the object is deleted.
    bool* alive;
    explicit Probe(bool* a) : alive(a) { *alive = true; }
    ~Probe() override { *alive = false; }
  };
  bool alive = false;
  Probe borrowed(&alive);
  // Mode 1 only borrows, so Reset must not delete this stack object; mode 2 below owns its object
  // and deletes it.
  EkOwnedPointer p{1, &borrowed};
  p.Reset();
  EXPECT_TRUE(alive);
  EXPECT_EQ(p.mode, 0);
  bool alive2 = false;
  EkOwnedPointer owned{2, new Probe(&alive2)};
  owned.Reset();
  EXPECT_FALSE(alive2);
  bool alive3 = false;
  EkOwnedObjectHolder h{new Probe(&alive3), true};
  h.Reset();
  EXPECT_FALSE(alive3);
  EXPECT_EQ(h.object, nullptr);
}
