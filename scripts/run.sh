#!/usr/bin/env bash
# Builds Kivo and runs it on a Wine desktop with a taskbar and tray, from the
# folder run/ (made with the example settings on first use). Uses $DISPLAY when
# set (a window opens holding the desktop); otherwise starts an Xvfb of its own
# and says how to look at it. Kivo's Exit command (or Ctrl-C) ends it.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
setup_all
if ! log=$(build Kivo 2>&1); then
  echo "$log" >&2
  exit 1
fi

RUN_DIR=${KIVO_RUN_DIR:-$ROOT/run}
mkdir -p "$RUN_DIR"
if [ ! -e "$RUN_DIR/Kivo.ini" ]; then
  cp "$ROOT/example/Kivo.example.ini" "$RUN_DIR/Kivo.ini"
  echo "run: made $RUN_DIR/Kivo.ini from example/Kivo.example.ini"
fi

own_display=""
if [ -z "${DISPLAY:-}" ]; then
  ensure_display
  own_display=1
  cat <<EOF
run: Kivo runs on its own X display $DISPLAY (no \$DISPLAY was set). To look at it:
  screenshot:  import -display $DISPLAY -window root kivo.png
  live view:   x11vnc -display $DISPLAY -localhost -nopw   (then a VNC viewer on localhost:5900)
  tray icon:   DISPLAY=$DISPLAY xdotool mousemove 1014 758 click 3   (1 = left button)
EOF
fi

cleanup() {
  [ -n "${explorer_pid:-}" ] && kill "$explorer_pid" 2>/dev/null || true
  [ -n "$own_display" ] && stop_display
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cd "$RUN_DIR"
echo "run: starting Kivo in $RUN_DIR (right-click the tray icon at the bottom right for the launcher menu)"
wine explorer /desktop=shell,1024x768 "$BUILD_DIR/Kivo.exe" </dev/null >/dev/null 2>&1 &
explorer_pid=$!
wait "$explorer_pid" || true
explorer_pid=""
