#!/usr/bin/env bash
# Page edits, PDF export and the blank test of the imaging component, timed
# side by side in one run against cp, tiffcp and tiff2pdf on the same files:
# a 500-page 300 dpi Group 4 TIFF and a 100-page 200 dpi colour JPEG TIFF.
#
#   bench/imaging_ops.sh [BUILD_DIR]    (default: build)
set -euo pipefail

BUILD=${1:-build}
TOOL=$(realpath "$BUILD/bench/bench_imaging_tool")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/imaging-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

"$TOOL" make-g4 g4.tif 500
"$TOOL" make-jpeg jpeg.tif 100
"$TOOL" make-g4 one-g4.tif 1
"$TOOL" make-jpeg one-jpeg.tif 1
"$TOOL" make-jpeg colour300.tif 10 300
echo "g4.tif: $(du -h g4.tif | cut -f1), jpeg.tif: $(du -h jpeg.tif | cut -f1)"

# tiffcp takes the pages to keep as directory numbers from 0.
keep=$(seq -s, 0 248),$(seq -s, 250 499)

run() {  # name, file, then hyperfine commands
    local name=$1 file=$2
    shift 2
    hyperfine --style basic --warmup 1 --runs 5 --export-json "$name.json" \
        --prepare "cp $file work.tif && rm -f t2p.pdf ours.pdf && sync" "$@" >/dev/null
}

run g4-edit g4.tif \
    -n cp "cp work.tif copy.tif" \
    -n delete "$TOOL delete work.tif 250" \
    -n insert "$TOOL insert one-g4.tif work.tif 250" \
    -n move "$TOOL move work.tif 100 400" \
    -n tiffcp-delete "tiffcp work.tif,$keep copy.tif"
run jpeg-edit jpeg.tif \
    -n cp "cp work.tif copy.tif" \
    -n delete "$TOOL delete work.tif 50" \
    -n insert "$TOOL insert one-jpeg.tif work.tif 50" \
    -n move "$TOOL move work.tif 20 80"
# Both write a new PDF: the earlier one is removed before every run.
run g4-pdf g4.tif \
    -n tiff2pdf "tiff2pdf -o t2p.pdf work.tif" \
    -n export "$TOOL pdf work.tif ours.pdf"

python3 - <<'PY'
import json
def means(name):
    return {r["command"]: r["mean"] for r in json.load(open(name + ".json"))["results"]}
g4, jp, pdf = means("g4-edit"), means("jpeg-edit"), means("g4-pdf")
print("500-page G4 TIFF (mean of 5 runs):")
for op in ("delete", "insert", "move"):
    print(f"  {op:7s} {g4[op]*1000:8.1f} ms = {g4[op]/g4['cp']:5.2f} x cp ({g4['cp']*1000:.1f} ms)"
          f", {g4['tiffcp-delete']/g4[op]:6.1f} x faster than tiffcp ({g4['tiffcp-delete']*1000:.0f} ms)")
print("100-page colour JPEG TIFF:")
for op in ("delete", "insert", "move"):
    print(f"  {op:7s} {jp[op]*1000:8.1f} ms = {jp[op]/jp['cp']:5.2f} x cp ({jp['cp']*1000:.1f} ms)")
print(f"500-page PDF export: {pdf['export']*1000:.1f} ms = {pdf['export']/pdf['tiff2pdf']:.2f} x tiff2pdf"
      f" ({pdf['tiff2pdf']*1000:.1f} ms)")
PY
echo "Blank test, 300 dpi A4 Group 4 pages: $("$TOOL" blank g4.tif)"
echo "Blank test, 300 dpi A4 colour pages:  $("$TOOL" blank colour300.tif)"
