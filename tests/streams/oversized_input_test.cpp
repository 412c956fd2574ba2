// Inputs past the sizes the string, buffer and reader types can hold end in a
// clean "Out of memory." or a refused format, never in a wrapped size.
#include "core/ek_exception.h"
#include "core/ek_string.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_text_io.h"
#include "streams/ek_xml_item.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

std::string MessageOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  return "(nothing thrown)";
}

// Heap bytes in use (small blocks and mapped ones).
int64_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks) + static_cast<int64_t>(m.hblkhd);
}

// head, then `count` filler bytes (the pattern repeated, a line feed ending
// every `lineEvery` bytes when given), then tail; made as read, never held.
// With `stated` >= 0, GetSize says that instead of the true size; every Read
// samples the heap in use.
class LazyStream : public EkStream {
 public:
  LazyStream(std::string head, int64_t count, std::string tail, int64_t lineEvery = 0, std::string pattern = "a",
             int64_t stated = -1)
      : head_(std::move(head)),
        tail_(std::move(tail)),
        pattern_(std::move(pattern)),
        count_(count),
        lineEvery_(lineEvery),
        stated_(stated) {}
  int32_t Read(void* buffer, int32_t count) override {
    peakHeap = std::max(peakHeap, HeapInUse());
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t head = static_cast<int64_t>(head_.size());
    const int64_t total = head + count_ + static_cast<int64_t>(tail_.size());
    int32_t n = 0;
    for (; n < count && position_ < total; ++n, ++position_) {
      if (position_ < head) {
        out[n] = static_cast<uint8_t>(head_[static_cast<size_t>(position_)]);
      } else if (position_ < head + count_) {
        const int64_t k = position_ - head;
        out[n] = lineEvery_ > 0 && k % lineEvery_ == lineEvery_ - 1
                     ? '\n'
                     : static_cast<uint8_t>(pattern_[static_cast<size_t>(k % static_cast<int64_t>(pattern_.size()))]);
      } else {
        out[n] = static_cast<uint8_t>(tail_[static_cast<size_t>(position_ - head - count_)]);
      }
    }
    return n;
  }
  int64_t GetPosition() override { return position_; }
  int64_t GetSize() override { return stated_ >= 0 ? stated_ : TrueSize(); }
  bool IsEnd() override { return position_ >= TrueSize(); }
  int64_t TrueSize() const { return static_cast<int64_t>(head_.size()) + count_ + static_cast<int64_t>(tail_.size()); }

  int64_t peakHeap = 0;

 private:
  std::string head_, tail_, pattern_;
  int64_t count_, lineEvery_, stated_;
  int64_t position_ = 0;
};

}  // namespace

// Sizes past the int32_t range, or past the largest block, throw before any
// block is made or any unit written.
TEST(EkOversizedInputTest, StringAndBufferSizesPastTheirRangeThrowOutOfMemory) {
  static const char16_t units[4] = {u'a', u'b', u'c', 0};
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"fill of 2^31-1 units", [] { EkString().Append(u'x', INT32_MAX); }},
      {"fill wrapping the length", [] { EkString(u"ab").Append(u'x', INT32_MAX - 1); }},
      {"units wrapping the length", [] { EkString(u"ab").Append(units, INT32_MAX - 1); }},
      {"reserve of 2^31-1", [] { EkString(u"ab").Reserve(INT32_MAX); }},
      {"reserve past the largest block", [] { EkString(u"ab").Reserve(1 << 29); }},
      {"reserve of a narrow literal", [] { EkString("ab").Reserve(INT32_MAX); }},
      {"copy of 2^31-1 units", [] { EkString(units, INT32_MAX); }},
      {"buffer append wrapping its size",
       [] {
         EkSharedBuffer b = EkSharedBuffer::FromBytes("0123456789abcdef", 16);
         b.Append("x", INT32_MAX - 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MessageOf(c.run), "Out of memory.");
  }
}

// The index of a large library: a stated size above the bound, and an index
// that unpacks past its own bound, are refused before either is held.
TEST(EkOversizedInputTest, LibraryIndexBoundsAreCheckedBeforeAllocating) {
  // A zlib-packed index of one line of `filler` bytes, with its digest.
  auto library = [](int64_t filler, uint64_t statedSize) {
    auto out = std::make_unique<EkMemoryStream>();
    EkMD5Stream md5(0);
    {
      EkZLibStream codec(out.get(), true, 100);
      const std::string head = "<install name=\"";
      codec.Write(head.data(), static_cast<int32_t>(head.size()));
      md5.Write(head.data(), static_cast<int32_t>(head.size()));
      std::string chunk(1 << 16, 'a');
      for (int64_t left = filler; left > 0; left -= static_cast<int64_t>(chunk.size())) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        codec.Write(chunk.data(), n);
        md5.Write(chunk.data(), n);
      }
      codec.Write("\"/>", 3);
      md5.Write("\"/>", 3);
      codec.Terminate();
      codec.Close();
    }
    md5.Finish();
    const int64_t stored = out->GetSize();
    md5.WriteDigest(*out);
    uint8_t tail[12];
    const uint64_t size = statedSize != 0 ? statedSize : static_cast<uint64_t>(stored);
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(size >> (8 * i));
    const uint32_t flags = 2;  // index packed, zlib
    for (int i = 0; i < 4; ++i) tail[8 + i] = static_cast<uint8_t>(flags >> (8 * i));
    out->Write(tail, 12);
    out->Seek(0, EkSeekBegin);
    return out;
  };
  struct Case {
    const char* what;
    int64_t filler;
    uint64_t statedSize;  // 0: the true one
    const char* message;
  } cases[] = {
      {"a line within the bound", 1 << 20, 0, ""},
      {"a stated size of 2 MiB and one byte", 100, EkLargeResourceLibrary::kMaxIndexSize + 1,
       "Invalid large resource library format."},
      {"a stated size with its high half set", 100, uint64_t{1} << 32, "Invalid large resource library format."},
      {"a stated size of 2^64-1", 100, UINT64_MAX, "Invalid large resource library format."},
      {"a line unpacking past the bound", EkLargeResourceLibrary::kMaxUnpackedIndexSize, 0,
       "Invalid large resource library format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<EkMemoryStream> source = library(c.filler, c.statedSize);
    EkLargeResourceLibrary opened;
    const std::string message = MessageOf([&] { opened.Open(source.get()); });
    EXPECT_EQ(message, *c.message != 0 ? c.message : "(nothing thrown)");
  }
}

