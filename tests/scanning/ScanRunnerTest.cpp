// The scan worker with a running event loop: pages reach the session in
// scan order on this thread, and a cancel keeps what was received.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

#include "scan/imaging/ImageInstance.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/TempFile.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

using namespace quire;
namespace fs = std::filesystem;

namespace {

// Runs ScanRunner against the SANE test device inside one QCoreApplication per suite, with a fresh
// ScanSession and RecordingViewer for each test. Each test starts the runner and then blocks in
// QSignalSpy::wait on finished. That wait runs this thread's event loop, so the counter signals
// and viewer calls the worker queues are delivered here. The outcome is read from the signal's
// first argument. setenv with overwrite 0 keeps a SANE_CONFIG_DIR that is already set, and it runs
// during static initialization, before any test opens the scanner.
const bool kSaneConfigured = [] {
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    return true;
}();

// Upper bound for finished.wait: a run that has not finished by then fails the ASSERT instead of
// hanging the suite.
constexpr int kScanTimeoutMs = 60000;

// The viewer's side as a file, noting where and on which thread each placed
// page was shown.
class RecordingViewer : public ScanPageFile {
  public:
    // Records the page and the calling thread before passing the call on to the base class, so a
    // test can check both the order of placements and which thread made them.
    void ShowPlacedPage(const std::string& document, int page) override {
        shown.push_back(page);
        threads.push_back(QThread::currentThread());
        ScanPageFile::ShowPlacedPage(document, page);
    }
    std::vector<int> shown;
    std::vector<QThread*> threads;
};

// Each test gets its own TempHome and batch folder, and the document root points at that folder
// only from SetUp until TearDown clears it.
class ScanRunnerTest : public ::testing::Test {
  protected:
    // QCoreApplication needs argc and argv to stay valid for its whole lifetime, hence the static
    // storage; an instance made elsewhere is reused rather than creating a second one.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_scanning";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { app_.reset(); }

    // PrepareScanner must succeed: an ASSERT failing in SetUp skips the test body, so no test runs
    // against an unprepared scanner.
    void SetUp() override {
        fs::create_directories(batch);
        SetDocumentRoot(batch.string());
        ScannerSetting profile;
        profile.Scanner_Pixel = "1";
        profile.Scanner_Resolution = "100";
        profile.Scanner_AutoFeed = 1;
        profile.Scanner_WMargin = 1;
        profile.Scanner_HMargin = 1;
        session.SetProfile(profile);
        ASSERT_TRUE(session.PrepareScanner(scanner));
    }
    void TearDown() override { SetDocumentRoot(""); }

    int PageCount(const std::string& file) {
        ImageInstance image;
        return image.PageCount(file);
    }

