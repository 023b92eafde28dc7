// Scans into a shown document with the program's own Qt host: message boxes
// are real modal boxes with their own event loop, and a repaint request is
// what the program does in between. Pages land where the scan mode says
// whatever the viewer shows (one page, two pages, odd pages), a box up
// during a scan holds the feeder, and a back that fails leaves its place
// empty with the later backs beside their fronts.

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ScanViewFixture.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/scanning/ScanSession.h"
#include "scan/viewing/QtHost.h"

using namespace scanview::test;

namespace {

const std::string kTurned = "<AutoRotate>向右旋转90度</AutoRotate>";

// Answers every message box the program raises, once it has been up for
// `holdMs`, with the button captioned `press`; notes each box's text.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(int holdMs = 0) : holdMs_(holdMs) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start(10);
    }
    std::vector<std::string> texts;
    std::function<void()> onBox;  // runs when a box is first seen
    QString press = QStringLiteral("确定");

  private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Boxes live on the stack one after the other: a mark tells them apart.
        if (!box || box->property("seen").toBool()) return;
        box->setProperty("seen", true);
        {
            texts.push_back(box->text().toStdString());
            if (onBox) onBox();
            QTimer::singleShot(holdMs_, box, [this, box] {
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == press) return b->click();
            });
        }
    }
    int holdMs_;
    QTimer poll_;
};

class RealHostScan : public ScanViewTest {
  protected:
    std::vector<ProfileXml> Profiles() const override {
        return {{"Plain", ""},
                {"Duplex", "<RizUScanner><DoubleFaceScan>1</DoubleFaceScan></RizUScanner>"},
                {"Turned", kTurned}};
    }
    void SetUp() override {
        ScanViewTest::SetUp();
        quire::InstallHost(&qtHost);
        view->show();
        ShowPanel();
        view->IsShowSingleEvenPageView(true);
    }
    void TearDown() override {
        quire::InstallHost(&host);
        ScanViewTest::TearDown();
    }
    // Each scan stops after `sheets` sheets.
    void StopAfter(int sheets) {
        view->Runner().BetweenPages = [sheets](quire::Scanner& scanner, int page) {
            if (page == sheets) scanner.Cancel();
        };
    }
    void ViewerButton(const char* key) {
        QAction* action = view->ImageView1->tlPage->findChild<QAction*>(key);
        ASSERT_NE(action, nullptr) << key;
        action->trigger();
    }
    // Clicks a scan button and waits for the command's end.
    void Click(QPushButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        ScanToEnd([button] { QTest::mouseClick(button, Qt::LeftButton); });
    }
    // The depth of event loops on this thread whenever the scan view places
    // a page or ends its command: the test waits in one loop of its own, so
    // a product loop shows as a depth above 1.
    void WatchLoopDepth() {
        const auto note = [this] { depths.push_back(QThread::currentThread()->loopLevel()); };
        QObject::connect(view.get(), &ScanView::ScanPageCounterEvent, note);
        QObject::connect(view.get(), &ScanView::ScanedNewDocumentEvent, note);
        QObject::connect(view.get(), &ScanView::AppendPageScanedEvent, note);
        QObject::connect(view.get(), &ScanView::InsertPageScanedEvent, note);
        QObject::connect(view.get(), &ScanView::ScanCommandEnded, note);
    }
    std::vector<int> depths;

    QtHost qtHost;
};

TEST_F(RealHostScan, AFeederAppendToA120PageDocumentKeepsEverySheetInOrder) {
    const fs::path doc = root / "Long.tif";
    std::vector<int> widths;
    for (int k = 0; k < 120; ++k) widths.push_back(110 + 10 * k);
    WriteDocument(doc, widths);
    view->LoadImage(doc.string());
    view->GotoPage(60);
    view->IsAppendAllPage(true);
    StopAfter(10);
    BoxAnswerer boxes;
    WatchLoopDepth();
    // The click starts the scan and returns: no page is in yet, the
    // command runs on, and its end comes later.
    QSignalSpy ended(view.get(), &ScanView::ScanCommandEnded);
    QTest::mouseClick(view->btnScanAppendPage, Qt::LeftButton);
    EXPECT_EQ(QThread::currentThread()->loopLevel(), 0);
    EXPECT_TRUE(view->IsScanning());
    EXPECT_EQ(appended, 0);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_LT(view->Session().PlacedPages(), 10);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(ended.front().front().toBool());
    EXPECT_FALSE(view->IsScanning());
    widths.insert(widths.end(), 10, 100);
    EXPECT_EQ(Widths(doc.string()), widths);
    EXPECT_EQ(view->PageCount(), 130);
    EXPECT_EQ(view->Session().PlacedPages(), 10);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(appended, 1);
    // Ten pages, the append event and the end: each in the test's loop.
    EXPECT_EQ(depths, std::vector<int>(12, 1));
}

