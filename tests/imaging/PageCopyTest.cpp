// Page edits copy every kept page whole: its strips or tiles byte for byte,
// in either byte order and in BigTIFF. Classic files keep every other tag
// of a page too; BigTIFF files, which go through libtiff, keep the tags of
// the image.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "scan/imaging/TiffFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using imgtest::WriteStack;

namespace {

// One file layout under test. Each layout is run through every test of the suite.
struct Layout {
    const char* name;
    const char* mode;     // libtiff's: "wl" little-endian, "wb" big-endian, "w8" BigTIFF
    bool tiled;           // four 16 x 16 tiles a page, else four strips
    bool keepsOtherTags;  // classic files; BigTIFF goes through libtiff
};

// Compared with the defaulted ==. The description is left empty when descriptions are not read, so
// two such pages then compare by their data alone.
struct PageView {
    std::string description;
    std::string data;  // raw strips or tiles, concatenated
    bool operator==(const PageView&) const = default;
};

// Walks every directory with TIFFReadDirectory and reads raw strips or tiles without decoding
// them. Equal PageViews therefore mean byte-identical page data. A file that cannot be opened
// yields an empty list.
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
        const bool tiled = TIFFIsTiled(tif);
        const std::uint32_t chunks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (std::uint32_t c = 0; c < chunks; ++c) {
            std::vector<char> buffer(
                static_cast<std::size_t>(tiled ? TIFFTileSize(tif) : TIFFRawStripSize(tif, c)));
            const auto size = static_cast<tmsize_t>(buffer.size());
            if (tiled) {
                TIFFReadRawTile(tif, c, buffer.data(), size);
            } else {
                TIFFReadRawStrip(tif, c, buffer.data(), size);
            }
            page.data.append(buffer.data(), buffer.size());
        }
        out.push_back(page);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

class PageCopy : public testing::TestWithParam<Layout> {};

// After deleting page 2, the pages are the old 1, 3 and 4. Moving page 3 to position 1 then gives
// the old 4, 1 and 3.
TEST_P(PageCopy, DeleteAndMoveKeepEveryOtherPageWhole) {
    quire::test::TempDir dir;
    const fs::path path = dir / "stack.tif";
    WriteStack(path, GetParam().mode, 4, GetParam().tiled);
    // False for BigTIFF, whose other tags are not kept, so descriptions are not compared there.
    const bool tags = GetParam().keepsOtherTags;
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
    WriteStack(path, GetParam().mode, 4, GetParam().tiled);
    WriteStack(other, GetParam().mode, 4, GetParam().tiled);
    const bool tags = GetParam().keepsOtherTags;
    const auto before = Pages(path, tags);
    // Index 1 is page 2 of the other file, the page read below for insertion. It is read with
    // descriptions, so only its data is compared.
    const auto inserted = Pages(other)[1];

    quire::imaging::InsertTiffPage(path, quire::imaging::ReadEncodedPage(other, 2), 2);
    const auto after = Pages(path, tags);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].data, inserted.data);
    // The old pages 2 to 4 follow the inserted page unchanged.
    EXPECT_EQ((std::vector<PageView>(after.begin() + 2, after.end())),
              (std::vector<PageView>(before.begin() + 1, before.end())));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PageCopy,
                         testing::Values(Layout{"LittleEndian", "wl", false, true},
                                         Layout{"BigEndian", "wb", false, true},
                                         Layout{"TiledLittleEndian", "wl", true, true},
                                         Layout{"TiledBigEndian", "wb", true, true},
                                         Layout{"BigTiff", "w8", false, false}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             // Layout names become the test name suffixes.
                             return std::string(info.param.name);
                         });

}  // namespace
