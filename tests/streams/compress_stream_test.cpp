/*
 * Tests the zlib and bzip2 filter streams in both directions, over memory streams. Compress and
 * Decompress are templates on the filter, so both formats go through the same sequence: writing
 * needs Write, then Terminate, then Close, while reading goes on until a read comes back short.
 * The results are also exchanged with outside implementations, zlib's own functions and the bzip2
 * program, so an error made alike in both directions can't hide. The rest covers positions,
 * seeking, quality levels and the errors for damaged input or a wrong order of calls.
 */
#include "core/ek_exception.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The fixed seed gives the same bytes on every run. About one byte in five is random and the
// others repeat with period 17.
std::vector<uint8_t> SampleData(size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  // Compressible text-like data with some noise.
  for (size_t i = 0; i < n; ++i)
    v[i] = (rng() % 5 == 0) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>('a' + i % 17);
  return v;
}

template <class Filter>
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int quality = 100) {
  EkMemoryStream out;
  Filter f(&out, true, quality);
  // Write in uneven pieces to exercise the buffering.
  size_t pos = 0, step = 1;
  while (pos < data.size()) {
    size_t n = std::min(step, data.size() - pos);
    f.Write(data.data() + pos, static_cast<int32_t>(n));
    pos += n;
    // Pieces of 1, 4, 13, 40, 121 and so on, the last one cut to what is left.
    step = step * 3 + 1;
  }
  // Terminate must come first, as Close throws on a compressor that has not been terminated.
  f.Terminate();
  f.Close();
  EXPECT_EQ(f.GetPosition(), static_cast<int64_t>(data.size()));  // uncompressed bytes
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

template <class Filter>
std::vector<uint8_t> Decompress(const std::vector<uint8_t>& packed, int32_t chunk = 10000) {
  EkMemoryStream in;
  in.Write(packed.data(), static_cast<int32_t>(packed.size()));
  // Writing left the position at the end, so the filter would find nothing to read without this.
  in.Seek(0, 0);
  Filter f(&in, false, 100);
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(chunk);
  for (;;) {
    int32_t n = f.Read(buf.data(), chunk);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    // A short read marks the end. Data that is an exact multiple of the chunk takes one more read,
    // which returns 0: 8192 bytes in chunks of 4096 take three.
    if (n < chunk) break;
  }
  // Reading on after the end must keep returning 0 and not throw.
  EXPECT_EQ(f.Read(buf.data(), chunk), 0);
  return out;
}

std::string TempPath(const char* name) {
  // The process id keeps test processes that run at the same time off each other's files.
  return std::string(testing::TempDir()) + "/" + name + std::to_string(::getpid());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(EkZLibStreamTest, RoundTripsAndPlainZlibReadsOurOutput) {
  for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(6000), size_t(200000)}) {
    std::vector<uint8_t> data = SampleData(size);
    std::vector<uint8_t> packed = Compress<EkZLibStream>(data);
    if (size == 0) {
      // Empty input still makes a complete zlib stream: a 2-byte header, a 2-byte empty block and
      // a 4-byte checksum.
      EXPECT_EQ(packed.size(), 8u);
    }
    // The spare byte gives size 0 a real buffer and lets output that is one byte too long show up
    // in outLen.
    uLongf outLen = static_cast<uLongf>(size + 1);
    std::vector<uint8_t> plain(size + 1);
    ASSERT_EQ(uncompress(plain.data(), &outLen, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    plain.resize(outLen);
    EXPECT_EQ(plain, data) << size;
    EXPECT_EQ(Decompress<EkZLibStream>(packed), data) << size;
  }
}

TEST(EkZLibStreamTest, ReadsWhatPlainZlibWrites) {
  std::vector<uint8_t> data = SampleData(8192);  // an exact multiple of 4096
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> packed(bound);
  ASSERT_EQ(compress2(packed.data(), &bound, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
  // compress2 takes the capacity in bound and leaves the actual length there.
  packed.resize(bound);
  EXPECT_EQ(Decompress<EkZLibStream>(packed, 4096), data);
}

TEST(EkZLibStreamTest, PositionSeekAndQuality) {
  std::vector<uint8_t> data = SampleData(5000);
  // Stored data is not shrunk, and the headers and checksum make it longer than the input.
  std::vector<uint8_t> stored = Compress<EkZLibStream>(data, 1);  // level 0 stores
  EXPECT_GT(stored.size(), data.size());
  EkMemoryStream in;
  in.Write(stored.data(), static_cast<int32_t>(stored.size()));
  in.Seek(0, 0);
  EkZLibStream z(&in, false);
  // Origin 1 counts from the current position. Going forward works on a reading stream, while the
  // step back below is refused.
  z.Seek(100, 1);
  EXPECT_EQ(z.GetPosition(), 100);
  uint8_t b;
  ASSERT_EQ(z.Read(&b, 1), 1);
  EXPECT_EQ(b, data[100]);
  try {
    z.Seek(-1, 1);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Service \"backward seek in a stream\" is not implemented.");
  }
  EXPECT_EQ(EkCompressStreamBase::LevelForQuality(100), 9);
  EXPECT_EQ(EkCompressStreamBase::LevelForQuality(1), 0);
  EXPECT_EQ(EkCompressStreamBase::LevelForQuality(11), 1);
}

TEST(EkCompressStreamTest, TruncatedAndCorruptSourcesThrowWithoutBlocking) {
  std::vector<uint8_t> data = SampleData(50000);
  // The first argument only carries the filter type, which decltype picks up; its null source is
  // not read. Decompress then makes a filter of its own over the packed bytes.
  auto check = [&](auto tag, std::vector<uint8_t> packed, int32_t code) {
    using Filter = decltype(tag);
    try {
      Decompress<Filter>(packed);
      FAIL() << "no exception";
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), "Source compressed stream has invalid content.");
      EXPECT_EQ(e.Code(), code);
    }
  };
  std::vector<uint8_t> z = Compress<EkZLibStream>(data);
  std::vector<uint8_t> bz = Compress<EkBZIPStream>(data);
  // The message is the same for both formats, but the code is not: a zlib stream that is cut short
  // gives 0, while the other cases here give 256.
  check(EkZLibStream(nullptr, false), std::vector<uint8_t>(z.begin(), z.begin() + z.size() / 2), 0);
  check(EkBZIPStream(nullptr, false), std::vector<uint8_t>(bz.begin(), bz.begin() + bz.size() / 2), 256);
  // Byte 10 lies past the two-byte zlib header, so the damage hits the compressed data and not the
  // header check.
  z[10] ^= 0xFF;
  bz[bz.size() / 2] ^= 0xFF;
  check(EkZLibStream(nullptr, false), z, 256);
  check(EkBZIPStream(nullptr, false), bz, 256);
}

TEST(EkCompressStreamTest, CloseBeforeTerminateThrows) {
  EkMemoryStream out;
  {
    EkZLibStream z(&out, true);
    z.Write("abc", 3);
    try {
      z.Close();
      FAIL();
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), "ZLIB stream has not been terminated.");
      EXPECT_EQ(e.Code(), 256);
    }
    // The refused Close leaves the stream usable, so the right order still succeeds afterwards.
    z.Terminate();
    z.Close();
  }
  {
    EkBZIPStream b(&out, true);
    b.Write("abc", 3);
    EXPECT_THROW(b.Close(), EkException);
  }  // the destructor releases an unterminated compressor quietly
  try {
    // Quality 1 maps to level 0, which zlib takes as "store" but bzip2 does not have, as its
    // levels run from 1 to 9. The constructor itself throws.
    EkBZIPStream b(&out, true, 1);
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Could not initialize deflating.");
    EXPECT_EQ(e.Code(), 257);
  }
}