TEST_F(RealHostScan, TerminatingDuringAScanStopsItAndReleasesTheViewOnceItIsOver) {
    const fs::path doc = root / "D.tif";
    WriteDocument(doc, {10, 20});
    view->LoadImage(doc.string());
    view->IsAppendAllPage(true);
    view->Runner().BetweenPages = [](quire::Scanner&, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    QSignalSpy terminated(view.get(), &ScanView::Terminated);
    int depthAtTerminate = -1;
    QObject::connect(view.get(), &ScanView::ScanPageCounterEvent, [&](int pages) {
        if (pages != 2) return;
        // Terminate returns at once: no loop waits for the scan inside it.
        view->Terminate();
        depthAtTerminate = QThread::currentThread()->loopLevel();
        EXPECT_TRUE(terminated.isEmpty());
    });
    WatchLoopDepth();
    view->AppendPageFromScan();
    ASSERT_TRUE(terminated.wait(60000));
    EXPECT_EQ(depthAtTerminate, 1);
    EXPECT_FALSE(view->IsScanning());
    EXPECT_EQ(appended, 1);
    // The pages received are kept; the feeder's rest is not read.
    const int pages = static_cast<int>(Widths(doc.string()).size());
    EXPECT_GE(pages, 2 + 2);
    EXPECT_LT(pages, 2 + 10);
    EXPECT_EQ(view->ImageView1->CurrentDocument(), nullptr);
    EXPECT_EQ(std::count(depths.begin(), depths.end(), 1), static_cast<long>(depths.size()));
}

enum class Shown { OnePage, TwoPages, OddPages };

struct ViewCase {
    const char* name;
    Shown shown;
};

class InViewMode : public RealHostScan, public ::testing::WithParamInterface<ViewCase> {
  protected:
    void ShowAs(Shown shown) {
        if (shown == Shown::TwoPages) ViewerButton("TwoPageView");
        if (shown == Shown::OddPages) ViewerButton("SinglePageView");
    }
};

TEST_P(InViewMode, InsertingThreeSheetsPutsThemBeforeTheSelectedPageInScanOrder) {
    const fs::path doc = root / "D.tif";
    WriteDocument(doc, {10, 20, 30, 40});
    view->LoadImage(doc.string());
    ShowAs(GetParam().shown);
    view->GotoPage(3);
    ASSERT_EQ(view->SelectedPageNum(), 3);
    view->IsInsertAllPage(true);
    StopAfter(3);
    BoxAnswerer boxes;
    // Turning pages while the scan runs moves nothing.
    QObject::connect(view.get(), &ScanView::ScanPageCounterEvent, [&](int pages) {
        if (pages == 1) view->NextPage();
    });
    Click(view->btnScanInsertPage);
    EXPECT_EQ(Widths(doc.string()), (std::vector<int>{10, 20, 100, 100, 100, 30, 40}));
    EXPECT_EQ(view->PageCount(), 7);
    EXPECT_TRUE(boxes.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Views, InViewMode,
                         ::testing::Values(ViewCase{"OnePage", Shown::OnePage},
                                           ViewCase{"TwoPages", Shown::TwoPages},
                                           ViewCase{"OddPages", Shown::OddPages}),
                         [](const auto& info) { return std::string(info.param.name); });

class DuplexInViewMode : public InViewMode {};

TEST_P(DuplexInViewMode, ATwoPassDuplexScanWeavesEachBackBehindItsFront) {
    ShowAs(GetParam().shown);
    BoxAnswerer boxes;
    boxes.onBox = [&] { Choose("Turned"); };
    Choose("Duplex");
    StopAfter(3);
    WatchLoopDepth();
    ASSERT_TRUE(ScanNewDocumentToEnd());
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Six pages, the new-document event and the end.
    EXPECT_EQ(depths, std::vector<int>(8, 1));
    EXPECT_EQ(Widths(view->ImageFullPath()), (std::vector<int>{100, 50, 100, 50, 100, 50}));
    EXPECT_EQ(view->PageCount(), 6);
    EXPECT_EQ(scanned, 1);
}

INSTANTIATE_TEST_SUITE_P(Views, DuplexInViewMode,
                         ::testing::Values(ViewCase{"OnePage", Shown::OnePage},
                                           ViewCase{"TwoPages", Shown::TwoPages}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealHostScan, AFailedBackLeavesItsPlaceEmptyAndHoldsTheFeederWhileItsBoxIsUp) {
    const int sheets = 4;
    std::atomic<int> saved{0};
    std::atomic<bool> backs{false};
    view->Runner().PageSaved = [&](const std::string& file, int page) {
        ++saved;
        // The second back (the third sheet's) cannot be read back.
        if (backs && page == 2) quire::test::WriteFile(file, "not an image");
    };
    StopAfter(sheets);
    // The box of the failed back stays up a while; the worker reads no
    // sheet meanwhile beyond the one it may have been reading.
    BoxAnswerer boxes(400);
    int savedWhenShown = 0;
    boxes.onBox = [&] {
        if (!backs) {
            Choose("Turned");
            backs = true;
            return;
        }
        savedWhenShown = saved;
        QTimer::singleShot(350, [&] { EXPECT_LE(saved - savedWhenShown, 1); });
    };
    Choose("Duplex");
    WatchLoopDepth();
    ASSERT_TRUE(ScanNewDocumentToEnd());
    // The failed back's box runs no loop of its own inside the placement.
    EXPECT_EQ(std::count(depths.begin(), depths.end(), 1), static_cast<long>(depths.size()));
    EXPECT_GE(depths.size(), 9u);
    // The box may still be up when the command ends.
    for (int waited = 0; boxes.texts.size() < 2 && waited < 5000; waited += 10) QTest::qWait(10);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], "双面扫描时，插入页失败！\n第3张的背面没有放入文档。");
    EXPECT_EQ(Widths(view->ImageFullPath()), (std::vector<int>{100, 50, 100, 50, 100, 100, 50}));
    EXPECT_EQ(view->Session().LostPages(), std::vector<int>{2});
    EXPECT_EQ(view->PageCount(), 7);
}

}  // namespace
