#!/usr/bin/env bash
# Builds everything but the benchmarks and runs every test twice: a normal
# build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/test.sh            both builds
#   EK_TEST_BUILDS=normal scripts/test.sh   only the normal build
#   EK_TEST_BUILDS=tsan scripts/test.sh     a build with ThreadSanitizer (in no default set)
#   EK_TEST_BENCH=1 scripts/test.sh         the benchmarks built too (normal build)
# Each step's output is kept in build/test-logs/ (emptied at the start) and
# printed as the step ends, while later steps still run; the last line is
# "N passed, N failed in S s".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# Runs a test binary on the X11 window host under a virtual X server of its
# own (found by its display number, so several can run at once); skipped when
# Xvfb is missing or EK_TEST_X11=0.
run_x11() {
  echo "=== $1 on the X11 host ==="
  if [[ ${EK_TEST_X11:-1} == 0 ]]; then
    echo "X11 host run skipped (EK_TEST_X11=0)"
    return 0
  fi
  if ! command -v Xvfb >/dev/null; then
    echo "X11 host run skipped: Xvfb is not installed"
    return 0
  fi
  local file pid rc=0
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" 2>/dev/null &
  pid=$!
  for _ in $(seq 600); do [[ -s $file ]] && break; sleep 0.1; done  # a guard: a loaded machine starts it late
  if [[ -s $file ]]; then
    DISPLAY=":$(head -n1 "$file")" EK_WINDOW_HOST=x11 "$1" --gtest_brief=1 || rc=1
  else
    echo "Xvfb did not start"; rc=1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$file"
  return $rc
}

jobs=$(nproc)
builds=${EK_TEST_BUILDS:-"normal asan"}
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
# The test steps run in the background, each into a log of its own: a build's
# CTest run and its X11 runs at once, and while they run the next build
# compiles. Each step's log is printed whole as the step ends, one at a time.
steps=()
pids=()
# Prints its lines (a file's contents for a file's name) as one block: the
# steps print one at a time.
say() {
  {
    if command -v flock >/dev/null; then flock 9; fi
    local line
    for line in "$@"; do
      if [[ -f $line ]]; then cat "$line"; else echo "$line"; fi
    done
  } 9>>"$logs/.print-lock"
}
# Runs one step into its log, then prints how it ended and the log; its
# status is the step's.
run_step() {
  local name=$1 log=$2 began=$SECONDS rc=0
  shift 2
  ( "$@" ) >"$log" 2>&1 || rc=$?
  local verdict="passed"
  [[ $rc == 0 ]] || verdict="FAILED (exit $rc)"
  say "=== $name $verdict in $((SECONDS - began)) s (log: $log) ===" "$log" "=== end of $name ==="
  return $rc
}
start() {
  local name=$1
  shift
  local log
  log=$logs/$(printf '%02d' "${#steps[@]}")-$name.log
  steps+=("$name")
  say "=== $name started (log: $log) ==="
  run_step "$name" "$log" "$@" &
  pids+=($!)
}
status=0
passed=0
failed=0
for kind in $builds; do
  case $kind in
    # Optimised without full debug information: compiling is most of the run.
    # No test runs a benchmark: the benchmark programs stay targets of build/
    # but are built only when named (or with EK_TEST_BENCH=1).
    normal) dir=build; opts=(-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2)
      if [[ ${EK_TEST_BENCH:-0} == 1 ]]; then opts+=(-DEK_BENCH_IN_ALL=ON); else opts+=(-DEK_BENCH_IN_ALL=OFF); fi ;;
    asan) dir=build-asan; opts=(-DEK_SANITIZE=ON -DEK_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1") ;;
    tsan) dir=build-tsan; opts=(-DEK_TSAN=ON -DEK_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1") ;;
    *) echo "unknown build $kind"; exit 2 ;;
  esac
  # A compiler cache, where there is one, keeps repeated runs short.
  if command -v ccache >/dev/null; then
    opts+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  echo "=== $kind build ($dir): configuring (log: $logs/configure-$kind.log) ==="
  began=$SECONDS
  # A warning fails the build.
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEK_WERROR=ON "${opts[@]}" >"$logs/configure-$kind.log" 2>&1; then
    tail -n 40 "$logs/configure-$kind.log"
    echo "=== $kind build failed to configure ==="
    failed=$((failed + 1))
    status=1
    break
  fi
  echo "=== $kind build ($dir): configured in $((SECONDS - began)) s, compiling ==="
  if ! cmake --build "$dir" -j "$jobs"; then
    echo "=== $kind build failed ==="
    failed=$((failed + 1))
    status=1
    break
  fi
  echo "=== $kind build done in $((SECONDS - began)) s; its tests run while the next build compiles ==="
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export TSAN_OPTIONS=suppressions=$PWD/scripts/tsan.supp
  # Tests labelled slow run only on request (ctest -L slow).
  # Each suite's tests run in groups of fixtures, one process per group
  # (cmake/EkLibrary.cmake); a failing group's output names its failed tests.
  start "$kind-ctest" ctest --test-dir "$dir" -j "$jobs" -LE slow --output-on-failure --timeout 600
  for suite in os/ek_os_tests integration/ek_integration_tests setup/ek_setup_tests app/ek_app_tests; do
    start "$kind-x11-$(basename "$suite")" run_x11 "$dir/tests/$suite"
  done
done
# Each step counts by its exit status; its log was printed as it ended.
failedSteps=()
for i in "${!steps[@]}"; do
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failedSteps+=("${steps[$i]}")
    status=1
  fi
done
for name in "${failedSteps[@]}"; do echo "failed: $name (log in $logs/)"; done
rm -f "$logs/.print-lock"
echo "$passed passed, $failed failed in $SECONDS s"
exit $status
