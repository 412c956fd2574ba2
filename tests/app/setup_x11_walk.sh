#!/usr/bin/env bash
# Runs the walk tests of the program suite on the X11 host under a virtual X
# server of their own on a free display, ended by its process id. Exit 77
# (skipped) when Xvfb is missing.
set -u
suite=$1
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" 2>/dev/null &
pid=$!
for _ in $(seq 100); do [[ -s $file ]] && break; sleep 0.1; done
rc=1
if [[ -s $file ]]; then
  DISPLAY=":$(head -n1 "$file")" EK_WINDOW_HOST=x11 "$suite" --gtest_brief=1 --gtest_filter='SetupWalkTest.*'
  rc=$?
else
  echo "Xvfb did not start"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -f "$file"
exit $rc
