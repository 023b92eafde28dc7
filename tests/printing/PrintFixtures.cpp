/*
 * Writes TIFF documents for the print tests and reads printed PDF sheets back through pdfinfo and
 * pdftoppm. The shape pages grow 150 pixels taller with each page number, and PrintedShapes
 * reverses that: it renders each sheet at 36 dpi, counts the rows holding ink and picks the page
 * whose expected height is nearest. The text page and the ink counters let a test compare how much
 * black a sheet keeps with what the document held.
 */
#include "PrintFixtures.h"

#include <leptonica/allheaders.h>

#include <QFont>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace printing::test {

// Page 1 is 750 pixels high and page 5 is 1350.
int PageHeight(int page) { return 600 + 150 * page; }

void WriteShapes(const fs::path& path, int pages) {
    for (int p = 1; p <= pages; ++p) {
        PIX* pix = pixCreate(1000, PageHeight(p), 1);
        // Setting every bit of a 1-bit PIX makes the page all black.
        pixSetAll(pix);
        pixSetResolution(pix, 100, 100);
        // "w" on the first page and "a" on each later one build a single multi-page file; the PIX
        // is freed before a failure throws.
        const int rc = pixWriteTiff(path.c_str(), pix, IFF_TIFF_G4, p == 1 ? "w" : "a");
        pixDestroy(&pix);
        if (rc != 0) throw std::runtime_error("cannot write " + path.string());
    }
}

long WriteTextPage(const fs::path& path) {
    // 2480 by 3508 pixels is A4 at 300 dpi.
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(48);
        painter.setFont(font);
        for (int line = 0; line < 40; ++line) {
            // Forty baselines 75 pixels apart, from 300 down to 3225.
            painter.drawText(200, 300 + 75 * line,
                             QStringLiteral("文档扫描 Folioria %1 打印测试 0123456789").arg(line));
        }
    }
    PIX* pix = pixCreate(page.width(), page.height(), 1);
    pixSetResolution(pix, 300, 300);
    long ink = 0;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* line = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            // Grey below 128 counts as ink and becomes a 1 bit, black; the returned count is what
            // tests compare a sheet's black against.
            if (line[x] < 128) {
                pixSetPixel(pix, x, y, 1);
                ++ink;
            }
        }
    }
    const int rc = pixWriteTiff(path.c_str(), pix, IFF_TIFF_G4, "w");
    pixDestroy(&pix);
    if (rc != 0) throw std::runtime_error("cannot write " + path.string());
    return ink;
}

std::string RunCommand(const std::string& command) {
    // The exit status is not looked at; only a failure to start the command throws, and the
    // deleter closes the pipe.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

namespace {

std::string Field(const fs::path& pdf, const std::string& name) {
    // pdfinfo's errors go to /dev/null; a file it cannot read yields no field.
    const std::string info = RunCommand("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const auto at = info.find(name);
    if (at == std::string::npos) return "";
    // The value runs from the first non-blank after the label to the end of its line: "Pages:
    // 3" gives "3".
    const auto value = info.find_first_not_of(' ', at + name.size());
    return info.substr(value, info.find('\n', value) - value);
}

}  // namespace

int SheetCount(const fs::path& pdf) {
    const std::string pages = Field(pdf, "Pages:");
    // -1 when pdfinfo printed no page count, so no sheets are walked.
    return pages.empty() ? -1 : std::stoi(pages);
}

std::string SheetSize(const fs::path& pdf) { return Field(pdf, "Page size:"); }

QImage RenderSheet(const fs::path& pdf, int sheet, int dpi) {
    // The directory and its rendered file are removed on return, after the QImage has loaded the
    // file.
    quire::test::TempDir dir;
    const std::string n = std::to_string(sheet);
    RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + n + " -l " + n +
               " -singlefile '" + pdf.string() + "' '" + (dir / "sheet").string() + "'");
    // Converted to 8-bit grey so each byte of a scan line is one pixel's grey value.
    return QImage(QString::fromStdString((dir / "sheet.pgm").string()))
        .convertToFormat(QImage::Format_Grayscale8);
}

int InkRows(const QImage& sheet) {
    int rows = 0;
    for (int y = 0; y < sheet.height(); ++y) {
        const uchar* line = sheet.constScanLine(y);
        for (int x = 0; x < sheet.width(); ++x) {
            if (line[x] < 128) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

long InkPixels(const QImage& sheet) {
    long ink = 0;
    for (int y = 0; y < sheet.height(); ++y) {
        const uchar* line = sheet.constScanLine(y);
        for (int x = 0; x < sheet.width(); ++x) ink += line[x] < 128;
    }
    return ink;
}

std::vector<int> PrintedShapes(const fs::path& pdf) {
    std::vector<int> pages;
    const int sheets = SheetCount(pdf);
    for (int s = 1; s <= sheets; ++s) {
        // At 36 dots per inch an A4 sheet is 297.6 dots wide and the margin
        // 2.5 dots; a black page 1000 pixels wide spans the sheet's width,
        // so its height on the sheet is 297.6 * height / 1000 - 5 dots.
        const int rows = InkRows(RenderSheet(pdf, s, 36));
        // 1 << 30 starts above any real difference.
        int best = 0, bestDiff = 1 << 30;
        for (int p = 1; p <= 5; ++p) {
            // Page 3, 1050 high, gives 297.6 * 1050 / 1000 - 5 = 307 rows; neighbouring pages are
            // about 45 rows apart, so the 4-row tolerance picks one page or none.
            const int expected = static_cast<int>(297.6 * PageHeight(p) / 1000 - 5);
            if (std::abs(rows - expected) < bestDiff) {
                bestDiff = std::abs(rows - expected);
                best = p;
            }
        }
        // A sheet matching no page shows as minus its row count, which no page number equals.
        pages.push_back(bestDiff <= 4 ? best : -rows);
    }
    return pages;
}

}  // namespace printing::test
