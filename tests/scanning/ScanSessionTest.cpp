// Scan sessions on the SANE test device: new documents, append and insert
// scans, two-pass duplex, the document-level corrections and the faults of a
// feeder run. Each sheet of a scan is given its own frame width, so that a
// page of the document is known by its width.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/scanning/ScanSession.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"
#include "support/WidthLabelledDocument.h"

using namespace quire;
using quire::test::ScriptedHost;
using quire::test::TempHome;
using quire::test::Widths;
using quire::test::WriteDocument;
namespace fs = std::filesystem;

namespace {

// Drives ScanSession directly on the SANE test device. Each sheet goes through a TempFile in the
// session's work folder into ReceivePage, and the scan then ends with EndScan and AfterScan, as
// the command-line scan does. Sheet k is framed 10 pixels wider than sheet k-1, so Widths of the
// result shows which sheet landed on each page and in what order. Parameterised suites cover
// Append and Insert placement, document-wide split and merge, and failing pages; single tests
// cover duplex weaving, empty feeds, jams, a missing profile and a killed process. setenv with
// overwrite 0 keeps an existing SANE_CONFIG_DIR.
const bool kSaneConfigured = [] {
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    return true;
}();

// Frame widths are given in pixels and divided by this to get inches: 110 pixels is 1.1 inches.
constexpr int kDpi = 100;
constexpr float kSheetHeight = 0.5f;  // inches: 50 pixels

// Sorted, so that comparisons with expected lists do not depend on the order of directory
// iteration.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The base profile of every test; the correction and duplex tests copy it and set further fields.
ScannerSetting Profile() {
    ScannerSetting p;
    p.ScannerName = "Test";
    p.Scanner_Pixel = "1";  // grey
    p.Scanner_Resolution = std::to_string(kDpi);
    p.Scanner_AutoFeed = 1;
    p.Scanner_WMargin = 1;
    p.Scanner_HMargin = kSheetHeight;
    return p;
}

// One feeder run for Scan. Sheet numbers start at 1, so the zero defaults never match a sheet and
// mean no cancel and no jam.
struct Feed {
    int firstWidth = 110;  // pixels; sheet k is firstWidth + 10 (k - 1) wide
    int sheets = 0;        // stop after this many (cancel); 0: the whole feeder
    int jamAfter = 0;      // the feeder jams after this sheet
};

class ScanSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(batch);
        SetDocumentRoot(batch.string());
        session.SetProfile(Profile());
        ASSERT_TRUE(session.PrepareScanner(scanner));
    }
    // Read-return-value is reset only while the scanner still has a session open; the killed-scan
    // test closes it.
    void TearDown() override {
        if (scanner.IsSessionOpen()) scanner.SetOptionValue(Option("read-return-value"), "Default");
        SetDocumentRoot("");
    }
    // Returns -1 with a non-fatal failure when the name is absent, so the caller's SetOptionValue
    // receives -1.
    int Option(const std::string& name) {
        for (const auto& o : scanner.Options())
            if (o.name == name) return o.index;
        ADD_FAILURE() << "no option " << name;
        return -1;
    }
    void Frame(int widthPixels) {
        // Left and top stay at 0 and the height is fixed, so only the width changes: 130 pixels
        // gives 1.3 inches.
        scanner.SetFrame(0, 0, static_cast<float>(widthPixels) / kDpi, kSheetHeight);
    }
    // Runs one scan the way `quire scan` does, each page through a work
    // file of its own, then ends it.
    ScanOutcome Scan(const Feed& feed) {
        Frame(feed.firstWidth);
        // The callback runs once per sheet with its 1-based number k. After placing sheet k it
        // frames sheet k+1 at firstWidth + 10k, so with 110 the third sheet is 130 wide.
        ScanOutcome outcome = scanner.StartScan([&](int k) {
            TempFile page(session.WorkTarget(), ".tif");
            scanner.SaveCurrentImage(page.path());
            session.ReceivePage(page.path().string(), k);
            // Cancelling after sheet feed.sheets delivers exactly that many sheets; a jam set
            // after sheet jamAfter makes the next read fail instead.
            if (k == feed.sheets) scanner.Cancel();
            if (k == feed.jamAfter)
                scanner.SetOptionValue(Option("read-return-value"), "SANE_STATUS_JAMMED");
            Frame(feed.firstWidth + 10 * k);
        });
        session.EndScan(outcome);
        return outcome;
    }

    TempHome home;
    fs::path batch = home / "Batchs/b";
    ScriptedHost host;
    ScanPageFile viewer;
    ScanSession session{viewer};
    Scanner scanner;
};

