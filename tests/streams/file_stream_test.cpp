/*
 * Runs the file and console streams against real host files. The fixture maps a scratch directory
 * as drive T:, so the streams open T: paths while WriteHost, ReadHost and std::filesystem look at
 * the same files directly. Written data may stay buffered, so a stream is closed before its file
 * is inspected from outside. Failures are compared by message and code through ExpectThrow.
 */
#include "streams/ek_file_stream.h"

#include "core/ek_exception.h"
#include "os/ek_os_files.h"

#include "tests/common/ek_test_files.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using EkTest::ReadHost;
using EkTest::WriteHost;

// Runs f and compares the exception's text and code. A missing exception is recorded without
// leaving the test, so later checks still run; an exception of another type is not caught here.
template <class F>
void ExpectThrow(F&& f, const std::string& message, int32_t code) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), EkTest::Shown(message));  // the path in its POSIX form
    EXPECT_EQ(e.Code(), code);
  }
}

// A scratch directory mapped as drive T:.
class FileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a modifiable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ek_fstream_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ekos::ResetDriveMap();
    ekos::MapDrive('T', root_);
  }
  // The drive map outlives the fixture object, so it is reset for the next test. The error code
  // overload keeps a failed removal from throwing.
  void TearDown() override {
    ekos::ResetDriveMap();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string H(const std::string& rel) const { return root_ + "/" + rel; }
  std::string root_;
};

TEST_F(FileStream, OpenFailuresNameThePath) {
  EkStdFileStream s;
  const char* missing = "File \"T:/Dossier/missing.bin\" could not be open. Make sure it exists.";
  ExpectThrow([&] { s.Open("T:/Dossier/missing.bin", EkFileRead); }, missing, EkErrOpen);
  EXPECT_FALSE(s.IsOpen());
  // The path is stored even though the open failed; the next Open with an empty path relies on
  // that.
  EXPECT_EQ(s.Path(), EkString("T:/Dossier/missing.bin"));
  ExpectThrow([&] { s.Open("", EkFileWrite); }, missing, EkErrOpen);  // the stored path again
  // Flags 0 ask for neither reading nor writing, and the open is refused.
  ExpectThrow([&] { s.Open("T:/x", 0); }, "File \"T:/x\" could not be open. Make sure it exists.", EkErrOpen);
  // Creating a file does not create its directory, and T:/Dossier does not exist.
  ExpectThrow([&] { EkStdFileStream c("T:/Dossier/new.bin", EkFileWrite | EkFileCreate); },
              "File \"T:/Dossier/new.bin\" could not be created. Make sure there is no write-protected file "
              "already existing.",
              EkErrOpen);

  WriteHost(H("ro.txt"), "keep");
  chmod(H("ro.txt").c_str(), 0444);
  ExpectThrow([&] { s.Open("T:/ro.txt", EkFileWrite | EkFileCreate); },
              "File \"T:/ro.txt\" could not be created. Make sure there is no write-protected file already existing.",
              EkErrOpen);
  // The refused create must not have emptied the file first.
  EXPECT_EQ(ReadHost(H("ro.txt")), "keep");
  s.Open("T:/ro.txt", EkFileRead);
  char buf[8];
  EXPECT_EQ(s.Read(buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "keep");

  // Flags 2 need the file, flags 6 make it.
  ExpectThrow([&] { s.Open("T:/made.bin", EkFileWrite); },
              "File \"T:/made.bin\" could not be open. Make sure it exists.", EkErrOpen);
  s.Open("T:/made.bin", EkFileWrite | EkFileCreate);
  EXPECT_TRUE(fs::exists(H("made.bin")));
}

TEST_F(FileStream, OpenNamingCauseGivesTheSystemErrorOfThisOpenOnly) {
  EkStdFileStream s;
  int calls = 0, cause = -1;
  auto failed = [&](const EkException& e, int error) {
    ++calls;
    cause = error;
    EXPECT_EQ(e.Code(), EkErrOpen);
  };
  // A stale error from before is not taken for this open's cause.
  WriteHost(H("here.txt"), "x");
  // Plants an unrelated error; were it not ignored, a later cause could be EMFILE instead of
  // ENOENT.
  ekos::SetLastError(EMFILE);
  EXPECT_TRUE(EkOpenNamingCause([&] { s.Open("T:/here.txt", EkFileRead); }, failed));
  EXPECT_EQ(calls, 0);
  // The handler returns normally here, so the failure is reported as false instead of an
  // exception.
  EXPECT_FALSE(EkOpenNamingCause([&] { s.Open("T:/Dossier/missing.bin", EkFileRead); }, failed));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cause, ENOENT);
  // The handler's "throw;" passes the stream's own exception on.
  ExpectThrow([&] { EkOpenNamingCause([&] { s.Open("", EkFileRead); }, [](const EkException&, int) { throw; }); },
              "File \"T:/Dossier/missing.bin\" could not be open. Make sure it exists.", EkErrOpen);
}

