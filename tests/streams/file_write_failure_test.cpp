// Files that cannot be written completely: the close reports it, and a file
// written whole (saved XML too) keeps its old content when any step fails.
#include "core/ek_exception.h"
#include "os/ek_os_fault.h"
#include "os/ek_os_files.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_xml_item.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using EkTest::MessageOf;
using EkTest::ReadHost;
using EkTest::WriteHost;

namespace {

class FileWriteFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ek_fwf_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ekos::MapDrive('Y', root_);
  }
  void TearDown() override {
    ekos::FailWriteStep(0);
    ekos::ResetDriveMap();
    fs::remove_all(root_);
  }
  std::string root_;
};

TEST_F(FileWriteFailure, CloseThrowsWhenTheDataCouldNotBeWritten) {
  ekos::MapDrive('Z', "/dev");
  EkStdFileStream full("Z:/full", EkFileWrite | EkFileCreate);
  full.Write("data", 4);
  EXPECT_EQ(MessageOf([&] { full.Close(); }), EkTest::Shown("Error writing to file \"Z:/full\". Probably disk full."));
  EXPECT_FALSE(full.IsOpen());
  EXPECT_EQ(MessageOf([&] { full.Close(); }), "(no exception)");  // closed once
}

// Every step of writing a whole file failed in turn: the file is the old one
// and no partial file is left; the message names the file.
TEST_F(FileWriteFailure, AWholeFileIsOldOrNewAtEveryFailedStep) {
  const std::string bigger(3 << 20, 'n');  // more than one block
  struct Case {
    const char* name;
    std::function<void()> save;
    std::string expected;
  } cases[] = {
      {"bytes", [&] { EkWriteFileReplacing("Y:/f.txt", bigger.data(), static_cast<int64_t>(bigger.size())); }, bigger},
      {"xml",
       [&] {
         EkXmlItem root;
         root.SetName("state");
         root.SetAttribute("name", "P");
         root.SaveFile("Y:/f.txt", true, "utf-8");
       },
       ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t n = 1;
    for (;; ++n) {
      ASSERT_LT(n, 100);
      WriteHost(root_ + "/f.txt", "old");
      ekos::FailWriteStep(n);
      std::string message = MessageOf(c.save);
      int64_t steps = ekos::WriteSteps();
      ekos::FailWriteStep(0);
      if (message == "(no exception)") {
        EXPECT_LT(steps, n);
        break;
      }
      EXPECT_NE(message.find(EkTest::Shown("\"Y:/f.txt\"")), std::string::npos) << message;
      EXPECT_EQ(ReadHost(root_ + "/f.txt"), "old") << n;
      EXPECT_FALSE(fs::exists(root_ + "/f.txt.ekpart")) << n;
    }
    EXPECT_GT(n, 3);  // create, write, close and rename were each failed
    std::string now = ReadHost(root_ + "/f.txt");
    if (c.expected.empty())
      EXPECT_NE(now.find("<state name=\"P\""), std::string::npos) << now;
    else
      EXPECT_EQ(now, c.expected);
  }
}

}  // namespace
