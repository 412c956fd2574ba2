#!/usr/bin/env bash
# Exit latency of the setup program on the X11 host: from the walk's last step
# (the click that closes the last window) to the end of the process, for the
# installer and the installed uninstaller, each walked by examples/walk/ on a
# virtual X server under a fresh EK_SYSROOT. Prints one line per run and the
# median of each program.
#   bench/exit_latency.sh [build-dir] [runs]      (default: build, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
repo=$PWD
root=$(mktemp -d /tmp/ek-exit.XXXXXX)
source scripts/walk_servers.sh
finish() {
  stop_walk_servers
  rm -rf "$root"
}
trap finish EXIT

start_xvfb "$root"
export EK_WINDOW_HOST=x11
"$build/tools/ekpack" library --definition examples/sample/setup.xml --source examples/sample/product \
  --output "$root/payload.dat" --flags 7 >/dev/null
mkdir -p "$root/shots"
export EK_UI_SHOTS=$root/shots
start_note_server "$root/notes"

# Runs a program and prints the microseconds from the walk's next-to-last line
# (after it the walk clicks the button that closes the last window) to the
# program's end: the click's delivery, the close and the teardown.
measure() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
stamps = []
for line in p.stdout:
    if line.startswith(b"walk:"):
        stamps.append(time.monotonic())
last = stamps[-2] if len(stamps) >= 2 else None
p.wait()
end = time.monotonic()
print(int((end - last) * 1e6) if last is not None and p.returncode == 0 else -1)
PY
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
installs=() uninstalls=()
for run in $(seq "$runs"); do
  export EK_SYSROOT=$root/sysroot$run
  mkdir -p "$EK_SYSROOT/dl"
  "$build/tools/ekpack" sfx --program "$build/app/eksetup" --library "$root/payload.dat" \
    --output "$EK_SYSROOT/dl/SampleSynthSetup.exe" >/dev/null
  "$build/examples/ek_install_demo" --prepare-system >/dev/null
  i=$(EK_UI_SCRIPT=$repo/examples/walk/install.txt measure "$EK_SYSROOT/dl/SampleSynthSetup.exe")
  uninstaller=$(find "$EK_SYSROOT" -path "$EK_SYSROOT/dl" -prune -o -name setup.exe -print | head -n 1)
  u=$(cd "$(dirname "$uninstaller")" && EK_UI_SCRIPT=$repo/examples/walk/uninstall.txt measure "$uninstaller")
  echo "run $run: installer ${i} us, uninstaller ${u} us"
  installs+=("$i") uninstalls+=("$u")
done
echo "median: installer $(printf '%s\n' "${installs[@]}" | median) us, uninstaller $(printf '%s\n' "${uninstalls[@]}" | median) us"