TEST_F(ScanSessionTest, AFeederScanMakesANewDocumentOfEverySheetInOrder) {
    session.BeginNewDocument();
    const std::string id = session.DocumentID();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(session.ImageFullPath(), (batch / (id + ".tif")).string());
    const ScanOutcome outcome = Scan({});
    EXPECT_EQ(outcome.pages, 10);
    EXPECT_EQ(outcome.error, ScanErrorKind::None);
    EXPECT_EQ(session.PageCounter(), 10);
    EXPECT_EQ(Widths(session.ImageFullPath()),
              (std::vector<int>{110, 120, 130, 140, 150, 160, 170, 180, 190, 200}));
    // The view followed the growing document to its last page.
    EXPECT_EQ(viewer.SelectedPage(), 10);

    const AfterScanStep step = session.AfterScan();
    EXPECT_TRUE(step.documentMade);
    EXPECT_FALSE(step.scanBacks);
    EXPECT_EQ(step.event, ScanEvent::ScanedNewDocumentEvent);
    EXPECT_EQ(session.DocumentID(), id);
    EXPECT_EQ(viewer.DocumentFile(), session.ImageFullPath());
    // After AfterScan the view shows the new document from its first page.
    EXPECT_EQ(viewer.SelectedPage(), 1);
    EXPECT_TRUE(host.Messages().empty());
    // Only the finished document is left in the batch folder, with no work files beside it.
    EXPECT_EQ(FilesIn(batch), std::vector<std::string>{id + ".tif"});
}

TEST_F(ScanSessionTest, AScanThatDeliversNoPageMakesNoDocument) {
    // Every read now reports no documents, so the feeder delivers nothing at all.
    scanner.SetOptionValue(Option("read-return-value"), "SANE_STATUS_NO_DOCS");
    session.BeginNewDocument();
    EXPECT_FALSE(session.DocumentID().empty());
    const ScanOutcome outcome = Scan({});
    EXPECT_EQ(outcome.pages, 0);
    const AfterScanStep step = session.AfterScan();
    EXPECT_FALSE(step.documentMade);
    EXPECT_EQ(step.event, ScanEvent::None);
    EXPECT_EQ(session.DocumentID(), "");
    // The reserved name is given back.
    EXPECT_EQ(FilesIn(batch), std::vector<std::string>{});
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, outcome.message);
    // rfind with position 0 checks that the message starts with the no-paper text rather than
    // merely contains it.
    EXPECT_EQ(host.Last().text.rfind(ScanErrorText(ScanErrorKind::NoPaper), 0), 0u);
}

TEST_F(ScanSessionTest, AJamKeepsExactlyThePagesReceivedAndSaysSo) {
    session.BeginNewDocument();
    // Sheets 1 to 4 arrive; the read of the fifth fails with the jam.
    const ScanOutcome outcome = Scan({.jamAfter = 4});
    EXPECT_EQ(outcome.pages, 4);
    EXPECT_EQ(outcome.error, ScanErrorKind::PaperJam);
    EXPECT_EQ(Widths(session.ImageFullPath()), (std::vector<int>{110, 120, 130, 140}));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, outcome.message);
    EXPECT_NE(host.Last().text.find("卡纸"), std::string::npos);
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    EXPECT_EQ(host.Last().title, kScanTitle);

    const AfterScanStep step = session.AfterScan();
    EXPECT_TRUE(step.documentMade);
    // The index written for the document agrees with its file.
    DocumentHelper helper;
    auto doc = helper.CreateDocumentForImage(session.ImageFullPath(), false);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(helper.SaveDocumentToTifDB(doc));
    auto saved = helper.GetDocumentForTifDB(session.DocumentID());
    ASSERT_TRUE(saved);
    // The stored index holds the same four pages as the jammed document.
    EXPECT_EQ(saved->PageCount(), 4);
}

struct PlacementCase {
    const char* name;
    ScanMode mode;
    bool allPages;
    int selected;             // the viewer's selected page of the four-page document
    int sheets;               // scanned; each goes in as one page unless the scan takes one only
    std::vector<int> widths;  // the document afterwards
    ScanEvent event;
};

class ScanPlacement : public ScanSessionTest,
                      public ::testing::WithParamInterface<PlacementCase> {};

