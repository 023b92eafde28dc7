"""The workstation end to end: the real quiredesk on an X server, driven
from outside through its shortcuts and its widgets, which the driver finds on
the accessibility bus by their names and presses with real mouse clicks and
key strokes (xdotool). Afterwards the batch folder must hold what the
operator did.

Scenarios:
  day    make a batch, import three image files, open the second document at
         page 2, delete that page, scan a document from the SANE test
         device, quit.
  start  start with --batch B --document D --page 2 and see page 2 of D;
         a screenshot is left in $QUIRE_SHOT_DIR when that is set.
  twopage  open D at page 1, show two pages, right-click the right pane,
         tick 保存 and turn left: only the page in the right pane (page 2)
         turns in the file.
  busy   open a batch, start a feeder append to its shown document and,
         while the sheets come in, click 扫描仪设置, 删除文档, 导出文档包 and
         打开文档包 and press their keys: nothing happens, the scan ends,
         the document has every page and the batch every document.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TITLE = "Folioria"


class Failure(Exception):
    pass


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def keys(*names):
    xdotool("key", "--delay", "80", *names)


def focus(title):
    """Gives the keyboard to the top-level window of that title: with no
    window manager on the server nobody else does."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                            "^%s$" % title], capture_output=True, text=True, check=True)
    xdotool("windowfocus", "--sync", found.stdout.split()[-1])


def type_text(text):
    xdotool("type", "--delay", "40", text)


def walk(node):
    """Every accessible under node, depth first."""
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from walk(child)


def find(root, role, name=None, starts=None):
    for node in walk(root):
        try:
            if node.get_role_name() != role:
                continue
            text = node.get_name() or ""
        except Exception:
            continue
        if name is not None and text != name:
            continue
        if starts is not None and not text.startswith(starts):
            continue
        return node
    return None


