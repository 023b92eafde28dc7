/*
 * Checks how document names are claimed by creating an empty <name>.tif in the document root. A
 * name counts as taken when its .tif or .tif.db exists; .TIF and .dbbak files do not count, and
 * existing files are never touched. A reservation dropped without Keep removes its file only while
 * that file is still the same empty file it created, so written or replaced files survive. Fresh
 * identifiers skip numbers other processes already hold, and reserving needs a document root that
 * is set and exists.
 */
#include "scan/store/DocumentReservation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "scan/store/DocumentRoot.h"
#include "scan/store/Utility.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

class Reservation : public ::testing::Test {
  protected:
    void SetUp() override { quire::SetDocumentRoot(home.str()); }
    void TearDown() override { quire::SetDocumentRoot(""); }

    // Only regular files are listed, so the comparisons ignore folders.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(home.path())) {
            if (e.is_regular_file()) names.insert(e.path().filename());
        }
        return names;
    }

    TempHome home;
};

struct TakenCase {
    std::string label;
    std::set<std::string> present;  // files already in the folder
    std::string reserved;           // the name ReserveOnlyOneFileName("X") takes
};

class TakenNames : public Reservation, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(TakenNames, AreSkippedAndLeftAlone) {
    for (const auto& name : GetParam().present) WriteFile(home / name, "other");
    quire::DocumentReservation r = quire::ReserveOnlyOneFileName("X");
    EXPECT_EQ(r.Id(), GetParam().reserved);
    EXPECT_EQ(r.Path(), (home / (GetParam().reserved + ".tif")).string());
    EXPECT_EQ(fs::file_size(r.Path()), 0u) << "the reservation is an empty file";
    // Each taken file still holds "other", so skipping a name never overwrites it.
    for (const auto& name : GetParam().present) EXPECT_EQ(ReadFile(home / name), "other");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenNames,
    ::testing::Values(TakenCase{"Free", {}, "X"}, TakenCase{"ImageThere", {"X.tif"}, "X_2"},
                      TakenCase{"IndexLeftBehind", {"X.tif.db"}, "X_2"},
                      TakenCase{"SeveralTaken", {"X.tif", "X_2.tif", "X_3.tif.db"}, "X_4"},
                      TakenCase{"OtherKindsDoNotCount", {"X.TIF", "X.tif.dbbak"}, "X"}),
    [](const auto& info) { return info.param.label; });

TEST_F(Reservation, AllNamesTakenIsAnError) {
    WriteFile(home / "X.tif", "");
    // X and X_2 through X_1000 fill all 1000 names, so a reservation throws instead of returning
    // an empty name.
    for (int n = 2; n <= 1000; ++n) WriteFile(home / ("X_" + std::to_string(n) + ".tif"), "");
    EXPECT_THROW(quire::ReserveOnlyOneFileName("X"), std::runtime_error);
}

TEST_F(Reservation, AnUnkeptReservationIsRemovedOnlyWhileItIsOurEmptyFile) {
    { quire::DocumentReservation dropped = quire::ReserveOnlyOneFileName("A"); }
    EXPECT_EQ(Files(), std::set<std::string>{});

    {
        quire::DocumentReservation written = quire::ReserveOnlyOneFileName("B");
        // Content makes the file more than a reservation, so dropping the reservation must leave
        // it.
        WriteFile(written.Path(), "pages");  // the finished document, not yet kept
    }
    {
        quire::DocumentReservation replaced = quire::ReserveOnlyOneFileName("C");
        // Another empty file put in its place.
        WriteFile(home / "other", "");
        // The file is still empty but is no longer the one reserved, so the check goes by file
        // identity, not just size.
        fs::rename(home / "other", replaced.Path());
    }
    {
        quire::DocumentReservation kept = quire::ReserveOnlyOneFileName("D");
        kept.Keep();
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"B.tif", "C.tif", "D.tif"}));
}

// Another process counting from 0 in the same second has taken the next
// identifiers this one would make.
TEST_F(Reservation, FreshIdentifiersPassOverTakenOnes) {
    const std::string last = quire::CreateDocumentID();
    // The test takes the first 11 characters as the stamp and the rest as a counter; for a counter
    // of 5 it occupies stamp+006, 007 and 008.
    const std::string stamp = last.substr(0, 11);
    const int counter = std::stoi(last.substr(11));
    std::set<std::string> taken;
    for (int k = 1; k <= 3; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", counter + k);
        taken.insert(stamp + number);
        WriteFile(home / (stamp + number + ".tif"), "other");
    }
    quire::DocumentReservation r = quire::ReserveNewDocumentID();
    EXPECT_FALSE(taken.count(r.Id())) << r.Id();
    // Skipping taken numbers must keep the identifier the same length as a normal one.
    EXPECT_EQ(r.Id().size(), last.size());
    EXPECT_EQ(fs::file_size(r.Path()), 0u);
    for (const auto& id : taken) EXPECT_EQ(ReadFile(home / (id + ".tif")), "other");
}

TEST_F(Reservation, NeedsADocumentFolder) {
    quire::SetDocumentRoot("");
    // An unset root is a runtime_error, while a root folder that does not exist fails as a
    // system_error from the file system.
    EXPECT_THROW(quire::TryReserveDocument("X"), std::runtime_error);
    quire::SetDocumentRoot((home / "missing").string());
    EXPECT_THROW(quire::TryReserveDocument("X"), std::system_error);
}

}  // namespace
