#!/usr/bin/env bash
# The main job: packs the bundled sample product into the self-extracting
# installer program eksetup, installs it under a fresh EK_SYSROOT through the
# wizard, runs the installed uninstaller with its window and compares the
# sysroot with its state before.
#
# With a display (and EK_DEMO_WALK unset) the person walks the windows. Without
# one, or with EK_DEMO_WALK=1, the walks in examples/walk/ drive them on a
# virtual X server and take a screenshot of every page into the output folder
# (EK_DEMO_SHOTS, else a fresh temporary folder), which stays after the run.
#
# EK_DEMO_BUILD names a build folder whose programs are used as they are
# (no packages installed, nothing built): the tests run the demo so.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${EK_DEMO_BUILD:-}
if [[ -z $build ]]; then
  bash scripts/deps.sh
  build=build
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 >/dev/null
  cmake --build build -j "$(nproc)" --target ekpack eksetup ek_install_demo
fi

repo=$PWD
root=$(mktemp -d /tmp/ek-demo.XXXXXX)
source scripts/walk_servers.sh
finish() {
  stop_walk_servers
  rm -rf "$root"
}
trap finish EXIT

export EK_SYSROOT=$root/sysroot
downloads=$EK_SYSROOT/home/demo/Downloads
mkdir -p "$downloads"
work=$root/work
mkdir -p "$work"

walk=0
if [[ -z ${DISPLAY:-} || ${EK_DEMO_WALK:-} == 1 ]]; then walk=1; fi
if [[ $walk == 1 ]]; then
  shots=${EK_DEMO_SHOTS:-$(mktemp -d /tmp/ek-demo-shots.XXXXXX)}
  mkdir -p "$shots"
  shots=$(cd "$shots" && pwd)
fi

echo "== Packing examples/sample into a self-extracting installer"
"$build/tools/ekpack" library --definition examples/sample/setup.xml --source examples/sample/product \
  --output "$work/payload.dat" --flags 7
"$build/tools/ekpack" sfx --program "$build/app/eksetup" --library "$work/payload.dat" \
  --output "$downloads/SampleSynthSetup.exe"
"$build/tools/ekpack" list "$work/payload.dat"

snapshot() { (cd "$EK_SYSROOT" && find . -path ./home/demo/Downloads -prune -o -print | sort); }
# A machine has its standard folders before any installation.
"$build/examples/ek_install_demo" --prepare-system
before=$work/before.txt
snapshot >"$before"

if [[ $walk == 1 ]]; then
  # A virtual X server on a free display and the note server, ended by their
  # process ids.
  start_xvfb "$work" || exit 1
  export EK_WINDOW_HOST=x11 EK_UI_SHOTS=$shots
  start_note_server "$work/notes" || exit 1
fi

status=0
echo
echo "== Installing under EK_SYSROOT=$EK_SYSROOT"
if [[ $walk == 1 ]]; then
  echo "(walked by examples/walk/install.txt on the virtual display $DISPLAY)"
  EK_UI_SCRIPT=$repo/examples/walk/install.txt "$downloads/SampleSynthSetup.exe" || { echo "The install walk failed (exit $?)"; status=1; }
else
  echo "(the wizard opens on $DISPLAY)"
  # Exit status 2: the user cancelled, which is no fault of the demo.
  "$downloads/SampleSynthSetup.exe" || { code=$?; echo "The installer ended with exit code $code"; [[ $code == 2 ]] || status=1; }
fi

uninstaller=$(find "$EK_SYSROOT" -path "$downloads" -prune -o -name setup.exe -print | head -n 1)
if [[ -z $uninstaller ]]; then
  echo
  echo "== Nothing was installed: the uninstaller is not run"
else
  echo
  echo "== Running the installed uninstaller: ${uninstaller#$EK_SYSROOT}"
  if [[ $walk == 1 ]]; then
    (cd "$(dirname "$uninstaller")" && EK_UI_SCRIPT=$repo/examples/walk/uninstall.txt "$uninstaller") ||
      { echo "The uninstall walk failed (exit $?)"; status=1; }
  else
    (cd "$(dirname "$uninstaller")" && "$uninstaller") ||
      { code=$?; echo "The uninstaller ended with exit code $code"; [[ $code == 2 ]] || status=1; }
  fi
fi

echo
echo "== What changed in the sysroot"
after=$work/after.txt
snapshot >"$after"
# Nothing of the installation may stay, the uninstaller included.
if diff "$before" "$after"; then
  echo "(nothing: the sysroot is unchanged)"
else
  echo "(the lines above stay after the uninstallation)"
  status=1
fi

if [[ $walk == 1 ]]; then
  echo
  echo "== The feedback note the server received"
  if [[ -s $work/notes/notes.txt ]]; then cat "$work/notes/notes.txt"; else echo "(none)"; fi
  echo "== Screenshots in $shots"
  ls "$shots"
fi
exit $status
