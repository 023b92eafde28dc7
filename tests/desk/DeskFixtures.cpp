/*
 * Implements the shared test helpers: typing text into a widget the way an operator does, writing
 * small multi-page bitonal TIFFs through Leptonica, and listing everything under a DeskHome as
 * sorted text. The TIFF pages differ from one another so that documents and pages can be told
 * apart byte for byte.
 */
#include "DeskFixtures.h"

#include <leptonica/allheaders.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace desk::test {

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // ASCII goes through a key click; any other character is committed as an input-method
        // event, which is how Chinese text reaches a widget.
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

void WriteTiff(const fs::path& path, int pages) {
    fs::create_directories(path.parent_path());
    // Any old file is removed first because every page after the first is appended to whatever
    // exists.
    fs::remove(path);
    for (int i = 0; i < pages; ++i) {
        PIX* pix = pixCreate(80, 120, 1);
        pixSetAll(pix);
        // Each page clears a rectangle 5 pixels wider than the last, so pages differ: page 0
        // clears 20 pixels across, page 2 clears 30.
        BOX* mark = boxCreate(10, 10, 20 + 5 * i, 20);
        pixClearInRect(pix, mark);
        boxDestroy(&mark);
        // The first page opens the file with w and later pages append with a; G4 compression needs
        // the 1-bit depth made above.
        const int rc = pixWriteTiff(path.c_str(), pix, IFF_TIFF_G4, i == 0 ? "w" : "a");
        pixDestroy(&pix);
        if (rc != 0) throw std::runtime_error("cannot write " + path.string());
    }
}

std::string DeskHome::Tree() const {
    std::vector<std::string> entries;
    for (auto& e : fs::recursive_directory_iterator(home.path())) {
        entries.push_back(fs::relative(e.path(), home.path()).string());
    }
    // Sorted so the text doesn't depend on the order in which the directory is walked.
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (auto& e : entries) out += e + "\n";
    return out;
}

}  // namespace desk::test
