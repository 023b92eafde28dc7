/*
 * Checks that BatchPageTotal sums the page counts of the named documents, reads each file once and
 * reads again only a file that has changed.
 */
#include "desk/BatchPageTotal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DeskFixtures.h"

namespace fs = std::filesystem;
using namespace desk::test;

namespace {

// a (3) + b (12) = 15; "bad" is no picture and "gone" has no file, so both add 0, and the unlisted
// file is never read. The second call reads nothing, so Counted stays at 3 (a, b, bad).
TEST(BatchPageTotal, SumsTheListedDocumentsAndCountsEachFileOnceUntilItChanges) {
    quire::test::TempDir dir;
    WriteTiff(dir / "a.tif", 3);
    WriteTiff(dir / "b.tif", 12);
    WriteTiff(dir / "unlisted.tif", 5);
    quire::test::WriteFile(dir / "bad.tif", "not a picture");

    desk::BatchPageTotal total;
    EXPECT_EQ(total.Total(dir.path(), {"a", "b", "bad", "gone"}), 15);
    EXPECT_EQ(total.Total(dir.path(), {"a", "b", "bad", "gone"}), 15);
    EXPECT_EQ(total.Counted(), 3);

    // A page appended to one document: only that file is counted again.
    WriteTiff(dir / "a.tif", 4);
    EXPECT_EQ(total.Total(dir.path(), {"a", "b"}), 16);
    EXPECT_EQ(total.Counted(), 4);

    fs::remove(dir / "b.tif");
    EXPECT_EQ(total.Total(dir.path(), {"a", "b"}), 4);
    EXPECT_EQ(total.Total(dir.path(), {}), 0);
}

}  // namespace
