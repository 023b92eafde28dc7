#!/usr/bin/env bash
# Undo of page edits on a 500-page 300 dpi Group 4 document, timed as whole
# `quire` processes against cp of the same file, and what each edit adds to
# the batch's history on disk. The newest step's version is kept whole (its
# undo is a rename); older ones as deltas, timed apart as "undo-delta".
# Last line: a JSON object.
#
#   bench/undo.sh [BUILD_DIR]    (default: build)
set -euo pipefail

BUILD=$(realpath "${1:-build}")
TOOL="$BUILD/bench/bench_imaging_tool"
QUIRE="$BUILD/bin/quire"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/undo-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/batch"
cd "$WORK/batch"
q() { "$QUIRE" --home "$WORK/home" "$@"; }

"$TOOL" make-g4 doc.tif 500 >/dev/null
"$TOOL" make-g4 one.tif 1 >/dev/null
size=$(stat -c %s doc.tif)

# Each undo has a delete to take back: the preparation redoes it (the first
# time there is nothing to redo yet).
q page delete doc.tif 250
hyperfine --style basic --warmup 1 --runs 10 --export-json "$WORK/undo.json" \
    -n cp --prepare "rm -f ../copy.tif && sync" "cp doc.tif ../copy.tif" \
    -n undo-delete --prepare "$QUIRE --home $WORK/home page redo doc.tif >/dev/null 2>&1 || true; sync" \
    "$QUIRE --home $WORK/home page undo doc.tif" \
    -n redo-delete --prepare "$QUIRE --home $WORK/home page undo doc.tif >/dev/null 2>&1 || true; sync" \
    "$QUIRE --home $WORK/home page redo doc.tif" >/dev/null

# An undo that must rebuild its version from a delta: two deletes and one
# undo in preparation leave the version before both kept as a delta.
hyperfine --style basic --warmup 1 --runs 10 --export-json "$WORK/delta.json" \
    -n undo-delta --prepare "$QUIRE --home $WORK/home page delete doc.tif 100 >/dev/null &&
        $QUIRE --home $WORK/home page delete doc.tif 100 >/dev/null &&
        $QUIRE --home $WORK/home page undo doc.tif >/dev/null && sync" \
    "$QUIRE --home $WORK/home page undo doc.tif" >/dev/null

# History growth: the batch on disk (each file once, links included) before
# and after a run of edits of each kind.
# The first two edits add whole versions (the one before and the one after
# the newest edit); from then on each edit adds what changed. The growth per
# edit is taken over the edits after the first three.
q page undo doc.tif >/dev/null 2>&1 || true
rm -rf .quire-history
"$TOOL" make-g4 doc.tif 500 >/dev/null
base=$(du -sb --apparent-size . | cut -f1)
edits=0
for i in 1 2 3 4 5 6 7; do
    q page delete doc.tif $((i * 40))
    q page insert one.tif doc.tif $((i * 30))
    q page move doc.tif $((i * 10)) $((i * 70))
    edits=$((edits + 3))
    if [ "$i" = 1 ]; then first=$(du -sb --apparent-size . | cut -f1); fi
done
after=$(du -sb --apparent-size . | cut -f1)
steps=0
while q page undo doc.tif >/dev/null 2>&1; do steps=$((steps + 1)); done

python3 - "$WORK/undo.json" "$WORK/delta.json" "$size" "$base" "$first" "$after" "$edits" "$steps" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
results.update({r["command"]: r for r in json.load(open(sys.argv[2]))["results"]})
size, base, first, after, edits, steps = map(int, sys.argv[3:])
cp = results["cp"]["mean"]
undo = results["undo-delete"]["mean"]
redo = results["redo-delete"]["mean"]
delta = results["undo-delta"]["mean"]
growth = (after - first) / (edits - 3)
print(f"500-page 300 dpi G4 document: {size / 1e6:.1f} MB")
print(f"  cp of it        {cp * 1000:7.1f} ms")
print(f"  undo of delete  {undo * 1000:7.1f} ms = {undo / cp:5.2f} x cp (target <= 2)")
print(f"  redo of delete  {redo * 1000:7.1f} ms = {redo / cp:5.2f} x cp")
print(f"  undo from delta {delta * 1000:7.1f} ms = {delta / cp:5.2f} x cp")
print(f"  history growth  {growth / 1e6:7.2f} MB per edit ({growth / size:.3f} x the document),"
      f" {edits} edits, {steps} undone; all {edits}: {(after - base) / 1e6:.1f} MB")
print(json.dumps({
    "document_bytes": size,
    "cp_ms": round(cp * 1000, 2),
    "undo_delete_ms": round(undo * 1000, 2),
    "redo_delete_ms": round(redo * 1000, 2),
    "undo_vs_cp": round(undo / cp, 3),
    "undo_from_delta_ms": round(delta * 1000, 2),
    "undo_from_delta_vs_cp": round(delta / cp, 3),
    "history_growth_bytes_per_edit": round(growth),
    "history_bytes_after_all_edits": after - base,
    "edits": edits,
    "steps_undone": steps,
}))
PY