// The document's own pages are 10..40 pixels wide, the scanned ones
// 110, 120, ...
TEST_P(ScanPlacement, PutsThePagesWhereTheModeSays) {
    const auto& c = GetParam();
    const fs::path document = batch / "D.tif";
    WriteDocument(document, {10, 20, 30, 40});
    // The bytes before the scan, kept for the undo check.
    const std::string before = quire::test::ReadFile(document);
    viewer.ShowDocument(document.string(), c.selected, false);
    // Both flags are set together; the mode decides which of them is consulted.
    viewer.AppendAllPages = viewer.InsertAllPages = c.allPages;
    session.Begin(c.mode);
    const ScanOutcome outcome = Scan({.sheets = c.sheets});
    // The outcome counts every sheet read, including those not placed when the mode takes one page
    // only: 5 read, 1 placed.
    EXPECT_EQ(outcome.pages, c.sheets);
    EXPECT_EQ(Widths(document.string()), c.widths);
    EXPECT_EQ(session.AfterScan().event, c.event);
    EXPECT_TRUE(host.Messages().empty());
    // The whole scan is one step: one undo gives the document back byte for
    // byte, one redo the scanned pages.
    const std::string after = quire::test::ReadFile(document);
    PageEditHistory history(document);
    EXPECT_EQ(history.UndoSteps(), 1);
    ASSERT_TRUE(history.Undo().Done());
    EXPECT_TRUE(quire::test::ReadFile(document) == before);
    ASSERT_TRUE(history.Redo().Done());
    EXPECT_TRUE(quire::test::ReadFile(document) == after);
}

// With page 2 selected, Insert puts the scanned pages before page 2, giving 10, 110, 120, 130, 20,
// 30, 40. With one page only, Append and Insert both take the first sheet, 110, and drop the rest.
// The name field supplies each case's test name.
INSTANTIATE_TEST_SUITE_P(Modes, ScanPlacement,
                         ::testing::Values(PlacementCase{"AppendTakesOnePageOnly",
                                                         ScanMode::Append,
                                                         false,
                                                         2,
                                                         5,
                                                         {10, 20, 30, 40, 110},
                                                         ScanEvent::AppendPageScanedEvent},
                                           PlacementCase{"AppendAllPages",
                                                         ScanMode::Append,
                                                         true,
                                                         2,
                                                         3,
                                                         {10, 20, 30, 40, 110, 120, 130},
                                                         ScanEvent::AppendPageScanedEvent},
                                           PlacementCase{"InsertTakesOnePageOnly",
                                                         ScanMode::Insert,
                                                         false,
                                                         2,
                                                         5,
                                                         {10, 110, 20, 30, 40},
                                                         ScanEvent::InsertPageScanedEvent},
                                           PlacementCase{"InsertAllPagesBeforePageTwo",
                                                         ScanMode::Insert,
                                                         true,
                                                         2,
                                                         3,
                                                         {10, 110, 120, 130, 20, 30, 40},
                                                         ScanEvent::InsertPageScanedEvent},
                                           PlacementCase{"InsertAllPagesBeforeTheLastPage",
                                                         ScanMode::Insert,
                                                         true,
                                                         4,
                                                         2,
                                                         {10, 20, 30, 110, 120, 40},
                                                         ScanEvent::InsertPageScanedEvent}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanSessionTest, ATwoPassDuplexScanWeavesTheBacksBetweenTheFronts) {
    ScannerSetting profile = Profile();
    profile.ImageProcess_RizUScanner_DoubleFaceScan = true;
    session.SetProfile(profile);
    session.BeginNewDocument();
    // Three fronts, 110, 120 and 130 wide.
    Scan({.firstWidth = 110, .sheets = 3});
    // The prompt that AfterScan shows is answered OK, so the session asks for the backs.
    host.Answer(MsgResult::OK);
    AfterScanStep step = session.AfterScan();
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text,
              "正面扫描完成，请把扫描完的纸张放入扫描仪中[进纸顺序从最后一页背面开始]。"
              "按[确定]继续扫描！");
    EXPECT_EQ(host.Last().title, "vu双面扫描");
    EXPECT_EQ(host.Last().buttons, MsgButtons::OKCancel);
    EXPECT_TRUE(step.documentMade);
    ASSERT_TRUE(step.scanBacks);
    EXPECT_EQ(step.event, ScanEvent::None);
    // The session now expects backs, and the view stays on the last front.
    EXPECT_EQ(session.Mode(), ScanMode::DuplexBacks);
    EXPECT_EQ(viewer.SelectedPage(), 3);

    // The backs come from the last sheet on: 310 is the back of the third
    // front (130), 330 the back of the first (110).
    Scan({.firstWidth = 310, .sheets = 3});
    // Each back goes straight after its front, so the document reads front, back for each sheet in
    // order.
    EXPECT_EQ(Widths(session.ImageFullPath()), (std::vector<int>{110, 330, 120, 320, 130, 310}));
    step = session.AfterScan();
    EXPECT_TRUE(step.documentMade);
    EXPECT_FALSE(step.scanBacks);
    EXPECT_EQ(step.event, ScanEvent::ScanedNewDocumentEvent);
    // No second prompt was shown; the only message is still the one from after the fronts.
    EXPECT_EQ(host.Messages().size(), 1u);
}

