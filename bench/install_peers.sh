#!/usr/bin/env bash
# The real packed installer beside the tools a user could pick instead: a
# generated bzip2 product (554 files, by default 300 MB: a few large files and
# hundreds of small ones, text-like and binary, compressible but not trivially)
# packed by ekpack into a self-extracting eksetup, installed by walking the
# wizard headless under a fresh EK_SYSROOT, and timed from start to end beside
# `tar -xjf` and `lbzip2 -dc | tar -x` of the same files. Each round runs every
# side once, in an order that turns from round to round, so they share the
# machine's load; every side is pinned with taskset (the one-processor sides to
# processor 0, the others to as many as they name). Prints one line per run,
# then a table: wall time (median and range), processor time over wall time,
# peak resident size, the wall and processor time until the first page
# (medians), wall time over that of `tar -xjf` and of `lbzip2 -dc | tar -x`,
# and the load average during the runs; `uptime` before and after.
#   bench/install_peers.sh [megabytes|tree[:files]] [rounds] [build-dir]   (300, 2, build)
# "tree" takes the real tree of bench/peers_common.sh (make_tree_product: a copy of
# /usr/share/doc, /usr/share/man and /usr/include made at run time), "tree:N" a
# sample of N files of it. The table gives files a second beside the wall time.
# EK_PEERS_DIR keeps the generated product between runs (default
# /tmp/ek-install-peers); it is made again when the size differs.
# EK_PEERS_BASE names a second build directory (say, of the branch a change
# started from) whose eksetup runs the same payload on the same processor
# counts, in the same rounds, as base-Np.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/peers_common.sh
megabytes=${1:-300}
rounds=${2:-2}
build=${3:-build}
repo=$PWD
for tool in "$build/tools/ekpack" "$build/app/eksetup"; do
  [[ -x $tool ]] || { echo "missing $tool: cmake --build $build --target ekpack eksetup" >&2; exit 1; }
done
have_lbzip2=1
command -v lbzip2 >/dev/null || { have_lbzip2=0; echo "lbzip2 is missing (apt-get install lbzip2): its rows are left out" >&2; }
processors=$(nproc)

data=${EK_PEERS_DIR:-/tmp/ek-install-peers}
work=$(mktemp -d /tmp/ek-peers-run.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The product, its tarball and its installer, made once for a size.
if [[ ! -f $data/stamp || $(cat "$data/stamp") != "$megabytes" ]]; then
  make_product "$data" "$megabytes"
  "$build/tools/ekpack" library --definition "$data/setup.xml" --source "$data/product" \
    --output "$data/payload.dat" --flags 7 >/dev/null
  if [[ $have_lbzip2 == 1 ]]; then
    tar -C "$data/product" -cf - . | lbzip2 -9 >"$data/product.tar.bz2"
  else
    tar -C "$data/product" -cjf "$data/product.tar.bz2" .
  fi
  echo "$megabytes" >"$data/stamp"
fi
"$build/tools/ekpack" sfx --program "$build/app/eksetup" --library "$data/payload.dat" \
  --output "$work/PeersBenchSetup.exe" >/dev/null
base=${EK_PEERS_BASE:-}
if [[ -n $base ]]; then
  [[ -x $base/app/eksetup ]] || { echo "missing $base/app/eksetup" >&2; exit 1; }
  "$build/tools/ekpack" sfx --program "$base/app/eksetup" --library "$data/payload.dat" \
    --output "$work/BaseSetup.exe" >/dev/null
fi
peers_install_walk "$work/walk.txt"
files=$(find "$data/product" -type f | wc -l)
bytes=$(du -sb "$data/product" | cut -f1)
packed=$(stat -c %s "$data/payload.dat")

# One timed run: label, then the command. Appends "label wall user sys rss_kb
# load" to the results and prints it.
results=$work/results.txt
run() {
  local label=$1
  shift
  rm -rf "$work/out" "$work/sysroot"
  mkdir -p "$work/out" "$work/sysroot"
  peers_timed_run "$label" "$@"
  echo "$peers_line" >>"$results"
  echo "$peers_line" | awk '{printf "  %-18s wall %6.2f s  cpu/wall %5.2f  rss %6.1f MB  first page %s s (cpu %s s)  load %s\n", $1, $2, ($3 + $4) / ($2 > 0 ? $2 : 1), $5 / 1024, $7, $8, $6}' >&2
}
# The installer on the processors of a taskset list.
setup=(env EK_SYSROOT="$work/sysroot" EK_WINDOW_HOST=headless EK_UI_SCRIPT="$work/walk.txt" EK_UI_SCRIPT_TIMEOUT=600 taskset -c)
checked=0
check_install() {  # the first install is compared with the product
  [[ $checked == 1 ]] && return
  checked=1
  local installed differences
  installed=$(find "$work/sysroot" -type d -name "Peers Bench" | head -n1)
  # The installer adds its own setup.exe and setup.state beside the product.
  differences=$( (diff -rq "$data/product" "${installed:-/nonexistent}" 2>&1 || true) |
    grep -v "^Only in $installed: setup\.\(exe\|state\)$" || true)
  if [[ -z $installed || -n $differences ]]; then
    echo "$differences" >&2
    echo "the installed files differ from the product" >&2
    exit 1
  fi
}

sides=("eksetup-all" "tar-xjf" "eksetup-1" "eksetup-2" "eksetup-4")
[[ $have_lbzip2 == 1 ]] && sides+=("lbzip2-all")
[[ -n $base ]] && sides+=("base-all" "base-1" "base-2" "base-4")
all="0-$((processors - 1))"
echo "== uptime: $(uptime)" >&2
echo "== $files files, $((bytes >> 20)) MB, payload $((packed >> 20)) MB; $processors processors; $rounds rounds" >&2
for ((r = 0; r < rounds; ++r)); do
  echo "== round $((r + 1))" >&2
  count=${#sides[@]}
  for ((k = 0; k < count; ++k)); do
    # Each round starts one side later and runs them the other way round.
    if ((r % 2 == 0)); then i=$(((k + r) % count)); else i=$(((count - 1 - k + r) % count)); fi
    case ${sides[$i]} in
      eksetup-all) run "eksetup-${processors}p" "${setup[@]}" "$all" "$work/PeersBenchSetup.exe"; check_install ;;
      eksetup-1) run eksetup-1p "${setup[@]}" 0 "$work/PeersBenchSetup.exe" ;;
      eksetup-2) if ((processors > 2)); then run eksetup-2p "${setup[@]}" 0-1 "$work/PeersBenchSetup.exe"; fi ;;
      eksetup-4) if ((processors > 4)); then run eksetup-4p "${setup[@]}" 0-3 "$work/PeersBenchSetup.exe"; fi ;;
      tar-xjf) run tar-xjf taskset -c 0 tar -xjf "$data/product.tar.bz2" -C "$work/out" ;;
      base-all) run "base-${processors}p" "${setup[@]}" "$all" "$work/BaseSetup.exe" ;;
      base-1) run base-1p "${setup[@]}" 0 "$work/BaseSetup.exe" ;;
      base-2) if ((processors > 2)); then run base-2p "${setup[@]}" 0-1 "$work/BaseSetup.exe"; fi ;;
      base-4) if ((processors > 4)); then run base-4p "${setup[@]}" 0-3 "$work/BaseSetup.exe"; fi ;;
      lbzip2-all) run "lbzip2-${processors}p" taskset -c "$all" sh -c "lbzip2 -dc -n $processors '$data/product.tar.bz2' | tar -x -C '$work/out'" ;;
    esac
  done
