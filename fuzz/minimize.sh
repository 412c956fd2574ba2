#!/usr/bin/env bash
# Merges a harness's corpus down to a small set of inputs that covers the same
# edges (libFuzzer's greedy set cover over edges; hit counts are not kept
# apart), and prints the files and edges before and after:
#   fuzz/minimize.sh <harness> [EXTRA_DIR ...]
# EXTRA_DIRs (e.g. what a run found) are merged in too. Harnesses that keep
# state from one input to the next can reach an edge only after another input
# ran: EK_FUZZ_ADD_BACK=N adds back up to N inputs for such edges (slow: each
# is found by halving the left-out inputs). The corpus is replaced
# only when the merged set covers at least the edges it covered before. Needs
# the harness built in build-fuzz/ (fuzz/run.sh builds it). The decision
# counts features ("ft"; with counters off, the edges the inputs reached while
# they ran): "cov" also counts edges run outside any input (the standard
# library code libFuzzer itself calls between inputs), which move by a few
# from one run to the next.
set -euo pipefail
cd "$(dirname "$0")/.."
harness=${1:?usage: fuzz/minimize.sh <harness> [EXTRA_DIR ...]}
shift
program=build-fuzz/fuzz/${harness}_fuzz
corpus=fuzz/corpus/$harness
[[ -x $program ]] || { echo "$program is not built (fuzz/run.sh builds it)" >&2; exit 1; }
mkdir -p "$corpus"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# The leaks of system libraries the test builds suppress too (fontconfig).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
flags=(-rss_limit_mb=2048 -timeout=30 -max_len=1048576)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Edges ("cov") and features ("ft": the edges, as counts are off) after running
# every input of the folders once.
coverage() {
  "$program" "${flags[@]}" -use_counters=0 -runs=0 "$@" >"$work/cov.log" 2>&1 || true
  grep -oE 'INITED cov: [0-9]+ ft: [0-9]+' "$work/cov.log" | tail -n 1 | awk '{print $3, $5}'
}
read -r cov_before ft_before < <(coverage "$corpus" "$@")
files_before=$(find "$corpus" "$@" -type f | wc -l)

mkdir "$work/merged"
"$program" "${flags[@]}" -use_counters=0 -set_cover_merge=1 "$work/merged" "$corpus" "$@" >"$work/merge.log" 2>&1 ||
  { cat "$work/merge.log" >&2; echo "the merge failed" >&2; exit 1; }
# Inputs that crashed or timed out during the merge are left out by it: name them.
grep -E '^(==[0-9]+==ERROR|ALARM|MERGE-OUTER: attempt)|Test unit written to' "$work/merge.log" >&2 || true
read -r cov_after ft_after < <(coverage "$work/merged")
if ((ft_after < ft_before)); then
  # Edges that an input reaches only after others ran (state kept between
  # inputs, threads): a plain merge adds back the inputs that bring them.
  "$program" "${flags[@]}" -use_counters=0 -merge=1 "$work/merged" "$corpus" "$@" >"$work/merge2.log" 2>&1 || true
  read -r cov_after ft_after < <(coverage "$work/merged")
fi
# Still short: add back, one at a time, the first left-out input (in name
# order) with which the set reaches the edges covered before; found by halving.
with_first() {  # the merged set plus the first $1 left-out inputs, in $work/try
  rm -rf "$work/try" && cp -r "$work/merged" "$work/try"
  local name
  for name in "${rest[@]:0:$1}"; do cp "$corpus/$name" "$work/try/"; done
}
for _ in $(seq "${EK_FUZZ_ADD_BACK:-0}"); do
  ((ft_after < ft_before)) || break
  mapfile -t rest < <(comm -23 <(ls "$corpus" | sort) <(ls "$work/merged" | sort))
  with_first ${#rest[@]}
  read -r _ ft_all < <(coverage "$work/try")
  ((ft_all >= ft_before)) || break
  low=1 high=${#rest[@]}
  while ((low < high)); do
    mid=$(((low + high) / 2))
    with_first "$mid"
    read -r _ ft_mid < <(coverage "$work/try")
    if ((ft_mid >= ft_before)); then high=$mid; else low=$((mid + 1)); fi
  done
  cp "$corpus/${rest[$((low - 1))]}" "$work/merged/"
  read -r cov_after ft_after < <(coverage "$work/merged")
done
files_after=$(find "$work/merged" -type f | wc -l)

echo "$harness: files $files_before -> $files_after, edges $cov_before -> $cov_after, features $ft_before -> $ft_after"
if ((ft_after < ft_before)); then
  echo "$harness: the merged set covers fewer edges; the corpus is left as it was" >&2
  exit 1
fi
find "$corpus" -type f -delete
cp "$work/merged"/* "$corpus"/ 2>/dev/null || true
