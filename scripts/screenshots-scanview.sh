#!/usr/bin/env bash
# Screenshots of the scan view on a virtual X display: the scan panel with
# the SANE test device selected, a document being scanned from the feeder,
# and the finished document.
# Usage: scripts/screenshots-scanview.sh [OUTPUT_FOLDER]   (default build/shots)
# Expects a built tree (cmake --build --preset default); needs xvfb-run and
# ImageMagick's import (scripts/deps.sh installs both).
set -euo pipefail
cd "$(dirname "$0")/.."
shots="$PWD/build/bench/bench_scanview_shots"
[ -x "$shots" ] || { echo "Build first: cmake --preset default && cmake --build --preset default" >&2; exit 1; }
out="${1:-$PWD/build/shots}"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1280x860x24" "$shots" "$out"
ls -l "$out"/scanview-*.png
