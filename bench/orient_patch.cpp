// Page orientation and patch codes: milliseconds per page of each, how many
// turned real scans come out upright, how many generated separator sheets
// read as their type, and how many ordinary pages (text, ruled forms,
// tables, thick rules, barcodes, real scans, in four turns, bitonal and
// grey) wrongly read as a separator. The last line is a JSON object.
//
//   build/bench/bench_orient_patch

#include <leptonica/allheaders.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "barcode/ImageFile.h"
#include "barcode/PatchCode.h"
#include "scan/ocr/PageOrientation.h"
#include "tests/barcode/BarcodePages.h"
#include "tests/barcode/PatchSheets.h"

namespace {

using namespace barcodepages;
using namespace patchsheets;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Converts a steady-clock span to fractional milliseconds.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The calling thread's processor time in milliseconds: on a busy machine the
// wall clock also counts the other programs' turns.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Whole seconds and nanoseconds are both scaled to milliseconds: 2 s and 500000 ns give
    // 2000.5.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

PixPtr Scan(const char* name) {
    PixPtr pix(pixRead((fs::path(QUIRE_TEST_DATA_DIR) / "scans" / name).c_str()));
    // A missing or unreadable scan throws, and nothing in main catches it, so the whole run ends.
    if (!pix) throw std::runtime_error(std::string("cannot read ") + name);
    return pix;
}

PixPtr Blank(int dpi) {
    // An 8-bit page of 210 by 297 mm at the given resolution, every pixel at level 255.
    PixPtr page(pixCreate(MmToPx(210, dpi), MmToPx(297, dpi), 8));
    pixSetAllArbitrary(page.get(), 255);
    pixSetResolution(page.get(), dpi, dpi);
    return page;
}

void Rect(PIX* page, int dpi, double x, double y, double w, double h) {
    // Width and height are raised to at least one pixel, so rules thinner than a pixel still draw;
    // the rectangle is set to level 0.
    BOX* box = boxCreate(MmToPx(x, dpi), MmToPx(y, dpi), std::max(1, MmToPx(w, dpi)),
                         std::max(1, MmToPx(h, dpi)));
    pixSetInRectArbitrary(page, box, 0);
    boxDestroy(&box);
}

// Ordinary pages at 300 dpi: what a batch holds between separators.
std::vector<PixPtr> OrdinaryPages() {
    constexpr int dpi = 300;
    std::vector<PixPtr> pages;
    pages.push_back(MakeA4Page(dpi));
    pixSetResolution(pages.back().get(), dpi, dpi);
    PixPtr form = Blank(dpi);
    // A ruled form: 0.3 mm rules every 8 mm from 10 mm down, and five vertical ones at 10, 57.5,
    // 105, 152.5 and 200 mm, each 272 mm long.
    for (double y = 10; y < 290; y += 8) Rect(form.get(), dpi, 10, y, 190, 0.3);
    for (double x = 10; x <= 200; x += 47.5) Rect(form.get(), dpi, x, 10, 0.3, 272);
    pages.push_back(std::move(form));
    PixPtr table = MakeA4Page(dpi);
    pixSetResolution(table.get(), dpi, dpi);
    // A table head: a 6 mm bar at 8 mm, then half-millimetre rules at 14, 19 and so on to 59 mm.
    Rect(table.get(), dpi, 15, 8, 180, 6);
    for (double y = 14; y < 60; y += 5) Rect(table.get(), dpi, 15, y, 180, 0.5);
    pages.push_back(std::move(table));
    PixPtr rules = MakeA4Page(dpi);
    pixSetResolution(rules.get(), dpi, dpi);
    // A 5 mm bar at 6 mm and 1.5 mm rules at 13, 16 and 19 mm, close together near the top.
    for (double y : {6.0, 13.0, 16.0, 19.0}) Rect(rules.get(), dpi, 10, y, 190, y == 6 ? 5 : 1.5);
    pages.push_back(std::move(rules));
    for (auto format : {ZXing::BarcodeFormat::Code39, ZXing::BarcodeFormat::Code128}) {
        PixPtr page = MakeA4Page(dpi);
        pixSetResolution(page.get(), dpi, dpi);
        // Each barcode page holds the same symbol twice, turned a quarter near the top left and
        // upright at the top right.
        PixPtr symbol = MakeSymbol(format, "SEPARATOR-0042", dpi, 0.5, 20);
        PixPtr turned(pixRotateOrth(symbol.get(), 1));
        Place(page.get(), turned.get(), MmToPx(15, dpi), MmToPx(5, dpi));
        PlaceTopRight(page.get(), symbol.get(), dpi);
        pages.push_back(std::move(page));
    }
    for (const char* name : {"linn.png", "typewriter.png", "c02-22.jpg", "baiona.png"}) {
        PixPtr scan = Scan(name);
        pages.push_back(PixPtr(pixConvertTo8(scan.get(), 0)));
    }
    // Ten pages in all: the plain page, the form, the table, the rules, two barcode pages and four
    // scans in 8-bit grey.
    return pages;
}

}  // namespace

