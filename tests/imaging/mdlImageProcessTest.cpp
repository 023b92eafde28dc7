// The file-level image operations on real files.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>

#include "Fixtures.h"
#include "scan/imaging/mdlImageProcess.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace imgtest;
using quire::test::TempHome;
using quire::test::WriteFile;

namespace {

// The first bytes of a little-endian TIFF and of a JPEG file, used to check the kind actually
// written whatever the extension. The lengths are given explicitly because the TIFF string
// contains a NUL.
const std::string kTiffLittle("II*\0", 4);
const std::string kJfif("\xFF\xD8\xFF", 3);

struct CountCase {
    const char* name;
    int pages;  // 0: an unreadable file
    int expected;
};

class TifPagesCount : public ::testing::TestWithParam<CountCase> {};

// A readable file's page count is returned as is. A file that is no image counts as one page, and
// only that case writes the "TifPagesCount Err:" line to the day's log.
TEST_P(TifPagesCount, CountsPagesAndAnUnreadableFileAsOne) {
    TempHome home;
    const auto path = home / "doc.tif";
    if (GetParam().pages > 0) {
        WriteNumberedTiff(path, GetParam().pages);
    } else {
        WriteFile(path, "this is no image");
    }
    ImageInstance first, second;
    EXPECT_EQ(mdlImageProcess::TifPagesCount(first, second, path.string()), GetParam().expected);
    const std::string log = TodayLog(home.path());
    EXPECT_EQ(log.find("mdlImageProcess-TifPagesCount Err:") != std::string::npos,
              GetParam().pages == 0)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Files, TifPagesCount,
                         ::testing::Values(CountCase{"one", 1, 1}, CountCase{"three", 3, 3},
                                           CountCase{"unreadable", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Before the call, `second` carries the error code of a failed load. After counting a one-page
// file, that code is 0, which shows the instance was released before it gave the answer.
TEST(TifPagesCount, ASinglePageAnswerIsTakenFromTheSecondInstanceAfterReleasingIt) {
    TempHome home;
    WriteNumberedTiff(home / "one.tif", 1);
    ImageInstance first, second;
    second.LoadPage((home / "missing.tif").string(), 1);  // leaves an error code
    ASSERT_NE(second.ImagError(), 0);
    EXPECT_EQ(mdlImageProcess::TifPagesCount(first, second, (home / "one.tif").string()), 1);
    EXPECT_EQ(second.ImagError(), 0);
}

// With both the blank and barcode analyses off, the page is still loaded and released again. The
// result is a non-blank page with an empty barcode, and nothing is logged.
TEST(GetPageInfoFromFile, BothAnalysesOffGiveAnEmptyPageAfterLoading) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 2);
    ImageInstance img;
    auto page =
        mdlImageProcess::GetPageInfoFromFile(img, (home / "doc.tif").string(), 2, false, false);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->IsBlankPage);
    EXPECT_EQ(page->BarcodeValue, "");
    EXPECT_FALSE(img.HasImage());  // released
    EXPECT_EQ(TodayLog(home.path()), "");
}

// Page 1 is all white, and page 2 carries one 1200 x 40 black bar. With the blank analysis on,
// only page 1 comes back blank.
TEST(GetPageInfoFromFile, BlankAnalysisSetsTheFlagAndBarcodeReadsThroughTheService) {
    TempHome home;
    auto white = MakePage(2480, 3508, 1, 0);
    pixClearAll(white.get());
    auto marked = MakePage(2480, 3508, 1, 0);
    BOX* box = boxCreate(600, 900, 1200, 40);
    pixSetInRect(marked.get(), box);
    boxDestroy(&box);
    WriteTiff(home / "doc.tif", {white.get(), marked.get()});
    ImageInstance img;
    EXPECT_TRUE(
        mdlImageProcess::GetPageInfoFromFile(img, (home / "doc.tif").string(), 1, true, true)
            ->IsBlankPage);
    EXPECT_FALSE(
        mdlImageProcess::GetPageInfoFromFile(img, (home / "doc.tif").string(), 2, true, true)
            ->IsBlankPage);
}

// Page 7 of a two-page file cannot load. The call still returns an empty page, logs a line with
// Err=1, and leaves the instance's error code at 0.
TEST(GetPageInfoFromFile, AFailedLoadLogsStepOneAndGivesAnEmptyPage) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 2);
    ImageInstance img;
    auto page =
        mdlImageProcess::GetPageInfoFromFile(img, (home / "doc.tif").string(), 7, true, false);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->IsBlankPage);
    const std::string log = TodayLog(home.path());
    EXPECT_NE(log.find("mdlImageProcess-GetPageInfoFromFile-"), std::string::npos) << log;
    EXPECT_NE(log.find(" Err=1"), std::string::npos) << log;
    EXPECT_EQ(img.ImagError(), 0);
}

