#!/usr/bin/env bash
# Runs one scenario of desk_e2e.py against the real workstation on a fresh
# X server (Xvfb, the xcb platform) with its own session and accessibility
# buses, so that the driver can find the window's controls by name.
# Usage: run-desk.sh QUIREDESK SCENARIO   (XVFB_LOG=FILE keeps the server's messages)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export QUIREDESK="$1"
scenario="$2"
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# No desktop platform theme: Qt's own file dialog, which takes a typed path.
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION
# -noreset: the server would reset, and refuse connections for a moment,
# whenever its last client leaves, such as a short-lived helper at start.
exec xvfb-run -a -n $((100 + RANDOM % 400)) -e "${XVFB_LOG:-/dev/null}" -s "-screen 0 1280x800x24 -noreset -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$here/desk_e2e.py" "$scenario"
