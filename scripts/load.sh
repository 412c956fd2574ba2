#!/usr/bin/env bash
# Keeps the processors busy for a while, to run tests on a loaded machine:
#   scripts/load.sh [seconds] [workers]      (60 s and twice the processors by default)
#   scripts/load.sh 600 & bash .ci/run
# The workers are plain shell busy loops at normal priority; all stop when the
# time is up or when this script is interrupted.
set -euo pipefail
seconds=${1:-60}
workers=${2:-$((2 * $(nproc)))}
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM
for _ in $(seq "$workers"); do
  bash -c 'while :; do :; done' &
  pids+=($!)
done
echo "load: $workers busy loops for $seconds s"
# Waited for in the background, so that a signal stops the loops at once
# (bash runs a trap only after a foreground command ends).
sleep "$seconds" &
pids+=($!)
wait $!
