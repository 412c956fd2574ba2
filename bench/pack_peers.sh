#!/usr/bin/env bash
# ekpack beside the tools a maker could pack the same files with: the peers
# benches' product (bench/peers_common.sh, by default 300 MB in 554 files)
# packed by `ekpack library --flags 7`, by `tar -cjf` and by `tar -c | lbzip2
# -9`, on all processors and on one (taskset). Each round runs every side once,
# in an order that turns from round to round, so they share the machine's
# load. Prints one line per run, then a table: wall time (median and range),
# processor time over wall time, peak resident size, wall time over that of
# `tar -c | lbzip2` on as many processors, and the load average during the runs.
#   bench/pack_peers.sh [megabytes|tree[:files]] [rounds] [build-dir]   (300, 3, build)
# "tree" takes the real tree of bench/peers_common.sh (make_tree_product: a copy of
# /usr/share/doc, /usr/share/man and /usr/include made at run time), "tree:N" a
# sample of N files of it. The table gives files a second beside the wall time.
# EK_PEERS_DIR keeps the generated product between runs (default
# /tmp/ek-pack-peers); it is made again when the size differs.
# EK_PEERS_BASE names a second build directory (say, of the branch a change
# started from) whose ekpack packs the same product on the same processors,
# in the same rounds, as base-Np; its bytes must be the same.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/peers_common.sh
megabytes=${1:-300}
rounds=${2:-3}
build=${3:-build}
ekpack=$build/tools/ekpack
[[ -x $ekpack ]] || { echo "missing $ekpack: cmake --build $build --target ekpack" >&2; exit 1; }
have_lbzip2=1
command -v lbzip2 >/dev/null || { have_lbzip2=0; echo "lbzip2 is missing (apt-get install lbzip2): its rows are left out" >&2; }
processors=$(nproc)

data=${EK_PEERS_DIR:-/tmp/ek-pack-peers}
work=$(mktemp -d /tmp/ek-pack-peers-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [[ ! -f $data/stamp || $(cat "$data/stamp") != "$megabytes" ]]; then
  make_product "$data" "$megabytes"
  echo "$megabytes" >"$data/stamp"
fi
files=$(find "$data/product" -type f | wc -l)
bytes=$(du -sb "$data/product" | cut -f1)

# One timed run: label, output file, then the command. Appends "label wall
# user sys rss_kb load size" to the results and prints it.
results=$work/results.txt
run() {
  local label=$1 output=$2
  shift 2
  rm -f "$output"
  peers_timed_run "$label" "$@"
  local line
  line="$peers_line $(stat -c %s "$output")"
  echo "$line" >>"$results"
  echo "$line" | awk '{printf "  %-14s wall %6.2f s  cpu/wall %5.2f  rss %6.1f MB  load %s  %d MB\n", $1, $2, ($3 + $4) / ($2 > 0 ? $2 : 1), $5 / 1024, $6, $9 / 1048576}' >&2
}
all="0-$((processors - 1))"
pack=("$ekpack" library --definition "$data/setup.xml" --source "$data/product" --flags 7 --output)
sides=("ekpack-all" "ekpack-1" "tar-cjf")
base=${EK_PEERS_BASE:-}
if [[ -n $base ]]; then
  [[ -x $base/tools/ekpack ]] || { echo "missing $base/tools/ekpack" >&2; exit 1; }
  sides+=("base-all" "base-1")
fi
basepack=("$base/tools/ekpack" library --definition "$data/setup.xml" --source "$data/product" --flags 7 --output)
[[ $have_lbzip2 == 1 ]] && sides+=("lbzip2-all" "lbzip2-1")
echo "== uptime: $(uptime)" >&2
echo "== $files files, $((bytes >> 20)) MB; $processors processors; $rounds rounds" >&2
for ((r = 0; r < rounds; ++r)); do
  echo "== round $((r + 1))" >&2
  count=${#sides[@]}
  for ((k = 0; k < count; ++k)); do
    if ((r % 2 == 0)); then i=$(((k + r) % count)); else i=$(((count - 1 - k + r) % count)); fi
    case ${sides[$i]} in
      ekpack-all) run "ekpack-${processors}p" "$work/all.dat" taskset -c "$all" "${pack[@]}" "$work/all.dat" ;;
      ekpack-1) run ekpack-1p "$work/one.dat" taskset -c 0 "${pack[@]}" "$work/one.dat" ;;
      base-all) run "base-${processors}p" "$work/base.dat" taskset -c "$all" "${basepack[@]}" "$work/base.dat" ;;
      base-1) run base-1p "$work/base.dat" taskset -c 0 "${basepack[@]}" "$work/base.dat" ;;
      tar-cjf) run tar-cjf "$work/cjf.tar.bz2" taskset -c 0 tar -C "$data/product" -cjf "$work/cjf.tar.bz2" . ;;
      lbzip2-all) run "lbzip2-${processors}p" "$work/lb.tar.bz2" taskset -c "$all" \
        sh -c "tar -C '$data/product' -cf - . | lbzip2 -9 -n $processors >'$work/lb.tar.bz2'" ;;
      lbzip2-1) run lbzip2-1p "$work/lb1.tar.bz2" taskset -c 0 \
        sh -c "tar -C '$data/product' -cf - . | lbzip2 -9 -n 1 >'$work/lb1.tar.bz2'" ;;
    esac
  done
  # The packed bytes do not depend on the number of processors.
  if [[ -f $work/all.dat && -f $work/one.dat ]] && ! cmp -s "$work/all.dat" "$work/one.dat"; then
    echo "ekpack wrote different bytes on $processors processors and on one" >&2
    exit 1
  fi
  if [[ -f $work/all.dat && -f $work/base.dat ]] && ! cmp -s "$work/all.dat" "$work/base.dat"; then
    echo "ekpack wrote different bytes than the base build's" >&2
    exit 1
  fi
