// Copy, fill and two-dimensional copy of the vector library in every variant this
// processor runs, beside memcpy, memset and a plain loop, at 4 KiB, 256 KiB and 64 MiB.
// Each variant's run also reports "vs_libc": its time over memcpy's (or memset's) on the
// same buffers, measured right after it. The "/streaming" runs at 64 MiB present the
// processor as one whose leaf 2 lists a 24 MiB cache, so that the kernels take their
// streaming (non-temporal) paths, which the real processor may not unlock.
#include <benchmark/benchmark.h>
#include <cpuid.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vector/ek_cpu.h"
#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_dispatch.h"
#include "vector/ek_vec_image.h"

namespace {

constexpr int64_t kSizes[] = {4 << 10, 256 << 10, 64 << 20};

struct Buffers {
  uint8_t* src;
  uint8_t* dst;
  Buffers() {
    src = static_cast<uint8_t*>(std::aligned_alloc(64, 64 << 20));
    dst = static_cast<uint8_t*>(std::aligned_alloc(64, 64 << 20));
    std::memset(src, 0x5A, 64 << 20);
    std::memset(dst, 0, 64 << 20);
  }
};
Buffers& Bufs() {
  static Buffers b;
  return b;
}

enum Op { kCopy, kSet, kImage, kMemcpy, kMemset, kLoopCopy, kLoopSet };

void RunOnce(Op op, int64_t bytes) {
  Buffers& b = Bufs();
  const int32_t elements = int32_t(bytes / 4);
  switch (op) {
    case kCopy: VecCopy32(b.src, b.dst, elements); break;
    case kSet: VecSet32(0x01020304u, b.dst, elements); break;
    case kImage: {
      // Rows of 4 KiB with a gap, so that the rows are not merged into one.
      const int32_t w = 1000, h = int32_t(bytes / 4096);
      ImageCopy32(b.src, 4096, b.dst, 4096, w, h);
      break;
    }
    case kMemcpy: std::memcpy(b.dst, b.src, size_t(bytes)); break;
    case kMemset: std::memset(b.dst, 4, size_t(bytes)); break;
    case kLoopCopy: {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(b.src);
      uint32_t* d = reinterpret_cast<uint32_t*>(b.dst);
      for (int32_t i = 0; i < elements; ++i) d[i] = s[i];
      break;
    }
    case kLoopSet: {
      uint32_t* d = reinterpret_cast<uint32_t*>(b.dst);
      for (int32_t i = 0; i < elements; ++i) d[i] = 0x01020304u;
      break;
    }
  }
  benchmark::ClobberMemory();
}

double Seconds(Op op, int64_t bytes, int64_t iterations) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; ++i) RunOnce(op, bytes);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ListedCacheCpuid(VecCpuidRegisters* r, uint32_t leaf, uint32_t subLeaf) {
  unsigned a, b, c, d;
  __cpuid_count(leaf, subLeaf, a, b, c, d);
  *r = {a, b, c, d};
  if (leaf == 0) *r = {a, 0x756E6547u, 0x6C65746Eu, 0x49656E69u};  // "GenuineIntel"
  if (leaf == 2) *r = {0x00000001u, 0x000000ECu, 0, 0};            // one 24 MiB cache
}
int32_t HasCpuid() { return 1; }
uint64_t NoXgetbv(uint32_t) { return 0; }
const VecCpuProvider kListedCache = {HasCpuid, ListedCacheCpuid, NoXgetbv};

void Bench(benchmark::State& state, Op op, int variant, int64_t bytes, bool listedCache) {
  VecSetCpuProvider(listedCache ? &kListedCache : nullptr);
  VecDispatchIndex = variant;
  RunOnce(op, bytes);  // warm up
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) RunOnce(op, bytes);
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.SetBytesProcessed(state.iterations() * (op == kImage ? bytes / 4096 * 4000 : bytes));
  if (op == kCopy || op == kSet || op == kImage) {
    const Op base = op == kSet ? kMemset : kMemcpy;
    RunOnce(base, bytes);
    const double libc = Seconds(base, bytes, state.iterations());
    // For the image copy the baseline moves the same bytes without the gaps.
    const double scale = op == kImage ? 4000.0 / 4096.0 : 1.0;
    state.counters["vs_libc"] = ours / (libc * scale);
  }
  VecSetCpuProvider(nullptr);
}

const char* OpName(Op op) {
  switch (op) {
    case kCopy: return "VecCopy32";
    case kSet: return "VecSet32";
    case kImage: return "ImageCopy32";
    case kMemcpy: return "memcpy";
    case kMemset: return "memset";
    case kLoopCopy: return "loop_copy";
    default: return "loop_set";
  }
}

int Register() {
  VecCpuInit();
  const int host = VecDispatchIndex;
  for (int64_t bytes : kSizes) {
    const std::string size =
        bytes >= (1 << 20) ? std::to_string(bytes >> 20) + "MiB" : std::to_string(bytes >> 10) + "KiB";
    const int64_t iters = bytes >= (64 << 20) ? 8 : 0;
    auto add = [&](std::string name, Op op, int variant, bool listedCache = false) {
      auto* b = benchmark::RegisterBenchmark(name.c_str(),
                                             [=](benchmark::State& s) { Bench(s, op, variant, bytes, listedCache); });
      b->Unit(benchmark::kMicrosecond);
      if (iters) b->Iterations(iters);
    };
    for (Op op : {kMemcpy, kMemset, kLoopCopy, kLoopSet}) add(std::string(OpName(op)) + "/" + size, op, host);
    for (Op op : {kCopy, kSet, kImage})
      for (int v = 0; v <= host; ++v) add(std::string(OpName(op)) + "_" + VecVariantTag(v) + "/" + size, op, v);
    if (bytes >= (64 << 20))
      for (Op op : {kCopy, kSet, kImage})
        for (int v = 1; v <= host; ++v)
          add(std::string(OpName(op)) + "_" + VecVariantTag(v) + "/" + size + "/streaming", op, v, true);
  }
  return 0;
}
const int g_registered = Register();

}  // namespace
