#!/usr/bin/env bash
# A searchable archival PDF of a 10-page 300-dpi document, as whole
# processes timed by hyperfine (one run each): `quire ocr --pdfa` against
# ocrmypdf with the same languages and output kind, on the same pages
# (ocrmypdf reads them from the plain PDF `quire export` writes: its images
# are the TIFF's, byte for byte). The pages are A4 with known English and
# Chinese text, drawn by ImageMagick with WenQuanYi Micro Hei, slightly
# turned; odd pages bitonal Group 4, even pages colour JPEG. quire's text
# cache is removed before its run, so every page is recognised.
#
#   bench/ocr.sh [BUILD_DIR]
#
# The last line is a JSON object: quire's time over ocrmypdf's
# ("time_ratio", target <= 0.8), and for each output the word recall of the
# English text and the character recall of the Chinese text in pdftotext's
# output.
set -euo pipefail

BUILD=$(realpath "${1:-build}")
QUIRE="$BUILD/bin/quire"
FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ocr-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir -p home batch

cat > english.txt <<'TEXT'
The annual report of the records office was filed in March
together with seven invoices, two contracts and a letter from
the bank. Every page must be kept for thirty years before the
archive may destroy the paper. Please return the signed forms
by Friday, and keep a copy of each receipt for the auditors.
The committee approved the new budget for the reading room.
TEXT
cat > chinese.txt <<'TEXT'
档案室今年收到合同和发票共计三百份
每一页文件都要扫描后按日期归档保存
请在星期五以前把签好字的表格交回来
银行来信说明了新的付款方式和时间
委员会批准了阅览室明年的预算方案
TEXT

for n in $(seq 1 10); do
    angle=$(awk -v n="$n" 'BEGIN { printf "%.2f", (n % 3 - 1) * 0.4 }')
    if [ $((n % 2)) -eq 1 ]; then
        convert -size 2480x3508 xc:white -density 300 -units PixelsPerInch -font "$FONT" \
            -fill black -pointsize 11 -interline-spacing 18 -annotate +240+400 "$(cat english.txt)" \
            -pointsize 13 -annotate +240+1500 "$(cat chinese.txt)" -distort SRT "$angle" \
            -threshold 55% -type bilevel -compress Group4 "p$n.tif"
    else
        convert -size 2480x3508 xc:'#faf4e2' -density 300 -units PixelsPerInch -font "$FONT" \
            -fill '#141e6e' -pointsize 13 -interline-spacing 18 -annotate +240+400 "$(cat chinese.txt)" \
            -pointsize 11 -annotate +240+1500 "$(cat english.txt)" -distort SRT "$angle" \
            -compress JPEG -quality 85 "p$n.tif"
    fi
done
# Pages joined by copying their data as it stands (tiffcp would encode the
# JPEG pages again).
cp p1.tif batch/D1.tif
for n in $(seq 2 10); do
    "$QUIRE" --home "$WORK/home" page insert "p$n.tif" batch/D1.tif "$n" >/dev/null
done
"$QUIRE" --home "$WORK/home" export --batch batch --to plain --format pdf >/dev/null

hyperfine --style basic --runs 1 --export-json ocr.json \
    --prepare "rm -f $WORK/batch/ocr-text.cache" \
    -n quire "$QUIRE --home $WORK/home ocr batch/D1.tif --pdfa --out quire.pdf" \
    -n ocrmypdf "ocrmypdf -q -l chi_sim+eng --output-type pdfa plain/D1.pdf ocrmypdf.pdf" \
    >/dev/null

python3 - <<'PY'
import collections, json, subprocess

def text(pdf):
    return subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout

def recall(expected, found):
    left = collections.Counter(found)
    hits = 0
    for item in expected:
        if left[item] > 0:
            left[item] -= 1
            hits += 1
    return hits / len(expected)

english = open("english.txt").read().split() * 10
chinese = [c for c in open("chinese.txt").read() if not c.isspace()] * 10
times = {r["command"]: r["mean"] for r in json.load(open("ocr.json"))["results"]}
result = {"pages": 10, "quire_s": round(times["quire"], 2),
          "ocrmypdf_s": round(times["ocrmypdf"], 2),
          "time_ratio": round(times["quire"] / times["ocrmypdf"], 3)}
for name in ("quire", "ocrmypdf"):
    found = text(name + ".pdf")
    result[name + "_english_word_recall"] = round(recall(english, found.split()), 4)
    result[name + "_chinese_char_recall"] = round(
        recall(chinese, [c for c in found if not c.isspace()]), 4)
print(json.dumps(result))
PY
