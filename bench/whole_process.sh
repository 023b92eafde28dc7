#!/usr/bin/env bash
# Whole `quire` processes, start-up included, timed with hyperfine side by
# side with the standard tools that do the same job: cp for page edits,
# tiffcp and tiff2pdf for export, zbarimg and ZXingReader for reading a
# barcode. Anchors that are not installed are left out. The documents are
# made here: 500 pages of A4 text-like Group 4 at 300 dpi, and 300-dpi grey
# pages with and without a Code 128 label.
#
#   bench/whole_process.sh [BUILD_DIR] [EARLIER_QUIRE]
#
# With EARLIER_QUIRE (another build's quire), the page commands and the PDF
# export of that build run in the same hyperfine runs, side by side, and the
# blank and barcode analysis of a 100-page document is also timed for both
# builds. Besides wall time the summary gives CPU time (user + system) and
# the page faults of one run of each export.
# The last line printed is a JSON object: each ratio is quire's mean time
# over its anchor's, CPU ratios under "cpu_" names.
set -euo pipefail

BUILD=$(realpath "${1:-build}")
EARLIER=${2:+$(realpath "$2")}
QUIRE="$BUILD/bin/quire"
TOOL="$BUILD/bench/bench_imaging_tool"
RUNS=${RUNS:-10}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/whole-process-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

has() { command -v "$1" >/dev/null 2>&1; }

mkdir -p home/Batchs/B
"$TOOL" make-g4 doc.tif 500
"$TOOL" make-g4 one.tif 1
"$TOOL" make-g4 doc100.tif 100
cp doc.tif home/Batchs/B/D1215000000001.tif
# The first page of the document as a grey picture, and the same with a
# Code 128 label near its top right corner.
convert 'doc.tif[0]' -colorspace Gray -depth 8 text.png
zint -b 20 -d "BENCH-0001" --height=40 --scale=2 -o symbol.png >/dev/null
convert text.png symbol.png -gravity NorthEast -geometry +120+120 -composite -depth 8 label.png
q() { echo "$QUIRE --home $WORK/home $*"; }
e() { echo "$EARLIER --home $WORK/home $*"; }

run() {  # name, prepare, then hyperfine -n NAME COMMAND pairs
    local name=$1 prepare=$2
    shift 2
    hyperfine --style basic --warmup 2 --runs "$RUNS" --ignore-failure --export-json "$name.json" \
        --prepare "$prepare" "$@" >/dev/null
}

edit_runs=(-n cp "cp doc.tif copy.tif"
    -n delete "$(q page delete work.tif 250)"
    -n insert "$(q page insert one.tif work.tif 250)"
    -n move "$(q page move work.tif 100 400)")
if [ -n "$EARLIER" ]; then
    edit_runs+=(-n delete-earlier "$(e page delete work.tif 250)"
        -n insert-earlier "$(e page insert one.tif work.tif 250)"
        -n move-earlier "$(e page move work.tif 100 400)")
fi
run edit "cp doc.tif work.tif && rm -f copy.tif" "${edit_runs[@]}"

export_pdf="$(q export --batch home/Batchs/B --to out --format pdf)"
export_runs=(-n pdf "$export_pdf"
    -n tif "$(q export --batch home/Batchs/B --to out --format tif)")
has tiff2pdf && export_runs+=(-n tiff2pdf "tiff2pdf -o t2p.pdf doc.tif")
has tiffcp && export_runs+=(-n tiffcp "tiffcp doc.tif tcp.tif")
if [ -n "$EARLIER" ]; then
    export_runs+=(-n pdf-earlier "$(e export --batch home/Batchs/B --to out --format pdf)")
fi
run export "rm -rf out t2p.pdf tcp.tif" "${export_runs[@]}"

# Page faults of one run of each PDF export.
faults() {  # name command...
    rm -rf out t2p.pdf
    /usr/bin/time -f "$1 %R" -a -o faults.txt "${@:2}" >/dev/null 2>&1 || true
}
: >faults.txt
if [ -x /usr/bin/time ]; then
    faults pdf $export_pdf
    if has tiff2pdf; then faults tiff2pdf tiff2pdf -o t2p.pdf doc.tif; fi
    if [ -n "$EARLIER" ]; then
        faults pdf-earlier $(e export --batch home/Batchs/B --to out --format pdf)
    fi
