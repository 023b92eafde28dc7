// PDF pages: compressed page data goes in unchanged, append adds pages, and
// poppler reads what is written.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "Fixtures.h"
#include "scan/imaging/PdfWriter.h"
#include "scan/imaging/TiffFile.h"
#include "scan/imaging/mdlImageProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace imgtest;
using quire::test::ReadFile;
using quire::test::TempHome;

namespace {

// Runs a command through popen with stderr folded into the output. It returns an empty string if
// the command cannot start, and the exit status is not checked.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Reads the number after "Pages:" in pdfinfo's output; stoi skips the leading spaces. It returns
// -1 when that line is missing, for example when the file is not a readable PDF.
int PdfPages(const fs::path& pdf) {
    const std::string info = Shell("pdfinfo '" + pdf.string() + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Encodings of the images, in page order ("ccitt", "jpeg", "image").
std::vector<std::string> ImageEncodings(const fs::path& pdf) {
    std::vector<std::string> out;
    std::istringstream lines(Shell("pdfimages -list '" + pdf.string() + "'"));
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        // pdfimages -list prints a heading line and a rule before the first image row.
        if (++row <= 2) continue;  // header
        std::istringstream fields(line);
        std::string f[9];
        for (auto& x : f) fields >> x;
        // The ninth field is the encoding column.
        out.push_back(f[8]);
    }
    return out;
}

TEST(SavePDF, AppendsPagesAndEmbedsGroup4AndJpegDataUnchanged) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 3);  // g4, jpeg, g4
    const auto tiff = ReadTiffPages(home / "doc.tif");
    const auto pdf = home / "out" / "doc.pdf";
    ImageInstance img;
    for (int page = 1; page <= 3; ++page) {
        // The first call creates the PDF and each later call appends to it, so the pages stay in
        // order 1, 2, 3.
        ASSERT_TRUE(mdlImageProcess::SavePDF(img, (home / "doc.tif").string(), page, pdf.string(),
                                             true, 0, page > 1));
    }
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_EQ(ImageEncodings(pdf), (std::vector<std::string>{"ccitt", "jpeg", "ccitt"}));
    // -ccitt and -j write the Group 4 and JPEG streams as they are stored, named img-000 upward in
    // page order. They are then compared with the raw TIFF strips.
    Shell("cd '" + home.str() + "' && pdfimages -ccitt -j '" + pdf.string() + "' img");
    EXPECT_TRUE(ReadFile(home / "img-000.ccitt") == tiff[0].data);
    EXPECT_TRUE(ReadFile(home / "img-002.ccitt") == tiff[2].data);
    // The JPEG page's tables and strip make one stream.
    EXPECT_EQ(ReadFile(home / "img-001.jpg").size() > tiff[1].data.size(), true);
    ImageInstance check;
    ASSERT_TRUE(check.LoadPage((home / "img-001.jpg").string(), 1));
    // Width 220 is numbered page 2, so the extracted JPEG is that page.
    EXPECT_EQ(check.Width(), 220);
}

// An LZW colour page saved with compression off must come back pixel-identical through PNG
// extraction.
TEST(SavePDF, WithoutCompressionKeepsThePixelsLossless) {
    TempHome home;
    auto page = MakePage(240, 160, 32, 3);
    WriteTiff(home / "src.tif", {page.get()}, IFF_TIFF_LZW);
    ImageInstance img;
    ASSERT_TRUE(mdlImageProcess::SavePDF(img, (home / "src.tif").string(), 1,
                                         (home / "plain.pdf").string(), false, 0, false));
    EXPECT_EQ(ImageEncodings(home / "plain.pdf"), std::vector<std::string>{"image"});
    Shell("cd '" + home.str() + "' && pdfimages -png '" + (home / "plain.pdf").string() + "' px");
    PIX* back = pixRead((home / "px-000.png").c_str());
    ASSERT_NE(back, nullptr);
    l_int32 same = 0;
    // Converted to 32 bits so its depth matches the 32-bit source page before pixEqual.
    PIX* back32 = pixConvertTo32(back);
    pixEqual(back32, page.get(), &same);
    EXPECT_TRUE(same);
    pixDestroy(&back32);
    pixDestroy(&back);
}

// Pages are written in the order listed. Page 9 of a 5-page file makes the whole append fail
// before the existing PDF changes; a valid append then brings it to 4 pages.
TEST(SavePDFPages, WritesTheListedPagesInOneDocumentAndFailsWithoutTouchingTheTarget) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 5);
    ImageInstance img;
    const auto pdf = home / "all.pdf";
    ASSERT_TRUE(mdlImageProcess::SavePDFPages(img, (home / "doc.tif").string(), {5, 1, 3},
                                              pdf.string(), true, 0, false));
    EXPECT_EQ(PdfPages(pdf), 3);
    const std::string written = ReadFile(pdf);
    EXPECT_FALSE(mdlImageProcess::SavePDFPages(img, (home / "doc.tif").string(), {1, 9},
                                               pdf.string(), true, 0, true));
    EXPECT_TRUE(ReadFile(pdf) == written);
    ASSERT_TRUE(mdlImageProcess::SavePDFPages(img, (home / "doc.tif").string(), {2}, pdf.string(),
                                              true, 0, true));
    EXPECT_EQ(PdfPages(pdf), 4);
}

