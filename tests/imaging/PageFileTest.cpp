// Page insert, delete and move on multi-page TIFF files: order, untouched
// page data, failures that leave the file as it was.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>

#include "Fixtures.h"
#include "scan/imaging/ImageInstance.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace imgtest;
using quire::test::ReadFile;
using quire::test::TempHome;

namespace {

// Expected widths: page k is 200 + 10k pixels wide. For example, {99, 1} gives 1190 and 210.
std::vector<std::uint32_t> Widths(std::initializer_list<int> pages) {
    std::vector<std::uint32_t> out;
    for (int k : pages) out.push_back(static_cast<std::uint32_t>(200 + 10 * k));
    return out;
}

// The data of every page of `after` equals the data of the page with the same
// width in `before`.
void ExpectPagesCopiedRaw(const std::vector<TiffPageFacts>& before,
                          const std::vector<TiffPageFacts>& after) {
    // Width identifies a page, so every page in `after` needs a same-width page in `before` with
    // identical compression and data. A re-encoded page fails here even if it looks the same.
    for (const auto& page : after) {
        bool found = false;
        for (const auto& old : before) {
            if (old.width != page.width) continue;
            found = true;
            EXPECT_EQ(old.compression, page.compression) << "page " << page.width;
            EXPECT_TRUE(old.data == page.data) << "page " << page.width << " was re-encoded";
        }
        EXPECT_TRUE(found) << "unexpected page " << page.width;
    }
}

struct InsertCase {
    const char* name;
    int position;
    std::vector<std::uint32_t> expected;  // 99 marks the inserted page
};

class InsertPage : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertPage, PutsTheSourcesFirstPageAtThePositionAndCopiesDataRaw) {
    TempHome home;
    const auto target = home / "doc.tif";
    const auto source = home / "src.tif";
    WriteNumberedTiff(target, 4);
    {
        // Source pages 99 and 98 are 1190 and 1180 wide, so neither can be confused with the
        // target's pages of 210 to 240.
        auto a = MakePage(200 + 10 * 99, 150, 32, 99);
        auto b = MakePage(200 + 10 * 98, 150, 1, 98);
        WriteTiff(source, {a.get(), b.get()});
    }
    const auto before = ReadTiffPages(target);
    auto sourcePages = ReadTiffPages(source);
    ImageInstance img;
    ASSERT_TRUE(img.InsertPage(source.string(), target.string(), GetParam().position))
        << img.ErrorDescription();
    EXPECT_EQ(img.ImagError(), 0);
    EXPECT_EQ(PageWidths(target), GetParam().expected);
    // The 1180-wide second page is dropped, so finding it in the target fails
    // ExpectPagesCopiedRaw.
    sourcePages.pop_back();  // only the first page goes in
    auto all = before;
    all.insert(all.end(), sourcePages.begin(), sourcePages.end());
    ExpectPagesCopiedRaw(all, ReadTiffPages(target));
}

// The inserted page lands before the old page at `position`. Position 5 of a 4-page file appends,
// and "last" (4) lands before the old page 4.
INSTANTIATE_TEST_SUITE_P(Positions, InsertPage,
                         ::testing::Values(InsertCase{"first", 1, Widths({99, 1, 2, 3, 4})},
                                           InsertCase{"middle", 3, Widths({1, 2, 99, 3, 4})},
                                           InsertCase{"last", 4, Widths({1, 2, 3, 99, 4})},
                                           InsertCase{"append", 5, Widths({1, 2, 3, 4, 99})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsertPage, CreatesAMissingTargetAtPositionOne) {
    TempHome home;
    WriteNumberedTiff(home / "src.tif", 2);
    ImageInstance img;
    // A missing target is created, holding only the source's first page, which is 210 wide.
    ASSERT_TRUE(img.InsertPage((home / "src.tif").string(), (home / "new.tif").string(), 1));
    EXPECT_EQ(PageWidths(home / "new.tif"), Widths({1}));
}

TEST(InsertPage, AppendsAJpegFileAsAJpegPage) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 2);
    auto colour = MakePage(300, 200, 32, 3);
    // Leptonica's pixWrite returns 0 on success.
    ASSERT_EQ(pixWrite((home / "photo.jpg").c_str(), colour.get(), IFF_JFIF_JPEG), 0);
    ImageInstance img;
    // Position 3 of a 2-page document appends. The JPEG file is stored as a JPEG-compressed page
    // and loads back as 24 bits per pixel.
    ASSERT_TRUE(img.InsertPage((home / "photo.jpg").string(), (home / "doc.tif").string(), 3));
    const auto pages = ReadTiffPages(home / "doc.tif");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].width, 300u);
    EXPECT_EQ(pages[2].compression, COMPRESSION_JPEG);
    ASSERT_TRUE(img.LoadPage((home / "doc.tif").string(), 3));
    EXPECT_EQ(img.BitsPerPixel(), 24);
}

