#!/usr/bin/env bash
# Runs the command blocks (```sh) of one README section, in order, in one
# shell that stops at the first failing command:
#   scripts/readme_commands.sh BUILD [SECTION [CHECKS]]
#   SECTION: "Ship your own product"
# The blocks run as a reader runs them in the checkout, here a scratch copy of
# it whose build/ is BUILD, with HOME a scratch folder; both are removed after.
# CHECKS, a bash file, is sourced in that shell before the first block, and
# its function readme_after_block is called with the block's number (from 1)
# after each block. EK_DOC names another page of the checkout to run (a path
# relative to it, e.g. docs/update-server.md). EK_DOC_RUNS=n runs the blocks
# n times in a row with the one HOME, as a reader runs them again in the
# folders the first run left (each run a shell of its own, in the checkout).
set -euo pipefail
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: skipped"
  exit 77
fi
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: scripts/readme_commands.sh BUILD [SECTION]}" && pwd)
section=${2:-Ship your own product}
checks=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}
doc=${EK_DOC:-README.md}
blocks=$(awk -v want="$section" -v checks="$checks" '
  /^#+ / { heading = $0; sub(/^#+ /, "", heading); level = index($0, " ") - 1
           if (inside && level <= depth) inside = 0
           if (heading == want) { inside = 1; depth = level } next }
  inside && /^```sh$/ { code = 1; next }
  code && /^```$/ { code = 0; if (checks != "") print "readme_after_block " ++n; next }
  code { print }' "$here/$doc")
if [[ -z $blocks ]]; then
  echo "$doc has no command blocks in \"$section\"" >&2
  exit 1
fi
scratch=$(mktemp -d /tmp/ek-readme.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/checkout" "$scratch/home"
ln -s "$build" "$scratch/checkout/build"
ln -s "$here/scripts" "$scratch/checkout/scripts"
cd "$scratch/checkout"
[[ -z $checks ]] || blocks="source $(printf %q "$checks")
$blocks"
runs=${EK_DOC_RUNS:-1}
for run in $(seq "$runs"); do
  echo "=== run $run of $runs ==="
  (cd "$scratch/checkout" && HOME=$scratch/home bash -euo pipefail -x -c "$blocks")
done
echo "the commands of \"$section\" ran $runs time(s)"
