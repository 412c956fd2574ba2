#!/usr/bin/env bash
# Rewrites the golden images in tests/raster/golden/ from the current build,
# e.g. after the CI image's FreeType changed how glyphs come out. Review the
# new PNGs before committing them.
#   scripts/update_golden.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j3 --target ek_raster_tests ek_window_tests ek_integration_tests ek_widgets_tests ek_styles_tests ek_presets_tests ek_editors_tests ek_setup_tests
EK_UPDATE_GOLDEN=1 ctest --test-dir "$build" -R Golden --output-on-failure
git status --short tests/raster/golden
