// The reference update server (scripts/update_server.py) and the nginx rule of
// docs/update-server.md, as written there, each on 127.0.0.1 over one site:
// what each serves, what a hostile request gets, and that a few hostile
// clients do not stall the reference server for a real one.
#include "tests/installer/docs_nginx_rule.h"
#include "tests/streams/net_test_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Reply {
  int status = 0;  // 0: no reply
  std::string body;
};

// The longest a reply may take before the test gives up on it: a guard only.
constexpr int kGuardMs = 60000;

int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the server sends on fd until it closes (then fd is closed); reset,
// when given, tells whether it ended the connection with a reset.
std::string ReadToClose(int fd, bool* reset = nullptr) {
  std::string data;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  while (std::chrono::steady_clock::now() < guard) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (reset != nullptr) *reset = n < 0 && errno == ECONNRESET;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// One HTTP/1.0 exchange, the request sent as given; the reply read until the
// server closes.
Reply Exchange(uint16_t port, const std::string& request) {
  Reply reply;
  const int fd = Connect(port);
  if (fd < 0) return reply;
  ektest::SendAll(fd, request);
  const std::string data = ReadToClose(fd);
  const size_t head = data.find("\r\n\r\n");
  if (data.rfind("HTTP/1.", 0) != 0 || head == std::string::npos) return reply;
  reply.status = std::stoi(data.substr(9, 3));
  reply.body = data.substr(head + 4);
  return reply;
}

Reply Get(uint16_t port, const std::string& target) {
  return Exchange(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UpdateServerRules : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    root_ = temp_.Path();
    site_ = root_ / "site";
    // One product with an updateaddress, one without, and what no request
    // may reach: the folder's secret key, files outside, links leading out.
    Write(site_ / "samplesynth/index.xml", "<updates>the index</updates>");
    ASSERT_TRUE(ektest::WriteSequenceFile((site_ / "samplesynth/u1.dat").string(), 7, 300000));
    Write(site_ / "samplesynth/update.sec", "the secret key");
    Write(site_ / "downloadupdate/TOOL/index.xml", "<updates>the tool's index</updates>");
    Write(site_ / "downloadupdate/TOOL/t1.dat", "the tool's update");
    Write(root_ / "outside/index.xml", "outside index");
    Write(root_ / "outside/secret.dat", "outside secret");
    fs::create_symlink("../../outside/secret.dat", site_ / "samplesynth/out.dat");
    fs::create_symlink("u1.dat", site_ / "samplesynth/inside.dat");
    fs::create_symlink("../../outside", site_ / "downloadupdate/OUT");
    // A folder whose name ends in a newline: "$" of a partial match takes it.
    Write(site_ / "nl\n/index.xml", "the newline folder's index");
  }

  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(ektest::WriteTextFile(path.string(), text)) << path;
  }

  // The reference server over the site, with at most 256 descriptors.
  uint16_t StartReference(ektest::ServerProcess& server) {
    const std::string script = std::string(EK_SOURCE_DIR) + "/scripts/update_server.py";
    return server.StartOnOwnPort({"prlimit", "--nofile=256", ektest::PythonPath(), script, "0", site_.string()},
                                 (site_ / "port").string(), (root_ / "reference.log").string());
  }

  ektest::TempDir temp_;
  fs::path root_, site_;
};

TEST_F(UpdateServerRules, BothServersAnswerTheQueriesAndNothingElse) {
  ektest::ServerProcess reference, nginx;
  const uint16_t referencePort = StartReference(reference);
  ASSERT_NE(referencePort, 0) << ReadText(root_ / "reference.log");
  ektest::LoopbackListener listener;
  const uint16_t nginxPort = listener.Port();
  const std::string rule = ektest::DocsNginxRule(site_.string(), nginxPort);
  ASSERT_FALSE(rule.empty()) << "docs/update-server.md has the rule with \"listen 80;\" and \"/srv/site\"";
  if (ektest::NginxPath().empty()) GTEST_SKIP() << "no nginx";
  ASSERT_TRUE(ektest::StartNginxWith(nginx, (root_ / "nginx").string(), rule, listener))
      << ReadText(root_ / "nginx/error.log");

  const std::string u1 = ReadText(site_ / "samplesynth/u1.dat");
  struct Case {
    const char* what;
    std::string target;
    int reference, nginx;  // the status each answers
    std::string body;      // of a 200
  } cases[] = {
      {"index", "/samplesynth/?op=getindex", 200, 200, "<updates>the index</updates>"},
      {"download", "/samplesynth/?op=getupdate&updatename=u1", 200, 200, u1},
      {"built-in query: index", "/downloadupdate/?name=TOOL&op=getindex", 200, 200,
       "<updates>the tool's index</updates>"},
      {"built-in query: download", "/downloadupdate/?name=TOOL&op=getupdate&updatename=t1", 200, 200,
       "the tool's update"},
      // A link that stays in the site: the reference server follows it, nginx none.
      {"link inside", "/samplesynth/?op=getupdate&updatename=inside", 200, 404, u1},
      {"link leading out", "/samplesynth/?op=getupdate&updatename=out", 404, 404, ""},
      {"folder link leading out", "/downloadupdate/?name=OUT&op=getindex", 404, 404, ""},
      {"escaped traversal", "/samplesynth/?op=getupdate&updatename=..%2F..%2Foutside%2Fsecret", 404, 404, ""},
      {"plain traversal", "/samplesynth/?op=getupdate&updatename=../../outside/secret", 404, 404, ""},
      {"traversal in the path", "/samplesynth/../../outside/?op=getindex", 404, 400, ""},
      {"escaped dots in the path", "/samplesynth/%2e%2e/%2e%2e/outside/?op=getindex", 404, 400, ""},
      {"traversal in the id", "/downloadupdate/?name=..&op=getindex", 404, 404, ""},
      {"a newline ending a folder", "/nl%0a/?op=getindex", 404, 404, ""},
      {"a newline ending the id", "/downloadupdate/?name=TOOL%0a&op=getindex", 404, 404, ""},
      {"a newline ending the name", "/samplesynth/?op=getupdate&updatename=u1%0a", 404, 404, ""},
      {"the secret key by its path", "/samplesynth/update.sec", 404, 404, ""},
      {"the secret key by name", "/samplesynth/?op=getupdate&updatename=update.sec", 404, 404, ""},
      {"a download by its path", "/samplesynth/u1.dat", 404, 200, u1},
      {"a file outside by its path", "/outside/secret.dat", 404, 404, ""},
      {"no op", "/samplesynth/", 404, 404, ""},
      {"another op", "/samplesynth/?op=getall", 404, 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.target);
    for (const auto& [name, port, status] :
         {std::tuple{"reference", referencePort, c.reference}, std::tuple{"nginx", nginxPort, c.nginx}}) {
      SCOPED_TRACE(name);
      const Reply reply = Get(port, c.target);
      EXPECT_EQ(reply.status, status);
      if (status == 200) {
        EXPECT_TRUE(reply.body == c.body) << reply.body.size() << " bytes";
      } else {
        for (const char* secret : {"secret", "newline", "outside"})
          EXPECT_EQ(reply.body.find(secret), std::string::npos) << reply.body;
      }
    }
  }
}

