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
tests="$PWD/build/tests/test_settings"
[ -x "$tests" ] || { echo "Build first: cmake --preset default && cmake --build --preset default" >&2; exit 1; }
SANE_CONFIG_DIR="$PWD/build/bin/sane" SHOT_DIR="$out" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  "$tests" --gtest_also_run_disabled_tests --gtest_filter='ScreenshotTest.*'
ls -l "$out"/settings-preview.png "$out"/profile-general.png "$out"/profile-split.png
