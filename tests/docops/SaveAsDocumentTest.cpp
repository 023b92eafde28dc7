/*
 * Exercises DocumentHelper's export of a tagged TIFF document as multi-page or per-page TIFF, JPEG
 * or PDF, then checks the results with pdfinfo, tiffinfo, pdftoppm and leptonica. Each test writes
 * document "D" into a BatchFolder, calls SaveAsDocument through Save into an "out" folder, and
 * reads back page tags, widths, file names or the batch log. It also covers refused names,
 * failures midway through a document, whole-file PDF conversion and thumbnails.
 */
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <regex>

#include "BatchFolder.h"
#include "scan/docops/DocumentHelper.h"

using namespace quire;
using namespace quire::test;
namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    // stderr is merged into the captured text so a tool's error messages show up in the
    // assertions.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // If the pipe cannot be opened the result is an empty string, which every search here treats
    // as no match.
    if (!pipe) return out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
    return out;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int PdfPages(const fs::path& pdf) {
    std::smatch m;
    const std::string info = Shell("pdfinfo " + Quoted(pdf));
    // Returns -1 when pdfinfo prints no "Pages:" line, for example when the file is missing.
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
}

bool IsJpeg(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    // Every JPEG file starts with the bytes FF D8 FF, so only the first three bytes are checked.
    return bytes.size() > 3 && bytes.substr(0, 3) == "\xff\xd8\xff";
}

// Width of an image file as leptonica reads its header.
int ImageWidth(const fs::path& file) {
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    // Returns -1 when leptonica cannot read the header.
    if (pixReadHeader(file.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0) return -1;
    return w;
}

class SaveAsDocument : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each page carries a tag (1, 2, 3) that ReadTags reads back, and its width,
        // TagWidth(tag), lets the tests match pages after conversion.
        WriteTaggedTiff(batch.Doc("D"), {1, 2, 3});
        out = batch.home().path() / "out";
    }
    bool Save(int kind, bool pageFile, const std::string& subFolder = "0",
              const std::string& name = "N", int compression = 0, int ratio = 0) {
        // The trailing slash is added because the folder is passed as a prefix string. Kind 0
        // writes TIFF, 1 JPEG and 2 PDF, as the file extensions in the layout cases show.
        return helper.SaveAsDocument("D", kind, pageFile, compression, ratio, out.string() + "/",
                                     subFolder, name);
    }
    std::set<std::string> OutFiles() const {
        std::set<std::string> names;
        if (!fs::exists(out)) return names;
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            if (e.is_regular_file()) names.insert(fs::relative(e.path(), out).string());
        }
        return names;
    }

    BatchFolder batch;
    DocumentHelper helper;
    fs::path out;
};

struct LayoutCase {
    std::string label;
    int kind;
    bool pageFile;
    std::string subFolder;
    std::set<std::string> files;
};

class ExportLayout : public SaveAsDocument, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ExportLayout, WritesTheExpectedFiles) {
    const auto& c = GetParam();
    ASSERT_TRUE(Save(c.kind, c.pageFile, c.subFolder));
    EXPECT_EQ(OutFiles(), c.files);
}

// Per-page files go into a folder named after the document, numbered 001 upward. Sub-folder "1"
// also wraps a multi-page file in that folder. JPEG is written per page even when pageFile is
// false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportLayout,
    ::testing::Values(
        LayoutCase{"TiffMultiPage", 0, false, "0", {"N.tif"}},
        LayoutCase{"TiffMultiPageOwnFolder", 0, false, "1", {"N/N.tif"}},
        LayoutCase{"TiffPerPage", 0, true, "0", {"N/001.tif", "N/002.tif", "N/003.tif"}},
        LayoutCase{"PdfMultiPage", 2, false, "0", {"N.pdf"}},
        LayoutCase{"PdfPerPage", 2, true, "0", {"N/001.pdf", "N/002.pdf", "N/003.pdf"}},
        LayoutCase{"JpegAlwaysPerPage", 1, false, "0", {"N/001.jpg", "N/002.jpg", "N/003.jpg"}}),
    [](const auto& info) { return info.param.label; });

