// What a reader shows of each PDF page is the document's page: Group 4 and
// JPEG pages copied as stored, pages deflated as plain samples, with and
// without an invisible text layer. Raw bytes compared alone would pass a
// page whose decoding parameters are wrong (a Group 4 page told it has as
// many rows as columns loses its bottom in a reader), so every page is
// rendered and its pixels compared.

#include <gtest/gtest.h>

#include "TextPages.h"
#include "scan/docops/ExportWriter.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PdfWriter.h"
#include "scan/imaging/TiffFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace ocrtest;
using quire::imaging::PixPtr;

namespace {

// Portrait pages whose last rows carry ink: a page cut short shows white there.
std::vector<PixPtr> PortraitPages() {
    std::vector<PixPtr> pages;
    const std::vector<std::string> lines{"Page with marks", "down to its bottom"};
    for (const bool colour : {false, true, false}) {
        TextPage page = DrawTextPage(420, 700, lines, 0.0, colour, 30);
        PIX* pix = page.pix.release();
        BOX* bottom = boxCreate(40, 640, 300, 50);
        if (pixGetDepth(pix) == 1) {
            pixSetInRect(pix, bottom);
        } else {
            pixSetInRectArbitrary(pix, bottom, 0x80200000u);
        }
        boxDestroy(&bottom);
        pages.emplace_back(pix);
    }
    // The third page grey, stored deflated.
    PIX* grey = pixConvert1To8(nullptr, pages[2].get(), 250, 30);
    pixSetResolution(grey, 300, 300);
    pages[2].reset(grey);
    return pages;
}

void WriteDocument(const fs::path& path, const std::vector<PixPtr>& pages) {
    const int types[] = {IFF_TIFF_G4, IFF_TIFF_JPEG, IFF_TIFF_ZIP};
    for (std::size_t k = 0; k < pages.size(); ++k) {
        ASSERT_EQ(pixWriteTiff(path.c_str(), pages[k].get(), types[k], k == 0 ? "w" : "a"), 0);
    }
}

// The mean difference, 0 to 255, between a rendered page and the stored
// page decoded as the document holds it.
double MeanDifference(PIX* shown, PIX* stored) {
    PIX* grey = pixGetDepth(stored) == 1    ? pixConvert1To8(nullptr, stored, 255, 0)
                : pixGetDepth(stored) == 32 ? pixConvertRGBToLuminance(stored)
                                            : pixClone(stored);
    PIX* diff = pixAbsDifference(shown, grey);
    l_float32 mean = 255;
    if (diff) pixGetAverageMasked(diff, nullptr, 0, 0, 1, L_MEAN_ABSVAL, &mean);
    pixDestroy(&diff);
    pixDestroy(&grey);
    return mean;
}

TEST(PageImages, ReaderShowsTheStoredPages) {
    quire::test::TempDir dir;
    const fs::path doc = dir / "D.tif";
    WriteDocument(doc, PortraitPages());
    std::vector<PixPtr> stored;
    {
        quire::imaging::Tiff tiff = quire::imaging::Tiff::Open(doc, "r");
        for (int page = 1; page <= 3; ++page) {
            quire::imaging::ReadEncodedPage(tiff, page);
            stored.push_back(quire::imaging::DecodeCurrentPage(tiff));
        }
    }
    struct Case {
        const char* name;
        bool compress;  // G4 and JPEG copied; else every page deflated
        bool textLayer;
        // Per page, out of 255: readers smooth the edges of ink a little,
        // JPEG loses a little more; the bottom bar missing alone makes 13.
        double limits[3];
    } cases[] = {
        {"as stored", true, false, {3.0, 5.0, 5.0}},
        {"as stored, with text", true, true, {3.0, 5.0, 5.0}},
        {"deflated", false, false, {3.0, 5.0, 3.0}},
        {"deflated, with text", false, true, {3.0, 5.0, 3.0}},
    };
    for (const Case& c : cases) {
        const fs::path pdf = dir / (std::string(c.name) + ".pdf");
        if (!c.textLayer) {
            quire::PdfOutputOptions plain;
            ImageInstance image;
            quire::WriteDocumentPdf(image, doc.string(), {1, 2, 3}, pdf.string(), plain,
                                    c.compress);
        } else {
            // The text layer without recognition: a word over each page's marks.
            quire::imaging::PdfBuilder builder;
            quire::imaging::Tiff tiff = quire::imaging::Tiff::Open(doc, "r");
            for (int page = 1; page <= 3; ++page) {
                const auto encoded = quire::imaging::ReadEncodedPage(tiff, page);
                auto image = c.compress ? quire::imaging::PdfImageFromPage(encoded) : std::nullopt;
                if (page == 3 || !image) {
                    PixPtr pix = quire::imaging::DecodeCurrentPage(tiff);
                    image = quire::imaging::PdfImageFromPix(
                        pix.get(),
                        c.compress && page != 3 ? ImageCompression::Group4 : ImageCompression::None,
                        0, 0);
                }
                builder.AddPage(std::move(*image));
                builder.AddWords({{40, 60, 380, 100, "Page"}, {40, 640, 340, 690, "底部"}});
            }
            builder.Write(pdf);
        }
        for (int page = 1; page <= 3; ++page) {
            PixPtr shown = RenderPdfPage(pdf, page, 300, dir.path());
            ASSERT_TRUE(shown) << c.name << " page " << page;
            PIX* want = stored[static_cast<std::size_t>(page - 1)].get();
            ASSERT_EQ(pixGetWidth(shown.get()), pixGetWidth(want)) << c.name << " page " << page;
            ASSERT_EQ(pixGetHeight(shown.get()), pixGetHeight(want)) << c.name << " page " << page;
            EXPECT_LT(MeanDifference(shown.get(), want), c.limits[page - 1])
                << c.name << " page " << page;
        }
        if (c.textLayer) {
            const std::string text = Shell("pdftotext -f 3 -l 3 " + Quoted(pdf) + " -");
            EXPECT_NE(text.find("底部"), std::string::npos) << c.name << ": " << text;
        }
    }
}

}  // namespace
