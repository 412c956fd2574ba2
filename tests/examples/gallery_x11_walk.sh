#!/usr/bin/env bash
# Walks the gallery on a virtual X server of its own (ended by its process
# id): every window opened, acted on once and shot into SHOTS, one PNG per
# window, with the gallery's style library in place; then a walk naming an
# unknown window must end with exit code 3 and say which name it did not
# know, and a start with no display with 6. Exit 77 (skipped) when Xvfb is
# missing.
#   gallery_x11_walk.sh GALLERY WALK SHOTS
set -u
gallery=$1 walk=$2 shots=$3
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
rc=0
if [[ -s $work/display ]]; then
  export DISPLAY=":$(head -n1 "$work/display")"
  rm -rf "$shots" && mkdir -p "$shots" "$work/root"
  EK_SYSROOT=$work/root EK_UI_SCRIPT=$walk EK_UI_SHOTS=$shots "$gallery" 2>"$work/stderr" || { echo "the walk ended with $?"; rc=1; }
  cat "$work/stderr" >&2
  if grep -q 'style library is not in place' "$work/stderr"; then rc=1; fi
  for name in $(awk '$1 == "shot" { print $2 }' "$walk"); do
    [[ -s $shots/$name.png ]] || { echo "no picture $name.png"; rc=1; }
  done
  windows=$(awk '$1 == "open" { print $2 }' "$walk" | sort -u | wc -l)
  echo "$windows windows opened, $(ls "$shots" | wc -l) pictures in $shots"
  printf 'open envelope\nclose\nopen nosuchwindow\n' >"$work/unknown.txt"
  out=$(EK_SYSROOT=$work/root EK_UI_SCRIPT=$work/unknown.txt "$gallery" 2>&1)
  code=$?
  if [[ $code != 3 ]] || ! grep -q 'unknown window "nosuchwindow"' <<<"$out"; then
    echo "an unknown window ended the gallery with $code: $out"
    rc=1
  fi
  # No display: it ends as the installer does, with 6 and what was missing.
  out=$(DISPLAY= EK_SYSROOT=$work/root "$gallery" 2>&1)
  code=$?
  if [[ $code != 6 ]] || [[ $out != "Cannot open X display: DISPLAY is not set." ]]; then
    echo "no display ended the gallery with $code: $out"
    rc=1
  fi
else
  echo "Xvfb did not start"
  rc=1
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$work"
exit $rc
