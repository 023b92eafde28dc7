// A file of more pages than a document holds is refused whole by every
// page operation, and no document grows past that many pages: it is never
// taken for a shorter document nor cut.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/ImagingError.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/TiffFile.h"
#include "scan/imaging/mdlImageProcess.h"
#include "support/HandMadeTiff.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::imaging;
using quire::test::ReadFile;

namespace {

// A tiny 8 x 8 Group 4 page used as the page to insert or append.
EncodedPage OnePage() {
    PixPtr pix(pixCreate(8, 8, 1));
    return EncodeTiffPage(pix.get(), ImageCompression::Group4, 0, 0);
}

class LongDocument : public ::testing::Test {
  protected:
    // Both large files are written once for the whole suite: one a page past kMaxDocumentPages,
    // one exactly at it. They are shared by every test here and deleted when `home_` is reset in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        home_ = std::make_unique<quire::test::TempHome>();
        quire::test::WriteTinyPages(TooLong(), kMaxDocumentPages + 1);
        quire::test::WriteTinyPages(Full(), kMaxDocumentPages);
    }
    static void TearDownTestSuite() { home_.reset(); }

    static fs::path TooLong() { return *home_ / "long.tif"; }
    static fs::path Full() { return *home_ / "full.tif"; }

    static std::unique_ptr<quire::test::TempHome> home_;
};
std::unique_ptr<quire::test::TempHome> LongDocument::home_;

// Runs `operation` and returns the code of any ImagingError it throws, or kImagOk when it returns
// normally. Exceptions of other types are not caught.
int ErrorCode(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ImagingError& e) {
        return e.code;
    }
    return kImagOk;
}

// A file of exactly kMaxDocumentPages is still a valid document.
TEST_F(LongDocument, TheLastPageADocumentHoldsStillCounts) {
    EXPECT_EQ(CountPages(Full()), kMaxDocumentPages);
}

struct Refusal {
    const char* name;
    bool tooLong;  // on the file past the limit, else on the full one
    std::function<void(const fs::path&)> operation;
};

class Refused : public LongDocument, public ::testing::WithParamInterface<Refusal> {};

// Each refusal must carry kImagTooManyPages and leave the file's bytes unchanged.
TEST_P(Refused, LeavesTheFileByteForByte) {
    const fs::path file = GetParam().tooLong ? TooLong() : Full();
    const std::string before = ReadFile(file);
    EXPECT_EQ(ErrorCode([&] { GetParam().operation(file); }), kImagTooManyPages);
    EXPECT_TRUE(ReadFile(file) == before);
}

// On the over-long file every operation is refused, even counting. On the full file only
// operations that would add a page are refused: at the front, at the end, or appended in place.
INSTANTIATE_TEST_SUITE_P(
    Operations, Refused,
    ::testing::Values(
        Refusal{"Count", true, [](const fs::path& f) { CountPages(f); }},
        Refusal{"Delete", true, [](const fs::path& f) { DeleteTiffPage(f, 1); }},
        Refusal{"Move", true, [](const fs::path& f) { MoveTiffPage(f, 1, 3); }},
        Refusal{"Insert", true, [](const fs::path& f) { InsertTiffPage(f, OnePage(), 1); }},
        Refusal{"AppendInPlace", true, [](const fs::path& f) { AppendTiffPage(f, OnePage()); }},
        Refusal{"GrowAtTheFront", false,
                [](const fs::path& f) { InsertTiffPage(f, OnePage(), 1); }},
        Refusal{"GrowAtTheEnd", false,
                [](const fs::path& f) { InsertTiffPage(f, OnePage(), kMaxDocumentPages + 1); }},
        Refusal{"GrowInPlace", false, [](const fs::path& f) { AppendTiffPage(f, OnePage()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The over-long file counts as 0 pages rather than a truncated number, and the error text names
// the page limit. TifPagesCount agrees on both files.
TEST_F(LongDocument, CountsNoPagesRatherThanOne) {
    ImageInstance first, second;
    EXPECT_EQ(first.PageCount(TooLong().string()), 0);
    EXPECT_EQ(first.ImagError(), kImagTooManyPages);
    EXPECT_NE(first.ErrorDescription().find("32768 pages"), std::string::npos)
        << first.ErrorDescription();
    first.Release();
    EXPECT_EQ(mdlImageProcess::TifPagesCount(first, second, TooLong().string()), 0);
    EXPECT_EQ(mdlImageProcess::TifPagesCount(first, second, Full().string()), kMaxDocumentPages);
}

// Taking a page from the over-long file fails before anything is written, so the target file is
// never created.
TEST_F(LongDocument, GivesNoPageToInsertElsewhere) {
    const fs::path target = *home_ / "target.tif";
    ImageInstance image;
    EXPECT_FALSE(image.InsertPage(TooLong().string(), target.string(), 1));
    EXPECT_EQ(image.ImagError(), kImagTooManyPages);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
