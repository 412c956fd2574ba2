// Libraries packed on several workers: the same bytes for any number of them,
// each bzip2 entry exactly what the compressor writes when fed in turn, every
// entry accepted by the bzip2 program and read back by every reading path.
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_test_files.h"
#include "tools/packer/ek_packer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Contents that put block ends where the compressor's run-length step makes
// them: runs of every length around its limits of 4 and 255, runs across
// block ends, bytes that do not compress, and nothing at all.
std::map<std::string, std::string> Fixtures() {
  std::mt19937 rng(7);
  std::map<std::string, std::string> files;
  std::string text;
  const char* words[] = {"envelope", "filter", "preset", "gain", "a", "of", "the", "synth", "voice", "lfo"};
  while (text.size() < 2300000) text += std::string(words[rng() % 10]) + (rng() % 9 == 0 ? ".\n" : " ");
  files["text.txt"] = text;
  std::string runs;
  const size_t lengths[] = {1, 2, 3, 4, 5, 6, 254, 255, 256, 259, 510, 511, 1000};
  while (runs.size() < 2600000) runs += std::string(lengths[rng() % 13], static_cast<char>(rng() % 3));
  files["runs.bin"] = runs;
  // Runs of exactly four fill a block with the fewest bytes; one long run
  // fills it with the most.
  std::string fours;
  for (int i = 0; fours.size() < 1900000; ++i) fours += std::string(4, static_cast<char>(i));
  files["fours.bin"] = fours;
  files["same.bin"] = std::string(9000000, 'x');
  std::string noise(700000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  files["noise.bin"] = noise;
  files["empty.txt"] = "";
  files["one.txt"] = "1";
  return files;
}

class PackWorkersTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::path(testing::TempDir()) / ("ek_pack_workers_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    files_ = Fixtures();
    for (const auto& [name, bytes] : files_) EkTest::WriteHost(dir_ / "src" / name, bytes);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // The library of every fixture, packed on `workers` threads, as bytes.
  static std::string Pack(uint32_t flags, int32_t workers, EkXmlItem& index,
                          const std::map<std::string, std::string>& files = files_, const std::string& folder = "src") {
    index.SetName("install");
    EkXmlItem* group = index.GetOrAddSubItem("files");
    std::vector<EkPacker::Entry> entries;
    for (const auto& [name, bytes] : files) {
      auto* item = new EkXmlItem(group, "file");
      item->SetAttribute("name", EkString::FromUtf8(name));
      entries.push_back({item, EkPacker::LogicalFromHost((dir_ / folder / name).string())});
    }
    EkMemoryStream out;
    EkPacker::PackOptions options;
    options.workers = workers;
    EkPacker::WriteLibrary(index, entries, out, flags, options);
    return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
  }

  // What a codec stream writes when fed the content in turn.
  static std::string InTurn(const std::string& content, bool bzip2) {
    EkMemoryStream out;
    if (bzip2) {
      EkBZIPStream codec(&out, true, 100);
      codec.Write(content.data(), static_cast<int32_t>(content.size()));
      codec.Terminate();
      codec.Close();
    } else {
      EkZLibStream codec(&out, true, 100);
      codec.Write(content.data(), static_cast<int32_t>(content.size()));
      codec.Terminate();
      codec.Close();
    }
    return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
  }

  // Each entry's stored bytes, by name: from its "filestart" to the next
  // entry's, or to the index.
  static std::map<std::string, std::string> Stored(const std::string& library, EkXmlItem& index) {
    std::map<int64_t, std::string> starts;
    for (EkXmlItem* item : index.GetRequiredSubItem("files")->SubItems())
      starts[item->GetAttribute("filestart").ToInteger(10)] = item->GetAttribute("name").Utf8();
    EkMemoryStream source;
    source.Write(library.data(), static_cast<int32_t>(library.size()));
    EkLargeResourceLibrary reader;
    reader.Open(&source);
    std::map<std::string, std::string> stored;
    for (auto i = starts.begin(); i != starts.end(); ++i) {
      const int64_t end = std::next(i) == starts.end() ? reader.EntriesEnd() : std::next(i)->first;
      stored[i->second] = library.substr(static_cast<size_t>(i->first), static_cast<size_t>(end - i->first));
    }
    return stored;
  }

  static fs::path dir_;
  static std::map<std::string, std::string> files_;
};

fs::path PackWorkersTest::dir_;
std::map<std::string, std::string> PackWorkersTest::files_;

TEST_F(PackWorkersTest, Bzip2EntriesAreTheCompressorsOwnBytesForAnyNumberOfWorkers) {
  EkXmlItem one, eight;
  const std::string single = Pack(EkPacker::kBzip2, 1, one);
  const std::string parallel = Pack(EkPacker::kBzip2, 8, eight);
  ASSERT_EQ(single.size(), parallel.size());
  EXPECT_TRUE(single == parallel);

  const std::map<std::string, std::string> stored = Stored(parallel, eight);
  ASSERT_EQ(stored.size(), files_.size());
  for (const auto& [name, content] : files_) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(stored.at(name) == InTurn(content, true)) << stored.at(name).size();
    const fs::path entry = dir_ / (name + ".bz2");
    EkTest::WriteHost(entry, stored.at(name));
    EXPECT_EQ(std::system(("bzip2 -t '" + entry.string() + "'").c_str()), 0);
    fs::remove(entry);
  }

  // Read back in turn and on the block pool, checked against "md5".
  EkMemoryStream source;
  source.Write(parallel.data(), static_cast<int32_t>(parallel.size()));
  for (int32_t threads : {0, 4}) {
    EkLargeResourceLibrary reader;
    reader.Open(&source);
    for (EkXmlItem* item : reader.GetRequiredSubItem("files")->SubItems()) {
      SCOPED_TRACE(item->GetAttribute("name").Utf8() + " on " + std::to_string(threads));
      std::unique_ptr<EkLargeResourceLibraryStream> stream(reader.OpenResource(item, false, threads));
      std::string back(static_cast<size_t>(item->GetAttribute("filesize").ToInteger(10)), '\0');
      size_t got = 0;
      while (got < back.size()) {
        const int32_t n = stream->Read(back.data() + got, static_cast<int32_t>(back.size() - got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      EXPECT_EQ(got, back.size());
      EXPECT_TRUE(back == files_.at(item->GetAttribute("name").Utf8()));
      EkMemoryStream checked;
      EXPECT_NO_THROW(reader.ReadEntry(item, checked));
    }
  }
}

TEST_F(PackWorkersTest, ZlibAndRawEntriesAreTheSameForAnyNumberOfWorkers) {
  for (uint32_t flags : {EkPacker::kZlib, EkPacker::kRaw}) {
    SCOPED_TRACE(flags);
    EkXmlItem one, eight;
    const std::string single = Pack(flags, 1, one);
    const std::string parallel = Pack(flags, 8, eight);
    EXPECT_TRUE(single == parallel);
    for (const auto& [name, bytes] : Stored(parallel, eight))
      EXPECT_TRUE(bytes == (flags == EkPacker::kRaw ? files_.at(name) : InTurn(files_.at(name), false))) << name;
  }
}

// A stream written by blocks on the workers (the library's index) is what
// the compressor writes in turn: contents of one block, of many, and none.
TEST_F(PackWorkersTest, Bzip2StreamsByBlocksAreTheCompressorsOwnBytes) {
  for (const char* name : {"runs.bin", "fours.bin", "noise.bin", "one.txt", "empty.txt"}) {
    SCOPED_TRACE(name);
    const std::string& content = files_.at(name);
    const std::string inTurn = InTurn(content, true);
    for (int32_t workers : {1, 5}) {
      EkMemoryStream out;
      EkPacker::WriteBzip2(reinterpret_cast<const uint8_t*>(content.data()), content.size(), out, workers);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size())) == inTurn)
          << workers;
    }
  }
}

