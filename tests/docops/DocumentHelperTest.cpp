/*
 * Tests DocumentHelper and AnalysePages against TIFF files made by the fixtures: building a
 * document from an image file, optional blank-page detection, saving and reloading the index,
 * deleting, and Terminate. The fixture points the document root at a temporary batch folder in
 * SetUp and clears it in TearDown, so every path the helper derives lands there. The page-analysis
 * tests run the same file with one worker thread and with several. They require identical pages
 * and identical log lines, and they check that only the calling thread reaches the installed Host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DocumentFixtures.h"
#include "scan/docops/DocumentAnalysis.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/Host.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

namespace fs = std::filesystem;
using namespace quire::test;
using doctest::PageKind;
using doctest::PagePlan;

namespace {

class DocumentFromImage : public ::testing::Test {
  protected:
    void SetUp() override { quire::SetDocumentRoot(batch.str()); }
    void TearDown() override { quire::SetDocumentRoot(""); }

    // Members are built in declaration order before SetUp runs, so batch already exists when its
    // path becomes the document root.
    TempHome home;
    TempDir batch;
    DocumentHelper helper;
};

TEST_F(DocumentFromImage, TakesIdentityFromTheFileName) {
    const fs::path file = home / "scan" / "Invoice.TIF";
    fs::create_directories(file.parent_path());
    doctest::WriteNumbered(file, 3);

    // With false as the second argument, identity comes from the file name: Invoice.TIF gives ID
    // and title Invoice and DocType TIF, with the extension's case kept.
    DocumentPtr doc = helper.CreateDocumentForImage(file, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->DocumentID, "Invoice");
    EXPECT_EQ(doc->Title, "Invoice");
    EXPECT_EQ(doc->DocType, "TIF");
    // The derived paths follow the document root, not where the image lies: the file is under
    // home/scan, yet both paths are in the batch folder, and the index name uses a lowercase
    // .tif.db.
    EXPECT_EQ(quire::GetDocumentImageFullPath(doc), batch.str() + "/Invoice.TIF");
    EXPECT_EQ(quire::GetDocumentTifDBFullPath(doc), batch.str() + "/Invoice.tif.db");
    ASSERT_EQ(doc->PageCount(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(doc->GetPage(i)->PageNo, std::to_string(i));
        EXPECT_FALSE(doc->GetPage(i)->IsBlankPage);
        EXPECT_EQ(doc->GetPage(i)->BarcodeValue, "");
    }
    EXPECT_FALSE(fs::exists(batch / "Invoice.tif.db")) << "nothing is written";

    // With the default second argument the ID is newly made, D followed by 13 to 15 digits, while
    // the title still comes from the file name.
    DocumentPtr fresh = helper.CreateDocumentForImage(file);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(std::regex_match(fresh->DocumentID, std::regex(R"(D\d{13,15})")))
        << fresh->DocumentID;
    EXPECT_EQ(fresh->Title, "Invoice");
}

TEST_F(DocumentFromImage, MarksBlankPagesOnlyWhenAsked) {
    const fs::path file = home / "mixed.tif";
    // Widths 201 to 204 identify the four pages; pages 2 and 4 are blank.
    doctest::WriteDocument(file, {{201}, {202, PageKind::Blank}, {203}, {204, PageKind::Blank}});
    DocumentPtr plain = helper.CreateDocumentForImage(file, false);
    // The third argument turns analysis on; without it every page reads as not blank, even the
    // blank ones.
    DocumentPtr analysed = helper.CreateDocumentForImage(file, false, true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(analysed, nullptr);
    std::vector<bool> plainFlags, analysedFlags;
    for (int i = 1; i <= 4; ++i) {
        plainFlags.push_back(plain->GetPage(i)->IsBlankPage);
        analysedFlags.push_back(analysed->GetPage(i)->IsBlankPage);
    }
    EXPECT_EQ(plainFlags, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(analysedFlags, (std::vector<bool>{false, true, false, true}));
}

TEST_F(DocumentFromImage, ANameWithoutExtensionGivesNoDocument) {
    const fs::path file = home / "noextension";
    doctest::WriteNumbered(file, 1);
    // A name with no extension makes the helper return null and write an error line to today's log
    // under the home folder.
    EXPECT_EQ(helper.CreateDocumentForImage(file, false), nullptr);
    EXPECT_NE(TodayLog(home).find("QuireScan:DocumentHelper-CreateDocumentForImage-Err:"),
              std::string::npos);
}

TEST_F(DocumentFromImage, SavedIndexReadsBackThroughTheControl) {
    const fs::path file = batch / "D0101120000001.tif";
    doctest::WriteDocument(file, {{201}, {202, PageKind::Blank}, {203}});
    DocumentPtr doc = helper.CreateDocumentForImage(file, false, true);
    ASSERT_NE(doc, nullptr);
    // The file already sits in the batch folder under an ID-shaped name, so the saved index lands
    // beside it and GetDocumentForTifDB can find the document by that ID.
    ASSERT_TRUE(helper.SaveDocumentToTifDB(doc));
    DocumentPtr back = helper.GetDocumentForTifDB("D0101120000001");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->PageCount(), 3);
    EXPECT_TRUE(back->GetPage(2)->IsBlankPage);
    EXPECT_FALSE(back->GetPage(3)->IsBlankPage);

    // DeleteDocument removes both the image and its index, after which a lookup by the ID returns
    // null.
    ASSERT_TRUE(helper.DeleteDocument(doc));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(batch / "D0101120000001.tif.db"));
    EXPECT_EQ(helper.GetDocumentForTifDB("D0101120000001"), nullptr);
}

// Log lines without their time stamps, in file order.
std::vector<std::string> LogEntries(const TempDir& home) {
    // Splits on newlines and keeps what follows the 20-character prefix. A trailing newline makes
    // no extra entry, because the loop stops at log.size(), and lines no longer than the prefix
    // are dropped.
    std::vector<std::string> entries;
    const std::string log = TodayLog(home);
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.size() > 20) entries.push_back(line.substr(20));
        start = end + 1;
    }
    return entries;
}

TEST(PageAnalysis, WorkerThreadsGiveThePagesAndLogLinesOfPageByPageWork) {
    TempHome home;
    const fs::path file = home / "long.tif";
    std::vector<PagePlan> plans;
    for (std::uint32_t k = 1; k <= 24; ++k) {
        // Multiples of 7 are corrupt (7, 14, 21) and take precedence; the other multiples of 3 are
        // blank (3, 6, 9, 12, 15, 18, 24), and the rest are content.
        const PageKind kind = k % 7 == 0   ? PageKind::Corrupt
                              : k % 3 == 0 ? PageKind::Blank
                                           : PageKind::Content;
        plans.push_back({200 + k, kind});
    }
    doctest::WriteDocument(file, plans);

    const auto sequential = quire::AnalysePages(file, 24, true, true, 1);
    const auto sequentialLog = LogEntries(home);
    // The log folder is removed between the one-worker and four-worker runs, so each run's log
    // holds only its own lines and the two can be compared line for line.
    fs::remove_all(home / "Log");
    const auto parallel = quire::AnalysePages(file, 24, true, true, 4);
    const auto parallelLog = LogEntries(home);

    ASSERT_EQ(sequential.size(), 24u);
    ASSERT_EQ(parallel.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(parallel[i]->PageNo, std::to_string(i + 1));
        EXPECT_EQ(parallel[i]->PageNo, sequential[i]->PageNo);
        EXPECT_EQ(parallel[i]->IsBlankPage, sequential[i]->IsBlankPage) << "page " << i + 1;
        EXPECT_EQ(parallel[i]->BarcodeValue, sequential[i]->BarcodeValue);
        // Only PageKind::Blank maps to true, so the unreadable pages 7, 14 and 21 must come back
        // as not blank.
        EXPECT_EQ(sequential[i]->IsBlankPage, plans[i].kind == PageKind::Blank) << "page " << i + 1;
    }
    // Pages 7, 14 and 21 cannot be read: one line each.
    EXPECT_EQ(sequentialLog.size(), 3u) << ::testing::PrintToString(sequentialLog);
    // Equal vectors require the four-worker run to log the same lines, in the same page order, as
    // the sequential run.
    EXPECT_EQ(parallelLog, sequentialLog);
}

TEST(PageAnalysis, WorkerThreadsReadTheSameBarcodes) {
    TempHome home;
    fs::create_directories(home / "Log");
    // Barcode reading is given the configuration file from the source tree, copied into the
    // temporary home.
    fs::copy_file(fs::path(QUIRE_SOURCE_DIR) / "data" / "BarcodeConfig.xml",
                  home / "BarcodeConfig.xml");
    const fs::path file = home / "barcodes.tif";
    doctest::WriteBarcodeDocument(file, 9, {1, 4, 8});
    const auto sequential = quire::AnalysePages(file, 9, false, true, 1);
    // Three workers over nine pages; both runs must read P-1, P-4 and P-8 and an empty value on
    // every other page.
    const auto parallel = quire::AnalysePages(file, 9, false, true, 3);
    ASSERT_EQ(parallel.size(), 9u);
    for (int p = 1; p <= 9; ++p) {
        const std::string expected = p == 1 || p == 4 || p == 8 ? "P-" + std::to_string(p) : "";
        EXPECT_EQ(sequential[p - 1]->BarcodeValue, expected) << "page " << p;
        EXPECT_EQ(parallel[p - 1]->BarcodeValue, expected) << "page " << p;
    }
}

// Records the threads that reach the host.
class ThreadRecordingHost final : public quire::Host {
  public:
    // The host is installed only while this object lives: the constructor installs it and the
    // destructor installs nullptr.
    ThreadRecordingHost() { quire::InstallHost(this); }
    ~ThreadRecordingHost() override { quire::InstallHost(nullptr); }
    quire::MsgResult ShowMessage(const quire::MessageRequest&) override {
        Record();
        return quire::MsgResult::OK;
    }
    void SetBusy(bool busy) override {
        Record();
        // depth rises on SetBusy(true) and falls on SetBusy(false), so the expected 0 means every
        // busy-on was paired with a busy-off.
        depth += busy ? 1 : -1;
    }
    void DoEvents() override { Record(); }
    void Record() {
        // The thread set is guarded by the mutex because the calls being checked for could come
        // from worker threads.
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int depth = 0;
};

TEST(PageAnalysis, WorkerThreadsNeverReachTheHost) {
    TempHome home;
    const fs::path file = home / "long.tif";
    doctest::WriteNumbered(file, 24);
    ThreadRecordingHost host;
    const auto pages = quire::AnalysePages(file, 24, true, true, 4);
    ASSERT_EQ(pages.size(), 24u);
    // A set holding only the test thread's id shows that no worker called ShowMessage, SetBusy or
    // DoEvents.
    EXPECT_EQ(host.threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
    EXPECT_EQ(host.depth, 0);
}

TEST(DocumentHelper, TerminateLeavesTheControlUsable) {
    TempHome home;
    DocumentHelper helper;
    const fs::path file = home / "D1.tif";
    doctest::WriteNumbered(file, 2);
    // Terminate runs before any work; the helper must still delete page 1, leaving only the page
    // of width 102.
    helper.Terminate();
    EXPECT_TRUE(helper.DeletePage(file, 1));
    EXPECT_EQ(doctest::PageWidths(file), (std::vector<std::uint32_t>{102}));
}

TEST(DocumentHelper, TerminateMakesTheScannerSettingsLoadAgain) {
    TempHome home;
    fs::copy_file(fs::path(QUIRE_SOURCE_DIR) / "data" / "ScannerConfig.xml",
                  home / "ScannerConfig.xml");
    // Releasing first makes the shared helper load the copied configuration afresh rather than
    // reuse settings from an earlier test.
    quire::ReleaseScannerSettingHelper();
    const std::size_t delivered = quire::SharedScannerSettingHelper().ScannerSettings().size();
    ASSERT_GT(delivered, 0u);
    WriteFile(home / "ScannerConfig.xml",
              "<Setting><Scanners><Scanner><Duplex>0</Duplex></Scanner></Scanners></Setting>");
    // After the file is rewritten, the shared helper still gives the first count, so the settings
    // are cached; Terminate on a temporary DocumentHelper drops that cache and the next read sees
    // the new file.
    EXPECT_EQ(quire::SharedScannerSettingHelper().ScannerSettings().size(), delivered);
    DocumentHelper().Terminate();
    EXPECT_EQ(quire::SharedScannerSettingHelper().ScannerSettings().size(), 0u);
    // Released again so later tests do not inherit settings read from this test's temporary home.
    quire::ReleaseScannerSettingHelper();
}

}  // namespace
