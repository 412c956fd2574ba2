// An entry stream of a packed library checks its codec's end once its
// "filesize" bytes are read, however it is read: in turn, block by block
// through Read or in place. The bzip2 program is the oracle for the packer's
// bzip2 streams.
#include "core/ek_exception.h"
#include "streams/ek_bzip2_block_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"
#include "tools/packer/ek_packer.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both block readers open the entry with a block pool and differ only in the call they read with,
// Read or ReadInPlace. The numeric value is what the failure trace prints, 0 to 2.
enum class Reader { kInTurn, kBlocks, kBlocksInPlace };

struct Entry {
  std::string name;
  // end is exclusive, so the entry's last stored byte is at end - 1.
  size_t start = 0, end = 0;  // the stored bytes in the library
  int64_t size = 0;
};

class EntryEndCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = fs::path(testing::TempDir()) / ("ek_entry_end_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "source");
    // 1,500,000 bytes is more than the 900,000 a bzip2 block can hold at most, so this entry spans
    // several blocks. A row has at most 23 bytes, which gives some 65,000 rows; that is below
    // 100003, so no number repeats, and i * 7919 stays within an int.
    for (int i = 0; large_.size() < 1500000; ++i)
      large_ += "row " + std::to_string(i * 7919 % 100003) + " of the table\n";
    files_ = {{"empty.txt", ""}, {"small.txt", "A small file.\n"}, {"large.txt", large_}};
    std::string definition =
        "<install name=\"Checked\" id=\"CHECKED\"><files name=\"Program\" destination=\"{programfiles}/Checked\" "
        "enabled=\"1\">";
    for (const auto& [name, bytes] : files_) {
      EkTest::WriteHost((dir_ / "source" / name).string(), bytes);
      definition += "<file name=\"" + name + "\" op=\"create\"/>";
    }
    EkTest::WriteHost((dir_ / "setup.xml").string(), definition + "</files></install>");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The library packed with flags, and its entries' stored ranges.
  std::string Pack(uint32_t flags, std::vector<Entry>& entries) {
    // The flags are part of the name, so each codec's library has a file of its own.
    const std::string path = (dir_ / ("library" + std::to_string(flags) + ".dat")).string();
    EkXmlItem definition;
    definition.LoadFile(EkPacker::LogicalFromHost((dir_ / "setup.xml").string()));
    EkPacker::BuildLibrary(definition, EkPacker::LogicalFromHost((dir_ / "source").string()),
                           EkPacker::LogicalFromHost(path), flags);
    EkStdFileStream file(EkPacker::LogicalFromHost(path), EkFileRead);
    EkLargeResourceLibrary library;
    library.Open(&file);
    EkList<EkXmlItem*> items;
    library.CollectByName("file", items);
    // All starts are gathered first, because an entry's end depends on the other entries' starts,
    // in whatever order they are listed.
    std::vector<size_t> starts;
    for (EkXmlItem* item : items) starts.push_back(static_cast<size_t>(item->GetAttribute("filestart").ToInteger(10)));
    entries.clear();
    for (EkXmlItem* item : items) {
      Entry entry;
      entry.name = item->GetAttribute("name").Utf8();
      entry.start = static_cast<size_t>(item->GetAttribute("filestart").ToInteger(10));
      // An entry ends at the nearest start above its own, or at the end of all entries if there is
      // none. With starts 0, 40 and 90 and an end of 200, the entry at 40 ends at 90 and the one
      // at 90 ends at 200.
      entry.end = static_cast<size_t>(library.EntriesEnd());
      for (size_t start : starts)
        if (start > entry.start) entry.end = std::min(entry.end, start);
      entry.size = item->GetAttribute("filesize").ToInteger(10);
      entries.push_back(entry);
    }
    return path;
  }

  // Reads exactly the entry's "filesize" bytes the given way, then asks once
  // more (as a reader that loops until 0 does); the error, or "" with the
  // bytes read.
  static std::string ReadExactly(const std::string& path, const std::string& name, Reader reader, std::string& bytes) {
    EkStdFileStream file(EkPacker::LogicalFromHost(path), EkFileRead);
    EkLargeResourceLibrary library;
    library.Open(&file);
    EkXmlItem* item = nullptr;
    EkList<EkXmlItem*> items;
    library.CollectByName("file", items);
    for (EkXmlItem* candidate : items)
      if (candidate->GetAttribute("name").Utf8() == name) item = candidate;
    // Declared before the stream that is given its address, so the pool is destroyed after it.
    EkBZIPBlockPool pool(3);
    bytes.clear();
    try {
      // Opening is inside the try, so a refusal at this point is reported like one while reading.
      std::unique_ptr<EkLargeResourceLibraryStream> entry(
          reader == Reader::kInTurn ? library.OpenResource(item) : library.OpenResource(item, true, 0, &pool));
      const int64_t size = entry->GetSize();
      if (reader == Reader::kBlocksInPlace) {
        // The size is not consulted here: the call that returns 0 is also the extra request after
        // the last byte. A stream that ends early is caught by the caller's comparison of the
        // bytes.
        for (;;) {
          const uint8_t* data = nullptr;
          const int32_t n = entry->ReadInPlace(&data, 65536);
          // This text, like "short" and "more" below, equals neither "" nor an accepted error, so
          // the caller's expectations fail on it.
          if (n < 0) return "not read in place";
          if (n == 0) break;
          bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        }
      } else {
        bytes.resize(static_cast<size_t>(size));
        int64_t done = 0;
        // Read may return less than asked, so the loop advances by what came. An empty entry skips
        // it and is read only by the extra request below.
        while (done < size) {
          const int32_t n =
              entry->Read(bytes.data() + done, static_cast<int32_t>(std::min<int64_t>(size - done, 100000)));
          if (n <= 0) return "short";
          done += n;
        }
        char extra = 0;
        if (entry->Read(&extra, 1) != 0) return "more";
      }
    } catch (const EkException& e) {
      return e.Message().Utf8();
    }
    return "";
  }

  fs::path dir_;
  std::string large_;
  std::map<std::string, std::string> files_;
};

}  // namespace