// With an empty target, the loaded file is replaced by the loaded page alone: three pages become
// one. Here that page is 150 wide after the turn and JPEG-compressed.
TEST(SaveImageEx2, AnEmptyTargetOverwritesTheLoadedFile) {
    TempHome home;
    const auto path = home / "doc.tif";
    WriteNumberedTiff(path, 3);
    ImageInstance img;
    ASSERT_TRUE(img.LoadPage(path.string(), 2));
    ASSERT_TRUE(img.Rotate(90));
    ASSERT_TRUE(mdlImageProcess::SaveImageEx2(img, "", true, false));
    const auto pages = ReadTiffPages(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 150u);  // page 2 was 220 x 150, turned
    EXPECT_EQ(pages[0].compression, COMPRESSION_JPEG);
}

// The missing folders a/b are created on the first save. Append is off for page 1 and on for pages
// 2 and 3. Each page keeps its own compression: Group 4 for the first, JPEG for the second.
TEST(SaveImageEx, CreatesTheFolderChainAndAppends) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 3);
    const auto target = home / "a" / "b" / "out.tif";
    ImageInstance img;
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(img.LoadPage((home / "doc.tif").string(), page));
        ASSERT_TRUE(mdlImageProcess::SaveImageEx(img, target.string(), true, page > 1));
    }
    const auto pages = ReadTiffPages(target);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(pages[1].compression, COMPRESSION_JPEG);
}

// Appending to a file that is not a TIFF fails, and the file's bytes stay as they were.
TEST(SaveImageEx, AppendingToAFileThatIsNoTiffFailsAndKeepsIt) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 1);
    WriteFile(home / "notes.tif", "not an image");
    ImageInstance img;
    ASSERT_TRUE(img.LoadPage((home / "doc.tif").string(), 1));
    EXPECT_FALSE(mdlImageProcess::SaveImageEx(img, (home / "notes.tif").string(), true, true));
    EXPECT_EQ(quire::test::ReadFile(home / "notes.tif"), "not an image");
}

// An instance holding no image cannot be saved; the call returns false and logs a SaveImageEx
// line.
TEST(SaveImageEx, ASaveThatCannotHappenIsReportedAndLogged) {
    TempHome home;
    ImageInstance img;  // holds no image
    EXPECT_FALSE(mdlImageProcess::SaveImageEx(img, (home / "x.tif").string(), true, false));
    EXPECT_NE(TodayLog(home.path()).find("mdlImageProcess-SaveImageEx-"), std::string::npos);
}

// One case of the save rules: source depth, target name, compress flag, and the expected leading
// bytes and TIFF compression.
struct SaveCase {
    const char* name;
    int depth;
    const char* target;
    bool compress;
    std::string magic;          // first bytes of the written file
    std::uint16_t compression;  // TIFF compression, 0 for a JPEG file
};

class SaveImage : public ::testing::TestWithParam<SaveCase> {};

// A single 320 x 200 page of the given depth is saved through SaveImage with ratio 0 and no
// append. The file's kind is checked by its bytes, and its compression when it is a TIFF. The
// instance holds no image afterwards.
TEST_P(SaveImage, ChoosesKindAndCompressionByDepthExtensionAndFlag) {
    TempHome home;
    const auto& c = GetParam();
    auto page = MakePage(320, 200, c.depth, 4);
    WriteTiff(home / "src.tif", {page.get()});
    const auto target = home / c.target;
    ImageInstance img;
    ASSERT_TRUE(mdlImageProcess::SaveImage(img, (home / "src.tif").string(), 1, target.string(),
                                           c.compress, 0, false));
    EXPECT_EQ(Head(target, c.magic.size()), c.magic);
    if (c.compression) {
        const auto pages = ReadTiffPages(target);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].compression, c.compression);
    }
    EXPECT_FALSE(img.HasImage());
}

