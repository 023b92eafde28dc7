/*
 * Checks the per-document index file <id>.tif.db, from its XML form through saving and reading
 * back. The fixture makes a temporary home the document root, and MakeDocument builds documents
 * whose pages are numbered in the order given. A save writes raw UTF-8 with a fixed attribute
 * order and leaves no .tif.dbbak behind. On reading, a missing file gives no document, while
 * unparsable or foreign content gives a document with no pages; elements that are not complete
 * pages are skipped, and a repeated page number fails the whole read and is logged. A save cut
 * short by a file size limit must leave the previous index byte for byte as it was.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "scan/store/DocumentIndex.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentRoot.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// A temporary home that is also the document root.
class DocumentIndex : public ::testing::Test {
  protected:
    void SetUp() override { quire::SetDocumentRoot(home.str()); }
    void TearDown() override { quire::SetDocumentRoot(""); }

    static DocumentPtr MakeDocument(const std::string& id,
                                    std::vector<std::pair<bool, std::string>> pages) {
        auto doc = std::make_shared<Document>();
        doc->DocumentID = id;
        int no = 0;
        for (auto& [blank, barcode] : pages) {
            auto page = std::make_shared<Page>();
            page->PageNo = std::to_string(++no);
            page->IsBlankPage = blank;
            page->BarcodeValue = barcode;
            doc->AddPage(page);
        }
        return doc;
    }

    fs::path Index(const std::string& id) const { return home / (id + ".tif.db"); }

    TempHome home;
};

TEST_F(DocumentIndex, IsRawUtf8WithTheThreeAttributesInOrder) {
    auto doc = MakeDocument("D1", {{false, ""}, {true, "编号<7>&\"q\""}});
    // Only <, & and " are escaped; > and the Chinese text stay raw; flags are written as
    // True/False and the attributes always appear as No, IsBlankPage, BarcodeValue.
    EXPECT_EQ(quire::DocumentIndexXml(*doc),
              "<Document><Page No=\"1\" IsBlankPage=\"False\" BarcodeValue=\"\"/>"
              "<Page No=\"2\" IsBlankPage=\"True\" "
              "BarcodeValue=\"编号&lt;7>&amp;&quot;q&quot;\"/></Document>");
    // A document with no pages serialises to a self-closed root.
    EXPECT_EQ(quire::DocumentIndexXml(Document()), "<Document/>");
}

TEST_F(DocumentIndex, SavedPagesReadBackInOrder) {
    auto doc = MakeDocument("D0101120000001",
                            {{false, "INV-1"}, {true, ""}, {false, "line1\r\nline2\t\x1d"}});
    ASSERT_TRUE(quire::SaveDocumentToTifDB(doc));
    // Index path plus "bak" is the .tif.dbbak backup, which must not outlive a successful save.
    EXPECT_FALSE(fs::exists(Index("D0101120000001").string() + "bak"));

    DocumentPtr back = quire::GetDocumentForTifDB("D0101120000001");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->DocumentID, "D0101120000001");
    // DocType and Title are not part of the index, so they read back empty.
    EXPECT_EQ(back->DocType, "");
    EXPECT_EQ(back->Title, "");
    ASSERT_EQ(back->PageCount(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(back->GetPage(i)->PageNo, std::to_string(i));
        EXPECT_EQ(back->GetPage(i)->IsBlankPage, doc->GetPage(i)->IsBlankPage);
        EXPECT_EQ(back->GetPage(i)->BarcodeValue, doc->GetPage(i)->BarcodeValue);
    }
}

TEST_F(DocumentIndex, ASecondSaveReplacesTheIndexAndLeavesNoBackup) {
    ASSERT_TRUE(quire::SaveDocumentToTifDB(MakeDocument("D2", {{false, ""}, {false, ""}})));
    ASSERT_TRUE(quire::SaveDocumentToTifDB(MakeDocument("D2", {{true, "X"}})));
    EXPECT_FALSE(fs::exists(Index("D2").string() + "bak"));
    DocumentPtr back = quire::GetDocumentForTifDB("D2");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->PageCount(), 1);
    EXPECT_EQ(back->GetPage(1)->BarcodeValue, "X");
}

TEST_F(DocumentIndex, MissingIndexGivesNoDocument) {
    EXPECT_EQ(quire::GetDocumentForTifDB("D404"), nullptr);
}

struct ReadCase {
    const char* name;
    const char* content;
    std::vector<std::string> numbers;  // of the pages read
};

class IndexContent : public DocumentIndex, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IndexContent, ReadsWhatMakesAPageAndSkipsTheRest) {
    WriteFile(Index("D5"), GetParam().content);
    DocumentPtr doc = quire::GetDocumentForTifDB("D5");
    // Even empty or broken content yields a document, only with fewer pages; a null result is kept
    // for a missing file or a duplicate number.
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->DocumentID, "D5");
    std::vector<std::string> numbers;
    for (int i = 1; i <= doc->PageCount(); ++i) numbers.push_back(doc->GetPage(i)->PageNo);
    EXPECT_EQ(numbers, GetParam().numbers);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IndexContent,
    ::testing::Values(
        ReadCase{"NotWellFormed", "<Document><Page No=\"1\"", {}}, ReadCase{"Empty", "", {}},
        ReadCase{
            "OtherRoot", "<Doc><Page No=\"1\" IsBlankPage=\"0\" BarcodeValue=\"\"/></Doc>", {}},
        ReadCase{"OldFlagForms",
                 "<?xml version=\"1.0\"?>\n<Document>\n  <Page No=\"1\" IsBlankPage=\"-1\" "
                 "BarcodeValue=\"\"/>\n  <Page No=\"2\" IsBlankPage=\"0\" BarcodeValue=\"\"/>\n"
                 "</Document>\n",
                 {"1", "2"}},
        ReadCase{"BrokenElementsSkipped",
                 "<Document><Page No=\"1\" IsBlankPage=\"True\" BarcodeValue=\"\"/>"
                 "<Page No=\"2\" BarcodeValue=\"\"/><Other No=\"9\"/>"
                 "<Page No=\"3\" IsBlankPage=\"False\" BarcodeValue=\"\"/></Document>",
                 {"1", "3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentIndex, TwoPagesWithOneNumberFailTheRead) {
    WriteFile(Index("D6"),
              "<Document><Page No=\"1\" IsBlankPage=\"True\" BarcodeValue=\"\"/>"
              "<Page No=\"1\" IsBlankPage=\"False\" BarcodeValue=\"\"/></Document>");
    // A repeated number is rejected outright rather than letting one page shadow the other.
    EXPECT_EQ(quire::GetDocumentForTifDB("D6"), nullptr);
    EXPECT_NE(TodayLog(home).find("QuireScan:DocumentHelper-GetDocumentForTifDB-"),
              std::string::npos);
}

TEST_F(DocumentIndex, SavingNoDocumentFails) {
    EXPECT_FALSE(quire::SaveDocumentToTifDB(nullptr));
    EXPECT_NE(TodayLog(home).find("QuireScan:DocumentHelper-SaveDocumentToTifDB-"),
              std::string::npos);
}

// Runs a body with a file size limit, the way a full disk cuts writes short.
template <class Body>
void WithFileSizeLimit(rlim_t bytes, Body&& body) {
    rlimit old{};
    // The current limits are saved so they can be put back after the body.
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process once a write passes the limit; ignoring it makes the
    // write fail with an error instead, as on a full disk.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered and the hard limit is kept, so an unprivileged process can
    // raise it again afterwards.
    rlimit limited{bytes, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(DocumentIndex, AFailedSaveKeepsThePreviousIndex) {
    ASSERT_TRUE(quire::SaveDocumentToTifDB(MakeDocument("D7", {{true, "OLD"}})));
    const std::string before = ReadFile(Index("D7"));
    // The old index must fit under the limit, or the check on its contents would be meaningless.
    ASSERT_LT(before.size(), 1000u);
    // The limit applies to the log file too: start it empty.
    fs::remove_all(home / "Log");

    // Fifty pages, each with a barcode of about twenty characters, go well past 1000 bytes, so
    // this save cannot finish.
    std::vector<std::pair<bool, std::string>> many(50, {false, "a long barcode text"});
    bool saved = true;
    WithFileSizeLimit(1000, [&] { saved = quire::SaveDocumentToTifDB(MakeDocument("D7", many)); });

    EXPECT_FALSE(saved);
    // The file still holds the old bytes and no backup is left, so a failed save must neither
    // truncate the index nor leave temporary files.
    EXPECT_EQ(ReadFile(Index("D7")), before);
    EXPECT_FALSE(fs::exists(Index("D7").string() + "bak"));
    DocumentPtr back = quire::GetDocumentForTifDB("D7");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->PageCount(), 1);
    EXPECT_EQ(back->GetPage(1)->BarcodeValue, "OLD");
    EXPECT_NE(TodayLog(home).find("DocumentHelper-SaveDocumentToTifDB-"), std::string::npos);
}

}  // namespace
