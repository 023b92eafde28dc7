#!/bin/bash
# End to end through the real quiredesk on a virtual X server: open a batch
# holding a scanned-like document with blank pages, split it at the blank
# pages with the split wizard (Ctrl+S), merge the first two parts with the
# merge wizard (Ctrl+M), export the batch to PDF with the export wizard
# (Ctrl+C), and check the files with tiffinfo and pdfinfo. Keys only: every
# wizard page starts with the keyboard on its first control, and Enter is
# "下一步 >".
#
#   tests/e2e_wizards/run.sh [BUILD_DIR]        (default: build)
#
# Needs xvfb-run, xdotool, imagemagick, libtiff-tools and poppler-utils.
# Exits 0 when every check passed.

set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${1:-$source_dir/build}
[[ $build = /* ]] || build=$source_dir/$build
desk=$build/bin/quiredesk
[[ -x $desk ]] || { echo "no quiredesk at $desk" >&2; exit 2; }

if [[ -z ${QUIRE_E2E_IN_X:-} ]]; then
    export QUIRE_E2E_IN_X=1
    exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" "$0" "$build"
fi

export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/quire-e2e-wizards.XXXXXX)
home=$work/home
batch=$home/Batchs/E2E
out=$work/out
mkdir -p "$batch" "$out"
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A 7-page bitonal Group 4 document at 200 dpi: text-like lines on pages
# 1, 2, 4, 5 and 7; pages 3 and 6 white.
pages=()
for p in 1 2 3 4 5 6 7; do
    page=$work/page$p.tif
    if [[ $p = 3 || $p = 6 ]]; then
        convert -size 1654x2339 xc:white -density 200 -monochrome "$page"
    else
        draw=""
        for y in $(seq 200 60 2000); do draw+="rectangle 150,$y,$((900 + p * 40)),$((y + 25)) "; done
        convert -size 1654x2339 xc:white -fill black -draw "$draw" -density 200 -monochrome "$page"
    fi
    pages+=("$page")
done
convert "${pages[@]}" -compress Group4 "$batch/D0001.tif"

# The export settings the export wizard starts with: PDF, one multi-page
# file per document, into $out.
cat >"$home/data.ini" <<INI
[Commit]
SaveFileType=2
SaveType=1
CompressionType=0
CompressionRatios=0
ReNameType=0
ReNameFormat=原文档名
SubFolderType=0
SavePath=$out/
IsDeleteBatch=False
IsCreateBatchName=False
INI

"$desk" --home "$home" >"$work/desk.log" 2>&1 &
pid=$!

# Waits for a window whose title is $1 and gives it the keyboard.
window() {
    local id
    id=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || true
    [[ -n $id ]] || fail "no window $1 within 30 seconds"
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    echo "$id"
}
keys() { xdotool key --delay 80 "$@"; }
# Waits until no window titled $1 is shown, at most $2 seconds.
gone() {
    for _ in $(seq 1 $((${2:-60} * 10))); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window $1 stayed open"
}
# Presses Enter in the wizard titled $1 until it closed: Enter is ignored
# while "完 成" waits for the run, and closes the wizard after it.
enter_until_gone() {
    for _ in $(seq 1 600); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        window "$1" >/dev/null
        keys Return
        sleep 0.5
    done
    fail "the window $1 stayed open"
}
# Waits until $1 lists $2 documents, at most 60 seconds.
documents() {
    for _ in $(seq 1 600); do
        [[ $(find "$batch" -maxdepth 1 -name '*.tif' | wc -l) = "$2" ]] && return 0
        sleep 0.1
    done
    fail "the batch holds $(find "$batch" -maxdepth 1 -name '*.tif' | wc -l) documents, not $2"
}

window Folioria >/dev/null
keys ctrl+o
window 打开文档包 >/dev/null
keys space Return
gone 打开文档包

# Split: the blank-page rule is chosen at start; Enter runs it, and Enter
# again ("完 成") closes the wizard once the run ended.
window Folioria >/dev/null
keys ctrl+s
window 分割文档向导 >/dev/null
keys Return
enter_until_gone 分割文档向导
documents "$batch" 3
for f in "$batch"/*.tif; do
    n=$(tiffinfo "$f" 2>/dev/null | grep -c "Image Width")
    echo "split part $(basename "$f"): $n pages"
done | sort -k4 >"$work/parts"
cat "$work/parts"
[[ $(awk '{print $4}' "$work/parts" | sort | tr '\n' ' ') = "1 2 2 " ]] ||
    fail "the parts do not hold 2, 2 and 1 pages"

# Merge the first two documents of the list into M.
window Folioria >/dev/null
keys ctrl+m
window 合并文档向导 >/dev/null
keys space Tab space space Tab Tab Tab
xdotool type --delay 80 M
keys Return
keys Return
enter_until_gone 合并文档向导
documents "$batch" 2
[[ -f $batch/M.tif ]] || fail "no merged document M"
# The list shows the documents in the folder's own order: M holds the pages
# of the two documents listed first, the one left holds the rest.
merged=$(tiffinfo "$batch/M.tif" 2>/dev/null | grep -c "Image Width")
rest=0
for f in "$batch"/*.tif; do
    [[ $f = "$batch/M.tif" ]] || rest=$(tiffinfo "$f" 2>/dev/null | grep -c "Image Width")
done
echo "merged M: $merged pages, the other document: $rest pages"
[[ $merged -ge 3 && $((merged + rest)) = 5 ]] || fail "M and the other document hold $merged and $rest pages"

# Export: the pages show the saved settings; Enter through them runs it.
window Folioria >/dev/null
keys ctrl+c
window 导出文档包 >/dev/null
keys Return Return Return Return
gone 导出文档包 120
total=0
for f in "$out"/*.pdf; do
    n=$(pdfinfo "$f" | awk '/^Pages:/ {print $2}')
    echo "exported $(basename "$f"): $n pages"
    total=$((total + n))
done
[[ $(ls "$out"/*.pdf | wc -l) = 2 ]] || fail "not two PDF files in $out"
[[ $total = 5 ]] || fail "the PDF files hold $total pages, not 5"
[[ -f $out/M.pdf ]] || fail "no M.pdf"
echo "PASS"
