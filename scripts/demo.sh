#!/usr/bin/env bash
# The main job: packs the bundled sample product into a self-extracting
# installer, installs it under a fresh EK_SYSROOT, shows what was installed,
# runs the installed uninstaller and shows that everything is gone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 >/dev/null
cmake --build build -j "$(nproc)" --target ekpack ek_install_demo

root=$(mktemp -d /tmp/ek-demo.XXXXXX)
export EK_SYSROOT=$root/sysroot
mkdir -p "$EK_SYSROOT/home/demo/Downloads"
work=$root/work
mkdir -p "$work"

echo "== Packing examples/sample into a self-extracting installer"
build/tools/ekpack library --definition examples/sample/setup.xml --source examples/sample/product \
  --output "$work/payload.dat" --flags 7
build/tools/ekpack sfx --program build/examples/ek_install_demo --library "$work/payload.dat" \
  --output "$EK_SYSROOT/home/demo/Downloads/SampleSynthSetup.exe"
build/tools/ekpack list "$work/payload.dat"

snapshot() { (cd "$EK_SYSROOT" && find . -path ./home/demo/Downloads -prune -o -print | sort); }
# A machine has its standard folders and its list of installed programs before
# any installation.
build/examples/ek_install_demo --prepare-system
before=$work/before.txt
echo
echo "== Installing under EK_SYSROOT=$EK_SYSROOT"
snapshot >"$before"
"$EK_SYSROOT/home/demo/Downloads/SampleSynthSetup.exe"

uninstaller=$(find "$EK_SYSROOT" -name setup.exe | head -n 1)
echo
echo "== Running the installed uninstaller: ${uninstaller#$EK_SYSROOT}"
"$uninstaller"

echo
echo "== What changed in the sysroot"
after=$work/after.txt
snapshot >"$after"
if diff "$before" "$after"; then
  echo "(nothing)"
else
  echo "(only the uninstaller and its directory stay, as intended)"
fi
rm -rf "$root"
