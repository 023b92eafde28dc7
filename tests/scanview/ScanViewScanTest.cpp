// Scans through the scan view on the SANE test device: the panel's buttons
// run them while the event loop runs, pages land where the mode says, and
// faults, cancels and the two-pass duplex prompt keep every page received.
// The view scans 100 x 50 pixel pages; the documents' own pages are 10 to
// 40 pixels wide, so a page is known by its width.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "ScanViewFixture.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/scanning/ScanSession.h"
#include "scan/viewing/ImagePane.h"

using namespace scanview::test;
using quire::MsgButtons;
using quire::MsgIcon;
using quire::MsgResult;

namespace {

int OptionIndex(quire::Scanner& scanner, const std::string& name) {
    for (const auto& o : scanner.Options())
        if (o.name == name) return o.index;
    return -1;
}

const std::string kRotate = "<AutoRotate>向右旋转90度</AutoRotate>";

class ScanViewScan : public ScanViewTest {
  protected:
    std::vector<ProfileXml> Profiles() const override {
        return {{"Plain", ""},
                {"Duplex", "<RizUScanner><DoubleFaceScan>1</DoubleFaceScan></RizUScanner>"},
                // Its pages come out turned: 50 pixels wide.
                {"Turned", kRotate},
                {"Split",
                 "<AutoSplitPage><Used>1</Used><SplitNum>2</SplitNum>"
                 "<Direction>1</Direction></AutoSplitPage>"},
                {"Merge",
                 "<AutoMergePage><Used>1</Used><MergePage>True</MergePage>"
                 "</AutoMergePage>"}};
    }
    void SetUp() override {
        ScanViewTest::SetUp();
        view->show();
        ShowPanel();
        QObject::connect(view.get(), &ScanView::ScanPageCounterEvent,
                         [this](int pages) { counters.push_back(pages); });
    }
    void TearDown() override {
        // The test device keeps its options from one session to the next:
        // a jam injected by a test must not reach the next one.
        view->TwainPRO1.OpenSession();
        view->TwainPRO1.SetOptionValue(OptionIndex(view->TwainPRO1, "read-return-value"),
                                       "Default");
        view->TwainPRO1.CloseSession();
        ScanViewTest::TearDown();
    }
    // Each scan stops after `sheets` sheets (0: the whole feeder of 10).
    void StopAfter(int sheets) {
        view->Runner().BetweenPages = [sheets](quire::Scanner& scanner, int page) {
            if (page == sheets) scanner.Cancel();
        };
    }
    // Clicks a scan button and waits for the command's end.
    void Click(QPushButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        ScanToEnd([button] { QTest::mouseClick(button, Qt::LeftButton); });
    }
    int PageCount(const std::string& file) {
        ImageInstance image;
        return image.PageCount(file);
    }
    std::vector<int> counters;
};

TEST_F(ScanViewScan, AFeederScanMakesANewDocumentPageByPage) {
    const fs::path other = root / "Other.tif";
    WriteDocument(other, {10});
    struct During {
        bool newDocEnabled, cancelEnabled, anyKeyEnabled;
    };
    std::vector<During> during;
    // The page the viewer shows when each page arrives: pages are shown as
    // they come, each once decoded.
    std::vector<int> shown;
    QObject::connect(view.get(), &ScanView::ScanPageCounterEvent, [&](int pages) {
        during.push_back({view->btnScanNewDoc->isEnabled(), view->btnCancelScan->isEnabled(),
                          !EnabledKeys().empty()});
        shown.push_back(view->ImageView1->Pane(0)->Tag().toInt());
        // Showing another document now would pull it from under the scan.
        if (pages == 2) view->LoadImage(other.string());
    });
    view->CreateImageThumb(true);
    view->ShowThumb(true);
    // Sheets a little apart, as from a real feeder, give the viewer time to
    // show each page.
    view->Runner().BetweenPages = [](quire::Scanner&, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    Click(view->btnScanNewDoc);

    EXPECT_EQ(scanned, 1);
    ASSERT_FALSE(view->DocumentID().empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(shown.back(), 0);
    EXPECT_GT(fs::file_size(view->ImageFullPath() + "_B"), 0u);
    EXPECT_TRUE(view->ShowThumb());
    EXPECT_EQ(view->ImageFullPath(), (root / (view->DocumentID() + ".tif")).string());
    EXPECT_EQ(Widths(view->ImageFullPath()), std::vector<int>(10, 100));
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(during.size(), 10u);
    for (const During& d : during) {
        EXPECT_FALSE(d.newDocEnabled);
        EXPECT_TRUE(d.cancelEnabled);
        EXPECT_FALSE(d.anyKeyEnabled);
    }
    EXPECT_NE(Log().find("LoadImage-Err:a scan is running"), std::string::npos);
    // The finished document is shown from page 1, and everything is enabled.
    EXPECT_EQ(view->PageCount(), 10);
    EXPECT_EQ(view->SelectedPageNum(), 1);
    EXPECT_EQ(view->lblScanStatus->text().toStdString(), "扫描结束：共 10 页");
    EXPECT_TRUE(view->btnScanNewDoc->isEnabled());
    EXPECT_TRUE(view->btnScanAppendPage->isEnabled());
    EXPECT_TRUE(view->btnScanInsertPage->isEnabled());
    EXPECT_FALSE(view->btnCancelScan->isEnabled());
    EXPECT_EQ(EnabledKeys().size(), 8u);
    EXPECT_EQ(view->ScanMode(), 1);
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ScanViewScan, WithoutAProfileNoScanStarts) {
    emit view->cboScannerSetting->activated(0);
    ASSERT_FALSE(view->CurrentProfile());
    EXPECT_FALSE(ScanNewDocumentToEnd());
    EXPECT_EQ(scanned, 0);
    EXPECT_EQ(view->DocumentID(), "");
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_NE(Log().find("StartScan-Err:no scan profile chosen"), std::string::npos);
    // The append scan still tells the host it is over.
    EXPECT_FALSE(ScanToEnd([this] { view->AppendPageFromScan(); }));
    EXPECT_EQ(appended, 1);
}

TEST_F(ScanViewScan, WithoutAShownDocumentNoPageIsScannedToAddOrInsert) {
    EXPECT_FALSE(ScanToEnd([this] { view->AppendPageFromScan(); }));
    EXPECT_FALSE(ScanToEnd([this] { view->InsertPageFromScan(); }));
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(inserted, 1);
    EXPECT_TRUE(counters.empty());
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_NE(Log().find("StartScan-Err:no document is shown"), std::string::npos);
    EXPECT_TRUE(host.Messages().empty());
}

struct PlacementCase {
    const char* name;
    bool append;
    bool allPages;
    int selected;
    std::vector<int> widths;
};

class ScanPlacement : public ScanViewScan, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ScanPlacement, PutsTheScannedPagesWhereTheButtonSays) {
    const auto& c = GetParam();
    const fs::path doc = root / "D.tif";
    WriteDocument(doc, {10, 20, 30, 40});
    view->LoadImage(doc.string());
    view->GotoPage(c.selected);
    view->IsAppendAllPage(c.allPages);
    view->IsInsertAllPage(c.allPages);
    ShowPanel();
    StopAfter(3);
    Click(c.append ? view->btnScanAppendPage : view->btnScanInsertPage);
    EXPECT_EQ(Widths(doc.string()), c.widths);
    EXPECT_EQ(appended, c.append ? 1 : 0);
    EXPECT_EQ(inserted, c.append ? 0 : 1);
    EXPECT_EQ(scanned, 0);
    EXPECT_EQ(view->PageCount(), static_cast<int>(c.widths.size()));
    EXPECT_TRUE(host.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ScanPlacement,
    ::testing::Values(
        PlacementCase{"AppendTakesOnePage", true, false, 2, {10, 20, 30, 40, 100}},
        PlacementCase{"AppendAll", true, true, 2, {10, 20, 30, 40, 100, 100, 100}},
        PlacementCase{"InsertOneBeforePageTwo", false, false, 2, {10, 100, 20, 30, 40}},
        PlacementCase{
            "InsertAllBeforeTheLastPage", false, true, 4, {10, 20, 30, 100, 100, 100, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that answers the duplex prompt and may act before it answers.
class PromptHost final : public quire::Host {
  public:
    PromptHost() { quire::InstallHost(this); }
    ~PromptHost() override { quire::InstallHost(nullptr); }
    MsgResult ShowMessage(const quire::MessageRequest& request) override {
        messages.push_back(request);
        if (onMessage) onMessage();
        return answer;
    }
    void SetBusy(bool) override {}
    void DoEvents() override {}
    std::vector<quire::MessageRequest> messages;
    std::function<void()> onMessage;
    MsgResult answer = MsgResult::OK;
};

TEST_F(ScanViewScan, TwoPassDuplexWeavesTheBacksInWhenTheOperatorSaysOK) {
    for (const MsgResult answer : {MsgResult::OK, MsgResult::Cancel}) {
        SCOPED_TRACE(answer == MsgResult::OK ? "OK" : "Cancel");
        PromptHost prompt;
        prompt.answer = answer;
        // The backs scan with turned pages, so that they are told apart.
        prompt.onMessage = [&] { Choose("Turned"); };
        Choose("Duplex");
        scanned = 0;
        StopAfter(3);
        ASSERT_TRUE(ScanNewDocumentToEnd());
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].text,
                  "正面扫描完成，请把扫描完的纸张放入扫描仪中[进纸顺序从最后一页背面开始]。"
                  "按[确定]继续扫描！");
        EXPECT_EQ(prompt.messages[0].title, "vu双面扫描");
        EXPECT_EQ(prompt.messages[0].buttons, MsgButtons::OKCancel);
        EXPECT_EQ(scanned, 1);
        EXPECT_EQ(Widths(view->ImageFullPath()), answer == MsgResult::OK
                                                     ? (std::vector<int>{100, 50, 100, 50, 100, 50})
                                                     : (std::vector<int>{100, 100, 100}));
        EXPECT_EQ(view->PageCount(), answer == MsgResult::OK ? 6 : 3);
    }
}

struct CorrectionCase {
    const char* name;
    const char* profile;
    std::vector<int> widths;
    int height;
};

class DocumentCorrections : public ScanViewScan,
                            public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(DocumentCorrections, RunOnTheNewDocumentBeforeTheHostHears) {
    const auto& c = GetParam();
    Choose(c.profile);
    std::vector<int> widthsWhenRaised;
    QObject::connect(view.get(), &ScanView::ScanedNewDocumentEvent,
                     [&] { widthsWhenRaised = Widths(view->ImageFullPath()); });
    StopAfter(4);
    ASSERT_TRUE(ScanNewDocumentToEnd());
    EXPECT_EQ(widthsWhenRaised, c.widths);
    ImageInstance image;
    ASSERT_TRUE(image.LoadPage(view->ImageFullPath(), 1));
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_EQ(view->PageCount(), static_cast<int>(c.widths.size()));
    EXPECT_TRUE(host.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, DocumentCorrections,
    ::testing::Values(CorrectionCase{"SplitSideBySide", "Split", std::vector<int>(8, 50), 50},
                      CorrectionCase{"MergeFrontsWithBacks", "Merge", {100, 100}, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanViewScan, AJamAfterPageFourKeepsExactlyThePagesReceived) {
    view->WillSaveTifDB(true);
    view->Runner().BetweenPages = [](quire::Scanner& scanner, int page) {
        if (page == 4)
            scanner.SetOptionValue(OptionIndex(scanner, "read-return-value"), "SANE_STATUS_JAMMED");
    };
    ASSERT_TRUE(ScanNewDocumentToEnd());
    EXPECT_EQ(scanned, 1);
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Widths(view->ImageFullPath()), std::vector<int>(4, 100));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_NE(host.Last().text.find("卡纸"), std::string::npos) << host.Last().text;
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    EXPECT_EQ(host.Last().title, "QuireScan");
    // Letting go of the document writes its index, which agrees.
    view->ClearAll();
    DocumentHelper helper;
    auto saved = helper.GetDocumentForTifDB(view->DocumentID());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->PageCount(), 4);
}

TEST_F(ScanViewScan, CancellingFromThePanelKeepsThePagesReceived) {
    QObject::connect(view.get(), &ScanView::ScanPageCounterEvent, [&](int pages) {
        if (pages == 5) QTest::mouseClick(view->btnCancelScan, Qt::LeftButton);
    });
    Click(view->btnScanNewDoc);
    EXPECT_EQ(scanned, 1);
    const int pages = view->Session().PlacedPages();
    // The worker may have read a sheet or two more before the cancel
    // reached the scanner; those are kept too.
    EXPECT_GE(pages, 5);
    EXPECT_LT(pages, 10);
    EXPECT_EQ(PageCount(view->ImageFullPath()), pages);
    EXPECT_EQ(view->PageCount(), pages);
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_TRUE(view->btnScanNewDoc->isEnabled());
}

}  // namespace

namespace {

// Presses a button of the modal dialog the scan opens, once it is up.
void PressInDialog(const char* button) {
    QTimer::singleShot(20, [button] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return PressInDialog(button);
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    });
}

TEST_F(ScanViewScan, AProfileAskingForTheDriverDialogScansWithWhatItSays) {
    std::string xml = ConfigXml(Profiles());
    xml.replace(xml.find("<ShowScanner>0"), 14, "<ShowScanner>1");
    quire::test::WriteFile(home / "ScannerConfig.xml", xml);
    view->ReloadScanProfiles();
    ASSERT_EQ(view->CurrentProfile()->Scanner_ShowScanner, 1);
    // The device's own source is the flatbed; the profile's feeder is not
    // sent when the driver dialog is shown: one page.
    view->TwainPRO1.SetOptionValue(OptionIndex(view->TwainPRO1, "source"), "Flatbed");
    PressInDialog("cmdScan");
    ASSERT_TRUE(ScanNewDocumentToEnd());
    EXPECT_EQ(view->PageCount(), 1);
    PressInDialog("cmdCancel");
    EXPECT_FALSE(ScanNewDocumentToEnd());
    EXPECT_EQ(scanned, 1);
    EXPECT_EQ(view->DocumentID(), "");
    EXPECT_TRUE(host.Messages().empty());
}

}  // namespace
