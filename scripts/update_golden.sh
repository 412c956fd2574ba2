#!/usr/bin/env bash
# Rewrites the golden images in tests/raster/golden/ from the current build,
# e.g. after the CI image's FreeType changed how glyphs come out. Review the
# new PNGs before committing them.
#   scripts/update_golden.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# Every suite that compares a painting with a golden image.
suites="app controls editors integration presets raster setup styleconfig styles widgets window"
targets=() regex=""
for suite in $suites; do
  targets+=("ek_${suite}_tests")
  regex+="${regex:+|}ek_${suite}_tests"
done
cmake --build "$build" -j3 --target "${targets[@]}"
EK_UPDATE_GOLDEN=1 ctest --test-dir "$build" -j3 -LE slow -R "^($regex)\\." --output-on-failure
git status --short tests/raster/golden
