#!/usr/bin/env bash
# Pictures of the scanner settings dialog (with a preview scan from the SANE
# test device) and of the scan profile dialog, taken on a virtual display.
# Usage: scripts/screenshots-settings.sh [OUT_DIR]   (default build/shots)
# Expects a built tree (cmake --build --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-$PWD/build/shots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
shots="$PWD/build/bench/bench_settings_shots"
[ -x "$shots" ] || { echo "Build first: cmake --preset default && cmake --build --preset default" >&2; exit 1; }
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$shots" "$out"
ls -l "$out"/settings-preview.png "$out"/profile-general.png "$out"/profile-split.png
