// Page edits copy every kept page whole: its strips byte for byte, in
// either byte order, in BigTIFF, and for pages in several strips. Classic
// files keep every other tag of a page too; BigTIFF files, which go through
// libtiff, keep the tags of the image.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/imaging/TiffFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRows = 8;

// Four uncompressed grey pages of four strips each; page k describes
// itself as "page k of the stack" and carries rows of the value 10 k + row.
void WriteStack(const fs::path& path, const char* mode) {
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tif, nullptr);
    for (int k = 1; k <= 4; ++k) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kRows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION,
                     ("page " + std::to_string(k) + " of the stack").c_str());
        for (std::uint32_t y = 0; y < kRows; ++y) {
            std::vector<std::uint8_t> row(16,
                                          static_cast<std::uint8_t>(10 * k + static_cast<int>(y)));
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

struct PageView {
    std::string description;
    std::string strips;  // raw strips, concatenated
    bool operator==(const PageView&) const = default;
};

bool KeepsOtherTags(const std::string& mode) { return mode != "w8"; }

std::vector<PageView> Pages(const fs::path& path, bool withDescriptions = true) {
    std::vector<PageView> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return out;
    do {
        PageView page;
        char* text = nullptr;
        if (withDescriptions && TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) == 1 && text) {
            page.description = text;
        }
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            std::vector<char> buffer(static_cast<std::size_t>(TIFFRawStripSize(tif, s)));
            TIFFReadRawStrip(tif, s, buffer.data(), static_cast<tmsize_t>(buffer.size()));
            page.strips.append(buffer.data(), buffer.size());
        }
        out.push_back(page);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

class PageCopy : public testing::TestWithParam<const char*> {};

TEST_P(PageCopy, DeleteAndMoveKeepEveryOtherPageWhole) {
    quire::test::TempDir dir;
    const fs::path path = dir / "stack.tif";
    WriteStack(path, GetParam());
    const bool tags = KeepsOtherTags(GetParam());
    const auto before = Pages(path, tags);
    ASSERT_EQ(before.size(), 4u);

    quire::imaging::DeleteTiffPage(path, 2);
    EXPECT_EQ(Pages(path, tags), (std::vector<PageView>{before[0], before[2], before[3]}));

    quire::imaging::MoveTiffPage(path, 3, 1);
    EXPECT_EQ(Pages(path, tags), (std::vector<PageView>{before[3], before[0], before[2]}));
    EXPECT_EQ(quire::imaging::CountPages(path), 3);
}

TEST_P(PageCopy, AnInsertedPageSitsBetweenWholePages) {
    quire::test::TempDir dir;
    const fs::path path = dir / "stack.tif";
    const fs::path other = dir / "other.tif";
    WriteStack(path, GetParam());
    WriteStack(other, "w");
    const bool tags = KeepsOtherTags(GetParam());
    const auto before = Pages(path, tags);
    const auto inserted = Pages(other)[1];

    quire::imaging::InsertTiffPage(path, quire::imaging::ReadEncodedPage(other, 2), 2);
    const auto after = Pages(path, tags);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].strips, inserted.strips);
    EXPECT_EQ((std::vector<PageView>(after.begin() + 2, after.end())),
              (std::vector<PageView>(before.begin() + 1, before.end())));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PageCopy, testing::Values("wl", "wb", "w8"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string mode = info.param;
                             return mode == "wl"   ? std::string("LittleEndian")
                                    : mode == "wb" ? std::string("BigEndian")
                                                   : std::string("BigTiff");
                         });

}  // namespace