TEST_F(EntryEndCheckTest, TheInvertedLastStoredByteIsRefusedByEveryReader) {
  const std::string corrupt = "Resource library file is corrupt.";
  for (uint32_t flags : {EkPacker::kBzip2, EkPacker::kZlib}) {
    std::vector<Entry> entries;
    const std::string path = Pack(flags, entries);
    const std::string intact = EkTest::ReadHost(path);
    ASSERT_EQ(entries.size(), files_.size());
    for (const Entry& entry : entries) {
      const std::string stored = intact.substr(entry.start, entry.end - entry.start);
      std::string damaged = intact;
      // Inverting all eight bits changes the byte whatever its value, for example 0x41 to 0xBE.
      // Each round starts from the intact library, so one entry at a time is damaged.
      damaged[entry.end - 1] = static_cast<char>(~damaged[entry.end - 1]);
      const std::string damagedPath = (dir_ / "damaged.dat").string();
      EkTest::WriteHost(damagedPath, damaged);
      if (flags == EkPacker::kBzip2) {
        // The bzip2 program takes the stored stream as it is and refuses it
        // with its last byte inverted.
        const std::string streamPath = (dir_ / "entry.bz2").string();
        EkTest::WriteHost(streamPath, stored);
        EXPECT_EQ(std::system(("bzip2 -tq '" + streamPath + "'").c_str()), 0) << entry.name;
        std::string inverted = stored;
        inverted.back() = static_cast<char>(~inverted.back());
        EkTest::WriteHost(streamPath, inverted);
        // A missing bzip2 program would also give a nonzero status, but then the check of the
        // intact stream above has already failed.
        EXPECT_NE(std::system(("bzip2 -tq '" + streamPath + "' 2>/dev/null").c_str()), 0) << entry.name;
      }
      std::vector<Reader> readers = {Reader::kInTurn};
      if (flags == EkPacker::kBzip2) readers.insert(readers.end(), {Reader::kBlocks, Reader::kBlocksInPlace});
      for (Reader reader : readers) {
        SCOPED_TRACE("flags " + std::to_string(flags) + ", " + entry.name + ", reader " +
                     std::to_string(static_cast<int>(reader)));
        std::string bytes;
        EXPECT_EQ(ReadExactly(path, entry.name, reader, bytes), "");
        // Compared inside EXPECT_TRUE so that a mismatch does not print the large file's contents.
        EXPECT_TRUE(bytes == files_.at(entry.name));
        // Refused by the codec's own end check, or by the stream's when the
        // codec had not reached its end with the last bytes.
        const std::string error = ReadExactly(damagedPath, entry.name, reader, bytes);
        EXPECT_TRUE(error == corrupt || error == "Source compressed stream has invalid content.") << error;
      }
    }
  }
}
