#!/usr/bin/env bash
# Builds Kivo and runs it on a Wine desktop with a taskbar and tray, from the
# folder run/ (made from the example settings on first use, plus entries for
# programs of the Wine desktop). Uses $DISPLAY when set (a window opens holding
# the desktop); otherwise starts an Xvfb of its own and says how to look at it.
# Runs in a Wine prefix of its own, so a test run never ends this session.
# Kivo's 退出 ends it once the programs started from Kivo have ended too;
# Ctrl-C ends them all at once.
#   scripts/run.sh            from run/ (KIVO_RUN_DIR=folder: from that folder)
#   scripts/run.sh --empty    from an empty folder, build/run-empty, emptied at each start
# KIVO_RUN_PREFIX=folder: another Wine prefix than build/run-prefix.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

empty=""
case "${1:-}" in
  "") ;;
  --empty) empty=1 ;;
  *) echo "usage: scripts/run.sh [--empty]" >&2; exit 2 ;;
esac

echo "run: checking the packages Kivo needs (installs what is missing)"
install_packages
echo "run: building Kivo.exe in $BUILD_DIR"
configure_build
if ! log=$(build Kivo 2>&1); then
  echo "$log" >&2
  exit 1
fi

export WINEPREFIX=${KIVO_RUN_PREFIX:-$BUILD_DIR/run-prefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "run: first start: the Wine prefix of run.sh is made now, once (up to a minute)"
fi
prepare_prefix

RUN_DIR=${KIVO_RUN_DIR:-$ROOT/run}
if [ -n "$empty" ]; then
  RUN_DIR=$BUILD_DIR/run-empty
  rm -rf "$RUN_DIR"
fi
mkdir -p "$RUN_DIR"
if [ -n "$empty" ]; then
  echo "run: starting from the empty folder $RUN_DIR: the menus are empty until you add items"
elif [ ! -e "$RUN_DIR/Kivo.ini" ]; then
  # Kivo.ini is GBK like the example; the Wine desktop's own programs come last.
  {
    cat "$ROOT/example/Kivo.example.ini"
    iconv -f UTF-8 -t GBK <<'EOF' | sed 's/$/\r/'

; Added by scripts/run.sh: programs of the Wine desktop.
[Wine 文件管理器]
cmd=C:\windows\system32\winefile.exe
tag=文件

[Wine 注册表编辑器]
cmd=C:\windows\regedit.exe
tag=系统
EOF
  } >"$RUN_DIR/Kivo.ini"
  echo "run: made $RUN_DIR/Kivo.ini from example/Kivo.example.ini"
fi

# True when a Wine server serves the prefix (its working directory is named
# after the prefix's device and inode).
server_running() {
  local tag pid
  tag=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
  for pid in /proc/[0-9]*; do
    [ "$(cat "$pid/comm" 2>/dev/null)" = wineserver ] || continue
    case "$(readlink "$pid/cwd" 2>/dev/null)" in *"/$tag") return 0 ;; esac
  done
  return 1
}

# The display the prefix's "shell" desktop is open on; empty when it is not open.
desktop_display() {
  local pid env
  for pid in /proc/[0-9]*; do
    case "$( { tr '\0' ' ' <"$pid/cmdline"; } 2>/dev/null)" in
      *'explorer.exe /desktop=shell,'*) ;;
      *) continue ;;
    esac
    env=$( { tr '\0' '\n' <"$pid/environ"; } 2>/dev/null) || continue
    grep -qxF "WINEPREFIX=$WINEPREFIX" <<<"$env" || continue
    sed -n 's/^DISPLAY=//p' <<<"$env" | head -n 1
    return 0
  done
}

# Kivo's process: the built Kivo.exe running in the run folder.
kivo_pid() {
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(tr '\0' '\n' 2>/dev/null <"$pid/cmdline" | head -n 1)" = "$BUILD_DIR/Kivo.exe" ] || continue
    [ "$(readlink "$pid/cwd" 2>/dev/null)" = "$(cd "$RUN_DIR" && pwd -P)" ] || continue
    echo "${pid#/proc/}"
    return 0
  done
  return 1
}

# The prefix has one desktop: opened on another display, Kivo would show there.
other=$(desktop_display)
if [ -n "$other" ] && [ "$other" != "${DISPLAY:-}" ]; then
  cat >&2 <<EOF
run: the Wine desktop of $WINEPREFIX is already open on display $other
     (another scripts/run.sh?), so Kivo would not show here. Look at that display, end
     that run (Kivo's 退出, or Ctrl-C there), or end the prefix's programs with
       WINEPREFIX=$WINEPREFIX wineserver -k
     or run with KIVO_RUN_PREFIX=another-folder.
EOF
  exit 1
fi

own_display=""
if [ -z "${DISPLAY:-}" ]; then
  ensure_display
  own_display=1
fi
own_server=""
server_running || own_server=1

cleanup() {
  if [ -n "$own_server" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
  [ -n "$own_display" ] && stop_display
  return 0
}
trap cleanup EXIT
trap 'echo; echo "run: ending Kivo, the programs it started and the Wine desktop"; exit 130' INT TERM

cd "$RUN_DIR"
echo "run: starting Kivo in $RUN_DIR on display $DISPLAY"
wine explorer /desktop=shell,1024x768 "$BUILD_DIR/Kivo.exe" </dev/null >/dev/null 2>&1 &

deadline=$((SECONDS + 120))
until pid=$(kivo_pid); do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "run: Kivo did not start within 120 s" >&2
    exit 1
  fi
  sleep 0.5
done

echo "run: Kivo runs (its icon is at the right end of the Wine taskbar, at the bottom)."
echo "     Right click: the launcher menu. Left click: Kivo's commands (退出 quits)."
echo "     Settings: edit $RUN_DIR/Kivo.ini (GBK) and choose 载入."
if [ -n "$own_display" ]; then
  cat <<EOF
run: no \$DISPLAY was set, so the desktop is on an X display of its own, $DISPLAY. To look at it:
  screenshot:  import -display $DISPLAY -window root kivo.png
  tray icon:   DISPLAY=$DISPLAY xdotool mousemove 1013 757 click 3   (click 1: the left button)
  menu keys:   DISPLAY=$DISPLAY xdotool key Down Return
EOF
fi

while [ -e "/proc/$pid" ]; do
  sleep 0.5
done
echo "run: Kivo has ended. The Wine desktop closes when every program started from Kivo"
echo "     has ended too (Ctrl-C ends them now)."
wineserver -w </dev/null >/dev/null 2>&1 || true
echo "run: done"
