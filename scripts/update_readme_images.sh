#!/usr/bin/env bash
# Refreshes the README's pictures of the installer (docs/images/): runs the
# demo's walk on a virtual X server and keeps the shot of each wizard page and
# of the uninstall window.
#   scripts/update_readme_images.sh [BUILD]   BUILD: a build folder with ekpack,
#                                             eksetup and ek_install_demo (build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shots=$(mktemp -d /tmp/ek-readme-shots.XXXXXX)
trap 'rm -rf "$shots"' EXIT
EK_DEMO_BUILD=$build EK_DEMO_WALK=1 EK_DEMO_SHOTS=$shots bash scripts/demo.sh >"$shots/demo.log" 2>&1 ||
  { cat "$shots/demo.log"; echo "the demo's walk failed" >&2; exit 1; }
mkdir -p docs/images
for page in 01-introduction 03-licence 05-configuration 06-components 07-directories 08-processing 09-success \
            10-uninstall; do
  cp "$shots/$page.png" "docs/images/${page#??-}.png"
done
du -ch docs/images/*.png | tail -n 1