TEST_F(FileStream, ClosedStreamsRefuseServiceButAnswerIsOpen) {
  EkStdFileStream s;
  EXPECT_FALSE(s.IsOpen());
  char b;
  const char* msg = "File stream is not initialized.";
  ExpectThrow([&] { s.Read(&b, 1); }, msg, EkErrNotInitialized);
  ExpectThrow([&] { s.Write(&b, 1); }, msg, EkErrNotInitialized);
  ExpectThrow([&] { s.GetSize(); }, msg, EkErrNotInitialized);
  ExpectThrow([&] { s.Seek(0, EkSeekBegin); }, msg, EkErrNotInitialized);
  // Close is allowed on a stream that was never opened, and again after that.
  s.Close();
  s.Close();
}

TEST_F(FileStream, SizePositionEndAndTruncate) {
  WriteHost(H("k.bin"), std::string(1000, 'k'));
  EkStdFileStream s("T:/k.bin", EkFileWrite);
  s.Seek(300, EkSeekBegin);
  EXPECT_EQ(s.GetSize(), 1000);
  // GetSize must leave the position where it was.
  EXPECT_EQ(s.GetPosition(), 300);
  s.Seek(-200, EkSeekCurrent);
  EXPECT_EQ(s.GetPosition(), 100);
  // Cuts the file at the current position: 300 - 200 = 100 bytes remain of 1000.
  s.Truncate();
  s.Close();
  EXPECT_EQ(fs::file_size(H("k.bin")), 100u);

  EkStdFileStream w("T:/w.bin", EkFileWrite | EkFileCreate);
  w.Write("0123456789", 10);
  EXPECT_EQ(w.GetPosition(), 10);
  EXPECT_TRUE(w.IsEnd());  // the size at open was 0
  w.Seek(4, EkSeekBegin);
  // IsEnd measures against the size at open, so position 4 counts as the end although 6 written
  // bytes follow. Reading them still works.
  EXPECT_TRUE(w.IsEnd());
  char buf[4];
  EXPECT_EQ(w.Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  // The read stopped at position 7, so this replaces "78" and leaves "0123456AB9". No Seek comes
  // between, so the stream itself must cope with the switch from reading to writing.
  w.Write("AB", 2);  // straight after a read
  w.Seek(-1, EkSeekEnd);
  // One byte is left before the end, so a request for 4 returns 1.
  EXPECT_EQ(w.Read(buf, 4), 1);
  EXPECT_EQ(buf[0], '9');
  ExpectThrow([&] { w.Seek(0, 7); }, "Could not perform file seek.", EkErrStream);
  ExpectThrow([&] { w.Seek(-1, EkSeekBegin); }, "Could not perform file seek.", EkErrStream);

  // 64-bit positions: beyond the end is allowed and a write there extends the file.
  const int64_t far = (int64_t{5} << 30) + 7;
  w.Seek(far, EkSeekBegin);
  EXPECT_EQ(w.GetPosition(), far);
  w.Write("z", 1);
  EXPECT_EQ(w.GetSize(), far + 1);
  w.Seek(far - 1, EkSeekBegin);
  // The write made the size far + 1; cutting at far - 1 drops the "z" and the byte before it.
  w.Truncate();
  w.Close();
  // The limit of 10 keeps the test from reading more than 5 GiB into memory.
  EXPECT_EQ(ReadHost(H("w.bin"), 10), "0123456AB9");
  EXPECT_EQ(fs::file_size(H("w.bin")), static_cast<uintmax_t>(far - 1));

  EkStdFileStream r("T:/k.bin", EkFileRead);
  EXPECT_FALSE(r.IsEnd());
  r.Seek(0, EkSeekEnd);
  EXPECT_TRUE(r.IsEnd());
}

TEST_F(FileStream, AppendsOrCreates) {
  EkStdFileStream s;
  s.OpenForAppend("T:/log.txt");
  s.WriteLine("one");
  s.Close();
  s.OpenForAppend("T:/log.txt");
  s.WriteText(EkString::FromUtf8("twö"));
  s.Close();
  // WriteLine ends the line with a single "\n", WriteText adds nothing, and the second open
  // continues after the first line.
  EXPECT_EQ(ReadHost(H("log.txt")), "one\ntwö");
  ExpectThrow([&] { s.OpenForAppend("T:/no/dir/log.txt"); },
              "File \"T:/no/dir/log.txt\" could not be created. Make sure there is no write-protected file already "
              "existing.",
              EkErrOpen);
}

TEST_F(FileStream, FullDiskIsAWriteError) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ekos::MapDrive('F', "/dev");
  EkStdFileStream s("F:/full", EkFileWrite);
  // A megabyte, so that the failure appears in Write itself; a few bytes could stay buffered and
  // fail no earlier than Close.
  std::vector<char> block(1 << 20, 'x');
  ExpectThrow([&] { s.Write(block.data(), static_cast<int32_t>(block.size())); },
              "Error writing to file \"F:/full\". Probably disk full.", EkErrStream);
}

