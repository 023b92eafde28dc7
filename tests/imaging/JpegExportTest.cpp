// Pages exported as JPEG files keep their resolution, bitonal pages (widened
// to grey) included.

#include <gtest/gtest.h>

#include <filesystem>

#include "Fixtures.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/store/DocumentRoot.h"
#include "support/TempDir.h"

using namespace imgtest;
using quire::test::TempHome;
namespace fs = std::filesystem;

namespace {

// The depth and resolution of the page to export.
struct JpegCase {
    int depth;
    int dpi;
};

class JpegExport : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegExport, KeepsThePagesResolution) {
    TempHome home;
    // The document root is set to the temporary home where D.tif is written. It is reset before
    // the first assertion, so a failure does not leave it set for later tests.
    quire::SetDocumentRoot(home.str());
    auto page = MakePage(600, 800, GetParam().depth, 1, GetParam().dpi);
    WriteTiff(home / "D.tif", {page.get()});
    DocumentHelper helper;
    ASSERT_TRUE(helper.SaveAsDocument("D", 1, true, 0, 0, (home / "out").string() + "/", "0", "N"));
    PixPtr jpeg(pixRead((home / "out" / "N" / "001.jpg").c_str()));
    quire::SetDocumentRoot("");
    ASSERT_TRUE(jpeg);
    // 1- and 8-bit pages both come back as 8-bit grey JPEGs; only colour stays 32-bit.
    EXPECT_EQ(pixGetDepth(jpeg.get()), GetParam().depth == 32 ? 32 : 8);
    EXPECT_EQ(pixGetXRes(jpeg.get()), GetParam().dpi);
    EXPECT_EQ(pixGetYRes(jpeg.get()), GetParam().dpi);
}

INSTANTIATE_TEST_SUITE_P(Depths, JpegExport,
                         ::testing::Values(JpegCase{1, 300}, JpegCase{1, 200}, JpegCase{8, 300},
                                           JpegCase{32, 150}));

}  // namespace
