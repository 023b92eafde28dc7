// PDF files as scanners make them (one Group 4 or JPEG image per page)
// become documents whose pages hold the very bytes embedded in the PDF.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/TiffFile.h"
#include "support/RunQuire.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

using namespace quire::test;
namespace fs = std::filesystem;

namespace {

// A PDF as a scanner writes it: one image per page filling the page, the
// encoded page data embedded as it stands, with the classic cross-reference
// table. Group 4 data of a min-is-black page is embedded as black-is-1,
// whose decoded 1 bits show white in a grey image.
void WriteScannerPdf(const fs::path& tif, const fs::path& pdf) {
    // Object 1 is the catalog and slot 2 holds the page tree, which is filled in after the loop
    // once the kids are known; each page then adds three objects: image, content stream and page.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int page = 1; page <= quire::imaging::CountPages(tif); ++page) {
        const auto p = quire::imaging::ReadEncodedPage(tif, page);
        // Only the page's first strip or tile is embedded.
        std::string data(p.chunks.at(0).begin(), p.chunks.at(0).end());
        // A scanner's JPEG is one complete stream, tables included.
        if (p.compression == COMPRESSION_JPEG) {
            // Instead of embedding the TIFF's JPEG chunk, the page is decoded and encoded afresh
            // into a single stream.
            const auto pix = quire::imaging::DecodePage(p);
            const auto jpeg = quire::imaging::EncodeJpeg(pix.get(), 25, 25);
            data.assign(jpeg.begin(), jpeg.end());
        }
        const bool g4 = p.compression == COMPRESSION_CCITTFAX4;
        const std::string w = std::to_string(p.width), h = std::to_string(p.height);
        // PDF objects are numbered from 1, so the image about to be pushed is size()+1, and its
        // content and page objects follow as image+1 and image+2; for the first page that gives 3,
        // 4 and 5.
        const int image = static_cast<int>(objects.size()) + 1;
        // /K -1 selects pure Group 4 in the CCITT filter; any page that is not Group 4 is embedded
        // as 8-bit RGB DCT data.
        objects.push_back(
            "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
            (g4 ? " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                  "/DecodeParms << /K -1 /Columns " +
                      w + " /Rows " + h +
                      (p.photometric == PHOTOMETRIC_MINISBLACK ? " /BlackIs1 true" : "") + " >>"
                : std::string(" /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode")) +
            " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
        // Scales the unit image square to w by h, filling the MediaBox exactly.
        const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                          "] /Resources << /XObject << /Im0 " + std::to_string(image) +
                          " 0 R >> >> /Contents " + std::to_string(image + 1) + " 0 R >>");
        kids += std::to_string(image + 2) + " 0 R ";
    }
    // Each page adds three objects after the two fixed ones: with 3 pages, objects.size() is 11
    // and (11 - 2) / 3 gives a count of 3.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " +
                 std::to_string((objects.size() - 2) / 3) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    // The byte offset of each "N 0 obj" line is recorded before the object is appended, which the
    // cross-reference table needs.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table covers objects 0 to N, object 0 being the free head entry, hence size()+1 entries.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t at : offsets) {
        char line[32];
        // Each entry is exactly 20 bytes: a ten-digit offset, the generation, "n", a space and a
        // newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // Written in binary so the embedded image bytes, and with them the recorded offsets, stay as
    // built.
    std::ofstream(pdf, std::ios::binary) << out;
}

// `label` names the test instance.
struct Producer {
    const char* label;
    // Writes `pdf` from the document `tif` (a Group 4 page, then JPEG pages).
    std::function<void(const fs::path& tif, const fs::path& pdf, const fs::path& scratch)> make;
};

// `home` serves as the program's home, and `scratch` holds the inputs and the extracted images.
class ScannerPdf : public ::testing::TestWithParam<Producer> {
  protected:
    TempDir home;
    TempDir scratch;
};