TEST_F(ScanSessionTest, ACancelledDuplexPromptKeepsTheFrontsAndStillRaisesTheEvent) {
    ScannerSetting profile = Profile();
    profile.ImageProcess_RizUScanner_DoubleFaceScan = true;
    session.SetProfile(profile);
    session.BeginNewDocument();
    Scan({.sheets = 2});
    host.Answer(MsgResult::Cancel);
    const AfterScanStep step = session.AfterScan();
    EXPECT_EQ(host.Messages().size(), 1u);
    EXPECT_TRUE(step.documentMade);
    EXPECT_FALSE(step.scanBacks);
    EXPECT_EQ(step.event, ScanEvent::ScanedNewDocumentEvent);
    // Only the two fronts remain, unchanged.
    EXPECT_EQ(Widths(session.ImageFullPath()), (std::vector<int>{110, 120}));
}

struct DocumentCorrectionCase {
    const char* name;
    std::function<void(ScannerSetting&)> profile;
    std::vector<int> widths;
    int height;  // of every page
};

class NewDocumentCorrections : public ScanSessionTest,
                               public ::testing::WithParamInterface<DocumentCorrectionCase> {};

TEST_P(NewDocumentCorrections, RunOnTheWholeDocumentAfterTheScan) {
    ScannerSetting profile = Profile();
    GetParam().profile(profile);
    session.SetProfile(profile);
    session.BeginNewDocument();
    Scan({.sheets = 4});
    // Before AfterScan the document holds the four sheets as scanned; the corrections run only
    // inside AfterScan.
    EXPECT_EQ(Widths(session.ImageFullPath()), (std::vector<int>{110, 120, 130, 140}));
    EXPECT_TRUE(session.AfterScan().documentMade);
    EXPECT_EQ(Widths(session.ImageFullPath()), GetParam().widths);
    ImageInstance image;
    ASSERT_TRUE(image.LoadPage(session.ImageFullPath(), 1));
    EXPECT_EQ(image.Height(), GetParam().height);
    EXPECT_TRUE(host.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, NewDocumentCorrections,
    ::testing::Values(DocumentCorrectionCase{"SplitSideBySide",
                                             [](ScannerSetting& p) {
                                                 // The split makes two pages of each sheet, eight in
                                                 // all, each still 50 pixels high.
                                                 p.ImageProcess_AutoSplitPage_Used = true;
                                                 p.ImageProcess_AutoSplitPage_Num = 2;
                                                 p.ImageProcess_AutoSplitPage_Direction = 1;
                                             },
                                             {50, 50, 60, 60, 60, 60, 70, 70},
                                             50},
                      DocumentCorrectionCase{"MergeFrontsWithBacks",
                                             [](ScannerSetting& p) {
                                                 // The merge joins pages 1 with 2 and 3 with 4 into
                                                 // two pages of twice the 50-pixel sheet height, each
                                                 // as wide as the first page of its pair.
                                                 p.ImageProcess_AutoMergePage_Used = true;
                                                 p.ImageProcess_AutoMergePage_DoubleScan = true;
                                             },
                                             {110, 130},
                                             100}),
    [](const auto& info) { return std::string(info.param.name); });

// Missing passes an empty path to ReceivePage; the other values pass the file that is not an
// image.
enum class PageFile { Good, Missing, NoImage };

struct PageFailureCase {
    const char* name;
    ScanMode mode;
    bool hasDocument;  // the viewer shows the four-page document
    int selected;
    int pagesBefore;  // good pages placed in this scan before the failing one
    PageFile failing;
    const char* message;
};

class PageFailure : public ScanSessionTest,
                    public ::testing::WithParamInterface<PageFailureCase> {};

// A page that cannot reach the document is shown, counted and lost; the
// document stays as it was and the scan goes on.
TEST_P(PageFailure, IsReportedAndLeavesTheDocumentAsItWas) {
    const auto& c = GetParam();
    const fs::path document = batch / "D.tif";
    WriteDocument(document, {10, 20, 30, 40});
    const fs::path good = home / "good.tif";
    WriteDocument(good, {110});
    const fs::path noImage = home / "noimage.tif";
    quire::test::WriteFile(noImage, "not an image");
    viewer.ShowDocument(c.hasDocument ? document.string() : "", c.selected, false);
    viewer.AppendAllPages = viewer.InsertAllPages = true;
    session.Begin(c.mode);
    // Good pages are placed first, so the failing page need not be the first of the scan.
    for (int k = 1; k <= c.pagesBefore; ++k)
        EXPECT_EQ(session.ReceivePage(good.string(), k), PageFate::Placed);
    // Messages from the earlier pages are cleared, so only the failure's own message is counted.
    host.Clear();
    const std::vector<int> before = Widths(document.string());
    const std::string failing = c.failing == PageFile::Missing ? "" : noImage.string();
    const PageFate fate = session.ReceivePage(failing, c.pagesBefore + 1);
    // An empty path comes back NotSaved; a file that cannot be placed comes back Lost.
    EXPECT_EQ(fate, c.failing == PageFile::Missing ? PageFate::NotSaved : PageFate::Lost);
    // The failed page still advances the counter and is listed as lost under its number.
    EXPECT_EQ(session.PageCounter(), c.pagesBefore + 1);
    EXPECT_EQ(session.LostPages(), std::vector<int>{c.pagesBefore + 1});
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, c.message);
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    EXPECT_EQ(host.Last().title, kScanTitle);
    EXPECT_EQ(Widths(document.string()), before);
    if (c.hasDocument) {
        // The next page still goes in.
        EXPECT_EQ(session.ReceivePage(good.string(), c.pagesBefore + 2), PageFate::Placed);
        EXPECT_EQ(Widths(document.string()).size(), before.size() + 1);
    }
}

