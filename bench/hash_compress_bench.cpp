// MD5 throughput beside OpenSSL's MD5, and bzip2 stream decompression beside
// calling libbzip2 directly.
#include "streams/ek_compress_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_memory_stream.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <openssl/md5.h>

#include <random>
#include <vector>

namespace {
// Built on the first call and then shared, so both MD5 benchmarks hash the same 67,108,864 bytes.
// They fetch it before their loops, which keeps the generation out of the timing.
const std::vector<uint8_t>& Data64M() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v(64u << 20);
    std::mt19937 rng(1);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }();
  return data;
}

void BM_EkMD5(benchmark::State& state) {
  const auto& data = Data64M();
  for (auto _ : state) {
    // A hash covers one message, so each iteration starts a new stream and finishes it before
    // asking for the text.
    EkMD5Stream md5;
    md5.Write(data.data(), static_cast<int32_t>(data.size()));
    md5.Finish();
    benchmark::DoNotOptimize(md5.ToHexText());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_EkMD5)->Unit(benchmark::kMillisecond);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_OpenSslMD5(benchmark::State& state) {
  const auto& data = Data64M();
  for (auto _ : state) {
    unsigned char digest[16];
    MD5(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
#pragma GCC diagnostic pop
BENCHMARK(BM_OpenSslMD5)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& Packed() {
  static std::vector<uint8_t> packed = [] {
    std::vector<uint8_t> text(16u << 20);
    std::mt19937 rng(2);
    // About one byte in seven is random and the rest follow a 23-letter cycle set by position (i =
    // 22 gives 'w', i = 23 gives 'a' again), so the data compresses but not trivially.
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = (rng() % 7 == 0) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>('a' + i % 23);
    EkMemoryStream out;
    EkBZIPStream bz(&out, true);
    bz.Write(text.data(), static_cast<int32_t>(text.size()));
    // bzip2 gathers input into large blocks, so the stream has to be ended before the output is
    // copied, or its tail would be missing.
    bz.Terminate();
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
  }();
  return packed;
}

void BM_EkBZIPStreamRead(benchmark::State& state) {
  const auto& packed = Packed();
  std::vector<uint8_t> out(1 << 16);
  int64_t total = 0;
  for (auto _ : state) {
    EkMemoryStream in;
    in.Attach(const_cast<uint8_t*>(packed.data()), static_cast<int32_t>(packed.size()));
    EkBZIPStream bz(&in, false);
    // The condition does all the work, and a short read ends the loop. The 16 MB of text fill the
    // 65,536-byte buffer exactly 256 times, so one more read is needed to see the end.
    while (bz.Read(out.data(), static_cast<int32_t>(out.size())) == static_cast<int32_t>(out.size())) {
    }
    total += bz.GetPosition();
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_EkBZIPStreamRead)->Unit(benchmark::kMillisecond);

void BM_LibBzip2Direct(benchmark::State& state) {
  const auto& packed = Packed();
  std::vector<char> out(1 << 16);
  int64_t total = 0;
  for (auto _ : state) {
    // Zeroed allocator fields make libbzip2 use its default malloc and free.
    bz_stream bz{};
    BZ2_bzDecompressInit(&bz, 0, 0);
    bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(packed.data()));
    bz.avail_in = static_cast<unsigned>(packed.size());
    int rc;
    do {
      bz.next_out = out.data();
      bz.avail_out = static_cast<unsigned>(out.size());
      rc = BZ2_bzDecompress(&bz);
      // Counts what this call produced, including the last one, which returns BZ_STREAM_END and so
      // leaves the loop after being added.
      total += static_cast<int64_t>(out.size() - bz.avail_out);
    } while (rc == BZ_OK);
    BZ2_bzDecompressEnd(&bz);
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_LibBzip2Direct)->Unit(benchmark::kMillisecond);
}  // namespace
