#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the `fuzz` preset) and runs each for SECONDS,
# one process each, one after the other. Prints per target the runs, the
# coverage (cov: edges, ft: features) and the crashes; every crashing,
# leaking, hanging or memory-hungry input is copied into
# fuzz/regressions/<target>/, where the ordinary test suite replays it.
#
#   bench/fuzz.sh [SECONDS] [TARGET...]    (default: 60 seconds, every target)
#
# The corpus a run grows lives in build-fuzz/corpus/<target>; the seeds in
# fuzz/corpus/<target> are read, never written.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-60}
shift || true
TARGETS=("$@")
if [ "${#TARGETS[@]}" -eq 0 ]; then
  TARGETS=(tiff_edit tiff_pdf image_decode tifdb scanner_config barcode_config data_ini
           export_naming split_plan barcode_image)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${FUZZ_BUILD_JOBS:-2}"

# The targets write their files into a folder of their own under TMPDIR:
# in memory, their flushes cost nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ]; then export TMPDIR=/dev/shm; fi

ROOT=$(pwd)
OUT="$ROOT/build-fuzz"
printf '%-16s %12s %8s %8s %8s\n' target runs cov ft crashes
for target in "${TARGETS[@]}"; do
  corpus="$OUT/corpus/$target"
  artifacts="$OUT/artifacts/$target"
  mkdir -p "$corpus" "$artifacts" "$ROOT/fuzz/regressions/$target"
  log="$OUT/artifacts/$target.log"
  set +e
  "$OUT/fuzz/fuzz_$target" "$corpus" "$ROOT/fuzz/corpus/$target" \
    -max_total_time="$SECONDS_PER_TARGET" -timeout=30 -rss_limit_mb=4096 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ -z "$runs" ]; then
    runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  fi
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  crashes=0
  for found in "$artifacts"/*; do
    [ -f "$found" ] || continue
    cp "$found" "$ROOT/fuzz/regressions/$target/"
    rm "$found"
    crashes=$((crashes + 1))
  done
  printf '%-16s %12s %8s %8s %8s\n' "$target" "${runs:-0}" "${cov:-0}" "${ft:-0}" "$crashes"
  if [ "$crashes" -gt 0 ]; then
    grep -m1 -A12 'ERROR\|fuzz property broken\|runtime error\|deadly signal' "$log" | sed 's/^/    /'
  fi
done
