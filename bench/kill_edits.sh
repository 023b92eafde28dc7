#!/usr/bin/env bash
# Kills page edits and index saves of `quire` at random moments and checks
# what is left: the document and its index are each their old bytes or
# their new ones (an index may also be absent, to be built again from the
# document), never a torn or mixed file; and the temporary files a killed
# run leaves are gone once the next run on that document has finished.
#
#   bench/kill_edits.sh [TRIALS] [BUILD_DIR]    (defaults: 1000, build)
#
# The trials cycle through `quire page delete`, `page insert`, `page move`
# and `quire index` on a 50-page 300 dpi Group 4 document. Each kill lands
# at a random moment between the start of the process and a little past the
# time the command takes uninterrupted, measured again every 40 trials to
# follow the machine's load. A summary is printed every 100 trials.
set -euo pipefail

TRIALS=${1:-1000}
BUILD=$(realpath "${2:-build}")
QUIRE="$BUILD/bin/quire"
TOOL="$BUILD/bench/bench_imaging_tool"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kill-edits-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir home docs

"$TOOL" make-g4 original.tif 50 >/dev/null
"$TOOL" make-g4 one.tif 1 >/dev/null
quire() { "$QUIRE" --home "$WORK/home" "$@"; }

ops=("page delete docs/doc.tif 25" "page insert one.tif docs/doc.tif 25"
     "page move docs/doc.tif 10 40" "index docs/doc.tif")

restore() {
    cp original.tif docs/doc.tif
    cp original.tif.db docs/doc.tif.db
}

temporaries() { find docs -name '*.~tmp*' | wc -l; }

now_ns() { date +%s%N; }

# The old state: the document and an index whose page k carries the
# barcode "P<k>", so that every edit and a fresh index (without analysis,
# no barcodes) write other bytes.
cp original.tif docs/doc.tif
{
    printf '<Document>'
    for k in $(seq 1 50); do
        printf '<Page No="%d" IsBlankPage="False" BarcodeValue="P%d"/>' "$k" "$k"
    done
    printf '</Document>'
} >original.tif.db

# The new state of each operation, and how long it takes.
declare -a new_doc new_db took_ns
measure() {
    local k=$1 start
    restore
    start=$(now_ns)
    # shellcheck disable=SC2086
    quire ${ops[$k]} >/dev/null
    took_ns[$k]=$(($(now_ns) - start))
}
for k in "${!ops[@]}"; do
    measure "$k"
    cp docs/doc.tif "new$k.tif"
    cp docs/doc.tif.db "new$k.tif.db"
    new_doc[$k]="new$k.tif"
    new_db[$k]="new$k.tif.db"
    echo "${ops[$k]%% docs*}: $((took_ns[$k] / 1000000)) ms uninterrupted"
done

summary() {
    echo "trials: $1"
    echo "kills that left their own temporary file (landed mid-write): $midwrite"
    for key in "${!outcome[@]}"; do echo "  $key: ${outcome[$key]}"; done | sort
    echo "torn or mismatched outcomes: $failures"
}

declare -A outcome
midwrite=0
failures=0
for ((trial = 0; trial < TRIALS; trial++)); do
    k=$((trial % ${#ops[@]}))
    if ((trial > 0 && trial % 40 < ${#ops[@]})); then measure "$k"; fi
    restore
    delay_us=$((RANDOM * 32768 + RANDOM))
    delay_us=$((delay_us % (took_ns[k] * 11 / 10000) ))
    # shellcheck disable=SC2086
    "$QUIRE" --home "$WORK/home" ${ops[$k]} >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '0.%06d' "$delay_us")"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    if cmp -s docs/doc.tif original.tif; then doc=old
    elif cmp -s docs/doc.tif "${new_doc[$k]}"; then doc=new
    else doc=torn; fi
    if [[ ! -e docs/doc.tif.db ]]; then db=absent
    elif cmp -s docs/doc.tif.db original.tif.db; then db=old
    elif cmp -s docs/doc.tif.db "${new_db[$k]}"; then db=new
    else db=torn; fi
    if [[ -n $(find docs -name "*.~tmp$pid.*") ]]; then midwrite=$((midwrite + 1)); fi
    # An index that is present must describe the document beside it.
    bad=no
    [[ $doc == torn || $db == torn ]] && bad=yes
    [[ $k -lt 3 && $db != absent && $db != "$doc" ]] && bad=yes
    if [[ $bad == yes ]]; then
        failures=$((failures + 1))
        echo "trial $trial (${ops[$k]%% docs*}): document $doc, index $db" >&2
    fi
    key="${ops[$k]%% docs*}: document $doc, index $db"
    outcome[$key]=$((${outcome[$key]:-0} + 1))
    if (((trial + 1) % 100 == 0 && trial + 1 < TRIALS)); then summary $((trial + 1)); fi
done

# The next run on the document sweeps what the killed runs left.
before=$(temporaries)
restore
quire page move docs/doc.tif 1 3 >/dev/null
after=$(temporaries)

summary "$TRIALS"
echo "temporary files left by the killed runs: $before; after the next run: $after"
echo "index backups (*.dbbak) left by killed index saves: $(find docs -name '*.dbbak' | wc -l)"
[[ $failures -eq 0 && $after -eq 0 ]]
