#!/usr/bin/env bash
# How packing and installing grow with the number of files: samples of 2,500,
# 10,000 and 40,000 files of the real tree (bench/peers_common.sh,
# make_tree_product; copied at run time), each packed by ekpack on all
# processors and installed by the headless wizard on all processors and on
# one, the counts taking turns within each round. Prints one line per run, then
# per side the median time per file at each count, the peak resident
# size, the median processor time until the first page (installs), and the
# time per file at the largest count over that at the smallest (goal: at most
# 1.5); `uptime` before and after.
#   bench/tree_scaling.sh [rounds] [build-dir] [counts...]   (2, build, 2500 10000 40000)
# EK_PEERS_BASE names a second build directory (say, of the branch a change
# started from) whose ekpack and eksetup run the same samples in the same
# rounds, as basepack-Np, base-Np and base-1p.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/peers_common.sh
rounds=${1:-2}
build=${2:-build}
shift $(($# < 2 ? $# : 2))
counts=("$@")
((${#counts[@]} > 0)) || counts=(2500 10000 40000)
for tool in "$build/tools/ekpack" "$build/app/eksetup"; do
  [[ -x $tool ]] || { echo "missing $tool: cmake --build $build --target ekpack eksetup" >&2; exit 1; }
done
base=${EK_PEERS_BASE:-}
for tool in ${base:+"$base/tools/ekpack" "$base/app/eksetup"}; do
  [[ -x $tool ]] || { echo "missing $tool" >&2; exit 1; }
done
processors=$(nproc)
all="0-$((processors - 1))"
work=$(mktemp -d /tmp/ek-tree-scaling.XXXXXX)
trap 'rm -rf "$work"' EXIT
peers_install_walk "$work/walk.txt"
for count in "${counts[@]}"; do
  echo "== Copying $count files of the real tree" >&2
  make_tree_product "$work/tree-$count" "$count" >/dev/null
  "$build/tools/ekpack" library --definition "$work/tree-$count/setup.xml" --source "$work/tree-$count/product" \
    --output "$work/tree-$count/payload.dat" --flags 7 >/dev/null
  "$build/tools/ekpack" sfx --program "$build/app/eksetup" --library "$work/tree-$count/payload.dat" \
    --output "$work/tree-$count/setup.exe" >/dev/null
  if [[ -n $base ]]; then
    "$build/tools/ekpack" sfx --program "$base/app/eksetup" --library "$work/tree-$count/payload.dat" \
      --output "$work/tree-$count/base-setup.exe" >/dev/null
  fi
done

results=$work/results.txt
run() {  # label count, then the command
  local label=$1 count=$2
  shift 2
  rm -rf "$work/sysroot" "$work/packed.dat"
  mkdir -p "$work/sysroot"
  peers_timed_run "$label" "$@"
  echo "$peers_line $count" >>"$results"
  echo "$peers_line" | awk -v n="$count" '{printf "  %-12s %6d files  wall %7.2f s  %6.2f ms/file  rss %6.1f MB  first page %s s (cpu %s s)  load %s\n", $1, n, $2, 1000 * $2 / n, $5 / 1024, $7, $8, $6}' >&2
}
echo "== uptime: $(uptime)" >&2
install=(env EK_SYSROOT="$work/sysroot" EK_WINDOW_HOST=headless EK_UI_SCRIPT="$work/walk.txt" EK_UI_SCRIPT_TIMEOUT=1800 taskset -c)
for ((r = 0; r < rounds; ++r)); do
  echo "== round $((r + 1))" >&2
  n=${#counts[@]}
  for ((k = 0; k < n; ++k)); do
    if ((r % 2 == 0)); then count=${counts[$k]}; else count=${counts[$((n - 1 - k))]}; fi
    tree=$work/tree-$count
    run "ekpack-${processors}p" "$count" taskset -c "$all" "$build/tools/ekpack" library --definition "$tree/setup.xml" \
      --source "$tree/product" --output "$work/packed.dat" --flags 7
    run "eksetup-${processors}p" "$count" "${install[@]}" "$all" "$tree/setup.exe"
    run eksetup-1p "$count" "${install[@]}" 0 "$tree/setup.exe"
    if [[ -n $base ]]; then
      run "basepack-${processors}p" "$count" taskset -c "$all" "$base/tools/ekpack" library --definition "$tree/setup.xml" \
        --source "$tree/product" --output "$work/packed.dat" --flags 7
      run "base-${processors}p" "$count" "${install[@]}" "$all" "$tree/base-setup.exe"
      run base-1p "$count" "${install[@]}" 0 "$tree/base-setup.exe"
    fi
  done
done

echo
echo "${counts[*]} files of the real tree, $processors processors, $rounds rounds"
echo "uptime after: $(uptime)"
awk -v list="${counts[*]}" '
  { key = $1 " " $9; n[key]++; w[key, n[key]] = $2 / $9 * 1000; if ($5 > rss[key]) rss[key] = $5; load[key] += $6
    if ($8 != "-") { nf[key]++; fc[key, nf[key]] = $8 }
    if (!($1 in seen)) { seen[$1] = 1; order[++kinds] = $1 } }
  function median(k,   i, j, t, a) {
    for (i = 1; i <= n[k]; ++i) a[i] = w[k, i]
    for (i = 1; i <= n[k]; ++i) for (j = i + 1; j <= n[k]; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n[k] % 2 ? a[(n[k] + 1) / 2] : (a[n[k] / 2] + a[n[k] / 2 + 1]) / 2
  }
  function first(k,   i, j, t, a) {  # the median processor time to the first page
    if (nf[k] == 0) return "-"
    for (i = 1; i <= nf[k]; ++i) a[i] = fc[k, i]
    for (i = 1; i <= nf[k]; ++i) for (j = i + 1; j <= nf[k]; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return sprintf("%.2f s", nf[k] % 2 ? a[(nf[k] + 1) / 2] : (a[nf[k] / 2] + a[nf[k] / 2 + 1]) / 2)
  }
  END {
    c = split(list, counts, " ")
    printf "| %-12s |", "run"
    for (j = 1; j <= c; ++j) printf " %6d files: ms/file, RSS, first page cpu, load |", counts[j]
    printf " largest / smallest |\n"
    for (i = 1; i <= kinds; ++i) {
      k = order[i]
      printf "| %-12s |", k
      for (j = 1; j <= c; ++j) {
        key = k " " counts[j]; m[j] = median(key)
        printf " %8.3f ms %7.1f MB %8s %5.1f |", m[j], rss[key] / 1024, first(key), load[key] / n[key]
      }
      printf " %18.2fx |\n", (m[1] > 0 ? m[c] / m[1] : 0)
    }
  }' "$results"
