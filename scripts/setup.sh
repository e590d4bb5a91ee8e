#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs what is missing, prepares the
# Wine prefix and configures the build. Safe to run again; skips what is done.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${KIVO_BUILD:-$ROOT/build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac

need_packages() {
  local missing=()
  command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-i686-posix)
  command -v wine >/dev/null || missing+=(wine wine64)
  [ -e /usr/lib/i386-linux-gnu/wine ] || dpkg -s wine32:i386 >/dev/null 2>&1 || missing+=(wine32:i386)
  command -v Xvfb >/dev/null || missing+=(xvfb)
  command -v xdotool >/dev/null || missing+=(xdotool)
  command -v xauth >/dev/null || missing+=(xauth)
  command -v xwd >/dev/null || missing+=(x11-apps)
  [ -x /usr/bin/convert ] || missing+=(imagemagick)
  [ -e /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ] || missing+=(fonts-wqy-microhei)
  # Wine's own fonts: Marlett draws the caption buttons.
  [ -e /usr/share/wine/fonts/marlett.ttf ] || missing+=(fonts-wine)
  [ -d /usr/src/googletest ] || missing+=(googletest)
  command -v cmake >/dev/null || missing+=(cmake)
  command -v python3 >/dev/null || missing+=(python3)
  command -v makensis >/dev/null || missing+=(nsis)
  command -v lnkinfo >/dev/null || missing+=(liblnk-utils)
  # The Unihan readings the pinyin table is made from.
  [ -e /usr/share/unicode/Unihan_Readings.txt.bz2 ] || missing+=(unicode-data)
  locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' || missing+=(locales)
  echo "${missing[@]:-}"
}

install_packages() {
  local missing
  missing=$(need_packages)
  if [ -n "$missing" ]; then
    echo "setup: installing $missing" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
      g++-mingw-w64-i686-posix wine wine32:i386 wine64 xvfb xdotool xauth x11-apps \
      imagemagick fonts-wqy-microhei fonts-wine locales googletest cmake python3 nsis liblnk-utils unicode-data >/dev/null
  fi
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
  fi
}

# Every Wine process of the project runs with these. No Mono or Gecko
# installers, and no menu builder: it would write entries for the prefix's
# shortcuts and file types into the Linux desktop's menus (~/.local/share,
# ~/.config/menus), which outlive the build folder.
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
export WINEDEBUG=-all
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A prefix counts as made only once this file is in it: written when its
# creation (or an update) has ended and what the tests need of it is there.
# The registry files appear while wineboot is still at work, so a run that
# was stopped during those 15 s, or another script started meanwhile, would
# otherwise take a half-made prefix for a made one.
PREFIX_MADE=.kivo-prefix-made

# The shell's link object, as the 32-bit programs see it: the shortcut tests
# and Kivo's dropped shortcuts go through it.
SHELL_LINK_CLASS='HKCR\CLSID\{00021401-0000-0000-C000-000000000046}\InprocServer32'

make_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setup: creating Wine prefix $WINEPREFIX (about 15 s)" >&2
    wineboot -i </dev/null >/dev/null 2>&1 8>&- || true
  else
    # Left half made: wineboot finishes what it had begun.
    echo "setup: finishing Wine prefix $WINEPREFIX" >&2
    wineboot -u </dev/null >/dev/null 2>&1 8>&- || true
  fi
  wineserver -w </dev/null >/dev/null 2>&1 8>&- || true
  if ! wine reg query "$SHELL_LINK_CLASS" /reg:32 </dev/null >/dev/null 2>&1 8>&- 9>&-; then
    echo "setup: the Wine prefix $WINEPREFIX was made without the shell's link object; remove it and run again" >&2
    return 1
  fi
  wineserver -w </dev/null >/dev/null 2>&1 8>&- || true
  touch "$WINEPREFIX/$PREFIX_MADE"
}

