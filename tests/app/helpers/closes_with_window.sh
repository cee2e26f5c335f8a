#!/bin/sh
# Starts PROGRAM under a virtual X server of its own, waits for its window
# titled TITLE, asks that window to close as a window manager's close
# button or Alt+F4 does (WM_CLOSE sends WM_DELETE_WINDOW), and fails unless
# the program then ends by itself with status 0 within 30 s. Exit 77 when
# Xvfb or xdotool is not installed.
#
#   closes_with_window.sh WM_CLOSE TITLE PROGRAM [ARGUMENTS...]
set -eu
[ $# -ge 3 ] || { echo "usage: closes_with_window.sh WM_CLOSE TITLE PROGRAM [ARGUMENTS...]" >&2; exit 2; }
CLOSER=$1
TITLE=$2
shift 2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "closes_with_window: $tool is not installed (scripts/setup installs it)" >&2; exit 77; }
done
WORK=$(mktemp -d /tmp/velmoran-close.XXXXXX)
XPID=""
APID=""
cleanup() {
  [ -n "$APID" ] && kill "$APID" 2>/dev/null || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
# The server picks a free display and names it once it takes clients.
: >"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XPID=$!
i=0
until grep -q '^[0-9][0-9]*$' "$WORK/display"; do
  i=$((i + 1))
  if [ $i -gt 300 ] || ! kill -0 "$XPID" 2>/dev/null; then
    echo "closes_with_window: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$WORK/display")"
export DISPLAY
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
"$@" >"$WORK/app.log" 2>&1 &
APID=$!
WIN=""
i=0
while [ -z "$WIN" ] && [ $i -lt 120 ]; do
  WIN=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n1 || true)
  [ -n "$WIN" ] || sleep 0.5
  i=$((i + 1))
done
if [ -z "$WIN" ]; then
  echo "closes_with_window: no window \"$TITLE\" appeared" >&2; cat "$WORK/app.log" >&2; exit 1
fi
"$CLOSER" "$WIN"
i=0
while kill -0 "$APID" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$APID" 2>/dev/null; then
  echo "closes_with_window: the program still runs 30 s after its window was closed" >&2
  cat "$WORK/app.log" >&2
  exit 1
fi
status=0
wait "$APID" || status=$?
APID=""
echo "closes_with_window: the program ended with status $status $(( i / 10 )).$(( i % 10 )) s after its window was closed"
[ "$status" = 0 ] || { cat "$WORK/app.log" >&2; exit 1; }
exit 0
