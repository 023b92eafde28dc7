// Helper of bench/imaging_ops.sh: makes the benchmark documents and runs one
// imaging operation per call, so that the script can time it beside cp,
// tiffcp and tiff2pdf.
//
//   bench_imaging_tool make-g4 OUT PAGES      A4 300 dpi text-like Group 4 pages
//   bench_imaging_tool make-jpeg OUT PAGES [DPI]  A4 colour JPEG pages (200 dpi)
//   bench_imaging_tool delete FILE PAGE
//   bench_imaging_tool insert SOURCE FILE POSITION
//   bench_imaging_tool move FILE FROM TO
//   bench_imaging_tool pdf FILE OUT           every page into one PDF
//   bench_imaging_tool blank FILE             blank test time per page

#include <leptonica/allheaders.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/imaging/BlankPage.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/TiffFile.h"
#include "scan/imaging/mdlImageProcess.h"

using namespace quire::imaging;

namespace {

// An A4 page of text-like lines: words of letter-sized marks.
PixPtr TextPage(int dpi, int depth, unsigned seed) {
    const int w = static_cast<int>(8.27 * dpi), h = static_cast<int>(11.69 * dpi);
    PixPtr page(pixCreate(w, h, 8));
    pixSetAllArbitrary(page.get(), 245);
    const int letter = dpi / 12, line = dpi / 5;
    for (int y = dpi; y + line < h - dpi; y += line) {
        int x = dpi;
        while (x < w - dpi) {
            seed = seed * 1103515245u + 12345u;
            const int word = 2 + static_cast<int>((seed >> 16) % 8);
            for (int i = 0; i < word && x < w - dpi; ++i, x += letter * 3 / 4) {
                seed = seed * 1103515245u + 12345u;
                BOX* outer = boxCreate(x, y, letter * 2 / 3,
                                       letter + static_cast<int>((seed >> 20) % 4) * letter / 4);
                pixSetInRectArbitrary(page.get(), outer, 30);
                BOX* inner = boxCreate(x + letter / 6, y + letter / 5, letter / 3, letter / 2);
                pixSetInRectArbitrary(page.get(), inner, 245);
                boxDestroy(&outer);
                boxDestroy(&inner);
            }
            x += letter;
        }
    }
    PixPtr out(depth == 1 ? pixThresholdToBinary(page.get(), 128) : pixConvertTo32(page.get()));
    if (depth == 32) {
        pixSetSpp(out.get(), 3);
        PIX* tint = pixCreate(w, h / 6, 32);
        pixSetAllArbitrary(tint, 0x4080c000u);
        pixRasterop(out.get(), 0, 0, w, h / 6, PIX_SRC, tint, 0, 0);
        pixDestroy(&tint);
    }
    pixSetResolution(out.get(), dpi, dpi);
    return out;
}

int Make(const std::string& out, int count, bool colour, int dpi) {
    std::vector<EncodedPage> kinds;
    for (unsigned k = 0; k < 5; ++k) {
        auto page = TextPage(dpi, colour ? 32 : 1, 7 + k);
        kinds.push_back(EncodeTiffPage(page.get(),
                                       colour ? ImageCompression::Jpeg : ImageCompression::Group4,
                                       kDefaultJpegFactor, kDefaultJpegFactor));
    }
    std::vector<const EncodedPage*> pages;
    for (int i = 0; i < count; ++i) pages.push_back(&kinds[static_cast<std::size_t>(i) % 5]);
    WriteTiffFile(out, pages);
    return 0;
}

int Check(const ImageInstance& image, bool ok) {
    if (ok) return 0;
    std::fprintf(stderr, "failed: %s\n", image.ErrorDescription().c_str());
    return 1;
}

int Blank(const std::string& file) {
    // Pages are decoded first: only the test itself is timed.
    const int count = CountPages(file);
    Tiff tiff = Tiff::Open(file, "r");
    double total = 0;
    int blank = 0;
    for (int page = 1; page <= count; ++page) {
        PixPtr pix = DecodePage(ReadEncodedPage(tiff, page));
        const auto start = std::chrono::steady_clock::now();
        blank += IsBlankPix(pix.get()) ? 1 : 0;
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    std::printf("%.2f ms per page over %d pages (%d blank)\n", total / count, count, blank);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    ImageInstance image;
    if (a.size() == 3 && a[0] == "make-g4") return Make(a[1], std::atoi(a[2].c_str()), false, 300);
    if ((a.size() == 3 || a.size() == 4) && a[0] == "make-jpeg") {
        return Make(a[1], std::atoi(a[2].c_str()), true,
                    a.size() == 4 ? std::atoi(a[3].c_str()) : 200);
    }
    if (a.size() == 3 && a[0] == "delete") {
        return Check(image, image.DeletePage(a[1], std::atoi(a[2].c_str())));
    }
    if (a.size() == 4 && a[0] == "insert") {
        return Check(image, image.InsertPage(a[1], a[2], std::atoi(a[3].c_str())));
    }
    if (a.size() == 4 && a[0] == "move") {
        return Check(image, image.MovePage(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str())));
    }
    if (a.size() == 3 && a[0] == "pdf") {
        std::vector<int> pages(static_cast<std::size_t>(image.PageCount(a[1])));
        for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<int>(i) + 1;
        return mdlImageProcess::SavePDFPages(image, a[1], pages, a[2], true, 0, false) ? 0 : 1;
    }
    if (a.size() == 2 && a[0] == "blank") return Blank(a[1]);
    std::fprintf(stderr, "usage: see the head of bench/imaging_tool.cpp\n");
    return 2;
}
