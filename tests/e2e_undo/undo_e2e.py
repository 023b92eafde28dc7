"""Undo end to end: open a document of three pages at page 2, delete the
page, take it back with Ctrl+Z and see the document back byte for byte; redo
with Ctrl+Y and undo again; on quitting, the batch's history is gone and the
document is the one it started as."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import desk_e2e as d  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(work):
    home = os.path.join(work, "home")
    batch = os.path.join(home, "Batchs", "B")
    os.makedirs(batch)
    doc = d.make_pages(batch, "D.tif", ["P1", "P2", "P3"], "tif")
    original = read(doc)
    desk = d.Desk(home, "--batch", "B", "--document", "D", "--page", "2")
    try:
        desk.status_shows("2/3")
        d.focus(d.TITLE)
        d.keys("Delete")
        desk.answer("是")
        desk.status_shows("2/2")
        if d.tiff_pages(doc) != 2:
            raise d.Failure("the delete left %d pages" % d.tiff_pages(doc))
        deleted = read(doc)

        d.focus(d.TITLE)
        d.keys("ctrl+z")
        d.wait_for("the document back as it was", lambda: read(doc) == original)
        desk.status_shows("2/3")
        d.focus(d.TITLE)
        d.keys("ctrl+y")
        d.wait_for("the delete made again", lambda: read(doc) == deleted)
        d.focus(d.TITLE)
        d.keys("ctrl+z")
        d.wait_for("the document back again", lambda: read(doc) == original)
        if not os.path.isdir(os.path.join(batch, ".quire-history")):
            raise d.Failure("no history folder while the batch is open")
        desk.quit()
    finally:
        desk.close()
    if read(doc) != original:
        raise d.Failure("the document changed after the undo")
    if os.path.exists(os.path.join(batch, ".quire-history")):
        raise d.Failure("the history outlived the batch")
    print("batch folder:", sorted(os.listdir(batch)))


def main():
    d.wait_for("the X server",
               lambda: d.subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0)
    work = tempfile.mkdtemp(prefix="quire-e2e-undo-")
    try:
        run(work)
    except d.Failure as e:
        print("FAILED:", e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("passed: undo")
    return 0


if __name__ == "__main__":
    sys.exit(main())
