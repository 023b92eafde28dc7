/*
 * Checks the paths that ExportTargetPaths, ExportDocumentFolder and ExportPageFileName produce
 * when a two-page document N is exported into /out/. There is one parameterised case per format
 * and folder choice, each named by its label.
 */
#include <gtest/gtest.h>

#include "scan/docops/ExportLayout.h"

using namespace quire;

namespace {

struct LayoutCase {
    std::string label;
    // 0 gives .tif, 1 gives .jpg and 2 gives .pdf; any other value falls back to .pdf, and JPEG
    // always goes one file per page.
    int kind;
    bool isPageFile;
    std::string subFolder;
    std::vector<std::string> paths;  // for a two-page document exported as N into /out/
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesTheFiles) {
    const auto& c = GetParam();
    // Per-page output goes into a folder named after the document, and so does multi-page output
    // when the subfolder flag is set.
    EXPECT_EQ(ExportTargetPaths("/out/", "N", c.subFolder, c.isPageFile, c.kind, 2), c.paths);
}

// The subfolder text is read as a number: " 1.0" counts as set, while "yes" counts as not set.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        LayoutCase{"TiffMultiPage", 0, false, "0", {"/out/N.tif"}},
        LayoutCase{"TiffMultiPageOwnFolder", 0, false, "1", {"/out/N/N.tif"}},
        LayoutCase{"TiffPerPage", 0, true, "0", {"/out/N/001.tif", "/out/N/002.tif"}},
        LayoutCase{"PdfMultiPage", 2, false, "0", {"/out/N.pdf"}},
        LayoutCase{"PdfPerPage", 2, true, "1", {"/out/N/001.pdf", "/out/N/002.pdf"}},
        LayoutCase{"JpegIsAlwaysPerPage", 1, false, "0", {"/out/N/001.jpg", "/out/N/002.jpg"}},
        LayoutCase{"OtherKindIsPdf", 7, false, "0", {"/out/N.pdf"}},
        LayoutCase{"SubFolderReadAsNumber", 0, false, " 1.0", {"/out/N/N.tif"}},
        LayoutCase{"SubFolderOtherText", 0, false, "yes", {"/out/N.tif"}}),
    [](const auto& info) { return info.param.label; });

TEST(Layout, MissingSlashIsAdded) {
    EXPECT_EQ(ExportDocumentFolder("/out", "N", "0", false, 0), "/out/");
}

TEST(Layout, PageNumbersHaveAtLeastThreeDigits) {
    EXPECT_EQ(ExportPageFileName(1), "001");
    EXPECT_EQ(ExportPageFileName(999), "999");
    EXPECT_EQ(ExportPageFileName(1000), "1000");
    // With 1000 pages the last file name widens to four digits rather than being cut to three.
    const auto paths = ExportTargetPaths("/o/", "N", "0", true, 0, 1000);
    EXPECT_EQ(paths.back(), "/o/N/1000.tif");
}

}  // namespace
