// Old-style JPEG pages (compression 6) lean on streams elsewhere in their
// file and cannot be copied alone: an edit of their document turns them
// into new-style JPEG pages made from their pixels, and copies every other
// page raw as before.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/TiffFile.h"
#include "support/HandMadeTiff.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::imaging;
using quire::test::HandMadePage;

namespace {

HandMadePage Bitonal(std::uint32_t width) {
    HandMadePage page;
    page.width = width;
    page.height = 2;
    page.data.assign(2 * ((width + 7) / 8), 0x5a);
    return page;
}

// Pages 16 (bitonal), 40 (grey old JPEG), 48 (colour old JPEG) and 24
// (bitonal) pixels wide.
void WriteMixedDocument(const fs::path& path) {
    quire::test::WriteHandMadeTiff(path, {Bitonal(16), quire::test::OldJpegPage(40, 24, 1),
                                          quire::test::OldJpegPage(48, 32, 3), Bitonal(24)});
}

// Dark on the left, bright on the right, as the ramp was drawn; for colour
// the red channel rises and the blue one falls.
void ExpectRamp(const fs::path& path, int page) {
    PixPtr pix = DecodePage(ReadEncodedPage(path, page));
    const int w = pixGetWidth(pix.get());
    if (pixGetDepth(pix.get()) == 32) {
        l_int32 r0, g0, b0, r1, g1, b1;
        pixGetRGBPixel(pix.get(), 1, 1, &r0, &g0, &b0);
        pixGetRGBPixel(pix.get(), w - 2, 1, &r1, &g1, &b1);
        EXPECT_LT(r0, 40);
        EXPECT_GT(r1, 215);
        EXPECT_GT(b0, 215);
        EXPECT_LT(b1, 40);
    } else {
        EXPECT_LT(imgtest::GreyAt(pix.get(), 1, 1), 40);
        EXPECT_GT(imgtest::GreyAt(pix.get(), w - 2, 1), 215);
    }
}

TEST(OldJpeg, APageReadsAsANewStyleJpegPage) {
    quire::test::TempHome home;
    const fs::path doc = home / "doc.tif";
    WriteMixedDocument(doc);
    for (int page : {2, 3}) {
        const EncodedPage read = ReadEncodedPage(doc, page);
        EXPECT_EQ(read.compression, COMPRESSION_JPEG) << "page " << page;
        ExpectRamp(doc, page);
    }
}

struct Edit {
    const char* name;
    std::function<void(const fs::path&)> run;
    std::vector<std::uint32_t> widths;
};

class OldJpegEdit : public ::testing::TestWithParam<Edit> {};

TEST_P(OldJpegEdit, RewritesTheOldPagesAndCopiesTheOthersRaw) {
    quire::test::TempHome home;
    const fs::path doc = home / "doc.tif";
    WriteMixedDocument(doc);
    const auto before = imgtest::ReadTiffPages(doc);
    GetParam().run(doc);

    const auto after = imgtest::ReadTiffPages(doc);
    std::vector<std::uint32_t> widths;
    for (const auto& p : after) widths.push_back(p.width);
    ASSERT_EQ(widths, GetParam().widths);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NE(after[i].compression, COMPRESSION_OJPEG) << "page " << i + 1;
        if (after[i].width == 40 || after[i].width == 48) {
            EXPECT_EQ(after[i].compression, COMPRESSION_JPEG);
            ExpectRamp(doc, static_cast<int>(i) + 1);
        }
        if (after[i].width == 16) {
            EXPECT_EQ(after[i].data, before[0].data);
        }
        if (after[i].width == 24) {
            EXPECT_EQ(after[i].data, before[3].data);
        }
    }
}

EncodedPage NewPage() {
    PixPtr pix(pixCreate(8, 8, 1));
    return EncodeTiffPage(pix.get(), ImageCompression::Group4, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, OldJpegEdit,
    ::testing::Values(
        Edit{"Delete", [](const fs::path& f) { DeleteTiffPage(f, 1); }, {40, 48, 24}},
        Edit{"Move", [](const fs::path& f) { MoveTiffPage(f, 4, 1); }, {24, 16, 40, 48}},
        Edit{"Insert",
             [](const fs::path& f) { InsertTiffPage(f, NewPage(), 2); },
             {16, 8, 40, 48, 24}},
        Edit{"RewriteAll",
             [](const fs::path& f) {
                 RewriteTiff(f, {{3, nullptr}, {2, nullptr}});
             },
             {48, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