fi

read_runs=(-n quire-label "$(q barcode label.png)" -n quire-text "$(q barcode text.png)")
if has zbarimg; then
    read_runs+=(-n zbarimg-label "zbarimg -q --raw label.png" -n zbarimg-text "zbarimg -q --raw text.png")
fi
if has ZXingReader; then
    read_runs+=(-n zxing-label "ZXingReader label.png" -n zxing-text "ZXingReader text.png")
fi
run read "true" "${read_runs[@]}"

if [ -n "$EARLIER" ]; then
    hyperfine --style basic --warmup 1 --runs 3 --export-json analysis.json \
        -n earlier "$EARLIER --home $WORK/home info --blank --barcode doc100.tif" \
        -n this "$(q info --blank --barcode doc100.tif)" >/dev/null
fi

# The label must have been read, or the comparison means nothing.
[ "$("$QUIRE" --home home barcode label.png)" = "BENCH-0001" ] ||
    { echo "quire did not read the label" >&2; exit 1; }

python3 - <<'PY'
import json, os

def means(name, cpu=False):
    if not os.path.exists(name + ".json"):
        return {}
    return {r["command"]: r["user"] + r["system"] if cpu else r["mean"]
            for r in json.load(open(name + ".json"))["results"]}

edit, export, read, analysis = means("edit"), means("export"), means("read"), means("analysis")
edit_cpu, export_cpu = means("edit", True), means("export", True)
pairs = [
    ("page_delete_vs_cp", edit, "delete", "cp"),
    ("page_insert_vs_cp", edit, "insert", "cp"),
    ("page_move_vs_cp", edit, "move", "cp"),
    ("export_pdf_vs_tiff2pdf", export, "pdf", "tiff2pdf"),
    ("export_tif_vs_tiffcp", export, "tif", "tiffcp"),
    ("barcode_label_vs_zbarimg", read, "quire-label", "zbarimg-label"),
    ("barcode_text_page_vs_zbarimg", read, "quire-text", "zbarimg-text"),
    ("barcode_label_vs_ZXingReader", read, "quire-label", "zxing-label"),
    ("barcode_text_page_vs_ZXingReader", read, "quire-text", "zxing-text"),
    ("analysis_100_pages_vs_earlier_build", analysis, "this", "earlier"),
    ("earlier_page_delete_vs_cp", edit, "delete-earlier", "cp"),
    ("earlier_page_insert_vs_cp", edit, "insert-earlier", "cp"),
    ("earlier_page_move_vs_cp", edit, "move-earlier", "cp"),
    ("earlier_export_pdf_vs_tiff2pdf", export, "pdf-earlier", "tiff2pdf"),
    ("cpu_page_delete_vs_cp", edit_cpu, "delete", "cp"),
    ("cpu_page_insert_vs_cp", edit_cpu, "insert", "cp"),
    ("cpu_page_move_vs_cp", edit_cpu, "move", "cp"),
    ("cpu_earlier_page_delete_vs_cp", edit_cpu, "delete-earlier", "cp"),
    ("cpu_earlier_page_insert_vs_cp", edit_cpu, "insert-earlier", "cp"),
    ("cpu_earlier_page_move_vs_cp", edit_cpu, "move-earlier", "cp"),
    ("cpu_export_pdf_vs_tiff2pdf", export_cpu, "pdf", "tiff2pdf"),
    ("cpu_earlier_export_pdf_vs_tiff2pdf", export_cpu, "pdf-earlier", "tiff2pdf"),
]
ratios = {}
for key, table, ours, anchor in pairs:
    if ours in table and anchor in table:
        print(f"{key:38s} {table[ours]*1000:9.1f} ms / {table[anchor]*1000:9.1f} ms")
        ratios[key] = round(table[ours] / table[anchor], 2)
for line in open("faults.txt") if os.path.exists("faults.txt") else []:
    name, count = line.split()
    print(f"page faults of one {name} run: {count}")
if "this" in analysis:
    print(f"analysis of 100 pages: {analysis['this']:.2f} s, {analysis['this']*10:.1f} ms a page")
print(json.dumps(ratios))
PY