// Goes both ways through temporary files, since a round trip through our own code alone would not
// show a departure from the format.
TEST(EkBZIPStreamTest, InteroperatesWithTheBzip2Program) {
  std::vector<uint8_t> data = SampleData(300000, 11);
  std::string plain = TempPath("ek_bz_plain"), packed = TempPath("ek_bz_packed");
  // Ours -> bzip2 -d
  WriteFile(packed, Compress<EkBZIPStream>(data));
  ASSERT_EQ(std::system(("bzip2 -dc < " + packed + " > " + plain).c_str()), 0);
  EXPECT_EQ(ReadFile(plain), data);
  // bzip2 -> ours
  WriteFile(plain, data);
  ASSERT_EQ(std::system(("bzip2 -c < " + plain + " > " + packed).c_str()), 0);
  EXPECT_EQ(Decompress<EkBZIPStream>(ReadFile(packed)), data);
  // Empty stream
  EXPECT_TRUE(Decompress<EkBZIPStream>(Compress<EkBZIPStream>({})).empty());
  std::remove(plain.c_str());
  std::remove(packed.c_str());
}

TEST(EkBZIPStreamTest, PositionCountsUncompressedBytes) {
  std::vector<uint8_t> data = SampleData(5 * 1024 * 1024, 3);
  EkMemoryStream out;
  EkBZIPStream b(&out, true);
  b.Write(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(b.GetPosition(), static_cast<int64_t>(data.size()));
  // The compressor holds data back until it is terminated, so the output size means something only
  // after this.
  b.Terminate();
  EXPECT_LT(out.Size(), static_cast<int32_t>(data.size()));
}