// Returns the raw status from std::system; zero means the command ran and exited with 0.
int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST_P(ScannerPdf, BecomesADocumentWithByteIdenticalPages) {
    const fs::path tif = scratch / "doc.tif";
    // The source document is built by joining two TIFFs with tiffcp: one tagged Group 4 page, then
    // two colour pages.
    WriteTaggedTiff(scratch / "g4.tif", {1});
    WriteTaggedTiff(scratch / "colour.tif", {2, 3}, PageKind::Colour);
    ASSERT_EQ(Shell("tiffcp '" + (scratch / "g4.tif").string() + "' '" +
                    (scratch / "colour.tif").string() + "' '" + tif.string() + "'"),
              0);
    // The PDF sits alone in the folder watched below, so the done-folder check at the end sees it
    // move.
    const fs::path in = scratch / "in";
    fs::create_directories(in);
    const fs::path pdf = in / "scan.pdf";
    GetParam().make(tif, pdf, scratch.path());
    ASSERT_TRUE(fs::exists(pdf));
    // The embedded streams, taken out by a reader of its own.
    const fs::path images = scratch / "images";
    fs::create_directories(images);
    // pdfimages -all writes each embedded stream as it stands, named img-000, img-001 and so on
    // with an extension after its filter; the loop below relies on .ccitt for page 1 and .jpg for
    // the others.
    ASSERT_EQ(Shell("pdfimages -all '" + pdf.string() + "' '" + (images / "img").string() + "'"),
              0);

    const fs::path batch = home / "Batchs/B";
    // With --once the watch makes a single pass, so the batch can be checked as soon as the
    // process exits.
    const QuireResult r =
        RunQuire(home.path(), {"watch", in.string(), "--batch", "B", "--settle", "0.5", "--once"},
                 scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> docs;
    for (const auto& e : fs::directory_iterator(batch)) docs.push_back(e.path());
    ASSERT_EQ(docs.size(), 1u);
    // The tags written on the source pages survive, in order.
    EXPECT_EQ(ReadTags(docs[0]), (std::vector<int>{1, 2, 3}));
    const char* extensions[] = {".ccitt", ".jpg", ".jpg"};
    for (int page = 1; page <= 3; ++page) {
        const auto encoded = quire::imaging::ReadEncodedPage(docs[0], page);
        ASSERT_EQ(encoded.chunks.size(), 1u);
        const std::string embedded =
            ReadFile(images / ("img-00" + std::to_string(page - 1) + extensions[page - 1]));
        ASSERT_FALSE(embedded.empty()) << "page " << page;
        // Compared as strings so that a mismatch reports the two sizes rather than a byte dump.
        EXPECT_TRUE(std::string(encoded.chunks[0].begin(), encoded.chunks[0].end()) == embedded)
            << "page " << page << ": " << encoded.chunks[0].size() << " bytes, embedded "
            << embedded.size();
        EXPECT_EQ(encoded.compression, page == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_JPEG);
    }
    // The page shows what the scanner's page showed.
    const auto first = quire::imaging::ReadEncodedPage(docs[0], 1);
    const auto original = quire::imaging::ReadEncodedPage(tif, 1);
    // Page 1 is decoded from both files and compared pixel for pixel, because equal bytes would
    // not show how the pixels are interpreted.
    quire::imaging::PixPtr a = quire::imaging::DecodePage(first);
    quire::imaging::PixPtr b = quire::imaging::DecodePage(original);
    l_int32 same = 0;
    pixEqual(a.get(), b.get(), &same);
    EXPECT_TRUE(same);
    // The handled PDF is moved to done inside the watched folder.
    EXPECT_TRUE(fs::exists(in / "done" / "scan.pdf"));
}

// Both producers feed the same test: a hand-built scanner PDF, and the program's own PDF export of
// the same TIFF.
INSTANTIATE_TEST_SUITE_P(
    Producers, ScannerPdf,
    ::testing::Values(Producer{"Scanner", [](const fs::path& tif, const fs::path& pdf,
                                             const fs::path&) { WriteScannerPdf(tif, pdf); }},
                      Producer{"OwnExport",
                               [](const fs::path& tif, const fs::path& pdf, const fs::path& dir) {
                                   fs::create_directories(dir / "b");
                                   fs::copy_file(tif, dir / "b" / "scan.tif");
                                   // Exports a copy of the TIFF, using a batch folder and a home
                                   // of its own under `dir`, into the folder that holds `pdf`; the
                                   // test then expects the file to be named scan.pdf.
                                   Shell(std::string(QUIRE_BIN_DIR) + "/quire --home '" +
                                         (dir / "h").string() + "' export --batch '" +
                                         (dir / "b").string() + "' --to '" +
                                         pdf.parent_path().string() + "' --format pdf >/dev/null");
                               }}),
    [](const auto& info) { return info.param.label; });

}  // namespace