// A source stating 1 MiB that goes on past 2^30 bytes: the text and XML readers
// stop with their format error at the first buffer past the stated size, having
// read and held little (the heap is sampled at every read).
TEST(EkOversizedInputTest, LinesAndTokensStopAtTheSourcesStatedSize) {
  const int64_t stated = 1 << 20, past = (int64_t{1} << 30) + 4096;
  const std::string longer = "Invalid file contents. The text is longer than its source.";
  struct Case {
    const char* what;
    const char *head, *tail;
    int64_t lineEvery;
    const char* pattern;
    bool xml;
  } cases[] = {
      {"text reader, one line", "", "", 0, "a", false},
      {"text reader, one line of two-byte characters", "", "", 0, "\xC3\xA9", false},
      {"text reader, a line after a short one", "short\n", "", 0, "a", false},
      {"XML value on one line", "<a v=\"", "\"/>", 0, "a", true},
      {"XML value of non-ASCII characters", "<a v=\"", "\"/>", 0, "\xD8\xA9", true},
      {"XML value over many lines", "<a v=\"", "\"/>", 4096, "a", true},
      {"XML text over many lines", "<a>", "</a>", 4096, "a", true},
      {"XML element name", "<", "/>", 0, "a", true},
      {"XML comment", "<a><!--", "--></a>", 0, "a b ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LazyStream s(c.head, past, c.tail, c.lineEvery, c.pattern, stated);
    const int64_t before = HeapInUse();
    s.peakHeap = before;
    const std::string message = MessageOf([&] {
      if (c.xml) {
        EkXmlItem item;
        item.Parse(s);
      } else {
        EkTextReader reader(&s, "utf-8", 64 * 1024);
        for (EkString line; reader.ReadLine(line);) {
        }
      }
    });
    EXPECT_EQ(message, longer);
    EXPECT_LE(s.GetPosition(), stated + 64 * 1024);
    EXPECT_LT(s.peakHeap - before, int64_t{16} << 20);
  }
  // The strict form names the line, and an honest source of the same shape reads.
  LazyStream s("<a v=\"", past, "\"/>", 0, "a", stated);
  EkXmlLines lines;
  EXPECT_EQ(MessageOf([&] { EkXmlItem().Parse(s, &lines); }), "Line 1: " + longer);
  LazyStream honest("<a v=\"", stated, "\"/>");
  EkXmlItem item;
  EXPECT_TRUE(item.Parse(honest));
  EXPECT_EQ(item.GetAttribute("v").Length(), stated);
}

// Lines and tokens at and past 2^30 units, made as they are read: each reader
// ends in "Out of memory." once its string would pass the largest block (about
// 1 GiB held at the end). Only with EK_TEST_HUGE=1 (CTest label slow).
TEST(EkOversizedInputTest, HugeLinesAndTokensEndInOutOfMemory) {
  if (std::getenv("EK_TEST_HUGE") == nullptr) GTEST_SKIP() << "set EK_TEST_HUGE=1";
  const int64_t past = (int64_t{1} << 30) + 4096;
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"text reader, one line",
       [&] {
         LazyStream s("", past, "");
         EkTextReader reader(&s, "utf-8", 64 * 1024);
         EkString line;
         reader.ReadLine(line);
       }},
      {"text reader, one line of two-byte characters",
       [&] {
         // A UTF-8 line of U+00E9 goes through the codec's own path.
         LazyStream s("", past, "", 0, "\xC3\xA9");
         EkTextReader reader(&s, "utf-8", 64 * 1024);
         EkString line;
         reader.ReadLine(line);
       }},
      {"XML value on one line",
       [&] {
         LazyStream s("<a v=\"", past, "\"/>");
         EkXmlItem item;
         item.Parse(s);
       }},
      {"XML value over many lines",
       [&] {
         LazyStream s("<a v=\"", past, "\"/>", 1 << 20);
         EkXmlItem item;
         item.Parse(s);
       }},
      {"XML text over many lines",
       [&] {
         LazyStream s("<a>", past, "</a>", 1 << 20);
         EkXmlItem item;
         item.Parse(s);
       }},
      {"XML element name",
       [&] {
         LazyStream s("<", past, "/>");
         EkXmlItem item;
         item.Parse(s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MessageOf(c.run), "Out of memory.");
  }
}
