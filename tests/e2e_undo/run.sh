#!/usr/bin/env bash
# The undo of a page delete end to end: the real workstation on a fresh X
# server, driven with the helpers of tests/e2e/desk_e2e.py.
# Usage: run.sh QUIREDESK   (XVFB_LOG=FILE keeps the server's messages)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export QUIREDESK="$1"
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION
exec xvfb-run -a -n $((100 + RANDOM % 400)) -e "${XVFB_LOG:-/dev/null}" -s "-screen 0 1280x800x24 -noreset -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$here/undo_e2e.py"
