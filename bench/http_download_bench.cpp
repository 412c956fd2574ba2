// Downloading 200 MB from a local nginx: the HTTP client beside curl fetching
// the same file. The server runs on a free port of 127.0.0.1 for the whole run.
#include "streams/net/ek_http_stream.h"

#include "tests/streams/net_test_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// 209,715,200 bytes; the length check and both throughput figures rely on it.
constexpr size_t kFileSize = 200u << 20;

// Members are destroyed in reverse order, so nginx goes before the directory it serves from.
struct LocalServer {
  ektest::TempDir dir;
  ektest::ServerProcess nginx;
  uint16_t port = 0;
  bool up = false;

  LocalServer() {
    std::string root = dir.Path() + "/www";
    std::filesystem::create_directories(root);
    // The && starts nginx only once the file is written. If either step fails, up stays false and
    // the benchmarks skip themselves.
    up = ektest::WriteSequenceFile(root + "/big.bin", 7, kFileSize) &&
         ektest::StartNginx(nginx, root, dir.Path(), &port);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big.bin"; }
};

LocalServer& Server() {
  static LocalServer server;
  return server;
}

void BM_EkHttpDownload(benchmark::State& state) {
  LocalServer& server = Server();
  if (!server.up) {
    state.SkipWithError("nginx did not start");
    return;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
  EkString url = EkString::FromUtf8(server.Url());
  for (auto _ : state) {
    // A new stream for each download puts opening the connection inside the measured time, as it
    // is for curl.
    EkHTTPStream s;
    s.OpenUrl(url);
    if (!s.Request(0)) {
      state.SkipWithError("request failed");
      return;
    }
    int64_t total = 0;
    // Zero and negative results both end the loop, so only the length check below tells a complete
    // download from a broken one.
    for (int32_t n; (n = s.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;) total += n;
    if (total != static_cast<int64_t>(kFileSize)) {
      state.SkipWithError("short download");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileSize));
}
// Much of the work happens in the server process, so wall time is used; this thread's processor
// time would miss it.
BENCHMARK(BM_EkHttpDownload)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CurlDownload(benchmark::State& state) {
  LocalServer& server = Server();
  if (!server.up) {
    state.SkipWithError("nginx did not start");
    return;
  }
  // The command runs through std::system, so each iteration also pays for starting a shell and
  // curl.
  std::string command = "curl -s -o /dev/null --http1.0 " + server.Url();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
