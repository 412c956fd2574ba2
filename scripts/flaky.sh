#!/usr/bin/env bash
# Runs a chosen set of tests many times on a busy machine and prints how often
# each test failed, to find the tests that fail only now and then:
#   scripts/flaky.sh [options] BUILD_DIR (-R CTEST_REGEX | -f GTEST_FILTER)
#     -R REGEX   the CTest entries of BUILD_DIR matching REGEX, one ctest run
#                of them per repeat
#     -f FILTER  the gtest tests matching FILTER, in every test program of
#                BUILD_DIR/tests that has some, one process per program and repeat
#     -n N       repeats (10)
#     -j J       CTest entries at once (-R; 4)
#     -w W       busy loops of scripts/load.sh beside the runs (its default:
#                twice the processors); 0 runs without load
#     -x         -f on the X11 host, under a virtual X server of its own
# Examples:
#   scripts/flaky.sh -n 200 build -f 'EkBZIPBlockStreamTest.*'
#   scripts/flaky.sh -n 10 build-asan -R '^ek_(streams|installer)_tests'
# Prints "failures/runs test" for every test that failed at least once, and
# keeps the output of each failed run in a directory it names. Exit status 1
# when any run failed. Not part of .ci/run: a tool to check a change by.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=10 jobs=4 workers="" x11=0 regex="" filter=""
usage() {
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}
build=""
# Options may come before and after the build directory.
while [[ $# -gt 0 ]]; do
  case $1 in
    -R) regex=${2:?}; shift ;;
    -f) filter=${2:?}; shift ;;
    -n) runs=${2:?}; shift ;;
    -j) jobs=${2:?}; shift ;;
    -w) workers=${2:?}; shift ;;
    -x) x11=1 ;;
    -*) usage ;;
    *) [[ -z $build ]] || usage; build=$(cd "$1" && pwd) ;;
  esac
  shift
done
if [[ -z $build || -z $regex$filter || ( -n $regex && -n $filter ) ]]; then
  echo "flaky.sh: give a build directory and either -R or -f" >&2
  usage
fi
if [[ $x11 == 1 && -z $filter ]]; then
  echo "flaky.sh: -x goes with -f (CTest starts its own X servers)" >&2
  exit 2
fi

logs=$(mktemp -d /tmp/flaky.XXXXXX)
counts=$logs/failures
: >"$counts"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
# Bash runs a trap once the command in front ends: a run stopped by a signal
# ends the script, not just that run.
trap 'cleanup; exit 130' INT TERM

if [[ $workers != 0 ]]; then
  # Longer than any run; stopped with this script.
  bash "$here/load.sh" 1000000 ${workers:+"$workers"} >/dev/null &
  pids+=($!)
fi
if [[ $x11 == 1 ]]; then
  command -v Xvfb >/dev/null || { echo "flaky.sh: Xvfb is not installed" >&2; exit 2; }
  displayfile=$logs/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $displayfile ]] && break; sleep 0.1; done
  [[ -s $displayfile ]] || { echo "flaky.sh: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$displayfile")"
  export DISPLAY EK_WINDOW_HOST=x11
fi
# As CTest sets them for the suites, and the sanitizers' settings as
# scripts/test.sh gives them (unless set already).
EK_SOURCE_DIR=${EK_SOURCE_DIR:-$(cd "$here/.." && pwd)}
export EK_SOURCE_DIR EK_BINARY_DIR=$build
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$EK_SOURCE_DIR/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$EK_SOURCE_DIR/scripts/tsan.supp}

# The gtest tests that failed in a log: their result lines ("[  FAILED  ]
# Suite.Name (12 ms)", a parameter between), not the summary's.
failed_tests() {
  sed -n 's/^\[  FAILED  \] \([^ ,]*\).* ms)$/\1/p' "$1" | sort -u
}

programs=()
if [[ -n $filter ]]; then
  while IFS= read -r program; do
    if "$program" --gtest_list_tests --gtest_filter="$filter" 2>/dev/null | grep -q '^ '; then
      programs+=("$program")
    fi
  done < <(find "$build/tests" -type f -perm -u+x -name '*_tests' | sort)
  [[ ${#programs[@]} -gt 0 ]] || { echo "flaky.sh: no test matches $filter in $build" >&2; exit 2; }
else
  ctest --test-dir "$build" -N -R "$regex" | grep -q "Total Tests: [1-9]" ||
    { echo "flaky.sh: no CTest entry matches $regex in $build" >&2; exit 2; }
fi

began=$SECONDS
for run in $(seq "$runs"); do
  if [[ -n $filter ]]; then
    for program in "${programs[@]}"; do
      log=$logs/run$run-$(basename "$program").log
      rc=0
      (cd "$(dirname "$program")" && "$program" --gtest_filter="$filter") >"$log" 2>&1 || rc=$?
      if [[ $rc == 0 ]]; then
        rm -f "$log"
        continue
      fi
      names=$(failed_tests "$log")
      # A crash or a sanitizer report ends the program before a result line.
      [[ -n $names ]] || names="$(basename "$program") (exit $rc, no test result)"
      echo "$names" >>"$counts"
    done
  else
    log=$logs/run$run.log
    rc=0
    ctest --test-dir "$build" -R "$regex" -j "$jobs" --output-on-failure >"$log" 2>&1 || rc=$?
    if [[ $rc == 0 ]]; then
      rm -f "$log"
    else
      # The CTest entries that failed, and the gtest tests inside them.
      sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(.*\))$/\1 (\2)/p' "$log" >>"$counts"
      failed_tests "$log" >>"$counts"
    fi
  fi
  printf '\rrun %d of %d, %d s' "$run" "$runs" $((SECONDS - began)) >&2
done
printf '\n' >&2

echo "$runs runs in $((SECONDS - began)) s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ ! -s $counts ]]; then
  echo "no failures"
  rm -rf "$logs"
  exit 0
fi
sort "$counts" | uniq -c | sort -rn | while read -r count name; do
  echo "$count/$runs $name"
done
echo "logs of the failed runs: $logs"
exit 1