TEST(ConsoleStream, ReadsLinesFromStandardInputAndKeepsStandardOutput) {
  char pattern[] = "/tmp/ek_console_XXXXXX";
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  const char input[] = "abc\r\nlonger line\nxy";
  ASSERT_EQ(write(fd, input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  close(fd);
  // Redirects standard input for the whole process, since the console stream reads from there.
  ASSERT_NE(std::freopen(pattern, "rb", stdin), nullptr);
  {
    EkConsoleStream console;
    EXPECT_TRUE(console.IsOpen());
    char buf[8];
    // The "\r" before the line feed is dropped as well.
    EXPECT_EQ(console.ReadLineToBuffer(buf, sizeof buf), EkLineEnded);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(console.ReadLineToBuffer(buf, sizeof buf), EkLineEnded);
    // The buffer holds 7 characters and the terminator, so the line is split. The result is still
    // EkLineEnded, and the next call delivers the rest, "line".
    EXPECT_STREQ(buf, "longer ");
    EXPECT_EQ(console.ReadLineToBuffer(buf, sizeof buf), EkLineEnded);
    EXPECT_STREQ(buf, "line");
    EXPECT_EQ(console.Read(buf, 5), 2);
    EXPECT_EQ(std::string(buf, 2), "xy");
    EXPECT_EQ(console.ReadLineToBuffer(buf, sizeof buf), EkLineNoData);
  }
  unlink(pattern);

  // The console goes out of scope before the printf below, which shows that destroying it leaves
  // standard output open.
  testing::internal::CaptureStdout();
  {
    EkConsoleStream console;
    console.WriteLine(EkString::FromUtf8("Grüße"));
    console.Write("raw\n", 4);
    console.WriteText(EkString::FromUtf8("end"));
  }
  std::printf("|still open\n");
  // Flushed so that the last text is in the capture before it is collected.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Grüße\nraw\nend|still open\n");
}

}  // namespace
