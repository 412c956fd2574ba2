/*
 * Drives the in-memory stream through writes, seeks, reads and buffer hand-overs, checking
 * capacity, size, position and contents along the way. The cursor left by one call is where the
 * next one works, so the order of calls inside a test matters, while separate tests share nothing.
 * The sharing cases also look at data pointers and share counts, and the last test compares raw
 * buffers directly.
 */
#include "streams/ek_memory_stream.h"

#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Contents(const EkMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Data()), s.Size()); }
}  // namespace

TEST(MemoryStream, GrowthDoublesAfterFirstWrite) {
  EkMemoryStream s;
  std::string bytes(200, 'x');
  s.Write(bytes.data(), 10);
  EXPECT_EQ(s.Capacity(), 10);
  s.Write(bytes.data(), 1);
  // Eleven bytes no longer fit in 10, so the capacity doubles once.
  EXPECT_EQ(s.Capacity(), 20);
  s.Write(bytes.data(), 100);
  // 111 bytes are needed: 20 doubles to 40, 80 and then 160, the first that fits.
  EXPECT_EQ(s.Capacity(), 160);
  EXPECT_EQ(s.GetSize(), 111);
  EXPECT_TRUE(s.IsEnd());
}

TEST(MemoryStream, SeekClampsAndChecksOrigin) {
  EkMemoryStream s;
  s.Write("0123456789", 10);
  s.Seek(-3, EkSeekEnd);
  EXPECT_EQ(s.GetPosition(), 7);
  // 7 + 5 would be 12, past the end, so the position stops at the size, 10.
  s.Seek(5, EkSeekCurrent);
  EXPECT_EQ(s.GetPosition(), 10);
  s.Seek(-20, EkSeekCurrent);
  EXPECT_EQ(s.GetPosition(), 0);
  try {
    s.Seek(0, 3);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Invalid seek origin.");
    EXPECT_EQ(e.Code(), 2);
  }
  char b[4];
  s.Seek(8, EkSeekBegin);
  EXPECT_EQ(s.Read(b, 4), 2);
  EXPECT_EQ(s.Read(b, 4), 0);
}

TEST(MemoryStream, SharedBlocksCopyOnWrite) {
  EkMemoryStream a, b;
  a.Write("hello", 5);
  b.Assign(a);
  // Equal pointers show that Assign shares the block instead of copying it.
  EXPECT_EQ(a.Data(), b.Data());
  // The write lands at position 0 of b and has to detach b first, or a would change too.
  b.Write("J", 1);
  EXPECT_EQ(Contents(a), "hello");
  EXPECT_EQ(Contents(b), "Jello");

  EkSharedBuffer held = a.GetBuffer();
  a.Seek(0, EkSeekEnd);
  a.Write("!", 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.Data()), held.Size()), "hello");
  EXPECT_EQ(Contents(a), "hello!");

  EkMemoryStream c;
  c.SetBuffer(held);
  // The write of "!" moved a to a block of its own, so just held and c are counted.
  EXPECT_EQ(held.ShareCount(), 2);
  EXPECT_EQ(Contents(c), "hello");
  EXPECT_EQ(c.GetPosition(), 0);
}

TEST(MemoryStream, AttachWritesInPlaceAndCopiesWhenGrowing) {
  char outside[4] = {'a', 'b', 'c', 'd'};
  EkMemoryStream s;
  s.Attach(outside, 4);
  EXPECT_EQ(s.GetSize(), 4);
  s.Write("XY", 2);
  EXPECT_EQ(std::string(outside, 4), "XYcd");
  s.Seek(0, EkSeekEnd);
  s.Write("ef", 2);  // beyond the attached bytes: the stream takes its own copy
  EXPECT_EQ(std::string(outside, 4), "XYcd");
  EXPECT_EQ(Contents(s), "XYcdef");
}

TEST(MemoryStream, ReserveAndTrim) {
  EkMemoryStream s;
  s.Write("0123456789", 10);
  s.Seek(8, EkSeekBegin);
  // Reserving less than the size cuts the contents to 4 bytes and pulls the position back from 8;
  // the capacity shrinks only with Trim.
  s.Reserve(4);
  EXPECT_EQ(s.Capacity(), 10);
  EXPECT_EQ(s.GetSize(), 4);
  EXPECT_EQ(s.GetPosition(), 4);
  s.Trim();
  EXPECT_EQ(s.Capacity(), 4);
  EXPECT_EQ(Contents(s), "0123");
  s.Reserve(9);
  // From 4 the capacity doubles to 8 and then 16 to hold 9.
  EXPECT_EQ(s.Capacity(), 16);

  EkMemoryStream empty;
  empty.Write("ab", 2);
  empty.Reserve(0);
  empty.Trim();
  EXPECT_EQ(empty.Capacity(), 0);
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST(MemoryStream, LinesKeepZeroBytes) {
  EkMemoryStream s;
  s.Write("a\r\nb", 4);
  s.Seek(0, EkSeekBegin);
  char buf[16];
  EXPECT_EQ(s.ReadLineToBuffer(buf, 16), 0);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(s.ReadLineToBuffer(buf, 16), 0);
  EXPECT_STREQ(buf, "b");
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_EQ(s.ReadLineToBuffer(buf, 16), 2);

  EkMemoryStream z;
  z.Write("x\0y\nabcdef", 10);
  z.Seek(0, EkSeekBegin);
  EXPECT_EQ(z.ReadLineToBuffer(buf, 16), 0);
  EXPECT_EQ(std::string(buf, 3), std::string("x\0y", 3));
  // Four bytes hold three characters and the terminator, so the result is 1 and "def" stays for
  // the next read.
  EXPECT_EQ(z.ReadLineToBuffer(buf, 4), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(z.ReadLine().Utf8(), "def");
}

TEST(MemoryStream, TruncateIsRefused) {
  EkMemoryStream s;
  try {
    s.Truncate();
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Service \"truncate stream\" is not implemented.");
  }
}

TEST(Buffer, Compare) {
  // The arrays differ in their last byte alone, so a comparison that stops early would call them
  // equal.
  uint8_t a[16] = {}, b[16] = {};
  b[15] = 1;
  EkSharedBuffer x = EkSharedBuffer::FromBytes(a, 16), y = EkSharedBuffer::FromBytes(b, 16),
                 z = EkSharedBuffer::FromBytes(a, 15);
  EXPECT_EQ(x.Buffer().Compare(y.Buffer()), -1);
  EXPECT_EQ(y.Buffer().Compare(x.Buffer()), 1);
  EXPECT_EQ(x.Buffer().Compare(z.Buffer()), 1);
  EXPECT_EQ(x.Buffer().Compare(x.Buffer()), 0);
}