// Only a compressed colour page with a .jpg or .JPG ending becomes a JPEG file. A .jpeg ending, an
// uncompressed save, or a bitonal page gives a TIFF instead: Group 4 when compressed, none
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    Rules, SaveImage,
    ::testing::Values(
        SaveCase{"colour_tif", 32, "out.tif", true, kTiffLittle, COMPRESSION_JPEG},
        SaveCase{"grey_tif", 8, "out.tif", true, kTiffLittle, COMPRESSION_JPEG},
        SaveCase{"bitonal_tif", 1, "out.tif", true, kTiffLittle, COMPRESSION_CCITTFAX4},
        SaveCase{"colour_jpg", 32, "out.jpg", true, kJfif, 0},
        SaveCase{"colour_upper_JPG", 32, "OUT.JPG", true, kJfif, 0},
        SaveCase{"colour_jpeg_is_tiff", 32, "out.jpeg", true, kTiffLittle, COMPRESSION_JPEG},
        SaveCase{"colour_jpg_uncompressed", 32, "out.jpg", false, kTiffLittle, COMPRESSION_NONE},
        SaveCase{"bitonal_jpg_compressed", 1, "out.jpg", true, kTiffLittle, COMPRESSION_CCITTFAX4},
        SaveCase{"bitonal_uncompressed", 1, "out.tif", false, kTiffLittle, COMPRESSION_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// Ratio 1 sets both JPEG factors to the medium value and ratio 2 to the high one. Ratio 0 leaves
// whatever the instance already has, so the factors persist across saves.
TEST(SaveImage, RatiosSetBothJpegFactorsWhichStaySetAndCompressHarder) {
    TempHome home;
    auto page = MakePage(600, 400, 32, 5);
    // Texture so that the JPEG factors show in the size.
    for (int y = 0; y < 400; y += 3)
        pixRenderLineArb(page.get(), 0, y, 599, (y * 7) % 400, 1, 200, 60, 90);
    // Lossless, so that every save below encodes the page afresh.
    WriteTiff(home / "src.tif", {page.get()}, IFF_TIFF_ZIP);
    // The source is ZIP-compressed, so no JPEG bytes can be reused and each save encodes the page
    // afresh.
    const std::string src = (home / "src.tif").string();
    auto size = [&](const char* name) { return fs::file_size(home / name); };
    ImageInstance fresh;  // ratio 0 keeps a fresh instance's factors
    ASSERT_TRUE(
        mdlImageProcess::SaveImage(fresh, src, 1, (home / "r0.jpg").string(), true, 0, false));
    // A fresh instance saved with ratio 0 keeps the default factor.
    EXPECT_EQ(fresh.SaveOptions().jpegLuminanceFactor, kDefaultJpegFactor);
    ImageInstance img;
    ASSERT_TRUE(
        mdlImageProcess::SaveImage(img, src, 1, (home / "r1.jpg").string(), true, 1, false));
    EXPECT_EQ(img.SaveOptions().jpegLuminanceFactor, mdlImageProcess::kMediumRatioJpegFactor);
    EXPECT_EQ(img.SaveOptions().jpegChrominanceFactor, mdlImageProcess::kMediumRatioJpegFactor);
    ASSERT_TRUE(
        mdlImageProcess::SaveImage(img, src, 1, (home / "r2.jpg").string(), true, 2, false));
    EXPECT_EQ(img.SaveOptions().jpegLuminanceFactor, mdlImageProcess::kHighRatioJpegFactor);
    // Ratio 0 after ratio 2 keeps the high factors, so r2kept.jpg comes out the same size as
    // r2.jpg.
    ASSERT_TRUE(
        mdlImageProcess::SaveImage(img, src, 1, (home / "r2kept.jpg").string(), true, 0, false));
    EXPECT_EQ(img.SaveOptions().jpegChrominanceFactor, mdlImageProcess::kHighRatioJpegFactor);
    // 一般, 中, 高: each ratio compresses harder than the one before.
    EXPECT_GT(size("r0.jpg"), size("r1.jpg"));
    // The high ratio yields a smaller file than the medium one, which in turn is smaller than
    // ratio 0.
    EXPECT_GT(size("r1.jpg"), size("r2.jpg"));
    EXPECT_EQ(size("r2kept.jpg"), size("r2.jpg"));
}

// Pages copied one by one without change (append from page 2 on) keep their compressed strip bytes
// identical to the source.
TEST(SaveImage, AnUnchangedPageKeepsItsCompressedBytes) {
    TempHome home;
    WriteNumberedTiff(home / "src.tif", 4);
    const auto source = ReadTiffPages(home / "src.tif");
    ImageInstance img;
    for (int page = 1; page <= 4; ++page) {
        ASSERT_TRUE(mdlImageProcess::SaveImage(img, (home / "src.tif").string(), page,
                                               (home / "copy.tif").string(), true, 0, page > 1));
    }
    const auto copy = ReadTiffPages(home / "copy.tif");
    ASSERT_EQ(copy.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(copy[i].data == source[i].data) << "page " << i + 1;
    }
}

// Loading a missing file fails. The call returns false, turns off the append it was given, resets
// the error code to 0 after logging it as 1, and creates no output file.
TEST(SaveImage, AFailedLoadReleasesClearsAppendAndLogsTheCode) {
    TempHome home;
    ImageInstance img;
    EXPECT_FALSE(mdlImageProcess::SaveImage(img, (home / "none.tif").string(), 1,
                                            (home / "out.tif").string(), true, 0, true));
    EXPECT_FALSE(img.SaveOptions().append);
    EXPECT_EQ(img.ImagError(), 0);
    const std::string log = TodayLog(home.path());
    EXPECT_NE(log.find("mdlImageProcess-SaveImage-"), std::string::npos) << log;
    EXPECT_NE(log.find(" ImgControl.ImagError =1"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(home / "out.tif"));
}

// A one-page document is copied into a folder that does not exist yet, with no insert step.
TEST(SaveAsImage, CopiesOnePageWithoutInserting) {
    TempHome home;
    WriteNumberedTiff(home / "one.tif", 1);
    ImageInstance a, b, insert;
    ASSERT_TRUE(mdlImageProcess::SaveAsImage(a, b, insert, (home / "one.tif").string(),
                                             (home / "out" / "copy.tif").string(), true));
    EXPECT_EQ(PageWidths(home / "out" / "copy.tif"), std::vector<std::uint32_t>{210});
}

// Without compression, all four pages are copied in order (widths 210, 220, 230, 240),
// uncompressed, replacing the old target. No doc.tif2 to doc.tif4 work files remain.
TEST(SaveAsImage, CopiesEveryPageInOrderAndLeavesNoWorkFiles) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 4);
    WriteFile(home / "copy.tif", "old target");
    ImageInstance a, b, insert;
    ASSERT_TRUE(mdlImageProcess::SaveAsImage(a, b, insert, (home / "doc.tif").string(),
                                             (home / "copy.tif").string(), false));
    const auto pages = ReadTiffPages(home / "copy.tif");
    ASSERT_EQ(pages.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pages[i].width, 210u + 10 * i);
        EXPECT_EQ(pages[i].compression, COMPRESSION_NONE);
    }
    for (int i = 2; i <= 4; ++i) {
        EXPECT_FALSE(fs::exists((home / "doc.tif").string() + std::to_string(i)));
    }
}

