#!/usr/bin/env bash
# Runs a command on a private session bus with the accessibility bus started on it, as on a
# desktop with a screen reader: Qt's AT-SPI bridge is then active and hands accessibility events
# on (without it Qt drops them, also to an installed update handler).
#
#   tests/wm/with_accessibility_bus.sh COMMAND [ARGS...]
#
# Meant to run inside tests/wm/with_window_manager.sh, which chooses the display.
set -uo pipefail

for tool in dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || { echo "with_accessibility_bus: $tool is missing" >&2; exit 2; }
done

if [ -z "${QUORVEL_ACCESSIBILITY_BUS:-}" ]; then
  exec env QUORVEL_ACCESSIBILITY_BUS=1 dbus-run-session -- "$0" "$@"
fi

# Asking for the accessibility bus's address starts its launcher (D-Bus activation).
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null || { echo "with_accessibility_bus: no accessibility bus" >&2; exit 2; }
# The bridge follows the bus's screen-reader setting; no screen reader runs here.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
