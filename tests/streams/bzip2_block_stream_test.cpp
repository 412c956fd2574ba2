// Block-parallel bzip2 decoding against the bzip2 program and against
// decoding in turn: the same bytes, and on damaged input the same error.
#include "core/ek_exception.h"
#include "streams/ek_bzip2_block_stream.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_size_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data with runs and noise, so blocks differ in size and content.
Bytes SampleData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t r = rng();
    v[i] = r % 7 == 0 ? static_cast<uint8_t>(r >> 8) : static_cast<uint8_t>('a' + (i / 3 + r % 3) % 23);
  }
  return v;
}

std::string TempPath(const std::string& name) {
  return std::string(testing::TempDir()) + "/" + name + std::to_string(::getpid());
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The bzip2 program's output for data at a level.
Bytes Bzip2(const Bytes& data, int level) {
  std::string plain = TempPath("ek_bzb_plain"), packed = TempPath("ek_bzb_packed");
  WriteFile(plain, data);
  EXPECT_EQ(std::system(("bzip2 -" + std::to_string(level) + " -c < " + plain + " > " + packed).c_str()), 0);
  Bytes result = ReadFile(packed);
  std::remove(plain.c_str());
  std::remove(packed.c_str());
  return result;
}

// Bit offsets of the block magics in a bzip2 stream.
std::vector<int64_t> BlockOffsets(const Bytes& packed) {
  std::vector<int64_t> found;
  uint64_t window = 0;
  for (int64_t bit = 0; bit < static_cast<int64_t>(packed.size()) * 8; ++bit) {
    window = ((window << 1) | ((packed[bit / 8] >> (7 - bit % 8)) & 1)) & 0xFFFFFFFFFFFFULL;
    if (bit >= 47 && window == 0x314159265359ULL) found.push_back(bit - 47);
  }
  return found;
}

struct Outcome {
  Bytes data;
  std::string error;  // empty when the stream ended normally
};

// Reads the stream at `offset` of a file that holds `before`, `packed` and
// `after`, in uneven pieces, with the block-parallel stream or in turn.
Outcome Decode(const Bytes& packed, bool parallel, bool* fellBack = nullptr, const Bytes& after = {}) {
  Bytes before(123, 0x5A);
  Bytes file = before;
  file.insert(file.end(), packed.begin(), packed.end());
  file.insert(file.end(), after.begin(), after.end());
  std::string path = TempPath(parallel ? "ek_bzb_par" : "ek_bzb_turn");
  WriteFile(path, file);
  EkStdFileStream source(EkString::FromUtf8(path), EkFileRead);
  int64_t limit = static_cast<int64_t>(file.size() - before.size());
  Outcome outcome;
  std::unique_ptr<EkStream> stream;
  std::unique_ptr<EkSizeStream> region;
  if (parallel) {
    stream = std::make_unique<EkBZIPBlockStream>(&source, static_cast<int64_t>(before.size()), limit, 4);
  } else {
    source.Seek(static_cast<int64_t>(before.size()), EkSeekBegin);
    region = std::make_unique<EkSizeStream>(&source, false, false, limit);
    stream = std::make_unique<EkBZIPStream>(region.get(), false);
  }
  Bytes buffer(70001);
  try {
    for (int32_t step = 1;; step = step * 5 % 70001 + 1) {
      int32_t n = stream->Read(buffer.data(), step);
      outcome.data.insert(outcome.data.end(), buffer.begin(), buffer.begin() + n);
      if (n < step) break;
    }
  } catch (const EkException& e) {
    outcome.error = e.Message().Utf8();
  }
  if (fellBack != nullptr) *fellBack = static_cast<EkBZIPBlockStream*>(stream.get())->FellBack();
  stream.reset();
  std::remove(path.c_str());
  return outcome;
}

TEST(EkBZIPBlockStreamTest, DecodesAsTheBzip2ProgramAtEveryLevel) {
  const struct {
    size_t size;
    int level;
  } cases[] = {{0, 9}, {1, 9}, {90000, 1}, {250000, 1}, {2500000, 1}, {2500000, 9}, {6000000, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " level " + std::to_string(c.level));
    Bytes data = SampleData(c.size, static_cast<unsigned>(c.size + c.level));
    Bytes packed = Bzip2(data, c.level);
    bool fellBack = true;
    Outcome outcome = Decode(packed, true, &fellBack, Bytes{'B', 'Z', 'h', '9', 1, 2, 3});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.data == data, true);
    EXPECT_FALSE(fellBack);
  }
}

// A run-heavy block expands far beyond its stored size.
TEST(EkBZIPBlockStreamTest, LongRunsExpandPastTheBlockSize) {
  Bytes data(3000000, 0);
  for (size_t i = 0; i < data.size(); i += 1000) data[i] = static_cast<uint8_t>(i / 1000);
  bool fellBack = true;
  Outcome outcome = Decode(Bzip2(data, 1), true, &fellBack);
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.data == data);
  EXPECT_FALSE(fellBack);
}

