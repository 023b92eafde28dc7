#!/usr/bin/env bash
# A short headless demonstration of Folioria: scans the SANE test device's
# document feeder into a new batch with a delivered scan profile, analyses the
# pages and exports the batch to PDF, printing where each result is.
# Usage: scripts/demo.sh [HOME_DIR]   (a new temporary home when not given)
# Expects a built tree (cmake --build --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
quire="$PWD/build/bin/quire"
[ -x "$quire" ] || { echo "Build first: cmake --preset default && cmake --build --preset default" >&2; exit 1; }

home="${1:-$(mktemp -d "${TMPDIR:-/tmp}/folioria-demo-XXXXXX")}"

batch="$home/Batchs/演示文档包$(date +%Y%m%d%H%M%S)"
doc="$batch/D$(date +%m%d%H%M%S)001.tif"
mkdir -p "$batch"

echo "== Folioria demonstration (home folder: $home)"
echo "-- Scanners:"
"$quire" --home "$home" devices

export_dir="$home/导出"

echo "-- Scanning the test device's feeder with the profile 黑白文档 (deskew, black border removal):"
"$quire" --home "$home" scan --device test:0 --profile 黑白文档 --out "$doc"

echo "-- Page analysis (size, depth, blank pages):"
"$quire" --home "$home" info --blank --json "$doc"
echo

echo "-- Exporting the batch to PDF:"
"$quire" --home "$home" export --batch "$batch" --to "$export_dir" --format pdf
pdf=$(find "$export_dir" -name '*.pdf' | head -n 1)

echo "== Results"
echo "   batch folder:   $batch"
echo "   document:       $doc"
echo "   PDF:            $pdf"
echo "   log files:      $home/Log"
