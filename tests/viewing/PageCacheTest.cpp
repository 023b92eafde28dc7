/*
 * Checks PageCache, which decodes pages of image files and hands out shared pictures. Get decodes
 * on a miss and serves repeats from memory, and Decodes counts only real decodes. Prefetch decodes
 * in the background until WaitIdle returns, and a page limit or a byte budget drops the oldest
 * pages. A file rewritten with a later change time is decoded again, but an edit that keeps size
 * and change time needs Forget. Failed decodes throw ImagingError and leave nothing cached.
 */
#include "scan/viewing/PageCache.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ViewingFixtures.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/ImagingError.h"
#include "support/TempDir.h"

using quire::viewing::PageCache;
using namespace viewing::test;
namespace fs = std::filesystem;

namespace {

struct PageCacheTest : ::testing::Test {
    quire::test::TempDir dir;
    std::string doc = (dir / "d.tif").string();
    // Each test gets its own temporary folder holding an eight-page document.
    PageCacheTest() { WriteDocument(doc, 8); }
};

TEST_F(PageCacheTest, DecodesAPageOnceAndSharesIt) {
    PageCache cache;
    auto first = cache.Get(doc, 2);
    auto again = cache.Get(doc, 2);
    // Same pointer: the second Get shares the first decode instead of decoding again.
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(pixGetWidth(first.get()), PageWidth(2));
    EXPECT_EQ(cache.Decodes(), 1);
}

TEST_F(PageCacheTest, PagesDeepInADocumentAreTheRightPages) {
    WriteDocument(doc, 14);
    PageCache cache;
    for (int p : {12, 9, 14, 10})
        EXPECT_EQ(pixGetWidth(cache.Get(doc, p).get()), PageWidth(p)) << p;
    // Page 15 is one past the 14 pages just written.
    EXPECT_THROW(cache.Get(doc, 15), quire::imaging::ImagingError);
}

TEST_F(PageCacheTest, APrefetchedPageIsReadyWithoutDecodingAgain) {
    PageCache cache;
    cache.Prefetch(doc, 3);
    // A repeated prefetch of a page already asked for adds no decode.
    cache.Prefetch(doc, 3);
    cache.WaitIdle();
    EXPECT_TRUE(cache.IsReady(doc, 3));
    EXPECT_EQ(cache.Decodes(), 1);
    EXPECT_EQ(pixGetWidth(cache.Get(doc, 3).get()), PageWidth(3));
    EXPECT_EQ(cache.Decodes(), 1);
}

TEST_F(PageCacheTest, KeepsOnlyTheLastPagesUsed) {
    // Room for three pages. After pages 1 to 5, pages 1 and 2 are gone, and asking for page 1
    // again makes the sixth decode.
    PageCache cache(3);
    for (int p = 1; p <= 5; ++p) cache.Get(doc, p);
    EXPECT_EQ(cache.PageCount(), 3u);
    EXPECT_FALSE(cache.IsReady(doc, 1));
    EXPECT_TRUE(cache.IsReady(doc, 5));
    cache.Get(doc, 1);
    EXPECT_EQ(cache.Decodes(), 6);

    // A byte budget smaller than two pages keeps one.
    PageCache small(6, 1);
    small.Get(doc, 1);
    small.Get(doc, 2);
    EXPECT_EQ(small.PageCount(), 1u);
    EXPECT_TRUE(small.IsReady(doc, 2));
}

TEST_F(PageCacheTest, ARewrittenFileIsDecodedAgain) {
    PageCache cache;
    EXPECT_EQ(pixGetWidth(cache.Get(doc, 1).get()), PageWidth(1));
    // The same name now holds other pages (and a later change time).
    fs::remove(doc);
    WriteDocument(dir / "other.tif", 3);
    fs::rename(dir / "other.tif", doc);
    // Set five seconds ahead so the change time surely differs from the one cached, even on a
    // coarse file clock.
    fs::last_write_time(doc, fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(cache.Decodes(), 1);
    cache.Get(doc, 1);
    EXPECT_EQ(cache.Decodes(), 2);
}

TEST_F(PageCacheTest, FailuresAreReportedAndNotKept) {
    PageCache cache;
    EXPECT_THROW(cache.Get(doc, 9), quire::imaging::ImagingError);
    // A failing prefetch throws nothing, and WaitIdle still returns.
    cache.Prefetch(doc, 9);
    cache.WaitIdle();
    EXPECT_FALSE(cache.IsReady(doc, 1));
    EXPECT_THROW(cache.Get(doc, 9), quire::imaging::ImagingError);
    // Neither the failed Get nor the failed prefetch left a page behind.
    EXPECT_EQ(cache.PageCount(), 0u);
}

}  // namespace

namespace {

// A page move keeps the file's size, and a quick edit can keep its change
// time too: only Forget tells the cache the pages moved.
TEST_F(PageCacheTest, ForgetDropsThePagesOfAnEditedFile) {
    PageCache cache;
    ASSERT_EQ(pixGetWidth(cache.Get(doc, 2).get()), PageWidth(2));
    const auto size = fs::file_size(doc);
    const auto changed = fs::last_write_time(doc);
    ImageInstance editor;
    ASSERT_TRUE(editor.MovePage(doc, 2, 5));
    ASSERT_EQ(fs::file_size(doc), size);
    // Putting the old change time back makes the file look unchanged by size and time, so the next
    // Get still returns the cached old page 2.
    fs::last_write_time(doc, changed);
    EXPECT_EQ(pixGetWidth(cache.Get(doc, 2).get()), PageWidth(2));

    cache.Forget(doc);
    // After Forget, page 2 is old page 3 and page 4 is old page 2, the moved page.
    EXPECT_EQ(pixGetWidth(cache.Get(doc, 2).get()), PageWidth(3));
    EXPECT_EQ(pixGetWidth(cache.Get(doc, 4).get()), PageWidth(2));
}

}  // namespace
