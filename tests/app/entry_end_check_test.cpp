// A packed entry's stream is checked to its end marker by the real packed
// installer: the last stored byte of an entry inverted (the last bits of a
// bzip2 stream's combined CRC, the bytes themselves intact) is refused as a
// damaged installer, whether the entries are unpacked in turn (one processor)
// or by the decoders, block by block (several).
#include "installer/engine/ek_exit_status.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_large_resource_library.h"
#include "tests/setup/harness/setup_harness.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using EkTest::RunProgram;

const char* const kDefinition =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<install name=\"Checked\" id=\"CHECKED\" time=\"2026-12-15 12:00:00\">\n"
    "<directory id=\"maindir\" name=\"Program folder\" default=\"{programfiles}/Checked\"/>\n"
    "<files name=\"Program\" destination=\"{maindir}\" enabled=\"1\" required=\"1\">\n"
    "<file name=\"small.txt\" op=\"create\"/><file name=\"large.txt\" op=\"create\"/>\n"
    "</files>\n"
    "<onsuccess><info type=\"success\"/></onsuccess>\n"
    "<onerror><info type=\"error\"/></onerror>\n"
    "</install>\n";

// One required group: the components page is passed over.
const char* const kWalk = "page directories\nclick Next\n";

// The program runs on the first `processors` of the test's set: one unpacks
// in turn, more start the decoders. The test's own set comes back after.
class Processors {
 public:
  explicit Processors(int processors) {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int i = 0, taken = 0; i < CPU_SETSIZE && taken < processors; ++i)
      if (CPU_ISSET(i, &saved_)) {
        CPU_SET(i, &chosen);
        ++taken;
      }
    count_ = CPU_COUNT(&chosen);
    sched_setaffinity(0, sizeof chosen, &chosen);
  }
  ~Processors() { sched_setaffinity(0, sizeof saved_, &saved_); }
  int Count() const { return count_; }

 private:
  cpu_set_t saved_;
  int count_ = 0;
};

// The byte range [start, end) an entry's stored bytes take in the library.
std::pair<size_t, size_t> StoredRange(const std::string& libraryHost, const char* name) {
  EkStdFileStream file(EkPacker::LogicalFromHost(libraryHost), EkFileRead);
  EkLargeResourceLibrary library;
  library.Open(&file);
  int64_t start = -1, end = library.EntriesEnd();
  EkXmlTreeIterator walk;
  walk.Begin(&library);
  while (EkXmlItem* item = walk.Next())
    if (item->GetName() == EkString("file") && item->GetAttribute("name") == EkString(name))
      start = item->GetAttribute("filestart").ToInteger(10);
  walk.Begin(&library);
  while (EkXmlItem* item = walk.Next())
    if (item->HasAttribute("filestart")) {
      const int64_t at = item->GetAttribute("filestart").ToInteger(10);
      if (at > start) end = std::min(end, at);
    }
  EXPECT_GE(start, 0) << name;
  return {static_cast<size_t>(start), static_cast<size_t>(end)};
}

}  // namespace

TEST(EntryEndCheckTest, TheInvertedLastByteOfAnEntryIsADamagedInstaller) {
  std::string large;
  for (int i = 0; large.size() < 1500000; ++i) large += "row " + std::to_string(i * 7919 % 100003) + " of the table\n";
  const std::map<std::string, std::string> files = {{"small.txt", "A small file.\n"}, {"large.txt", large}};
  const struct {
    const char* name;
    int processors;
    const char* damaged;  // the entry whose last stored byte is inverted, or null
  } cases[] = {{"intact, in turn", 1, nullptr},
               {"intact, by the decoders", 4, nullptr},
               {"small entry, in turn", 1, "small.txt"},
               {"small entry, by the decoders", 4, "small.txt"},
               {"entry of several blocks, in turn", 1, "large.txt"},
               {"entry of several blocks, by the decoders", 4, "large.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EkTest::SetupSandbox sandbox;
    const std::string library = sandbox.BuildLibrary(kDefinition, files, "build/library.dat", EkPacker::kBzip2);
    std::string payload = library;
    if (c.damaged != nullptr) {
      std::string bytes = EkTest::ReadHost(library);
      const auto [start, end] = StoredRange(library, c.damaged);
      ASSERT_LT(start, end);
      bytes[end - 1] = static_cast<char>(~bytes[end - 1]);
      payload = sandbox.Host("build/damaged.dat");
      EkTest::WriteHost(payload, bytes);
      // The bzip2 program refuses the stream so damaged.
      const std::string stream = sandbox.Host("build/entry.bz2");
      EkTest::WriteHost(stream, bytes.substr(start, end - start));
      EXPECT_NE(std::system(("bzip2 -tq '" + stream + "' 2>/dev/null").c_str()), 0);
    }
    const std::string program = sandbox.PackProgram(EkTest::EksetupPath(), payload);
    EkTest::ProgramRun run = EkTest::ScriptedRun(
        sandbox, std::string(kWalk) + (c.damaged == nullptr ? "page onsuccess\nclick Exit\n"
                                                            : "answer ok \"is corrupt\"\npage onerror\nclick Exit\n"));
    EkTest::ProgramResult r;
    {
      Processors processors(c.processors);
      if (c.processors > 1 && processors.Count() < 2) GTEST_SKIP() << "one processor only";
      r = RunProgram(program, run);
    }
    if (c.damaged == nullptr) {
      EXPECT_EQ(r.exitCode, static_cast<int>(EkExitStatus::kDone)) << r.err << r.out;
      EXPECT_EQ(EkTest::ReadHost(sandbox.Host("opt/Checked/large.txt")), large);
    } else {
      EXPECT_EQ(r.exitCode, static_cast<int>(EkExitStatus::kDamaged)) << r.err << r.out;
      EXPECT_FALSE(std::filesystem::exists(sandbox.Host("opt/Checked/setup.state")));
      EXPECT_FALSE(std::filesystem::exists(sandbox.Host(std::string("opt/Checked/") + c.damaged)));
    }
  }
}
