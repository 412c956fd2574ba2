#!/usr/bin/env bash
# Builds the fuzz harnesses with clang in build-fuzz/ and runs one of them.
#   fuzz/run.sh <harness> <seconds>      e.g. fuzz/run.sh http_reply 600
# The corpus lives in fuzz/corpus/<harness>/: a small set of inputs covering every
# edge the harness ever reached. The run writes what it finds to
# build-fuzz/found/<harness>/, and fuzz/minimize.sh then merges that back into
# the corpus (files and edges before and after are printed). Crashes and hangs
# go to build-fuzz/crashes/<harness>/: once fixed, copy each into
# fuzz/regressions/<harness>/, where the normal test run replays it through the
# harness (CTest fuzz_regressions.<harness>).
set -euo pipefail
cd "$(dirname "$0")/.."
harness=${1:?usage: fuzz/run.sh <harness> <seconds>}
seconds=${2:-60}
build=build-fuzz
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DEK_BUILD_FUZZ=ON -DEK_BUILD_TESTS=OFF -DEK_BUILD_BENCH=OFF >/dev/null
nice cmake --build "$build" --target "${harness}_fuzz" -j "${EK_FUZZ_JOBS:-4}"

corpus=fuzz/corpus/$harness
crashes=$build/crashes/$harness
# New inputs go to a folder of their own; the committed corpus is only read.
found=$build/found/$harness
mkdir -p "$corpus" "$crashes" "$found"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# The leaks of system libraries the test builds suppress too (fontconfig).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
# A harness naming a dictionary ("// Dictionary: xml") gets fuzz/<name>.dict.
dict=()
name=$(sed -n 's|^// Dictionary: *\([a-z0-9_]*\).*|\1|p' "fuzz/${harness}_fuzz.cpp" | head -1)
if [ -n "$name" ]; then dict=(-dict="fuzz/$name.dict"); fi
"$build/fuzz/${harness}_fuzz" "$found" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 "${dict[@]}"

# Merge what the run found back into the minimal corpus: the inputs that
# together cover every edge covered before and since.
fuzz/minimize.sh "$harness" "$found"
rm -rf "$found"
echo "corpus $corpus: $(ls "$corpus" | wc -l) inputs"