TEST_F(SaveAsDocument, MultiPageTiffOpensWithTiffinfo) {
    ASSERT_TRUE(Save(0, false));
    EXPECT_EQ(ReadTags(out / "N.tif"), (std::vector<int>{1, 2, 3}));
    const std::string info = Shell("tiffinfo " + Quoted(out / "N.tif"));
    // Only checks that tiffinfo printed at least one line, so an empty result does not pass as
    // having no errors.
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n') > 0, true);
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
}

TEST_F(SaveAsDocument, UncompressedTiffHoldsNoCompression) {
    // Compression 1 writes pages uncompressed, while the default 0 gives CCITT Group 4.
    ASSERT_TRUE(Save(0, false, "0", "N", 1));
    const std::string info = Shell("tiffinfo " + Quoted(out / "N.tif"));
    EXPECT_EQ(info.find("CCITT"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
}

TEST_F(SaveAsDocument, PdfOpensInARealReader) {
    ASSERT_TRUE(Save(2, false));
    const fs::path pdf = out / "N.pdf";
    EXPECT_EQ(PdfPages(pdf), 3);
    // Page 2 is 416 pixels wide at 200 dpi: 149.76 points.
    const std::string info = Shell("pdfinfo -f 2 -l 2 " + Quoted(pdf));
    EXPECT_NE(info.find("149.76 x 115.2 pts"), std::string::npos) << info;
    const fs::path png = out / "page";
    // Rendering page 2 back at the same 200 dpi must give the page's original pixel width.
    Shell("pdftoppm -f 2 -l 2 -r 200 -png -singlefile " + Quoted(pdf) + " " + Quoted(png));
    EXPECT_EQ(ImageWidth(out / "page.png"), TagWidth(2));
}

TEST_F(SaveAsDocument, PerPagePdfsHoldOnePageEach) {
    ASSERT_TRUE(Save(2, true));
    EXPECT_EQ(PdfPages(out / "N/001.pdf"), 1);
    EXPECT_EQ(PdfPages(out / "N/003.pdf"), 1);
}

TEST_F(SaveAsDocument, JpegPagesAreRealJpegFiles) {
    WriteTaggedTiff(batch.Doc("D"), {1, 2}, PageKind::Colour, {2});
    ASSERT_TRUE(Save(1, false));
    for (const char* page : {"N/001.jpg", "N/002.jpg"}) {
        EXPECT_TRUE(IsJpeg(out / page)) << page;
    }
    EXPECT_EQ(ImageWidth(out / "N/002.jpg"), TagWidth(2)) << "the bitonal page, widened to grey";
}

TEST_F(SaveAsDocument, HigherRatioCompressesColourPagesHarder) {
    WriteTaggedTiff(batch.Doc("D"), {1}, PageKind::Colour);
    ASSERT_TRUE(Save(0, false, "0", "R1", 0, 1));
    ASSERT_TRUE(Save(0, false, "0", "R2", 0, 2));
    // Both exports start from the same colour page, so only the ratio can account for the
    // difference in size.
    EXPECT_LT(fs::file_size(out / "R2.tif"), fs::file_size(out / "R1.tif"));
}

TEST_F(SaveAsDocument, ASecondExportReplacesTheFirst) {
    ASSERT_TRUE(Save(0, false));
    WriteTaggedTiff(batch.Doc("D"), {4, 5});
    // The second export writes over N.tif and leaves no other file behind.
    ASSERT_TRUE(Save(0, false));
    EXPECT_EQ(ReadTags(out / "N.tif"), (std::vector<int>{4, 5}));
    EXPECT_EQ(OutFiles(), std::set<std::string>{"N.tif"});
}

TEST_F(SaveAsDocument, TheThousandthPageFileHasFourDigits) {
    std::vector<int> tags(1000, 1);
    WriteTaggedTiff(batch.Doc("D"), tags);
    ASSERT_TRUE(Save(0, true));
    EXPECT_EQ(OutFiles().size(), 1000u);
    // Numbers pad to three digits only, so page 999 is "999.tif" and page 1000 widens to four
    // digits instead of padding every name to four.
    EXPECT_TRUE(fs::exists(out / "N/999.tif"));
    EXPECT_TRUE(fs::exists(out / "N/1000.tif"));
}

TEST_F(SaveAsDocument, AFailingPageStopsThePageFiles) {
    // Page 2 is written so that it cannot be saved. Page 001 is already on disk, and page 3 is
    // never written.
    WriteTaggedTiff(batch.Doc("D"), {1, 2, 3}, PageKind::Bitonal, {}, {2});
    EXPECT_FALSE(Save(0, true));
    EXPECT_EQ(OutFiles(), std::set<std::string>{"N/001.tif"});
    EXPECT_NE(batch.Log().find("DocumentHelper-SaveAsDocument-按页保存时出错。页码：2"),
              std::string::npos)
        << batch.Log();
}

TEST_F(SaveAsDocument, AFailingPageKeepsAnEarlierMultiPageFile) {
    ASSERT_TRUE(Save(0, false));
    const std::string earlier = ReadFile(out / "N.tif");
    // A multi-page export that fails at page 3 leaves the earlier N.tif byte for byte, rather than
    // a partial file.
    WriteTaggedTiff(batch.Doc("D"), {1, 2, 3}, PageKind::Bitonal, {}, {3});
    EXPECT_FALSE(Save(0, false));
    EXPECT_EQ(ReadFile(out / "N.tif"), earlier);
    EXPECT_EQ(OutFiles(), std::set<std::string>{"N.tif"});
    EXPECT_NE(batch.Log().find("DocumentHelper-SaveAsDocument-按文档保存时出错。页码：3"),
              std::string::npos)
        << batch.Log();
}

TEST_F(SaveAsDocument, AMissingDocumentOrFolderFails) {
    const auto before = batch.HomeFiles();
    EXPECT_FALSE(helper.SaveAsDocument("Z", 0, false, 0, 0, out.string() + "/", "0", "N"));
    // An empty folder must not be taken as the root: nothing appears in the batch home or at
    // /N.tif.
    EXPECT_FALSE(helper.SaveAsDocument("D", 0, false, 0, 0, "", "0", "N"));
    EXPECT_EQ(batch.HomeFiles(), before);
    EXPECT_FALSE(fs::exists("/N.tif"));
}

TEST_F(SaveAsDocument, ANewNameThatLeavesTheFolderIsRefused) {
    const auto before = batch.HomeFiles();
    // Names that climb out of the folder, name the folder itself, are empty or contain a slash are
    // refused for every kind, and no file is created.
    for (const std::string name : {"../N", "..", ".", "", "a/b"}) {
        for (int kind : {0, 1, 2}) EXPECT_FALSE(Save(kind, false, "0", name)) << name;
    }
    EXPECT_EQ(batch.HomeFiles(), before);
}

TEST_F(SaveAsDocument, SaveAsPdfConvertsAWholeFile) {
    const fs::path pdf = out / "deep" / "D.pdf";
    // The target's "deep" folder does not exist beforehand, so the conversion must create it.
    ASSERT_TRUE(helper.SaveAsPDF(batch.Doc("D").string(), 0, 0, pdf.string()));
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_FALSE(helper.SaveAsPDF((batch.path() / "none.tif").string(), 0, 0, pdf.string()));
    EXPECT_EQ(PdfPages(pdf), 3) << "a failed conversion keeps the earlier file";
}

TEST_F(SaveAsDocument, ThumbnailIsAReducedJpegOfPageOne) {
    ASSERT_TRUE(helper.CreateThumbnailImage(batch.Doc("D").string(), 4));
    // The thumbnail is written beside the document under the document's file name with "_B" added,
    // as a JPEG of page 1.
    const fs::path thumb = batch.path() / "D.tif_B";
    EXPECT_TRUE(IsJpeg(thumb));
    EXPECT_EQ(ImageWidth(thumb), TagWidth(1) / 4);
    // A reduction factor of 0 is refused, as is a document that does not exist.
    EXPECT_FALSE(helper.CreateThumbnailImage(batch.Doc("D").string(), 0));
    EXPECT_FALSE(helper.CreateThumbnailImage((batch.path() / "none.tif").string(), 4));
}

}  // namespace