// Damaged input fails as decoding in turn fails, after the same bytes.
TEST(EkBZIPBlockStreamTest, DamagedStreamsFailAsInTurn) {
  Bytes data = SampleData(1200000, 5);
  Bytes packed = Bzip2(data, 1);
  std::vector<int64_t> blocks = BlockOffsets(packed);
  ASSERT_GE(blocks.size(), 8u);

  Bytes flipped = packed;
  size_t middle = static_cast<size_t>((blocks[4] + blocks[5]) / 16);
  flipped[middle] ^= 0x40;
  Bytes badCrc = packed;  // the stored combined CRC, last whole bytes
  badCrc[badCrc.size() - 2] ^= 0x01;
  Bytes lastByte = packed;  // the combined CRC's last bits and the padding
  lastByte.back() = static_cast<uint8_t>(~lastByte.back());
  Bytes truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() * 2 / 3));
  Bytes noHeader = packed;
  noHeader[3] = '0';

  const struct {
    const char* name;
    const Bytes& input;
  } cases[] = {{"flipped byte in the 5th block", flipped},
               {"combined CRC", badCrc},
               {"last byte inverted", lastByte},
               {"truncated", truncated},
               {"bad header", noHeader}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome inTurn = Decode(c.input, false);
    bool fellBack = false;
    Outcome parallel = Decode(c.input, true, &fellBack);
    EXPECT_NE(inTurn.error, "");
    EXPECT_EQ(parallel.error, inTurn.error);
    EXPECT_TRUE(parallel.data == inTurn.data) << parallel.data.size() << " vs " << inTurn.data.size();
    EXPECT_TRUE(fellBack);
  }
}

}  // namespace

// Streams sharing one pool, read slowly and in turn as the install's decoders
// read them, so blocks decode faster than they are read: each gives the bzip2
// program's bytes, and the bytes held at once stay within the budget plus the
// one block a stream with none on its way may take over it, and all go back.
TEST(EkBZIPBlockStreamTest, StreamsSharingAPoolStayWithinItsBudget) {
  const int kStreams = 3;
  // A level-1 block's input and output buffers, each at most a block's size
  // and the slack the output starts with.
  const int64_t kBlockCost = 2 * (100000 + 65536);
  const int64_t kBudget = 2 * kBlockCost;
  EkBZIPBlockPool pool(4, kBudget);
  std::vector<Bytes> plain, packed;
  std::vector<std::string> paths;
  std::vector<std::unique_ptr<EkStdFileStream>> files;
  std::vector<std::unique_ptr<EkBZIPBlockStream>> streams;
  for (int i = 0; i < kStreams; ++i) {
    plain.push_back(SampleData(1500000 + 77777 * i, 40 + i));
    packed.push_back(Bzip2(plain.back(), 1));
    ASSERT_GT(BlockOffsets(packed.back()).size(), 5u);
    paths.push_back(TempPath("ek_bzb_pool" + std::to_string(i)));
    WriteFile(paths.back(), packed.back());
    files.push_back(std::make_unique<EkStdFileStream>(EkString::FromUtf8(paths.back()), EkFileRead));
    streams.push_back(std::make_unique<EkBZIPBlockStream>(files.back().get(), 0,
                                                          static_cast<int64_t>(packed.back().size()), 0, &pool));
  }
  std::vector<Bytes> got(kStreams);
  Bytes buffer(50000);
  for (bool more = true; more;) {
    more = false;
    for (int i = 0; i < kStreams; ++i) {
      int32_t n = streams[i]->Read(buffer.data(), static_cast<int32_t>(buffer.size()));
      got[i].insert(got[i].end(), buffer.begin(), buffer.begin() + n);
      more = more || n > 0;
    }
  }
  for (int i = 0; i < kStreams; ++i) {
    EXPECT_EQ(got[i], plain[i]) << "stream " << i;
    EXPECT_FALSE(streams[i]->FellBack());
  }
  EXPECT_LE(pool.PeakHeld(), kBudget + kStreams * kBlockCost);
  EXPECT_GT(pool.PeakHeld(), kBudget / 2);  // the budget was what held them back
  streams.clear();
  EXPECT_EQ(pool.Held(), 0);
  for (const std::string& path : paths) std::remove(path.c_str());
}

// Streams destroyed while their blocks wait for or run on the pool's workers,
// after reading different amounts and in different orders, beside a stream
// with a pool of its own: the destructor takes its waiting blocks off the
// pool and waits for its running ones, so no worker touches a freed block
// (the sanitizer build) and the bytes they held are back the moment the last
// stream is gone.
TEST(EkBZIPBlockStreamTest, StreamsDestroyedWithBlocksOnTheWorkersGiveEverythingBack) {
  const int kShared = 3, kRounds = 30;
  const Bytes plain = SampleData(1000000, 7);
  const Bytes packed = Bzip2(plain, 1);
  ASSERT_GT(BlockOffsets(packed).size(), 6u);
  const std::string path = TempPath("ek_bzb_destroy");
  WriteFile(path, packed);
  std::vector<std::unique_ptr<EkStdFileStream>> files;
  for (int i = 0; i <= kShared; ++i)
    files.push_back(std::make_unique<EkStdFileStream>(EkString::FromUtf8(path), EkFileRead));
  const auto size = static_cast<int64_t>(packed.size());
  EkBZIPBlockPool pool(4);
  Bytes buffer(70000);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<EkBZIPBlockStream>> streams;
    for (int i = 0; i < kShared; ++i)
      streams.push_back(std::make_unique<EkBZIPBlockStream>(files[i].get(), 0, size, 0, &pool));
    streams.push_back(std::make_unique<EkBZIPBlockStream>(files[kShared].get(), 0, size, 2));
    // Stream i reads (round + i) % 4 pieces: none (nothing cut yet), or into
    // its first blocks while the later ones are cut and on the workers.
    for (int i = 0; i <= kShared; ++i) {
      Bytes got;
      for (int piece = 0; piece < (round + i) % 4; ++piece) {
        const int32_t n = streams[i]->Read(buffer.data(), static_cast<int32_t>(buffer.size()));
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
      }
      ASSERT_TRUE(std::equal(got.begin(), got.end(), plain.begin())) << "stream " << i;
    }
    if (round % 2 == 1) std::reverse(streams.begin(), streams.end());
    streams.clear();
    ASSERT_EQ(pool.Held(), 0);
  }
  EXPECT_GT(pool.PeakHeld(), 0);
  std::remove(path.c_str());
}
