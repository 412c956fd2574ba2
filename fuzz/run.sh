#!/usr/bin/env bash
# Builds the fuzz harnesses with clang in build-fuzz/ and runs one of them.
#   fuzz/run.sh <harness> <seconds>      e.g. fuzz/run.sh http_reply 600
# The corpus lives in fuzz/corpus/<harness>/; after the run it is merged down to
# the inputs that add coverage, so that it stays small enough to commit.
# Crashes are written to build-fuzz/crashes/<harness>/.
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
mkdir -p "$corpus" "$crashes"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
"$build/fuzz/${harness}_fuzz" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1

# Keep only the inputs that add coverage.
merged=$(mktemp -d)
"$build/fuzz/${harness}_fuzz" -merge=1 "$merged" "$corpus" >/dev/null 2>&1
rm -f "$corpus"/*
cp "$merged"/* "$corpus"/ 2>/dev/null || true
rm -rf "$merged"
echo "corpus $corpus: $(ls "$corpus" | wc -l) inputs"
