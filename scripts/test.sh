#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/test.sh            both builds
#   EK_TEST_BUILDS=normal scripts/test.sh   only the normal build
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
builds=${EK_TEST_BUILDS:-"normal asan"}
status=0
for kind in $builds; do
  case $kind in
    # Optimised without full debug information: compiling is most of the run.
    normal) dir=build; opts=(-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2) ;;
    asan) dir=build-asan; opts=(-DEK_SANITIZE=ON -DEK_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1") ;;
    tsan) dir=build-tsan; opts=(-DEK_TSAN=ON -DEK_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1") ;;
    *) echo "unknown build $kind"; exit 2 ;;
  esac
  echo "=== $kind build ($dir) ==="
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${opts[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Tests labelled slow run only on request (ctest -L slow).
  if ! ctest --test-dir "$dir" -j "$jobs" -LE slow --output-on-failure --timeout 600; then
    status=1
  fi
done
exit $status