prepare_prefix() {
  mkdir -p "$BUILD_DIR" "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/$PREFIX_MADE" ]; then
    # One script makes it; another one waits here until it is made.
    exec 8>>"${WINEPREFIX%/}.lock"
    flock 8
    if [ ! -f "$WINEPREFIX/$PREFIX_MADE" ]; then
      make_prefix || { exec 8>&-; return 1; }
    fi
    exec 8>&-
  fi
  # The menu builder stays off in the prefix itself too, for Wine programs
  # started in it by hand without the environment above. (The server writes
  # user.reg later, so a second run may add the value again: harmless.)
  if [ -f "$WINEPREFIX/user.reg" ] && ! grep -q '^"winemenubuilder.exe"=""' "$WINEPREFIX/user.reg"; then
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f </dev/null >/dev/null 2>&1 9>&- || true
  fi
  # This Wine finds Marlett (the caption buttons' glyphs) only in the
  # prefix's own Fonts folder.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d "$fonts" ] && [ ! -e "$fonts/marlett.ttf" ] && [ -e /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
}

# Windows need an X display. Without $DISPLAY, starts an Xvfb of our own on a
# free display number and exports DISPLAY; KIVO_XVFB_PID is then its pid (to
# stop with stop_display), else empty.
KIVO_XVFB_PID=""
ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/kivo-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
  KIVO_XVFB_PID=$!
  local number
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "setup: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

stop_display() {
  if [ -n "$KIVO_XVFB_PID" ]; then
    kill "$KIVO_XVFB_PID" 2>/dev/null || true
    wait "$KIVO_XVFB_PID" 2>/dev/null || true
    KIVO_XVFB_PID=""
  fi
}

configure_build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
}

# Builds the named targets (all when none), with any CMake generator.
build() {
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}

# The prefix's Wine server, shared by the runs of test.sh and bench.sh. It must
# live as long as the runs do: a server that a test program starts when the
# old one is gone holds that test's output pipe, and ctest waits for it until
# the test's timeout. Each run holds a shared lock on wineserver.lock
# (descriptor 9) while it lasts; a run that finds no server starts a persistent
# one and notes its pid, and the last run to end stops that server. A server
# something else started is used as it is and left running.
KIVO_SERVER_LOCK=$BUILD_DIR/wineserver.lock
KIVO_SERVER_PID=$BUILD_DIR/wineserver.pid

# Pid of the Wine server of $WINEPREFIX (it works in a folder named after the
# prefix's device and inode); empty when none runs.
wine_server_pid() {
  local dev ino tag pid
  read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null) || return 0
  tag=$(printf 'server-%x-%x' "$dev" "$ino")
  for pid in $(pgrep wineserver); do
    case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
      */"$tag") echo "$pid"; return 0 ;;
    esac
  done
}

# Joins the prefix's server, starting one when none runs. Wine's processes get
# neither the lock nor the run's output, so they never keep either open.
use_wine_server() {
  exec 9>>"$KIVO_SERVER_LOCK"
  flock -s 9
  if [ -z "$(wine_server_pid)" ]; then
    wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
    # The server settles in its folder a moment after the command returns.
    local pid="" tries=0
    while [ -z "$pid" ] && [ $tries -lt 100 ]; do
      pid=$(wine_server_pid)
      [ -n "$pid" ] || sleep 0.1
      tries=$((tries + 1))
    done
    echo "$pid" >"$KIVO_SERVER_PID"
  fi
  wineboot </dev/null >/dev/null 2>&1 9>&- || true
}

# Leaves the server; the last run stops it if one of the runs started it.
release_wine_server() {
  [ -e /proc/$$/fd/9 ] || return 0
  if flock -x -n 9; then
    local ours
    ours=$(cat "$KIVO_SERVER_PID" 2>/dev/null || true)
    if [ -n "$ours" ] && [ "$ours" = "$(wine_server_pid)" ]; then
      wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
      timeout 30 wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
    fi
    rm -f "$KIVO_SERVER_PID"
  fi
  exec 9>&-
}

setup_all() {
  install_packages
  configure_build
  prepare_prefix
}
