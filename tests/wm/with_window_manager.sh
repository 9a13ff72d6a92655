#!/usr/bin/env bash
# Runs a command on a private Xvfb display with the openbox window manager, then stops both.
#
#   tests/wm/with_window_manager.sh [--screen WxH] COMMAND [ARGS...]
#
# The display number is the first free one from 90 on. The command's exit status is returned.
set -uo pipefail

screen=1600x1000
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi

for tool in Xvfb openbox xprop xdotool; do
  command -v "$tool" >/dev/null || { echo "with_window_manager: $tool is missing" >&2; exit 2; }
done

runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$runtime"
}
trap cleanup EXIT

# A display is free when neither its lock file nor its socket exists; Xvfb may still lose a race
# with another run, so a display whose server does not come up is given up for the next one.
display=
for number in $(seq 90 189); do
  [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
  Xvfb ":$number" -noreset -nolisten tcp -screen 0 "${screen}x24" >"$runtime/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    xprop -display ":$number" -root >/dev/null 2>&1 && { display=":$number"; break; }
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if [ -n "$display" ]; then pids+=("$xvfb"); break; fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
done
[ -n "$display" ] || { echo "with_window_manager: no display came up" >&2; cat "$runtime/xvfb.log" >&2; exit 2; }
export DISPLAY=$display

openbox --sm-disable >"$runtime/openbox.log" 2>&1 &
pids+=("$!")
# The window manager is ready once it has announced itself on the root window.
for _ in $(seq 200); do
  [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]] && break
  sleep 0.05
done
[[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]] ||
  { echo "with_window_manager: openbox did not start" >&2; cat "$runtime/openbox.log" >&2; exit 2; }

# Under AddressSanitizer: libxkbcommon-x11 copies X keymap names with strndup from buffers that
# hold no terminating NUL within the copied length, which the strndup interceptor reports as an
# overflow inside that library when Qt's xcb plugin connects. Only that interceptor is turned off.
# Two allocations of libraries outside Quorvel are never freed either: one of libdbus (Qt asks
# the session bus for desktop settings) and one of the OpenGL driver that the xcb plugin loads.
# The window-manager tests need neither a bus nor OpenGL (the web view suites, which need
# OpenGL, are not run under the sanitizers), so both are left out there.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_strndup=0"
  export QT_XCB_GL_INTEGRATION=none DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
fi

"$@"