    // As an inline static member it needs no separate definition; it outlives every fixture object
    // and is released only in TearDownTestSuite.
    static inline std::unique_ptr<QCoreApplication> app_;
    quire::test::TempHome home;
    fs::path batch = home / "Batchs/b";
    quire::test::ScriptedHost host;
    RecordingViewer viewer;
    // Declared after viewer on purpose: members are built in declaration order, and the session is
    // handed viewer when it is constructed.
    ScanSession session{viewer};
    Scanner scanner;
};

TEST_F(ScanRunnerTest, HandsEveryPageOverInScanOrderWhileTheLoopRuns) {
    const fs::path document = batch / "D.tif";
    viewer.ShowDocument(document.string(), 0, false);
    viewer.AppendAllPages = true;
    session.Begin(ScanMode::Append);
    ScanRunner runner(scanner, session);
    std::vector<int> counters;
    QObject::connect(&runner, &ScanRunner::pageCounterChanged,
                     [&](int pages) { counters.push_back(pages); });
    QSignalSpy finished(&runner, &ScanRunner::finished);
    ASSERT_TRUE(runner.Start());
    EXPECT_TRUE(runner.IsRunning());
    // A second Start while the first run is still active is refused.
    EXPECT_FALSE(runner.Start());
    // wait spins this thread's event loop, which is what lets the worker's queued signals reach
    // the lambda and the viewer.
    ASSERT_TRUE(finished.wait(kScanTimeoutMs));
    EXPECT_FALSE(runner.IsRunning());

    const auto outcome = finished.at(0).at(0).value<ScanOutcome>();
    EXPECT_EQ(outcome.pages, 10);
    EXPECT_EQ(outcome.error, ScanErrorKind::None);
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(PageCount(document.string()), 10);
    EXPECT_EQ(viewer.shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Every placement ran on the test's own thread, none on the worker's.
    for (QThread* thread : viewer.threads) EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_TRUE(host.Messages().empty());
    // The pages' work files are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(batch), fs::directory_iterator()), 1);
}

// Work files of pages saved and not yet written into the document.
int WaitingPages(const fs::path& folder) {
    int n = 0;
    // A name that parses as a scanned-page temporary adds 1, because the bool comparison converts
    // to 0 or 1; the document and any other file add 0.
    for (const auto& entry : fs::directory_iterator(folder))
        n += ParseTemporaryName(entry.path().filename().string()).kind ==
             TemporaryName::Kind::ScannedPage;
    return n;
}

TEST_F(ScanRunnerTest, TheWorkerHoldsTheFeederWhileTooManyPagesWaitToBeShown) {
    session.BeginNewDocument();
    ScanRunner runner(scanner, session);
    QSignalSpy finished(&runner, &ScanRunner::finished);
    std::vector<int> counters;
    QObject::connect(&runner, &ScanRunner::pageCounterChanged,
                     [&](int pages) { counters.push_back(pages); });
    ASSERT_TRUE(runner.Start());
    // This thread shows nothing while it does not run its loop; the worker
    // writes a few pages into the document and then waits.
    const auto written = [&] {
        return fs::exists(session.ImageFullPath()) ? PageCount(session.ImageFullPath()) : 0;
    };
    // Polls up to 400 times at 50 ms, so for 20 seconds at most. msleep does not run the event
    // loop, so nothing is shown meanwhile and the counter slot never fires.
    for (int i = 0; i < 400 && written() < ScanRunner::kMaxWaitingPages; ++i) QThread::msleep(50);
    ASSERT_EQ(written(), ScanRunner::kMaxWaitingPages);
    // A further second without the loop must add no pages, which shows the worker stays held at
    // the cap.
    QThread::msleep(1000);
    EXPECT_EQ(written(), ScanRunner::kMaxWaitingPages);
    EXPECT_TRUE(counters.empty());
    // Once wait runs the loop, the held pages are shown and the worker goes on through all ten
    // sheets.
    ASSERT_TRUE(finished.wait(kScanTimeoutMs));
    EXPECT_EQ(session.PageCounter(), 10);
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(PageCount(session.ImageFullPath()), 10);
    EXPECT_EQ(WaitingPages(batch), 0);
}

TEST_F(ScanRunnerTest, ACancelHalfwayKeepsEveryPageReceived) {
    session.BeginNewDocument();
    ScanRunner runner(scanner, session);
    QObject::connect(&runner, &ScanRunner::pageCounterChanged, [&](int pages) {
        // Cancel is called from the slot on this thread as soon as the fifth page has been
        // counted.
        if (pages == 5) runner.Cancel();
    });
    QSignalSpy finished(&runner, &ScanRunner::finished);
    ASSERT_TRUE(runner.Start());
    ASSERT_TRUE(finished.wait(kScanTimeoutMs));
    const auto outcome = finished.at(0).at(0).value<ScanOutcome>();
    EXPECT_EQ(outcome.error, ScanErrorKind::Cancelled);
    // The worker may have read a few more sheets before the cancel reached
    // the scanner; each of them is in the document too.
    EXPECT_GE(outcome.pages, 5);
    EXPECT_LT(outcome.pages, 10);
    EXPECT_EQ(session.PageCounter(), outcome.pages);
    EXPECT_EQ(PageCount(session.ImageFullPath()), outcome.pages);
    EXPECT_TRUE(host.Messages().empty());
    // A cancelled run that still delivered pages yields the new-document event.
    EXPECT_EQ(session.AfterScan().event, ScanEvent::ScanedNewDocumentEvent);
}

TEST_F(ScanRunnerTest, AJamEndsTheRunWithTheScannersMessageAfterThePagesReceived) {
    // Looks up the test device's read-return-value option by name; if it is missing, -1 is left
    // and the assert stops the test.
    int option = -1;
    for (const auto& o : scanner.Options())
        if (o.name == "read-return-value") option = o.index;
    ASSERT_GE(option, 0);
    // With this value the test backend's reads return the cover-open status.
    scanner.SetOptionValue(option, "SANE_STATUS_COVER_OPEN");
    session.BeginNewDocument();
    ScanRunner runner(scanner, session);
    QSignalSpy finished(&runner, &ScanRunner::finished);
    ASSERT_TRUE(runner.Start());
    ASSERT_TRUE(finished.wait(kScanTimeoutMs));
    // Set back to Default straight after the run, before any of the checks below can end the test.
    scanner.SetOptionValue(option, "Default");
    const auto outcome = finished.at(0).at(0).value<ScanOutcome>();
    EXPECT_EQ(outcome.error, ScanErrorKind::CoverOpen);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, outcome.message);
    EXPECT_FALSE(session.AfterScan().documentMade);
}

TEST_F(ScanRunnerTest, TheDriverDialogIsShownOnThisThreadBeforeTheWorkerReads) {
    std::vector<QThread*> shownOn;
    // The hook records the thread it runs on, accepts its first call and returns false on every
    // later one.
    Scanner::SetDriverDialog([&](Scanner&) {
        shownOn.push_back(QThread::currentThread());
        return shownOn.size() == 1;
    });
    scanner.SetShowUI(true);
    for (int run = 1; run <= 2; ++run) {
        session.BeginNewDocument();
        ScanRunner runner(scanner, session);
        QSignalSpy finished(&runner, &ScanRunner::finished);
        ASSERT_TRUE(runner.Start());
        ASSERT_TRUE(finished.wait(kScanTimeoutMs));
        const auto outcome = finished.at(0).at(0).value<ScanOutcome>();
        // The operator accepted the first dialog and cancelled the second.
        EXPECT_EQ(outcome.pages, run == 1 ? 10 : 0);
        EXPECT_EQ(outcome.error, run == 1 ? ScanErrorKind::None : ScanErrorKind::Cancelled);
        // Showing the dialog does not clear ShowUI for the next run.
        EXPECT_TRUE(scanner.ShowUI());
    }
    // Clears the hook so that later tests run without a dialog.
    Scanner::SetDriverDialog(nullptr);
    EXPECT_EQ(shownOn, (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));
    EXPECT_TRUE(host.Messages().empty());
}

}  // namespace
