/*
 * Checks the document file helpers: choosing a free document name and deleting a document's files.
 * The fixture points the document root at a temporary home before each test and clears it
 * afterwards, so every relative name resolves there. MakeOnlyOneFileName looks only at lowercase
 * .tif files and tries the bare name, then numbered suffixes, giving up after 1000. Deletion
 * removes the image, its .tif.db index and its .tif.dbbak backup, treats files that are already
 * gone as success, and logs when no document is given. The ScriptedHost records message boxes, so
 * a test can check that none appeared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scan/store/DocumentFiles.h"
#include "scan/store/DocumentRoot.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

class DocumentFiles : public ::testing::Test {
  protected:
    void SetUp() override { quire::SetDocumentRoot(home.str()); }
    // Clearing the root stops later tests from resolving names into this test's deleted home.
    void TearDown() override { quire::SetDocumentRoot(""); }

    void Touch(const std::string& name) { WriteFile(home / name, "x"); }
    bool Has(const std::string& name) const { return fs::exists(home / name); }

    TempHome home;
    ScriptedHost host;
};

TEST_F(DocumentFiles, MakeOnlyOneFileNameKeepsAFreeName) {
    EXPECT_EQ(quire::MakeOnlyOneFileName("D0101120000001"), "D0101120000001");
}

TEST_F(DocumentFiles, MakeOnlyOneFileNameSkipsTakenNumbers) {
    Touch("D0101120000001.tif");
    Touch("D0101120000001_2.tif");
    // D…1.tif and D…1_2.tif are taken, so _3 is the first free name; with 5 as the second argument
    // the answer is _5, which is free.
    EXPECT_EQ(quire::MakeOnlyOneFileName("D0101120000001"), "D0101120000001_3");
    EXPECT_EQ(quire::MakeOnlyOneFileName("D0101120000001", 5), "D0101120000001_5");
}

TEST_F(DocumentFiles, MakeOnlyOneFileNameLooksAtTifFilesOnly) {
    Touch("Invoice.TIF");
    Touch("Invoice.tif.db");
    // The match is case-sensitive and counts only .tif files, so Invoice.TIF and Invoice.tif.db
    // leave "Invoice" free.
    EXPECT_EQ(quire::MakeOnlyOneFileName("Invoice"), "Invoice");
}

TEST_F(DocumentFiles, MakeOnlyOneFileNameGivesUpAfterAThousand) {
    Touch("X.tif");
    // X and X_2 through X_1000 make 1000 taken names, so the search fails; freeing X_1000 shows
    // that 1000 is the last number tried.
    for (int n = 2; n <= 1000; ++n) Touch("X_" + std::to_string(n) + ".tif");
    EXPECT_EQ(quire::MakeOnlyOneFileName("X"), "");
    fs::remove(home / "X_1000.tif");
    EXPECT_EQ(quire::MakeOnlyOneFileName("X"), "X_1000");
}

TEST_F(DocumentFiles, DeleteDocumentRemovesImageIndexAndBackup) {
    Touch("Invoice.TIF");
    Touch("Invoice.tif.db");
    Touch("Invoice.tif.dbbak");
    Touch("Other.tif");
    auto doc = std::make_shared<Document>();
    doc->DocumentID = "Invoice";
    // With DocType "TIF", the image Invoice.TIF is removed, while its index files are still the
    // lowercase .tif.db and .tif.dbbak.
    doc->DocType = "TIF";
    EXPECT_TRUE(quire::DeleteDocument(doc));
    EXPECT_FALSE(Has("Invoice.TIF"));
    EXPECT_FALSE(Has("Invoice.tif.db"));
    EXPECT_FALSE(Has("Invoice.tif.dbbak"));
    EXPECT_TRUE(Has("Other.tif"));
}

TEST_F(DocumentFiles, DeletingADocumentWhoseFilesAreGoneSucceeds) {
    auto doc = std::make_shared<Document>();
    doc->DocumentID = "D0101120000009";
    EXPECT_TRUE(quire::DeleteDocument(doc));
    EXPECT_TRUE(quire::DeleteDocumentForDocumentID("D0101120000009"));
    // Missing files are no error, so no message box is shown.
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(DocumentFiles, DeleteDocumentWithoutADocumentFailsAndLogs) {
    EXPECT_FALSE(quire::DeleteDocument(nullptr));
    // TodayLog reads today's log file under the home folder.
    EXPECT_NE(TodayLog(home).find("QuireScan:DocumentHelper-DeleteDocument-Err:"),
              std::string::npos);
}

TEST_F(DocumentFiles, DeleteForIdentifierRemovesTheTifAndItsIndex) {
    Touch("D1.tif");
    Touch("D1.tif.db");
    Touch("D1.tif.dbbak");
    EXPECT_TRUE(quire::DeleteDocumentForDocumentID("D1"));
    EXPECT_FALSE(Has("D1.tif"));
    EXPECT_FALSE(Has("D1.tif.db"));
    EXPECT_FALSE(Has("D1.tif.dbbak"));
}

}  // namespace
