#!/usr/bin/env bash
# Refreshes the README's pictures of the installer (docs/images/): runs the
# demo's walk on a virtual X server and keeps the shot of each wizard page and
# of the uninstall window.
#   scripts/update_readme_images.sh [--check] [BUILD]
#     BUILD: a build folder with ekpack, eksetup and ek_install_demo (build)
#     --check: changes nothing; names each picture that differs from the
#              walk's shot and exits 1 when one does (the CTest readme_images)
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi
build=${1:-build}
shots=$(mktemp -d /tmp/ek-readme-shots.XXXXXX)
trap 'rm -rf "$shots"' EXIT
EK_DEMO_BUILD=$build EK_DEMO_WALK=1 EK_DEMO_SHOTS=$shots bash scripts/demo.sh >"$shots/demo.log" 2>&1 ||
  { cat "$shots/demo.log"; echo "the demo's walk failed" >&2; exit 1; }
pages=(01-introduction 03-licence 05-configuration 06-components 07-directories 08-processing 09-success 10-uninstall)
if [[ $check == 1 ]]; then
  stale=0
  for page in "${pages[@]}"; do
    if ! cmp -s "$shots/$page.png" "docs/images/${page#??-}.png"; then
      echo "docs/images/${page#??-}.png differs from what the build draws now" >&2
      stale=1
    fi
  done
  if [[ $stale == 1 ]]; then
    echo "refresh them with scripts/update_readme_images.sh $build" >&2
    exit 1
  fi
  echo "the README's pictures are what the build draws"
  exit 0
fi
mkdir -p docs/images
for page in "${pages[@]}"; do
  cp "$shots/$page.png" "docs/images/${page#??-}.png"
done
du -ch docs/images/*.png | tail -n 1