struct RefusedCase {
    const char* name;
    int position;
};

class RefusedEdit : public ::testing::TestWithParam<RefusedCase> {};

// On a 3-page file, position 0 and position 5 are outside the valid range for both insert (1 to 4)
// and delete (1 to 3). Neither may change the file or leave a ".~tmp" file behind.
TEST_P(RefusedEdit, InsertOrDeleteOutsideThePagesFailsAndLeavesTheFile) {
    TempHome home;
    const auto target = home / "doc.tif";
    WriteNumberedTiff(target, 3);
    WriteNumberedTiff(home / "src.tif", 1);
    const std::string original = ReadFile(target);
    ImageInstance img;
    EXPECT_FALSE(img.InsertPage((home / "src.tif").string(), target.string(), GetParam().position));
    EXPECT_EQ(img.ImagError(), kImagBadPage);
    EXPECT_FALSE(img.ErrorDescription().empty());
    // Release clears the error to 0, so the DeletePage check below sees only its own error.
    img.Release();
    EXPECT_EQ(img.ImagError(), 0);
    EXPECT_FALSE(img.DeletePage(target.string(), GetParam().position));
    EXPECT_NE(img.ImagError(), 0);
    EXPECT_TRUE(ReadFile(target) == original);
    for (const auto& entry : fs::directory_iterator(home.path())) {
        EXPECT_EQ(entry.path().string().find(".~tmp"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, RefusedEdit,
                         ::testing::Values(RefusedCase{"zero", 0}, RefusedCase{"beyond", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DeleteCase {
    const char* name;
    int page;
    std::vector<std::uint32_t> expected;
};

class DeletePage : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeletePage, RemovesThatPageAndKeepsTheOthersByteForByte) {
    TempHome home;
    const auto path = home / "doc.tif";
    WriteNumberedTiff(path, 5);
    const auto before = ReadTiffPages(path);
    ImageInstance img;
    ASSERT_TRUE(img.DeletePage(path.string(), GetParam().page)) << img.ErrorDescription();
    EXPECT_EQ(PageWidths(path), GetParam().expected);
    ExpectPagesCopiedRaw(before, ReadTiffPages(path));
}

INSTANTIATE_TEST_SUITE_P(Positions, DeletePage,
                         ::testing::Values(DeleteCase{"first", 1, Widths({2, 3, 4, 5})},
                                           DeleteCase{"middle", 3, Widths({1, 2, 4, 5})},
                                           DeleteCase{"last", 5, Widths({1, 2, 3, 4})}),
                         [](const auto& info) { return std::string(info.param.name); });

// Deleting the last remaining page removes the file instead of leaving an empty TIFF.
TEST(DeletePage, DeletingTheOnlyPageRemovesTheFile) {
    TempHome home;
    WriteNumberedTiff(home / "one.tif", 1);
    ImageInstance img;
    ASSERT_TRUE(img.DeletePage((home / "one.tif").string(), 1));
    EXPECT_FALSE(fs::exists(home / "one.tif"));
}

TEST(DeletePage, MissingFileFails) {
    TempHome home;
    ImageInstance img;
    EXPECT_FALSE(img.DeletePage((home / "none.tif").string(), 1));
    EXPECT_EQ(img.ImagError(), kImagFileNotFound);
}

// The page ends up before the page that was numbered `to` before the move. For example, {2, 5}
// gives 1, 3, 4, 2, 5; a `to` one past the last page appends; from == to changes nothing.
struct MoveCase {
    int from;
    int to;
    std::vector<std::uint32_t> expected;
};

class MovePage : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovePage, PutsThePageBeforeTheTargetPageWithItsBytes) {
    TempHome home;
    const auto path = home / "doc.tif";
    WriteNumberedTiff(path, 5);
    const auto before = ReadTiffPages(path);
    ImageInstance img;
    ASSERT_TRUE(img.MovePage(path.string(), GetParam().from, GetParam().to))
        << img.ErrorDescription();
    EXPECT_EQ(PageWidths(path), GetParam().expected);
    ExpectPagesCopiedRaw(before, ReadTiffPages(path));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovePage,
                         ::testing::Values(MoveCase{2, 5, Widths({1, 3, 4, 2, 5})},
                                           MoveCase{4, 1, Widths({4, 1, 2, 3, 5})},
                                           MoveCase{3, 3, Widths({1, 2, 3, 4, 5})},
                                           MoveCase{1, 6, Widths({2, 3, 4, 5, 1})},
                                           MoveCase{5, 1, Widths({5, 1, 2, 3, 4})}));

}  // namespace