done

echo
echo "$files files, $((bytes >> 20)) MB, $processors processors, $rounds rounds"
echo "uptime after: $(uptime)"
awk -v np="$processors" -v files="$files" '
  { n[$1]++; w[$1, n[$1]] = $2; cpu[$1] += ($3 + $4) / ($2 > 0 ? $2 : 1); if ($5 > rss[$1]) rss[$1] = $5; load[$1] += $6; size[$1] = $9
    if (!($1 in seen)) { seen[$1] = 1; order[++kinds] = $1 } }
  function median(k,   i, j, t, a) {
    for (i = 1; i <= n[k]; ++i) a[i] = w[k, i]
    for (i = 1; i <= n[k]; ++i) for (j = i + 1; j <= n[k]; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    lo[k] = a[1]; hi[k] = a[n[k]]
    return n[k] % 2 ? a[(n[k] + 1) / 2] : (a[n[k] / 2] + a[n[k] / 2 + 1]) / 2
  }
  END {
    for (i = 1; i <= kinds; ++i) med[order[i]] = median(order[i])
    printf "| %-12s | %-22s | %-8s | %-10s | %-9s | %-8s | %-12s | %-11s | %-5s |\n", "run", "wall s (median, range)", "files/s", "cpu / wall", "peak RSS", "output", "vs lbzip2 Np", "vs tar -cjf", "load"
    printf "|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", "--------------", "------------------------", "----------", "------------", "-----------", "----------", "--------------", "-------------", "-------"
    for (i = 1; i <= kinds; ++i) {
      k = order[i]
      p = k; sub(/^[a-z0-9]*-/, "", p)
      peer = "lbzip2-" p
      vsl = (peer in med) ? sprintf("%.2fx", med[k] / med[peer]) : "-"
      vst = ("tar-cjf" in med) ? sprintf("%.2fx", med[k] / med["tar-cjf"]) : "-"
      printf "| %-12s | %6.2f (%6.2f-%6.2f) | %8.0f | %10.2f | %6.1f MB | %5.1f MB | %-12s | %-11s | %5.1f |\n", k, med[k], lo[k], hi[k], files / (med[k] > 0 ? med[k] : 1), cpu[k] / n[k], rss[k] / 1024, size[k] / 1048576, vsl, vst, load[k] / n[k]
    }
  }' "$results"
