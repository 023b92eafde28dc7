#pragma once
// A scan view in a temporary home: its ScannerConfig.xml written by the
// test, a batch folder as the document root, the scripted host installed
// and the view's five events counted. The scanner options make the SANE
// test device scan small grey pages (1 x 0.5 inch at 100 dpi: 100 x 50
// pixels) from its ten-sheet feeder.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/scanning/ScanView.h"
#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/store/DocumentRoot.h"
#include "scan/viewing/ImageView.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"
#include "support/WidthLabelledDocument.h"

namespace scanview::test {

namespace fs = std::filesystem;
using quire::test::Widths;
using quire::test::WriteDocument;

// One profile element: its name and the children of its ImageProcess.
struct ProfileXml {
    std::string name;
    std::string imageProcess;
};

inline std::string ConfigXml(const std::vector<ProfileXml>& profiles) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><Scanners><Scanner>"
        "<ShowScanner>0</ShowScanner><Pixel>1</Pixel><Resolution>100</Resolution>"
        "<Duplex>0</Duplex><AutoFeed>1</AutoFeed><PageSize>14</PageSize>"
        "<LMargin>0</LMargin><TMargin>0</TMargin><WMargin>1</WMargin><HMargin>0.5</HMargin>"
        "</Scanner></Scanners>";
    for (const auto& p : profiles)
        xml +=
            "<" + p.name + "><ImageProcess>" + p.imageProcess + "</ImageProcess></" + p.name + ">";
    return xml + "</Setting>\n";
}

class ScanViewTest : public ::testing::Test {
  protected:
    // The profiles of the configuration file the view starts with.
    virtual std::vector<ProfileXml> Profiles() const { return {{"Plain", ""}}; }

    void SetUp() override {
        fs::create_directories(root);
        quire::SetDocumentRoot(root.string());
        WriteConfig(Profiles());
        quire::ReleaseScannerSettingHelper();
        view = std::make_unique<ScanView>();
        view->resize(1000, 700);
        QObject::connect(view.get(), &ScanView::SelectedPageNumEvent, [this] { ++selected; });
        QObject::connect(view.get(), &ScanView::ScanedNewDocumentEvent, [this] { ++scanned; });
        QObject::connect(view.get(), &ScanView::AppendPageScanedEvent, [this] { ++appended; });
        QObject::connect(view.get(), &ScanView::InsertPageScanedEvent, [this] { ++inserted; });
        QObject::connect(view.get(), &ScanView::CloseScanProfile, [this] { ++closed; });
    }
    void TearDown() override {
        view.reset();
        quire::ReleaseScannerSettingHelper();
        quire::SetDocumentRoot("");
    }

    void WriteConfig(const std::vector<ProfileXml>& profiles) {
        quire::test::WriteFile(home / "ScannerConfig.xml", ConfigXml(profiles));
    }
    QAction* Key(const char* key) const { return view->tlDoc->findChild<QAction*>(key); }
    std::vector<std::string> EnabledKeys() const {
        std::vector<std::string> keys;
        for (QAction* a : view->tlDoc->actions())
            if (a->isEnabled()) keys.push_back(a->objectName().toStdString());
        return keys;
    }
    // Makes the profile of that name current through the panel's list.
    void Choose(const std::string& profile) {
        const auto items =
            view->lstScanProFile->findItems(QString::fromStdString(profile), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << profile;
        view->lstScanProFile->setCurrentItem(items.front());
    }
    std::string Log() const { return quire::test::TodayLog(home); }
    // Runs a scan command (a call or a click) and waits in the test's own
    // event loop for its end; the command itself returns at once. True when
    // the command ended with `ok` (a new document made, a scan run).
    bool ScanToEnd(const std::function<void()>& command, int timeoutMs = 60000) {
        QSignalSpy ended(view.get(), &ScanView::ScanCommandEnded);
        command();
        if (ended.isEmpty() && !ended.wait(timeoutMs)) {
            ADD_FAILURE() << "the scan command did not end";
            return false;
        }
        EXPECT_EQ(ended.size(), 1);
        return ended.front().front().toBool();
    }
    // The scanner is looked for off the window thread (its name on the
    // panel, the device list): waits in the test's loop until it is done.
    void WaitForScanner() {
        for (int waited = 0; view->IsFindingScanner() && waited < 20000; waited += 5)
            QTest::qWait(5);
        ASSERT_FALSE(view->IsFindingScanner()) << "the scanner lookup did not end";
    }
    void ShowPanel() {
        view->ShowScanProfile(true);
        WaitForScanner();
    }
    bool ScanNewDocumentToEnd() {
        return ScanToEnd([this] { view->ScanNewDocument(); });
    }

    quire::test::TempHome home;
    quire::test::ScriptedHost host;
    fs::path root = home / "Batchs/b";
    std::unique_ptr<ScanView> view;
    int selected = 0, scanned = 0, appended = 0, inserted = 0, closed = 0;
};

}  // namespace scanview::test
