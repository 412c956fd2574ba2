// CompareNoCase in each pair of storage forms, and sorting 100,000 names with the
// list's sort beside std::sort of the same data by the same comparison.
#include "core/ek_list.h"
#include "core/ek_string.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The fixed seed and the plain remainders give the same names in every run, so figures stay
// comparable. A name has 2 to 7 syllables (rng() % 6 is 0 to 5, plus 2); two-syllable names have
// just 100 combinations, so a large count brings many duplicates.
std::vector<std::string> Names(int count) {
  std::mt19937 rng(42);
  const char* syllables[] = {"ka", "Lo", "mé", "ri", "Sa", "tö", "vu", "Ze", "n", "_"};
  std::vector<std::string> names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string name;
    int len = 2 + static_cast<int>(rng() % 6);
    for (int j = 0; j < len; ++j) name += syllables[rng() % 10];
    names.push_back(name);
  }
  return names;
}

// The strings differ only in letter case, so no other mismatch ends the comparison before the 32nd
// character.
void BM_CompareNoCaseNarrow(benchmark::State& state) {
  EkString a = "SomeElementName_with_a_long_tail";
  EkString b = "someelementname_WITH_A_LONG_TAIL";
  for (auto _ : state) benchmark::DoNotOptimize(a.CompareNoCase(b));
}
BENCHMARK(BM_CompareNoCaseNarrow);

// Case and accents both differ, from the second character on: é against E.
void BM_CompareNoCaseWideAccents(benchmark::State& state) {
  EkString a = EkString::FromUtf8("Résumé_Café_Crème_Brûlée_Déjà_vu");
  EkString b = EkString::FromUtf8("RESUME_CAFE_CREME_BRULEE_DEJA_VU");
  for (auto _ : state) benchmark::DoNotOptimize(a.CompareNoCase(b));
}
BENCHMARK(BM_CompareNoCaseWideAccents);

// Same text as the narrow benchmark, so the two figures differ by how a is stored.
void BM_CompareNoCaseWideNarrow(benchmark::State& state) {
  EkString a = EkString::CopyOfNarrow("SomeElementName_with_a_long_tail");
  EkString b = "someelementname_WITH_A_LONG_TAIL";
  for (auto _ : state) benchmark::DoNotOptimize(a.CompareNoCase(b));
}
BENCHMARK(BM_CompareNoCaseWideNarrow);

// Built on the first call, which both sort benchmarks make before their timed loops; they share
// one input order.
const std::vector<std::string>& SortInput() {
  static const std::vector<std::string> names = Names(100000);
  return names;
}

void BM_SortEkList(benchmark::State& state) {
  EkList<EkString> source;
  for (const std::string& n : SortInput()) source.Add(EkString::FromUtf8(n));
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting happens in place, so each pass needs a fresh unsorted copy; otherwise later passes
    // would time sorted input.
    EkList<EkString> list(source);
    state.ResumeTiming();
    list.Sort();
    benchmark::DoNotOptimize(list.Data());
  }
}
BENCHMARK(BM_SortEkList)->Unit(benchmark::kMillisecond);

void BM_SortStdSort(benchmark::State& state) {
  std::vector<EkString> source;
  for (const std::string& n : SortInput()) source.push_back(EkString::FromUtf8(n));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<EkString> v(source);
    state.ResumeTiming();
    // The test must stay strict: duplicates have to yield false both ways, or std::sort has
    // undefined behaviour.
    std::sort(v.begin(), v.end(), [](const EkString& a, const EkString& b) { return a.CompareNoCase(b) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_SortStdSort)->Unit(benchmark::kMillisecond);

}  // namespace