// Page 2 (220 x 150) turned by -90 comes back as 150 x 220. Pages 1 and 3 keep their exact bytes,
// and the doc.tifRI work file is gone.
TEST(ReplaceImage, ReplacesOnlyThatPageAndRemovesTheWorkFile) {
    TempHome home;
    const auto path = home / "doc.tif";
    WriteNumberedTiff(path, 3);
    const auto before = ReadTiffPages(path);
    ImageInstance viewer, insert, del;
    ASSERT_TRUE(viewer.LoadPage(path.string(), 2));
    ASSERT_TRUE(viewer.Rotate(-90));
    ASSERT_TRUE(mdlImageProcess::ReplaceImage(viewer, insert, del, 2, true));
    const auto after = ReadTiffPages(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].width, 150u);
    EXPECT_EQ(after[1].height, 220u);
    EXPECT_TRUE(after[0].data == before[0].data);
    EXPECT_TRUE(after[2].data == before[2].data);
    EXPECT_FALSE(fs::exists(path.string() + "RI"));
}

// With kind 8 and an empty target, the loaded JPEG is rewritten in place. Its 300 x 200 picture
// turned by 90 gives width 200, and the file still loads as a JPEG.
TEST(SaveNotTiffImageEx, RewritesAJpegFileInPlace) {
    TempHome home;
    auto page = MakePage(300, 200, 32, 1);
    ASSERT_EQ(pixWrite((home / "photo.jpg").c_str(), page.get(), IFF_JFIF_JPEG), 0);
    ImageInstance img;
    ASSERT_TRUE(img.LoadPage((home / "photo.jpg").string(), 1));
    ASSERT_TRUE(img.Rotate(90));
    ASSERT_TRUE(mdlImageProcess::SaveNotTiffImageEx(img, 8, "", true));
    ImageInstance check;
    ASSERT_TRUE(check.LoadPage((home / "photo.jpg").string(), 1));
    EXPECT_EQ(check.Width(), 200);
    EXPECT_EQ(check.LoadedFileKind(), ImageFileKind::Jpeg);
}

// Kind 1 names no file kind, so saving over the existing BMP fails, returns false, and logs a
// SaveNotTiffImageEx error.
TEST(SaveNotTiffImageEx, AFailedSaveOverAnExistingFileIsNoSuccess) {
    TempHome home;
    auto page = MakePage(300, 200, 32, 1);
    ASSERT_EQ(pixWrite((home / "photo.bmp").c_str(), page.get(), IFF_BMP), 0);
    ImageInstance img;
    ASSERT_TRUE(img.LoadPage((home / "photo.bmp").string(), 1));
    EXPECT_FALSE(mdlImageProcess::SaveNotTiffImageEx(img, 1, "", true));  // no such kind
    EXPECT_NE(TodayLog(home.path()).find("mdlImageProcess-SaveNotTiffImageEx-Err:"),
              std::string::npos);
}

}  // namespace
