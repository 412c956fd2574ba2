// Throughput of the Blowfish-CBC stream, the big-integer modular power at
// several sizes, and RSA key generation and block transforms.
#include "streams/ek_big_integer.h"
#include "streams/ek_blowfish_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_rsa_stream.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Every iteration makes a new target and stream and sets the key again, so the time covers key
// setup as well as enciphering the megabyte. The fixed seed gives each run the same bytes.
void BlowfishEncipher(benchmark::State& state) {
  std::vector<uint8_t> data(1 << 20);
  std::mt19937 rng(1);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    EkMemoryStream target;
    target.Reserve(static_cast<int32_t>(data.size()));
    EkBlowfishStream s(&target, true);
    s.SetKeyFromText("benchmark key", false);
    s.Write(data.data(), static_cast<int32_t>(data.size()));
    s.FlushBlock();
    benchmark::DoNotOptimize(target.Data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BlowfishEncipher)->Unit(benchmark::kMillisecond);

// a^x mod m with all three of the given word count.
void ModPow(benchmark::State& state) {
  // The count is in 32-bit words, so 16 stands for 512-bit numbers and 64 for 2048-bit ones.
  int32_t n = static_cast<int32_t>(state.range(0));
  std::mt19937 rng(2);
  std::vector<uint32_t> a(n), x(n), m(n), out(n);
  // Setting the low bit makes the modulus odd and so never zero, whatever the generator returns.
  for (int32_t i = 0; i < n; ++i) a[i] = rng(), x[i] = rng(), m[i] = rng() | 1;
  for (auto _ : state) EkBigInteger::ModPowWords(out.data(), a.data(), x.data(), m.data(), n);
}
BENCHMARK(ModPow)->Arg(16)->Arg(32)->Arg(64)->Arg(EkBigInteger::kMaxWords)->Unit(benchmark::kMillisecond);

void ModInverse(benchmark::State& state) {
  int32_t n = static_cast<int32_t>(state.range(0));
  std::mt19937 rng(3);
  std::vector<uint32_t> a(n), m(n), out(n);
  for (int32_t i = 0; i < n; ++i) a[i] = rng(), m[i] = rng() | 1;
  for (auto _ : state) EkBigInteger::ModInverse(out.data(), a.data(), m.data(), n);
}
BENCHMARK(ModInverse)->Arg(32)->Arg(EkBigInteger::kMaxWords)->Unit(benchmark::kMicrosecond);

// The stream is made anew in each iteration, so its construction is timed along with the key
// generation.
void RsaGenerateKey(benchmark::State& state) {
  EkMemoryStream target;
  for (auto _ : state) {
    EkRSAStream s(&target, true, static_cast<int32_t>(state.range(0)));
    s.GenerateKey(false);
  }
}
BENCHMARK(RsaGenerateKey)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// Key generation and the one enciphered block are set up before the loop and stay out of the time.
// Each iteration then builds a reader and loads the key from memory again, so the figure is for
// key loading plus one block, not for the block transform alone.
void RsaDecipherBlock(benchmark::State& state) {
  int32_t bits = static_cast<int32_t>(state.range(0));
  EkMemoryStream cipher, key;
  EkRSAStream writer(&cipher, true, bits);
  writer.GenerateKey(false);
  writer.WriteKey(key, true);
  // The size is asked for once the key exists, and fills exactly one input block.
  std::vector<uint8_t> plain(writer.InputBlockSize(), 0x5A);
  writer.Write(plain.data(), static_cast<int32_t>(plain.size()));
  for (auto _ : state) {
    // Writing, and later each read, leaves the position behind the block, so without the rewind
    // the next reader would start past it.
    cipher.Seek(0, EkSeekBegin);
    EkRSAStream reader(&cipher, false, bits);
    reader.ReadKeyFromBytes(key.Data(), key.Size(), true);
    benchmark::DoNotOptimize(reader.Read(plain.data(), static_cast<int32_t>(plain.size())));
  }
}
BENCHMARK(RsaDecipherBlock)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
