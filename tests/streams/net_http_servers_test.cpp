// The HTTP client against real servers on 127.0.0.1: Python's http.server and nginx.
#include "streams/net/ek_http_stream.h"

#include "tests/streams/net_test_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// 50 MiB is 400 times the largest read below, so the body has to arrive over many reads.
constexpr size_t kBigSize = 50u << 20;
// SetUp writes big.bin from this seed and ReadAndCompare regenerates the bytes from it, so both
// must use the same value.
constexpr uint64_t kSeed = 0x5eed;

// Reads the body to the end in reads of varied sizes and compares it with the
// seeded sequence; returns the number of bytes that arrived (stops counting at
// the first difference).
size_t ReadAndCompare(EkHTTPStream& s, uint64_t seed) {
  // The sizes 1, 777 and 65535 push later reads off round offsets. None may exceed 131072, the
  // length of both buffers.
  static const int32_t kSizes[] = {4096, 1, 65536, 777, 131072, 65535};
  ektest::ByteSequence expected(seed);
  std::vector<uint8_t> got(131072);
  std::vector<uint8_t> want(131072);
  size_t total = 0;
  for (size_t i = 0;; ++i) {
    int32_t n = s.Read(got.data(), kSizes[i % 6]);
    if (n <= 0) break;
    // The generator keeps its state between calls, so filling exactly n bytes keeps it in step
    // even after a short read.
    expected.Fill(want.data(), static_cast<size_t>(n));
    if (std::memcmp(got.data(), want.data(), static_cast<size_t>(n)) != 0) {
      ADD_FAILURE() << "body differs in the block at " << total;
      return total;
    }
    total += static_cast<size_t>(n);
  }
  return total;
}

// Gives each test a fresh document root in www, below the temporary directory, so logs and
// configuration stay outside the served tree. The ServerProcess is a local of the test body and is
// destroyed before dir_, so the server stops before its files are removed.
class NetHttpServers : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path() + "/www";
    ASSERT_TRUE(std::filesystem::create_directories(root_ + "/d"));
    ASSERT_TRUE(ektest::WriteSequenceFile(root_ + "/big.bin", kSeed, kBigSize));
    ASSERT_TRUE(ektest::WriteTextFile(root_ + "/d/index.html", "directory index"));
  }
  std::string Url(uint16_t port, const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

  ektest::TempDir dir_;
  std::string root_;
};

}  // namespace

TEST_F(NetHttpServers, PythonServesALargeFileAndADirectoryRedirect) {
  ektest::ServerProcess server;
  uint16_t port = 0;
  if (!ektest::IsExecutable(ektest::PythonPath())) GTEST_SKIP() << "python3 is not installed";
  ASSERT_TRUE(ektest::StartPythonServer(server, root_, dir_.Path(), &port)) << "python3 http.server did not start";

  EkHTTPStream big;
  big.OpenUrl(EkString::FromUtf8(Url(port, "/big.bin")));
  ASSERT_TRUE(big.Request(0));
  EXPECT_EQ(big.GetSize(), static_cast<int64_t>(kBigSize));
  EXPECT_EQ(ReadAndCompare(big, kSeed), kBigSize);

  // "/d" answers 301 with "Location: /d/".
  EkHTTPStream dir;
  dir.OpenGet("127.0.0.1", "/d", nullptr, port);
  // The single redirect allowed here is used up by going from /d to /d/.
  ASSERT_TRUE(dir.Request(1));
  EXPECT_EQ(dir.Path(), "/d/");
  char text[64] = {};
  // The text is 15 bytes long; the zeroed array supplies the terminator for the string comparison.
  EXPECT_EQ(dir.Read(text, sizeof text), 15);
  EXPECT_STREQ(text, "directory index");

  EkHTTPStream missing;
  missing.OpenGet("127.0.0.1", "/none", nullptr, port);
  // An error status makes Request return false instead of throwing, and the status stays readable.
  EXPECT_FALSE(missing.Request(1));
  EXPECT_EQ(missing.Status(), 404);
}

TEST_F(NetHttpServers, NginxServesALargeFileThroughARedirectChain) {
  ektest::ServerProcess server;
  uint16_t port = 0;
  if (ektest::NginxPath().empty()) GTEST_SKIP() << "nginx is not installed";
  ASSERT_TRUE(ektest::StartNginx(server, root_, dir_.Path(), &port)) << "nginx did not start";

  EkHTTPStream chained;
  chained.OpenUrl(EkString::FromUtf8(Url(port, "/r1")));
  // /r1 leads to /r2 and that to /big.bin, so two redirects are exactly enough.
  ASSERT_TRUE(chained.Request(2));
  EXPECT_EQ(chained.Path(), "/big.bin");
  EXPECT_EQ(chained.GetSize(), static_cast<int64_t>(kBigSize));
  EXPECT_EQ(ReadAndCompare(chained, kSeed), kBigSize);

  EkHTTPStream short_;
  short_.OpenUrl(EkString::FromUtf8(Url(port, "/r1")));
  // One redirect reaches /r2, whose own 302 is then the final reply.
  EXPECT_FALSE(short_.Request(1));
  EXPECT_EQ(short_.Status(), 302);
}