// Page widths in points, in page order.
std::vector<double> PageWidths(const fs::path& pdf, int pages) {
    std::vector<double> out;
    std::istringstream lines(
        Shell("pdfinfo -f 1 -l " + std::to_string(pages) + " '" + pdf.string() + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find(" size: ");
        if (line.rfind("Page ", 0) == 0 && at != std::string::npos) {
            out.push_back(std::stod(line.substr(at + 7)));
        }
    }
    return out;
}

TEST(SavePDFPages, CopiesEveryStoredPageAsItStandsAtItsOwnSize) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 5);  // g4, jpeg, g4, jpeg, g4; widths 210..250
    const auto tiff = ReadTiffPages(home / "doc.tif");
    const auto pdf = home / "all.pdf";
    ImageInstance img;
    ASSERT_TRUE(mdlImageProcess::SavePDFPages(img, (home / "doc.tif").string(), {1, 2, 3, 4, 5},
                                              pdf.string(), true, 0, false));
    EXPECT_EQ(ImageEncodings(pdf),
              (std::vector<std::string>{"ccitt", "jpeg", "ccitt", "jpeg", "ccitt"}));
    Shell("cd '" + home.str() + "' && pdfimages -ccitt '" + pdf.string() + "' img");
    EXPECT_TRUE(ReadFile(home / "img-000.ccitt") == tiff[0].data);
    EXPECT_TRUE(ReadFile(home / "img-002.ccitt") == tiff[2].data);
    EXPECT_TRUE(ReadFile(home / "img-004.ccitt") == tiff[4].data);
    const auto widths = PageWidths(pdf, 5);
    ASSERT_EQ(widths.size(), 5u);
    for (int k = 1; k <= 5; ++k) {
        // At 72 points per inch and 300 pixels per inch, page k is (200 + 10k) * 72 / 300 points
        // wide. For example, page 1 is 210 * 0.24 = 50.4 points.
        EXPECT_NEAR(widths[static_cast<std::size_t>(k - 1)], (200 + 10 * k) * 72.0 / 300, 0.01);
    }
}

// Stored pages are read when the document is written; a source that has
// lost them by then fails the write, and the target keeps what it held.
TEST(PdfBuilder, FailsWithoutTouchingTheTargetWhenTheSourceLostItsPages) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 3, false);
    const auto pdf = home / "doc.pdf";
    quire::test::WriteFile(pdf, "the earlier export");
    {
        namespace img = quire::imaging;
        img::PdfBuilder builder;
        img::Tiff tiff = img::Tiff::Open(home / "doc.tif", "r");
        for (int page = 1; page <= 3; ++page) {
            // Each stored page is only located here; its data is read when Write runs.
            auto image =
                img::PdfImageFromStoredPage(img::LocateEncodedPage(tiff, page), home / "doc.tif");
            ASSERT_TRUE(image);
            builder.AddPage(std::move(*image));
        }
        // Halving the TIFF cuts off page data that the builder still has to read.
        fs::resize_file(home / "doc.tif", fs::file_size(home / "doc.tif") / 2);
        // Write must throw and leave neither a changed doc.pdf nor a "doc.pdf."-prefixed work
        // file.
        EXPECT_THROW(builder.Write(pdf), img::ImagingError);
    }
    EXPECT_EQ(ReadFile(pdf), "the earlier export");
    for (const auto& entry : fs::directory_iterator(home.path())) {
        EXPECT_EQ(entry.path().filename().string().find("doc.pdf."), std::string::npos)
            << entry.path();
    }
}

// New documents are written directly, appended ones through qpdf; both
// must be sound PDF files whatever the pages hold: Group 4 and JPEG data as
// it stands, or samples deflated on the way.
TEST(SavePDFPages, WritesDocumentsThatQpdfFindsSound) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 4);  // g4, jpeg, g4, jpeg
    struct Case {
        const char* name;
        bool compress;
        bool append;
    };
    // Covers stored Group 4 and JPEG data, deflated samples, and an append of two pages onto a new
    // document.
    for (const Case& c : {Case{"stored.pdf", true, false}, Case{"deflated.pdf", false, false},
                          Case{"appended.pdf", true, true}}) {
        SCOPED_TRACE(c.name);
        const auto pdf = home / c.name;
        ImageInstance img;
        ASSERT_TRUE(mdlImageProcess::SavePDFPages(img, (home / "doc.tif").string(), {1, 2},
                                                  pdf.string(), c.compress, 0, false));
        if (c.append) {
            ASSERT_TRUE(mdlImageProcess::SavePDFPages(img, (home / "doc.tif").string(), {3, 4},
                                                      pdf.string(), c.compress, 0, true));
        }
        // qpdf --check must report no syntax or stream errors and no warnings.
        const std::string check = Shell("qpdf --check '" + pdf.string() + "'");
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        EXPECT_EQ(PdfPages(pdf), c.append ? 4 : 2);
        // Page 1 is Group 4, so it stays "ccitt" when stored as it stands and is "image" when its
        // samples are deflated.
        EXPECT_EQ(ImageEncodings(pdf).front(), c.compress ? "ccitt" : "image");
    }
}

TEST(SavePDF, AppendingToSomethingThatIsNoPdfFailsAndLeavesIt) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 1);
    quire::test::WriteFile(home / "bad.pdf", "not a pdf at all");
    ImageInstance img;
    // The append flag is set, so the existing file must be parsed as a PDF. The append fails, and
    // the file keeps its text.
    EXPECT_FALSE(mdlImageProcess::SavePDF(img, (home / "doc.tif").string(), 1,
                                          (home / "bad.pdf").string(), true, 0, true));
    EXPECT_EQ(ReadFile(home / "bad.pdf"), "not a pdf at all");
}

}  // namespace