int main() {
    // Orientation: real scans turned every way; the first call also loads
    // the detector and is not timed.
    std::vector<DibRecord> turnedScans;
    std::vector<int> expected;
    for (const char* name : {"linn.png", "typewriter.png", "c02-22.jpg"}) {
        PixPtr scan = Scan(name);
        for (int q = 0; q < 4; ++q) {
            PixPtr turned(pixRotateOrth(scan.get(), q));
            turnedScans.push_back(DibFromPix(turned.get()));
            // Three scans in four quarter turns give twelve records; the expected value for q
            // turns is (360 − 90q) mod 360, so 0, 270, 180 and 90.
            expected.push_back((360 - 90 * q) % 360);
        }
    }
    quire::DetectPageOrientation(turnedScans.front());
    int upright = 0;
    const auto orientStart = Clock::now();
    // Wall time and the thread's processor time are taken around the same loop and divided by the
    // page count, so the two can be compared.
    const double orientCpu = CpuMs();
    for (std::size_t i = 0; i < turnedScans.size(); ++i) {
        if (quire::UprightTurn(quire::DetectPageOrientation(turnedScans[i])) == expected[i]) {
            ++upright;
        }
    }
    const double orientMs = Ms(Clock::now() - orientStart) / turnedScans.size();
    const double orientCpuMs = (CpuMs() - orientCpu) / turnedScans.size();
    std::printf(
        "orientation: %d of %zu turned scans upright, %.1f ms per page (%.1f ms of "
        "processor time)\n",
        upright, turnedScans.size(), orientMs, orientCpuMs);

    // Patch codes on separator sheets: every type, four turns, skewed.
    std::vector<std::pair<DibRecord, PatchType>> sheets;
    const PatchType types[] = {PatchType::Patch1, PatchType::Patch2, PatchType::Patch3,
                               PatchType::Patch4, PatchType::Patch6, PatchType::PatchT};
    const double skews[] = {-5, -2, 0, 3, 5};
    // n runs over all 24 sheets rather than per type, so skew follows n % 5, the last MakeSheet
    // argument cycles through 20, 60 and 100, and every third sheet (8 of 24) is grey, the rest
    // bitonal.
    int n = 0;
    for (PatchType type : types) {
        for (int q = 0; q < 4; ++q, ++n) {
            PixPtr sheet = MakeSheet(type, 300, skews[n % 5], 20 + 40 * (n % 3));
            sheets.push_back(
                {ToRecord(sheet.get(), n % 3 == 0 ? Depth::Grey : Depth::Bitonal, q), type});
        }
    }
    int read = 0;
    const auto patchStart = Clock::now();
    const double patchCpu = CpuMs();
    for (const auto& [record, type] : sheets) {
        // A sheet counts as read only when the exact type comes back; no result and another type
        // both miss.
        if (ReadPatchCode(record) == type) ++read;
    }
    const double sheetMs = Ms(Clock::now() - patchStart) / sheets.size();
    const double sheetCpuMs = (CpuMs() - patchCpu) / sheets.size();
    std::printf(
        "patch codes: %d of %zu separator sheets read, %.2f ms per sheet (%.2f ms of "
        "processor time)\n",
        read, sheets.size(), sheetMs, sheetCpuMs);

    // Ordinary pages in four turns, bitonal and grey.
    int ordinary = 0, falseDetections = 0;
    Clock::duration ordinaryTime{};
    for (const PixPtr& page : OrdinaryPages()) {
        for (Depth depth : {Depth::Bitonal, Depth::Grey}) {
            for (int q = 0; q < 4; ++q) {
                // Records are made outside the timer, so only ReadPatchCode is timed; ten pages,
                // two depths and four turns make 80 checks.
                const DibRecord record = ToRecord(page.get(), depth, q);
                const auto start = Clock::now();
                const auto patch = ReadPatchCode(record);
                ordinaryTime += Clock::now() - start;
                ++ordinary;
                // Any result at all from ReadPatchCode on these pages counts as a false detection.
                if (patch) ++falseDetections;
            }
        }
    }
    // Only wall time is measured for ordinary pages, unlike the two sections above.
    const double ordinaryMs = Ms(ordinaryTime) / ordinary;
    std::printf("patch codes: %d false detections on %d ordinary pages, %.2f ms per page\n",
                falseDetections, ordinary, ordinaryMs);
    // The JSON object is printed in five pieces; only the last closes it with the brace and
    // newline.
    std::printf("{\"orientation_ms_per_page\":%.1f,\"orientation_cpu_ms_per_page\":%.1f,", orientMs,
                orientCpuMs);
    std::printf("\"orientation_upright\":%d,\"orientation_pages\":%zu,", upright,
                turnedScans.size());
    std::printf("\"patch_ms_per_page\":%.2f,\"patch_cpu_ms_per_page\":%.2f,", sheetMs, sheetCpuMs);
    std::printf("\"patch_ms_per_ordinary_page\":%.2f,\"separator_sheets_read\":%d,", ordinaryMs,
                read);
    std::printf("\"separator_sheets\":%zu,\"false_detections\":%d,\"ordinary_pages\":%d}\n",
                sheets.size(), falseDetections, ordinary);
    // The exit status is 0 whatever the counts.
    return 0;
}