// Hostile clients hold the reference server's connections while a real one
// asks for the index: it is answered, within a bound generous on 127.0.0.1.
// More readers of a download than a server of 16 answering threads had (a
// real client then waited for as long as they read) hold nothing a real
// client needs. The server may hold 256 descriptors.
TEST_F(UpdateServerRules, HostileClientsDoNotStallTheReferenceServer) {
  ASSERT_TRUE(ektest::WriteSequenceFile((site_ / "samplesynth/big.dat").string(), 9, 32 << 20));
  const std::string index = "<updates>the index</updates>";
  const std::string big = "GET /samplesynth/?op=getupdate&updatename=big HTTP/1.0\r\n\r\n";
  struct Case {
    const char* what;
    int count;
    std::string sent;  // by each hostile client
    bool reads;        // then it reads its answer at 4 KiB a second, else nothing
  } cases[] = {
      {"idle connections", 300, "", false},
      {"half a request head each", 300, "GET /samplesynth/?op=getindex HTTP/1.0\r\nHost: 127.0.0.1\r\n", false},
      {"a request line without its end", 300, "GET /samplesynth/?op=getindex", false},
      {"readers taking nothing of a large download", 24, big, false},
      {"slow readers of a large download", 24, big, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ektest::ServerProcess reference;
    const uint16_t port = StartReference(reference);
    ASSERT_NE(port, 0) << ReadText(root_ / "reference.log");
    std::vector<int> hostile;
    for (int i = 0; i < c.count; ++i) {
      const int fd = Connect(port);
      if (fd < 0) continue;
      // A small receive window: a reader that takes nothing holds the send.
      const int small = 4096;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      if (!c.sent.empty()) ektest::SendAll(fd, c.sent);
      hostile.push_back(fd);
    }
    // Slow readers take 4 KiB each a second for as long as the test runs.
    std::atomic<bool> done{false};
    std::thread readers([&] {
      if (!c.reads) return;
      for (int round = 0; round < 600 && !done.load(); ++round) {
        for (const int fd : hostile) {
          char buffer[4096];
          pollfd p{fd, POLLIN, 0};
          if (::poll(&p, 1, 0) == 1) (void)::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        }
        // The readers' pace, not a wait for anything.
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
    const auto asked = std::chrono::steady_clock::now();
    const Reply reply = Get(port, "/samplesynth/?op=getindex");
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, index);
    EXPECT_LT(answered - asked, std::chrono::seconds(2));
    // A second real client after the first.
    EXPECT_EQ(Get(port, "/downloadupdate/?name=TOOL&op=getupdate&updatename=t1").body, "the tool's update");
    done.store(true);
    readers.join();
    for (const int fd : hostile) ::close(fd);
  }
}

// A burst of connections that send nothing comes in while the server is held
// (stopped), behind a real client that has sent its whole request: the server
// has more connections than it may hold once it runs again, and it drops
// those that sent nothing, never the real one (which a drop would reset).
TEST_F(UpdateServerRules, ABurstOfSilentConnectionsDropsNoRealRequest) {
  ektest::ServerProcess reference;
  const uint16_t port = StartReference(reference);
  ASSERT_NE(port, 0) << ReadText(root_ / "reference.log");
  ASSERT_EQ(::kill(reference.Pid(), SIGSTOP), 0);
  const int real = Connect(port);
  ASSERT_GE(real, 0);
  ektest::SendAll(real, "GET /samplesynth/?op=getindex HTTP/1.0\r\n\r\n");
  std::vector<int> silent;
  for (int i = 0; i < 300; ++i) {
    // Not waited for: the system completes what its queue holds.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    silent.push_back(fd);
  }
  ASSERT_EQ(::kill(reference.Pid(), SIGCONT), 0);
  bool reset = false;
  const std::string data = ReadToClose(real, &reset);
  EXPECT_FALSE(reset);
  EXPECT_EQ(data.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << data;
  EXPECT_NE(data.find("\r\n\r\n<updates>the index</updates>"), std::string::npos) << data;
  for (const int fd : silent) ::close(fd);
  // And it goes on answering.
  EXPECT_EQ(Get(port, "/samplesynth/?op=getindex").body, "<updates>the index</updates>");
}

}  // namespace
