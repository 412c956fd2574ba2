#!/usr/bin/env bash
# Runs the walk tests of the program suite on the X11 host under a virtual X
# server of their own on a free display, ended by its process id, then the
# demo on that display with an abort walk in the caller's environment, which
# the demo passes on: nothing installed, no uninstaller, the sysroot unchanged.
# Exit 77 (skipped) when Xvfb is missing.
set -u
suite=$1
here=$(cd "$(dirname "$0")" && pwd)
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
  display=":$(head -n1 "$file")"
  DISPLAY=$display EK_WINDOW_HOST=x11 "$suite" --gtest_brief=1 --gtest_filter='SetupWalkTest.*'
  rc=$?
  out=$(DISPLAY=$display EK_DEMO_WALK= EK_DEMO_BUILD=$EK_BINARY_DIR EK_UI_SCRIPT=$here/abort_walk.txt \
        EK_UI_SCRIPT_TIMEOUT=30 bash "$EK_SOURCE_DIR/scripts/demo.sh" 2>&1)
  demo=$?
  for line in "walk: answer yes: Are you sure you want to exit the installation." \
              "== Nothing was installed: the uninstaller is not run" "(nothing: the sysroot is unchanged)"; do
    if ! grep -qxF -- "$line" <<<"$out"; then
      echo "the aborted demo did not print: $line"
      rc=1
    fi
  done
  if [[ $demo != 0 ]] || grep -q "Running the installed uninstaller" <<<"$out"; then
    echo "the aborted demo ended with $demo or ran the uninstaller"
    rc=1
  fi
  [[ $rc == 0 ]] || echo "$out"
else
  echo "Xvfb did not start"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -f "$file"
exit $rc
