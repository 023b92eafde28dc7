// Two `quire` processes editing two documents of one home at once each get
// their own pages: no temporary file is shared between them.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "support/RunQuire.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// Consecutive tags from first, e.g. Tags(101, 3) gives {101, 102, 103}.
std::vector<int> Tags(int first, int count) {
    std::vector<int> tags(static_cast<std::size_t>(count));
    std::iota(tags.begin(), tags.end(), first);
    return tags;
}

TEST(ConcurrentEdit, TwoAppendsOfEveryPageIntoTwoDocumentsKeepTheirOwnPages) {
    TempDir home;
    constexpr int kPages = 24;
    WriteTaggedTiff(home / "a-src.tif", Tags(1, kPages));
    WriteTaggedTiff(home / "b-src.tif", Tags(101, kPages));
    // Each target starts with one page whose tag (0 or 100) is outside both source ranges, so a
    // page landing in the wrong document shows up.
    std::vector<int> expectedA = {0}, expectedB = {100};
    WriteTaggedTiff(home / "a.tif", expectedA);
    WriteTaggedTiff(home / "b.tif", expectedB);

    // Every round appends all 24 source pages again, so after round r each target holds 1 + 24(r +
    // 1) pages in order.
    for (int round = 0; round < 3; ++round) {
        // Each process gets its own scratch folder; the home is shared, and that is where clashing
        // temporary files would appear.
        TempDir scratchA, scratchB;
        QuireResult a, b;
        std::thread first([&] {
            a = RunQuire(home.path(),
                         {"page", "append", (home / "a-src.tif").string(),
                          (home / "a.tif").string(), "--all"},
                         scratchA.path());
        });
        // Both runs start before either is joined, so the two appends overlap in time.
        std::thread second([&] {
            b = RunQuire(home.path(),
                         {"page", "append", (home / "b-src.tif").string(),
                          (home / "b.tif").string(), "--all"},
                         scratchB.path());
        });
        first.join();
        second.join();
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        for (int t : Tags(1, kPages)) expectedA.push_back(t);
        for (int t : Tags(101, kPages)) expectedB.push_back(t);
        ASSERT_EQ(ReadTags(home / "a.tif"), expectedA) << "round " << round;
        ASSERT_EQ(ReadTags(home / "b.tif"), expectedB) << "round " << round;
    }
    // After all rounds, no temporary name may be left in the shared home.
    for (const auto& e : fs::directory_iterator(home.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("~tmp"), std::string::npos) << name;
        EXPECT_NE(name, "tmpInsertPage.tif");
    }
}

}  // namespace
