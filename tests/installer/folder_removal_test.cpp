// Folders removed by the install operations: an uninstallation of groups
// that share a folder fails only on what stays, and names it; an update's
// deleted folder goes once its files have gone, also when the journal keeps
// their copies until the run ends.
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_install_operations.h"
#include "os/ek_os_files.h"
#include "streams/ek_memory_stream.h"
#include "tools/packer/ek_packer.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  return out;
}

class FolderRemovalTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("ek_folders_" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* name : {"one.txt", "two.txt", "docs/a.txt", "docs/b.txt", "docs/deep/c.txt"})
      WriteHost(root_ / "src" / name, std::string("bytes of ") + name);
  }
  void TearDown() override { fs::remove_all(root_); }

  EkString L(const fs::path& p) { return EkPacker::LogicalFromHost(p.string()); }

  // Packs the definition and opens it with every "currentpath" filled from
  // "destination" below the test's root.
  void Pack(const std::string& xml) {
    const fs::path payload = root_ / ("payload" + std::to_string(++packed_) + ".dat");
    EkMemoryStream m;
    m.Write(xml.data(), static_cast<int32_t>(xml.size()));
    m.Seek(0, EkSeekBegin);
    EkXmlItem definition;
    definition.Parse(m);
    EkPacker::BuildLibrary(definition, L(root_ / "src"), L(payload), EkPacker::kBzip2);
    library_ = std::make_unique<EkLargeResourceLibrary>();
    library_->OwnFile().Open(L(payload), EkFileRead);
    library_->Open(&library_->OwnFile());
    EkXmlTreeIterator walk;
    walk.Begin(library_.get());
    while (EkXmlItem* item = walk.Next())
      if (item->HasAttribute("destination"))
        item->SetAttribute("currentpath", L(root_ / item->GetAttribute("destination").Utf8()));
  }

  std::vector<std::string> Remaining(const EkInstallOperations& ops) {
    std::vector<std::string> out;
    for (const EkString& path : ops.Remaining()) {
      std::string host;
      EXPECT_TRUE(ekos::HostPath(path.Utf8(), &host));
      out.push_back(fs::relative(host, root_).string());
    }
    return out;
  }

  fs::path root_;
  int packed_ = 0;
  std::unique_ptr<EkLargeResourceLibrary> library_;
};

}  // namespace

TEST_F(FolderRemovalTest, GroupsSharingAFolderFailOnlyOnWhatStays) {
  // Two groups into one folder, both with a "docs" folder; a third puts its
  // folder inside the first's.
  Pack(R"(<install name="t">
    <files name="A" destination="main" enabled="1">
      <file name="one.txt" op="create"/><dir name="docs" op="create"><file name="a.txt" op="create"/></dir>
    </files>
    <files name="B" destination="main" enabled="1">
      <file name="two.txt" op="create"/>
      <dir name="docs" op="create"><file name="b.txt" op="create"/><dir name="deep" op="create"><file name="c.txt" op="create"/></dir></dir>
    </files>
    <files name="C" path="docs" destination="main/docs/more" enabled="1"><file name="a.txt" op="create"/></files>
  </install>)");
  const struct {
    const char* name;
    const char* foreign;  // a file of the user's, or null
    std::vector<std::string> remaining;
  } cases[] = {
      {"nothing stays", nullptr, {}},
      {"a file of the user's in the shared folder", "main/docs/mine.txt", {"main/docs", "main"}},
      {"a file of the user's in the inner group's folder",
       "main/docs/more/mine.txt",
       {"main/docs/more", "main/docs", "main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "main");
    EkInstallOperations ops;
    ops.Run(library_.get(), library_.get(), nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(TreeOf(root_ / "main").size(), 9u);
    if (c.foreign != nullptr) WriteHost(root_ / c.foreign, "the user's");
    ops.Run(library_.get(), nullptr, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(ops.FailureCount(), static_cast<int32_t>(c.remaining.size()));
    EXPECT_EQ(Remaining(ops), c.remaining);
    if (c.foreign == nullptr) {
      EXPECT_FALSE(fs::exists(root_ / "main"));
    } else {
      EXPECT_EQ(ReadHost(root_ / c.foreign), "the user's");
      EXPECT_EQ(TreeOf(root_ / "main").size(), c.remaining.size());
    }
  }
}

// A file that cannot be deleted is named, and so is its folder.
TEST_F(FolderRemovalTest, AFileThatStaysIsNamed) {
  Pack(R"(<install name="t"><files name="A" destination="main" enabled="1">
    <dir name="docs" op="create"><file name="a.txt" op="create"/></dir></files></install>)");
  EkInstallOperations ops;
  ops.Run(library_.get(), library_.get(), nullptr, nullptr, nullptr, nullptr, false);
  // A folder where the file was cannot be deleted as a file.
  fs::remove(root_ / "main/docs/a.txt");
  WriteHost(root_ / "main/docs/a.txt/inner", "kept");
  ops.Run(library_.get(), nullptr, nullptr, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(Remaining(ops), (std::vector<std::string>{"main/docs/a.txt", "main/docs", "main"}));
  EXPECT_EQ(ops.FailureCount(), 3);
}

// An update's <dir op="delete"> with its files: the folder goes when the run
// commits, comes back whole when it is undone, and stays (a failure) while
// something of the user's is in it.
TEST_F(FolderRemovalTest, AnUpdatesDeletedFolderGoesWhenEmpty) {
  Pack(R"(<install name="t"><files name="A" destination="main" enabled="1">
    <file name="one.txt" op="create"/>
    <dir name="docs" op="create"><file name="a.txt" op="create"/><file name="b.txt" op="create"/>
      <dir name="deep" op="create"><file name="c.txt" op="create"/></dir></dir></files></install>)");
  std::unique_ptr<EkLargeResourceLibrary> installed = std::move(library_);
  Pack(R"(<install name="t"><files name="A" destination="main" enabled="1">
    <file name="one.txt" op="update"/>
    <dir name="docs" op="delete"><file name="a.txt" op="delete"/><file name="b.txt" op="delete"/>
      <dir name="deep" op="delete"><file name="c.txt" op="delete"/></dir></dir></files></install>)");
  const struct {
    const char* name;
    bool commit;
    const char* foreign;
    std::set<std::string> tree;
    int32_t failures;
  } cases[] = {
      {"committed", true, nullptr, {"one.txt"}, 0},
      {"undone", false, nullptr, {"one.txt", "docs/", "docs/a.txt", "docs/b.txt", "docs/deep/", "docs/deep/c.txt"}, 0},
      {"a file of the user's", true, "main/docs/mine.txt", {"one.txt", "docs/", "docs/mine.txt"}, 1},
      {"a file of the user's, deeper",
       true,
       "main/docs/deep/mine.txt",
       {"one.txt", "docs/", "docs/deep/", "docs/deep/mine.txt"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "main");
    EkInstallOperations ops;
    ops.Run(installed.get(), installed.get(), nullptr, nullptr, nullptr, nullptr, false);
    if (c.foreign != nullptr) WriteHost(root_ / c.foreign, "the user's");
    EkInstallJournal journal;
    ops.SetJournal(&journal);
    ops.Run(library_.get(), library_.get(), nullptr, nullptr, nullptr, nullptr, false);
    if (c.commit)
      journal.Commit();
    else
      journal.Undo();
    EXPECT_EQ(TreeOf(root_ / "main"), c.tree);
    EXPECT_EQ(ops.FailureCount(), c.failures);
    if (!c.commit) {
      EXPECT_EQ(ReadHost(root_ / "main/docs/deep/c.txt"), "bytes of docs/deep/c.txt");
    }
  }
}