// In the last case one good back is placed first, so the failing page is the second back of the
// pass.
INSTANTIATE_TEST_SUITE_P(
    Modes, PageFailure,
    ::testing::Values(PageFailureCase{"NotSaved", ScanMode::NewDocument, false, 0, 0,
                                      PageFile::Missing, "保存扫描进来的图像出错!"},
                      PageFailureCase{"AppendWithoutDocument", ScanMode::Append, false, 0, 0,
                                      PageFile::Good, "追加页失败！"},
                      PageFailureCase{"AppendOfNoImage", ScanMode::Append, true, 1, 0,
                                      PageFile::NoImage, "追加页失败！"},
                      PageFailureCase{"InsertWithoutSelectedPage", ScanMode::Insert, false, 0, 0,
                                      PageFile::Good, "插入页失败！"},
                      PageFailureCase{"FirstBackOfNoImage", ScanMode::DuplexBacks, true, 4, 0,
                                      PageFile::NoImage,
                                      "双面扫描时，追加页失败！\r第4张的背面没有放入文档。"},
                      PageFailureCase{"LaterBackOfNoImage", ScanMode::DuplexBacks, true, 4, 1,
                                      PageFile::NoImage,
                                      "双面扫描时，插入页失败！\r第3张的背面没有放入文档。"}),
    [](const auto& info) { return std::string(info.param.name); });

