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
#
#   bench/kill_edits.sh scan [CLI_TRIALS] [VIEW_TRIALS] [BUILD_DIR]
#                                               (defaults: 200, 50, build)
#
# The scan mode kills scans instead: `quire scan` of the SANE test device's
# ten-sheet feeder into a new document, the same scan inserted before page 2
# of a two-page document, then the workstation's scan view scanning into a
# new document under Xvfb. A kill lands at a random moment of the scan.
# The batch is then opened as the workstation opens it, and must list one
# document holding every page the scan announced as received (one more when
# the kill fell between a page's saving and its announcement), and no other
# file; a kill before the first page may leave nothing at all. After an
# insert scan the two old pages must still be first and last.
set -euo pipefail

now_ns() { date +%s%N; }

scan_mode() {
    local cli_trials=${1:-200} view_trials=${2:-50}
    local build
    build=$(realpath "${3:-build}")
    local quire="$build/bin/quire" journal="$build/bench/bench_scanview_journal"
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/kill-scans-XXXXXX")
    # shellcheck disable=SC2064
    trap "rm -rf '$work'; [[ -n \${xvfb:-} ]] && kill \$xvfb 2>/dev/null || true" EXIT
    cd "$work"
    mkdir home
    # Grey pages of 4 x 5 inches at 150 dpi, deskewed: a page takes long
    # enough that kills land before, during and after each step of it.
    cat >home/ScannerConfig.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Setting><Scanners><Scanner><ShowScanner>0</ShowScanner><Pixel>1</Pixel><Resolution>150</Resolution><Duplex>0</Duplex><AutoFeed>1</AutoFeed><PageSize>14</PageSize><LMargin>0</LMargin><TMargin>0</TMargin><WMargin>4</WMargin><HMargin>5</HMargin></Scanner></Scanners><P><ImageProcess><AutoDeskew>1</AutoDeskew></ImageProcess></P></Setting>
XML
    # The same profile on smaller pages, for the document scans insert into.
    sed 's|<WMargin>4</WMargin><HMargin>5</HMargin>|<WMargin>3</WMargin><HMargin>3</HMargin>|' \
        home/ScannerConfig.xml >home/base.xml
    export SANE_CONFIG_DIR="$build/bin/sane"

    declare -A outcome
    local failures=0 trials=0
    # One trial's verdict from the opened batch; $1 the mode, $2 the pages
    # the killed scan announced.
    judge() {
        local mode=$1 received=$2 listing docs strays pages key
        listing=$("$journal" open batch 2>/dev/null)
        docs=$(grep -c '^doc ' <<<"$listing" || true)
        strays=$(grep -c '^stray ' <<<"$listing" || true)
        pages=$(awk '/^doc /{print $3}' <<<"$listing")
        if ((strays > 0)); then
            key="stray files left"
        elif ((received == 0 && docs == 0)); then
            key="killed before the first page: nothing left"
        elif ((docs != 1)); then
            key="$docs documents listed"
        elif ((pages == received)); then
            key="every page received, in one document"
        elif ((pages == received + 1)); then
            key="every page received, in one document, and the one saved but not yet announced"
        else
            key="pages lost or added"
        fi
        case $key in
            "every page"* | "killed before"*) ;;
            *)
                failures=$((failures + 1))
                echo "$mode trial $trials: announced $received, listing:" >&2
                echo "$listing" >&2
                ;;
        esac
        outcome["$mode: $key"]=$((${outcome["$mode: $key"]:-0} + 1))
    }
    # After an insert scan: the old pages (narrower) are still the first and
    # the last, every page in between is a scanned one.
    judge_order() {
        local widths
        widths=$("$quire" --home "$work/home" info --json batch/D1.tif 2>/dev/null |
            grep -o '"width":[0-9]*' | cut -d: -f2 | tr '\n' ' ')
        read -ra w <<<"$widths"
        local n=${#w[@]} bad=0 i
        ((n >= 2)) || bad=1
        ((bad == 0 && w[0] == base_width && w[n - 1] == base_width)) || bad=1
        for ((i = 1; bad == 0 && i < n - 1; i++)); do
            ((w[i] != base_width)) || bad=1
        done
        if ((bad)); then
            failures=$((failures + 1))
            echo "insert trial $trials: pages out of place, widths: $widths" >&2
            outcome["quire scan --insert-before: pages out of place"]=$((${outcome["quire scan --insert-before: pages out of place"]:-0} + 1))
        fi
    }
    # Runs `$@` in the background, kills it after a random share of
    # $took_ns (up to 1.2 times), and leaves the pages it announced in
    # $received.
    kill_during() {
        local delay_us pid
        delay_us=$(((RANDOM * 32768 + RANDOM) % (took_ns * 12 / 10000 + 1)))
        "$@" 2>err.txt >/dev/null &
        pid=$!
        sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        received=$(grep -c ' received$' err.txt || true)
    }
    summary() {
        for key in "${!outcome[@]}"; do echo "  $key: ${outcome[$key]}"; done | sort
        echo "failures: $failures"
    }

    local took_ns start received
    # quire scan
    rm -rf batch && mkdir batch
    start=$(now_ns)
    "$quire" --home "$work/home" scan --device test:0 --profile P --out batch/D1.tif >/dev/null 2>&1
    took_ns=$(($(now_ns) - start))
    echo "quire scan: $((took_ns / 1000000)) ms uninterrupted"
    for ((trials = 0; trials < cli_trials; trials++)); do
        rm -rf batch && mkdir batch
        kill_during "$quire" --home "$work/home" scan --device test:0 --profile P --out batch/D1.tif
        judge "quire scan" "$received"
    done

    # quire scan --insert-before 2 into a document of two smaller pages.
    rm -rf batch && mkdir batch
    "$quire" --home "$work/home" scan --device test:0 --profile P --config home/base.xml \
        --out base.tif >/dev/null 2>&1
    for ((i = 0; i < 8; i++)); do "$quire" --home "$work/home" page delete base.tif 3 >/dev/null; done
    local base_width
    base_width=$("$quire" --home "$work/home" info --json base.tif | grep -o '"width":[0-9]*' |
        head -1 | cut -d: -f2)
    for ((trials = 0; trials < cli_trials; trials++)); do
        rm -rf batch && mkdir batch && cp base.tif batch/D1.tif
        kill_during "$quire" --home "$work/home" scan --device test:0 --profile P \
            --insert-before 2 --out batch/D1.tif
        judge "quire scan --insert-before" "$((received + 2))"
        judge_order
    done

    # The workstation's scan view, on a display of its own.
    local display=:$((RANDOM % 400 + 100))
    Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
    rm -rf batch && mkdir batch
    start=$(now_ns)
    "$journal" scan "$work/home" "$work/batch" >/dev/null 2>&1
    took_ns=$(($(now_ns) - start))
    echo "workstation scan: $((took_ns / 1000000)) ms uninterrupted"
    for ((trials = 0; trials < view_trials; trials++)); do
        rm -rf batch && mkdir batch
        kill_during "$journal" scan "$work/home" "$work/batch"
        judge "workstation scan" "$received"
    done

    echo "trials: $cli_trials quire scan, $cli_trials quire scan --insert-before," \
        "$view_trials workstation scan"
    summary
    local total=$((2 * cli_trials + view_trials))
    local kept=$((total - failures))
    echo "{\"scan_trials\": $total, \"kept_every_page\": $kept, \"failures\": $failures}"
    [[ $failures -eq 0 ]]
}

if [[ ${1:-} == scan ]]; then
    shift
    scan_mode "$@"
    exit $?
fi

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
