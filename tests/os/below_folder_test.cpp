// Lookups below a folder held open: each one reports what a lookup from the
// folder itself reports, the first time and again from the folders kept; a
// folder swapped for a link after it was kept never brings bytes from outside.
#include "os/ek_os_below.h"
#include "os/ek_os_files.h"
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a fresh tree for each test, with src as the folder looked below and outside as its
// sibling. Links in src/a lead inside, outside, to nothing and by an absolute path, so a lookup
// meets each way a step can turn.
class BelowFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("ek_below_folder_" + std::to_string(getpid()));
    // A tree left by a process that had the same id would make create_symlink throw on names
    // already taken.
    fs::remove_all(dir_);
    const fs::path src = dir_ / "src";
    EkTest::WriteHost(src / "a/b/f.txt", "inside");
    EkTest::WriteHost(src / "a/b/run.sh", "#!/bin/sh\n");
    fs::permissions(src / "a/b/run.sh", fs::perms::owner_all);
    EkTest::WriteHost(src / "top.txt", "top");
    EkTest::WriteHost(dir_ / "outside/f.txt", "HOSTILE");
    fs::create_symlink("b", src / "a/l");
    // Link text is read from the folder holding the link: from src/a, two steps up reach dir_, so
    // this names dir_/outside, beyond src.
    fs::create_symlink("../../outside", src / "a/out");
    fs::create_symlink("gone", src / "a/dangling");
    // The target lies inside src but is spelled from the host root. canonical() keeps other links
    // on the way to the temporary folder out of the text.
    fs::create_symlink((fs::canonical(src) / "a/b").string(), src / "a/absolute");
    fs::create_symlink("b/f.txt", src / "a/file-link");
    mkfifo((src / "fifo").c_str(), 0600);
    std::string logical;
    // Where no mapped drive covers the temporary folder, H: is laid over the host root, which
    // gives every host path a logical form.
    if (!ekos::LogicalFromHost(src.string(), &logical)) {
      ekos::MapDrive('H', "/");
      ekos::LogicalFromHost(src.string(), &logical);
    }
    folder_ = logical;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Uses up the entry: the descriptor is closed here, so an entry can be read once. Anything but
  // an open file gives "", and at most 64 bytes come back, enough for the contents written here.
  static std::string Read(const ekos::BelowEntry& found) {
    if (found.kind != ekos::BelowEntry::kFile || found.descriptor < 0) return "";
    std::string bytes(64, '\0');
    const ssize_t n = pread(found.descriptor, bytes.data(), bytes.size(), 0);
    ekos::CloseDescriptor(found.descriptor);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
  }

  fs::path dir_;
  std::string folder_;
};

TEST_F(BelowFolderTest, EveryLookupReportsWhatTheWholeWalkReports) {
  const char* paths[] = {
      "a/b/f.txt",        "a/b/run.sh",     "top.txt",    "a/l/f.txt",
      "a/out/f.txt",      "a/out",          "a/dangling", "a/dangling/x",
      "a/absolute/f.txt", "a/file-link",    "fifo",       "a/b",
      "a/b/f.txt/x",      "missing/x",      "a/missing",  "a/./b/f.txt",
      "a/b/../b/f.txt",   "a/b/../../../x", "a//b/f.txt", "",
      "a/l/../b/f.txt",   "a/b/missing/y",
  };
  ekos::BelowFolder held(folder_);
  // The second pass puts the same questions to the same holder, now that it has walked these
  // folders. With 22 paths, two link modes and two open modes, a pass compares 88 pairs.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* path : paths) {
      for (const bool keepLastLink : {false, true}) {
        for (const bool open : {false, true}) {
          SCOPED_TRACE(std::string(path) + (keepLastLink ? " keep" : "") + (open ? " open" : "") +
                       (pass > 0 ? " again" : ""));
          const ekos::BelowEntry whole = ekos::FindBelow(folder_, path, keepLastLink, open);
          const ekos::BelowEntry found = held.Find(path, keepLastLink, open);
          EXPECT_EQ(found.kind, whole.kind);
          EXPECT_EQ(found.step, whole.step);
          EXPECT_EQ(found.linkText, whole.linkText);
          EXPECT_EQ(found.size, whole.size);
          EXPECT_EQ(found.inode, whole.inode);
          EXPECT_EQ(found.mode, whole.mode);
          EXPECT_EQ(found.error, whole.error);
          // Two opens of one file get different descriptor numbers, so just the presence of one is
          // compared.
          EXPECT_EQ(found.descriptor >= 0, whole.descriptor >= 0);
          // Has to come last, since Read closes both descriptors.
          EXPECT_EQ(Read(found), Read(whole));
        }
      }
    }
  }
  // The loop shows that the two lookups agree, not that they are right; these two lines pin one
  // path inside and one that leaves.
  EXPECT_EQ(held.Find("a/b/f.txt", false, false).kind, ekos::BelowEntry::kFile);
  EXPECT_EQ(held.Find("a/out/f.txt", false, false).kind, ekos::BelowEntry::kLeaves);
}

// A folder kept, then swapped for a link out of the source folder: lookups
// below it read what it held, or nothing, never the bytes outside.
TEST_F(BelowFolderTest, AFolderSwappedForALinkOutNeverBringsItsBytes) {
  ekos::BelowFolder held(folder_);
  // This lookup has to come before the swap, so that the holder has already walked a/b.
  EXPECT_EQ(Read(held.Find("a/b/f.txt", false, true)), "inside");
  const fs::path src = dir_ / "src";
  // A rename leaves the folder itself unchanged, so a descriptor open on it would still reach the
  // old f.txt.
  fs::rename(src / "a/b", src / "a/b.old");
  fs::create_symlink("../../outside", src / "a/b");
  // Both "inside" and "" pass, since either is a sound answer after the swap.
  for (int i = 0; i < 3; ++i) EXPECT_NE(Read(held.Find("a/b/f.txt", false, true)), "HOSTILE");
  // A fresh holder walks the link and refuses it.
  ekos::BelowFolder fresh(folder_);
  EXPECT_EQ(fresh.Find("a/b/f.txt", false, true).kind, ekos::BelowEntry::kLeaves);
}

// Many threads looking up files in many folders share the kept folders.
TEST_F(BelowFolderTest, ThreadsShareTheFoldersKept) {
  const fs::path src = dir_ / "src";
  constexpr int kFolders = 300, kThreads = 6;
  // Spreads the folders over 17 parents: number 20 becomes many/3/20/f.txt and holds "20", so a
  // mixed-up folder shows in the bytes read.
  for (int i = 0; i < kFolders; ++i)
    EkTest::WriteHost(src / "many" / std::to_string(i % 17) / std::to_string(i) / "f.txt", std::to_string(i));
  ekos::BelowFolder held(folder_);
  std::vector<std::thread> threads;
  // One slot for each thread, so counting needs no lock; the slots are read after the joins.
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Even threads take every folder from t on, odd ones every third (thread 1 takes 1, 4, 7),
      // so the threads meet the same folders at different moments.
      for (int round = 0; round < 3; ++round)
        for (int i = t; i < kFolders; i += (t % 2 == 0 ? 1 : 3)) {
          const std::string path = "many/" + std::to_string(i % 17) + "/" + std::to_string(i) + "/f.txt";
          if (Read(held.Find(path, false, true)) != std::to_string(i)) ++wrong[static_cast<size_t>(t)];
        }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << t;
}

}  // namespace