done

echo
echo "$files files, $((bytes >> 20)) MB ($((packed >> 20)) MB packed), $processors processors, $rounds rounds"
echo "uptime after: $(uptime)"
awk -v files="$files" -v np="$processors" '
  { n[$1]++; w[$1, n[$1]] = $2; if ($7 != "-") { nf[$1]++; fw[$1, nf[$1]] = $7; fc[$1, nf[$1]] = $8 } cpu[$1] += ($3 + $4) / ($2 > 0 ? $2 : 1); if ($5 > rss[$1]) rss[$1] = $5; load[$1] += $6
    if (!($1 in seen)) { seen[$1] = 1; order[++kinds] = $1 } }
  function median(k,   i, j, t, a) {
    for (i = 1; i <= n[k]; ++i) a[i] = w[k, i]
    for (i = 1; i <= n[k]; ++i) for (j = i + 1; j <= n[k]; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    lo[k] = a[1]; hi[k] = a[n[k]]
    return n[k] % 2 ? a[(n[k] + 1) / 2] : (a[n[k] / 2] + a[n[k] / 2 + 1]) / 2
  }
  function middle(v, k, count,   i, j, t, a) {  # the median of v[k, 1..count]
    for (i = 1; i <= count; ++i) a[i] = v[k, i]
    for (i = 1; i <= count; ++i) for (j = i + 1; j <= count; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return count % 2 ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
  }
  END {
    for (i = 1; i <= kinds; ++i) med[order[i]] = median(order[i])
    printf "| %-14s | %-22s | %-8s | %-10s | %-9s | %-19s | %-9s | %-11s | %-5s |\n", "run", "wall s (median, range)", "files/s", "cpu / wall", "peak RSS", "first page s (cpu)", "vs tar -xjf", "vs lbzip2 Np", "load"
    printf "|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", "----------------", "------------------------", "----------", "------------", "-----------", "---------------------", "-------------", "--------------", "-------"
    lb = "lbzip2-" np "p"
    for (i = 1; i <= kinds; ++i) {
      k = order[i]
      ratio = ("tar-xjf" in med) ? sprintf("%.2fx", med[k] / med["tar-xjf"]) : "-"
      vsl = (lb in med) ? sprintf("%.2fx", med[k] / med[lb]) : "-"
      first = nf[k] > 0 ? sprintf("%.2f (%.2f)", middle(fw, k, nf[k]), middle(fc, k, nf[k])) : "-"
      printf "| %-14s | %6.2f (%6.2f-%6.2f) | %8.0f | %10.2f | %6.1f MB | %-19s | %-11s | %-12s | %5.1f |\n", k, med[k], lo[k], hi[k], files / (med[k] > 0 ? med[k] : 1), cpu[k] / n[k], rss[k] / 1024, first, ratio, vsl, load[k] / n[k]
    }
    if (("eksetup-2p" in rss) && ("eksetup-4p" in rss)) printf "\neksetup peak RSS over its 2-processor figure: %.1f MB with 4 processors", (rss["eksetup-4p"] - rss["eksetup-2p"]) / 1024
    for (i = 1; i <= kinds; ++i) if (order[i] ~ /^eksetup-[0-9]+p$/) {
      p = substr(order[i], 9) + 0
      if (p > 4) printf ", %.1f MB with %d (%.1f MB per added pair)", (rss[order[i]] - rss["eksetup-2p"]) / 1024, p, (rss[order[i]] - rss["eksetup-2p"]) / 1024 / ((p - 2) / 2)
    }
    if ("eksetup-2p" in rss) printf "\n"
  }' "$results"