// The backs arrive from the last sheet on; each finds its own front whatever
// became of the backs before it, and the selected page has no say.
TEST_F(ScanSessionTest, AFailedBackLeavesItsPlaceEmptyAndTheLaterBacksFindTheirFronts) {
    const fs::path document = batch / "D.tif";
    WriteDocument(document, {10, 20, 30, 40});
    const fs::path noImage = home / "noimage.tif";
    quire::test::WriteFile(noImage, "not an image");
    std::vector<fs::path> backs;
    // Back files in arrival order: the first back belongs to the last front, 40, and so is 140
    // wide.
    for (int width : {140, 130, 120, 110}) {
        backs.push_back(home / ("back" + std::to_string(width) + ".tif"));
        WriteDocument(backs.back(), {width});
    }
    struct Case {
        int failing;  // the back that cannot be placed, 0 none
        std::vector<int> widths;
    };
    // Failing back 2 is the 130 one, so 30 gets no back while 20 still gets 120; failing back 1
    // leaves 40 without 140.
    for (const Case& c :
         {Case{0, {10, 110, 20, 120, 30, 130, 40, 140}}, Case{2, {10, 110, 20, 120, 30, 40, 140}},
          Case{1, {10, 110, 20, 120, 30, 130, 40}}}) {
        SCOPED_TRACE(c.failing);
        // The document is rewritten for each case, so every case starts from the same four pages.
        WriteDocument(document, {10, 20, 30, 40});
        // Page 2 is selected, yet the backs are placed by their arrival number, not by the
        // selection.
        viewer.ShowDocument(document.string(), 2, false);
        session.Begin(ScanMode::DuplexBacks);
        for (int k = 1; k <= 4; ++k) {
            const std::string file = k == c.failing ? noImage.string() : backs[k - 1].string();
            EXPECT_EQ(session.ReceivePage(file, k),
                      k == c.failing ? PageFate::Lost : PageFate::Placed);
        }
        EXPECT_EQ(Widths(document.string()), c.widths);
    }
}

TEST_F(ScanSessionTest, AFailedSplitIsShownUnderItsCaptionAndKeepsTheScannedPages) {
    ScannerSetting profile = Profile();
    profile.ImageProcess_AutoSplitPage_Used = true;
    // With 1000 pieces the split fails; AfterScan reports it and keeps the two scanned pages
    // unsplit.
    profile.ImageProcess_AutoSplitPage_Num = 1000;
    profile.ImageProcess_AutoSplitPage_Direction = 1;
    session.SetProfile(profile);
    session.BeginNewDocument();
    Scan({.sheets = 2});
    const AfterScanStep step = session.AfterScan();
    EXPECT_TRUE(step.documentMade);
    EXPECT_EQ(step.event, ScanEvent::ScanedNewDocumentEvent);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "分割出现错误!");
    EXPECT_EQ(host.Last().title, "提醒");
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    EXPECT_EQ(Widths(session.ImageFullPath()), (std::vector<int>{110, 120}));
}

TEST_F(ScanSessionTest, NoScanStartsWithoutAProfile) {
    // A second scanner on the test device, so the missing profile is the only thing that can make
    // PrepareScanner refuse.
    Scanner other;
    other.SelectSource("test:0");
    session.SetProfile(std::nullopt);
    EXPECT_FALSE(session.PrepareScanner(other));
    EXPECT_FALSE(other.IsSessionOpen());
    // The refusal is written to the day's log under the temporary home.
    EXPECT_NE(quire::test::TodayLog(home).find("QuireScan[ScanView]:StartScan-Err:"),
              std::string::npos);
}

// A scan killed halfway leaves the document with every page it received.
TEST_F(ScanSessionTest, AKilledScanKeepsThePagesUpToTheLastOneReceived) {
    // The fixture's session is closed before the fork, so only the child has the device open
    // during the scan.
    scanner.CloseSession();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child scans at a fixed 110-pixel frame. Exit codes 2 and 3 mark a failed prepare and a
    // scan that ended without reaching the kill.
    if (child == 0) {
        Scanner own;
        ScanPageFile view;
        ScanSession scan(view);
        scan.SetProfile(Profile());
        if (!scan.PrepareScanner(own)) _exit(2);
        scan.BeginNewDocument();
        own.SetFrame(0, 0, 1.1f, kSheetHeight);
        own.StartScan([&](int k) {
            TempFile page(scan.WorkTarget(), ".tif");
            own.SaveCurrentImage(page.path());
            scan.ReceivePage(page.path().string(), k);
            // SIGKILL after the third page is received, so no destructor, EndScan or AfterScan
            // runs in the child.
            if (k == 3) kill(getpid(), SIGKILL);
        });
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must die by a signal; a normal exit would mean the kill was never reached.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::vector<std::string> documents;
    // Names containing .~tmp are work files left behind by the killed scan and are skipped.
    for (const auto& name : FilesIn(batch))
        if (name.find(".~tmp") == std::string::npos) documents.push_back(name);
    ASSERT_EQ(documents.size(), 1u);
    // The single document holds the three pages received before the kill, each 110 wide because
    // the frame never changed.
    EXPECT_EQ(Widths((batch / documents[0]).string()), (std::vector<int>{110, 110, 110}));
}

}  // namespace
