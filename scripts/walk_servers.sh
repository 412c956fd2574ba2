# Sourced by the scripts that walk the setup program on a virtual X server:
# start_xvfb DIR starts Xvfb on a free display (exports DISPLAY, sets
# xvfb_pid); start_note_server DIR starts the feedback-note server (exports
# EK_NOTE_SERVER, sets server_pid); stop_walk_servers ends both.
xvfb_pid=
server_pid=

start_xvfb() {
  if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed (scripts/deps.sh installs it)" >&2
    return 1
  fi
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $1/display ]] && break; sleep 0.1; done
  if [[ ! -s $1/display ]]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$1/display")"
}

start_note_server() {
  mkdir -p "$1"
  python3 scripts/note_server.py 0 "$1" &
  server_pid=$!
  for _ in $(seq 100); do [[ -s $1/port ]] && break; sleep 0.1; done
  if [[ ! -s $1/port ]]; then
    echo "The note server did not start" >&2
    return 1
  fi
  export EK_NOTE_SERVER="127.0.0.1:$(cat "$1/port")"
}

stop_walk_servers() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