// Many small entries, packed many to a worker's piece, among larger ones
// that are cut into pieces: the same bytes for any number of workers, each
// entry what its codec writes in turn, with its size and digest.
TEST_F(PackWorkersTest, ManySmallEntriesAreTheSameForAnyNumberOfWorkers) {
  std::mt19937 rng(142);
  std::map<std::string, std::string> files;
  for (int i = 0; i < 400; ++i) {
    // Mostly a few kilobytes, some empty, some near and above the size that
    // is packed whole, one large one now and then.
    const size_t sizes[] = {0, 1, 700, 3000, 9000, 40000, 262143, 262144, 262145, 300000, 1200000};
    const size_t size = i % 40 == 7 ? sizes[rng() % 11] : rng() % 6000;
    std::string bytes(size, '\0');
    for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>(i % 3 == 0 ? rng() : 'a' + (k * 7 + rng() % 3) % 26);
    char name[32];
    std::snprintf(name, sizeof name, "s%03d.dat", i);
    files[name] = bytes;
    EkTest::WriteHost(dir_ / "small" / name, bytes);
  }
  for (uint32_t flags : {EkPacker::kBzip2, EkPacker::kZlib, EkPacker::kRaw}) {
    SCOPED_TRACE(flags);
    EkXmlItem one, eight;
    const std::string single = Pack(flags, 1, one, files, "small");
    const std::string parallel = Pack(flags, 8, eight, files, "small");
    ASSERT_EQ(single.size(), parallel.size());
    EXPECT_TRUE(single == parallel);
    for (const auto& [name, bytes] : Stored(parallel, eight))
      ASSERT_TRUE(bytes ==
                  (flags == EkPacker::kRaw ? files.at(name) : InTurn(files.at(name), flags == EkPacker::kBzip2)))
          << name;
    EkMemoryStream source;
    source.Write(parallel.data(), static_cast<int32_t>(parallel.size()));
    EkLargeResourceLibrary reader;
    reader.Open(&source);
    for (EkXmlItem* item : reader.GetRequiredSubItem("files")->SubItems()) {
      SCOPED_TRACE(item->GetAttribute("name").Utf8());
      EXPECT_EQ(item->GetAttribute("filesize").ToInteger(10),
                static_cast<int64_t>(files.at(item->GetAttribute("name").Utf8()).size()));
      EkMemoryStream checked;
      EXPECT_NO_THROW(reader.ReadEntry(item, checked));  // against "md5"
    }
  }
}

}  // namespace