def wait_for(what, probe, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    raise Failure("timed out waiting for " + what)


def click(node):
    ext = node.get_extents(Atspi.CoordType.SCREEN)
    if ext.width <= 0 or ext.height <= 0:
        raise Failure("%s '%s' is not on the screen" % (node.get_role_name(), node.get_name()))
    xdotool("mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2), "click", "1")


def list_items(app):
    documents = find(app, "list", "文档列表")
    if documents is None:
        return []
    return [documents.get_child_at_index(i).get_name() for i in range(documents.get_child_count())]


class Desk:
    """One quiredesk process and its accessible application."""

    def __init__(self, home, *args):
        self.home = home
        self.process = subprocess.Popen([os.environ["QUIREDESK"], "--home", home, *args])
        self.app = wait_for("the application on the accessibility bus", self._find_app)
        self.window = wait_for("the main window", lambda: find(self.app, "frame", TITLE))

    def _find_app(self):
        if self.process.poll() is not None:
            raise Failure("quiredesk ended early with status %d" % self.process.returncode)
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == TITLE:
                return app
        return None

    def find(self, role, name=None, starts=None):
        return find(self.app, role, name, starts)

    def wait(self, role, name=None, starts=None, timeout=30):
        what = "%s '%s'" % (role, name if name is not None else (starts or ""))
        return wait_for(what, lambda: self.find(role, name, starts), timeout)

    def wait_enabled(self, role, name, timeout=30):
        """The control once it takes clicks (the scan panel's buttons wait
        while the scanner is looked for off the window thread)."""
        def enabled():
            node = self.find(role, name)
            if node is not None and node.get_state_set().contains(Atspi.StateType.ENABLED):
                return node
            return None
        return wait_for("%s '%s' enabled" % (role, name), enabled, timeout)

    def status_shows(self, text, timeout=30):
        wait_for("the status bar to show " + text,
                 lambda: find(self.window, "label", text), timeout)

    def answer(self, button_start, timeout=30):
        """Presses the button of the message box on screen."""
        click(self.wait("push button", starts=button_start, timeout=timeout))

    def quit(self):
        focus(TITLE)
        keys("F4")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("quiredesk did not end after F4")
        if self.process.returncode != 0:
            raise Failure("quiredesk ended with status %d" % self.process.returncode)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def tiff_pages(path):
    out = subprocess.run(["tiffinfo", path], capture_output=True, text=True).stdout
    return out.count("TIFF Directory")


def make_pages(folder, name, labels, fmt):
    """An image file of one page per label, big black text on white."""
    font = subprocess.run(["fc-match", "-f", "%{file}", "WenQuanYi Micro Hei"],
                          capture_output=True, text=True, check=True).stdout
    scratch = tempfile.mkdtemp(prefix="pages-")
    pages = []
    for i, label in enumerate(labels):
        page = os.path.join(scratch, "%d.png" % i)
        subprocess.run(["convert", "-size", "600x800", "xc:white", "-fill", "black",
                        "-draw", "rectangle 100,%d 500,%d" % (100 + 60 * i, 140 + 60 * i),
                        "-font", font, "-pointsize", "160",
                        "-draw", "text 140,600 '%s'" % label, page], check=True)
        pages.append(page)
    target = os.path.join(folder, name)
    extra = ["-type", "bilevel", "-compress", "Group4"] if fmt == "tif" else []
    subprocess.run(["convert", *pages, *extra, target], check=True)
    shutil.rmtree(scratch)
    return target


def import_file(desk, path):
    before = len(list_items(desk.app))
    click(desk.wait("push button", "导入图像文件"))
    dialog = desk.wait("dialog", "导入图像文件")
    # Qt's own file dialog starts in its file name box.
    file_name = wait_for("the file name box", lambda: find(dialog, "text"))
    focus("导入图像文件")
    file_name.grab_focus()
    type_text(path)
    keys("Return")
    wait_for("the imported document in the list",
             lambda: len(list_items(desk.app)) == before + 1, timeout=60)


def day(work):
    home = os.path.join(work, "home")
    images = os.path.join(work, "images")
    os.makedirs(images)
    files = [make_pages(images, "one.png", ["A1"], "png"),
             make_pages(images, "two.tif", ["B1", "B2", "B3"], "tif"),
             make_pages(images, "three.jpg", ["C1"], "jpg")]
    desk = Desk(home)
    try:
        focus(TITLE)
        keys("ctrl+a")
        name_box = desk.wait("text", "文档包名称:")
        focus("创建文档包")
        name_box.grab_focus()
        type_text("e2e")
        keys("Return")
        desk.status_shows("e2e")

        for path in files:
            import_file(desk, path)
        ids = list_items(desk.app)

        documents = desk.find("list", "文档列表")
        click(documents.get_child_at_index(1))
        desk.status_shows("1/3")
        focus(TITLE)
        keys("ctrl+g")
        page_box = desk.wait("text", "转到")
        focus("跳转页")
        page_box.grab_focus()
        keys("ctrl+a", "BackSpace")
        type_text("2")
        keys("Return")
        desk.status_shows("2/3")

        focus(TITLE)
        keys("Delete")
        desk.answer("是")
        desk.status_shows("2/2")

        # The toolbar's two-state button opens the scan panel, whose own
        # button of the same text scans a new document.
        click(desk.wait("check box", "扫描文档"))
        click(desk.wait_enabled("push button", "扫描文档"))
        wait_for("the scanned document in the list",
                 lambda: len(list_items(desk.app)) == 4, timeout=180)
        ids = list_items(desk.app)
        desk.quit()
    finally:
        desk.close()

    batch = os.path.join(home, "Batchs", "e2e")
    listing = sorted(os.listdir(batch))
    print("batch folder:", listing)
    tifs = sorted(f[:-4] for f in listing if f.endswith(".tif"))
    if tifs != sorted(ids):
        raise Failure("documents %s, listed %s" % (tifs, ids))
    pages = [tiff_pages(os.path.join(batch, i + ".tif")) for i in ids]
    print("pages per document:", pages)
    if pages[:3] != [1, 2, 1] or pages[3] < 1:
        raise Failure("pages per document %s, expected [1, 2, 1, at least 1]" % pages)


def start(work):
    home = os.path.join(work, "home")
    batch = os.path.join(home, "Batchs", "B")
    os.makedirs(batch)
    make_pages(batch, "D.tif", ["P1", "P2", "P3"], "tif")
    make_pages(batch, "A.tif", ["X"], "tif")
    desk = Desk(home, "--batch", "B", "--document", "D", "--page", "2")
    try:
        desk.status_shows("2/3")
        desk.wait("list item", "D")
        page_box = wait_for("the viewer's page box on page 2",
                            lambda: find(desk.app, "combo box", "2"))
        if page_box is None:
            raise Failure("no page box")
        time.sleep(1)
        shots = os.environ.get("QUIRE_SHOT_DIR")
        if shots:
            os.makedirs(shots, exist_ok=True)
            subprocess.run(["import", "-window", "root",
                            os.path.join(shots, "desk-start-page2.png")], check=True)
        desk.quit()
    finally:
        desk.close()


def find_named(root, name):
    """The first accessible of that name, whatever its role."""
    for node in walk(root):
        try:
            if node.get_name() == name:
                return node
        except Exception:
            continue
    return None


def page_sizes(path):
    """(width, length) of every page, in order, as tiffinfo reads them."""
    out = subprocess.run(["tiffinfo", path], capture_output=True, text=True).stdout
    sizes = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Image Width:"):
            parts = line.split()
            sizes.append((int(parts[2]), int(parts[5])))
    return sizes


def twopage(work):
    home = os.path.join(work, "home")
    batch = os.path.join(home, "Batchs", "B")
    os.makedirs(batch)
    doc = make_pages(batch, "D.tif", ["P1", "P2", "P3", "P4"], "tif")
    before = page_sizes(doc)
    desk = Desk(home, "--batch", "B", "--document", "D", "--page", "1")
    try:
        desk.status_shows("1/4")
        click(wait_for("the two-page button", lambda: find_named(desk.app, "双页显示文档")))
        right = wait_for("the right pane", lambda: find_named(desk.app, "影像窗格 1"))
        wait_for("the right pane on the screen",
                 lambda: right.get_extents(Atspi.CoordType.SCREEN).width > 0)
        ext = right.get_extents(Atspi.CoordType.SCREEN)
        xdotool("mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2),
                "click", "3")
        # The right pane's page is the selection now.
        desk.status_shows("2/4")
        click(wait_for("the save box", lambda: find(desk.app, "check box", "保存")))
        click(wait_for("the left turn", lambda: find_named(desk.app, "向左旋转90度")))
        time.sleep(2)
        desk.quit()
    finally:
        desk.close()
    after = page_sizes(doc)
    print("pages before:", before, "after:", after)
    expected = list(before)
    expected[1] = (before[1][1], before[1][0])
    if after != expected:
        raise Failure("page sizes %s, expected %s" % (after, expected))


# One profile: grey A4 pages from the test device's feeder.
SCANNER_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Setting><Scanners><Scanner><ShowScanner>0</ShowScanner><Pixel>1</Pixel>
<Resolution>150</Resolution><Duplex>0</Duplex><AutoFeed>1</AutoFeed><PageSize>1</PageSize>
<LMargin>0</LMargin><TMargin>0</TMargin><WMargin>8.27</WMargin><HMargin>11.69</HMargin>
</Scanner></Scanners><灰度><ImageProcess/></灰度></Setting>
"""


def slow_scanner(home):
    """The home's own SANE configuration (read before the program folder's):
    the test device hands its pages over in small slow reads, a sheet in
    about three seconds, so that the operator's clicks land while the scan
    runs."""
    sane = os.path.join(home, "sane")
    shutil.copytree(os.environ["SANE_CONFIG_DIR"], sane)
    conf = os.path.join(sane, "test.conf")
    with open(conf, encoding="utf-8") as f:
        lines = f.read().splitlines()
    wanted = {"read-limit": "true", "read-limit-size": "65536",
              "read-delay": "true", "read-delay-duration": "100000"}
    lines = [l for l in lines if l.split(" ")[0] not in wanted]
    lines += ["%s %s" % item for item in wanted.items()]
    with open(conf, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def busy(work):
    home = os.path.join(work, "home")
    batch = os.path.join(home, "Batchs", "B")
    os.makedirs(batch)
    make_pages(batch, "D.tif", ["P1", "P2", "P3"], "tif")
    make_pages(batch, "E.tif", ["X"], "tif")
    with open(os.path.join(home, "ScannerConfig.xml"), "w", encoding="utf-8") as f:
        f.write(SCANNER_CONFIG)
    slow_scanner(home)
    desk = Desk(home, "--batch", "B", "--document", "D")
    try:
        desk.status_shows("1/3")
        click(desk.wait("check box", "扫描文档"))
        click(desk.wait_enabled("push button", "追加页"))
        wait_for("the scan to run", lambda: find(desk.app, "label", starts="正在扫描"))
        for name in ["扫描仪设置", "删除文档", "导出文档包", "打开文档包"]:
            click(desk.wait("push button", name))
        focus(TITLE)
        keys("shift+Delete", "ctrl+c", "ctrl+o", "ctrl+d", "Delete")
        if find(desk.app, "label", starts="扫描结束"):
            raise Failure("the scan ended before the clicks: the device is too fast")
        time.sleep(0.5)
        for role in ["dialog", "alert"]:
            if desk.find(role) is not None:
                raise Failure("a %s opened during the scan" % role)
        wait_for("the end of the scan", lambda: find(desk.app, "label", starts="扫描结束"),
                 timeout=180)
        if list_items(desk.app) != ["D", "E"]:
            raise Failure("listed %s after the scan" % list_items(desk.app))
        desk.quit()
    finally:
        desk.close()
    listing = sorted(os.listdir(batch))
    print("batch folder:", listing)
    pages = [tiff_pages(os.path.join(batch, name)) for name in ["D.tif", "E.tif"]]
    print("pages per document:", pages)
    # An append without the all-pages setting keeps the first sheet.
    if pages != [4, 1]:
        raise Failure("pages per document %s, expected [4, 1]" % pages)


def main():
    scenario = sys.argv[1]
    # xvfb-run may hand over before the server answers.
    wait_for("the X server", lambda: subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0)
    work = tempfile.mkdtemp(prefix="quire-e2e-")
    try:
        {"day": day, "start": start, "twopage": twopage, "busy": busy}[scenario](work)
    except Failure as e:
        print("FAILED:", e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("passed:", scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
