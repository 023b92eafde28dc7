// The scanner settings dialog on the SANE test device and a real
// configuration file, offscreen.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "SettingsFixture.h"
#include "scan/scanning/frmScannerSetting.h"
#include "support/TodayLog.h"

using namespace quire;
using settings::test::kConfig;
using settings::test::SettingsFixture;

namespace {

// Lists the combo box entries in order.
QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Returns the four frame boxes in the order left, top, right, bottom.
QStringList Frame(const frmScannerSetting& d) {
    return {d.txtLeft->text(), d.txtTop->text(), d.txtRight->text(), d.txtBottom->text()};
}

// Replaces the first `from` in `text`.
std::string With(std::string text, const std::string& from, const std::string& to) {
    // `from` must occur in `text`. If it does not, find returns npos and replace throws
    // std::out_of_range.
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct DialogFixture : SettingsFixture {
    Scanner scanner;
    // Every dialog in these tests starts on the test device.
    DialogFixture() { scanner.SelectSource("test:0"); }
};

}  // namespace

TEST(ScannerSettingDialogTest, OpensWithTheScannersChoicesAndTheFileValues) {
    DialogFixture f;
    frmScannerSetting d(f.scanner);
    ASSERT_TRUE(d.Form_Load());
    EXPECT_TRUE(f.host.Messages().empty());
    EXPECT_TRUE(d.FrameScannerPer->isEnabled());
    EXPECT_EQ(Items(d.cboPixel), (QStringList{"黑白", "灰度", "彩色"}));
    // Index 1 matches <Pixel>1 in kConfig.
    EXPECT_EQ(d.cboPixel->currentIndex(), 1);
    EXPECT_EQ(Items(d.cboResolution),
              (QStringList{"50", "75", "100", "150", "200", "300", "600", "1200"}));
    EXPECT_EQ(d.cboResolution->currentText(), "200");
    // The test device has a feeder but no duplex source.
    EXPECT_TRUE(d.chkADF->isEnabled());
    EXPECT_TRUE(d.chkADF->isChecked());
    EXPECT_FALSE(d.chkDuplex->isEnabled());
    // The combo index is the stored PageSize, so 13 selects Letter. The boxes show Letter's frame,
    // not the stored 0.5, 0.25, 8, 10.5; the custom row at index 14 shows the stored frame.
    EXPECT_EQ(d.cboPageSize->count(), 15);
    EXPECT_EQ(d.cboPageSize->currentText(), "Letter - 8.5 x 11 inch");
    EXPECT_EQ(Frame(d), (QStringList{"0", "0", "8.5", "11"}));
    d.cboPageSize->setCurrentIndex(14);
    EXPECT_EQ(Frame(d), (QStringList{"0.5", "0.25", "8", "10.5"}));
    // Loading the dialog does not leave a scanner session open.
    EXPECT_FALSE(f.scanner.IsSessionOpen());
}

TEST(ScannerSettingDialogTest, SavingTheA4PageSizeWritesItsFrameAndKeepsTheRest) {
    DialogFixture f;
    frmScannerSetting d(f.scanner);
    ASSERT_TRUE(d.Form_Load());
    d.cboPageSize->setCurrentIndex(1);
    d.cboResolution->setCurrentIndex(d.cboResolution->findText("300"));
    d.cboPixel->setCurrentIndex(2);
    d.chkADF->setChecked(false);
    d.chkShowScanDlg->setChecked(true);
    // The click saves and accepts the dialog. Each changed control rewrites exactly one element in
    // the file.
    QTest::mouseClick(d.btnAllSave, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(f.host.Messages().empty());
    std::string expected = kConfig;
    for (auto [from, to] : {std::pair{"<ShowScanner>0<", "<ShowScanner>1<"},
                            {"<Pixel>1<", "<Pixel>2<"},
                            {"<Resolution>200<", "<Resolution>300<"},
                            {"<AutoFeed>1<", "<AutoFeed>0<"},
                            {"<PageSize>13<", "<PageSize>1<"},
                            {"<LMargin>0.5<", "<LMargin>0<"},
                            {"<TMargin>0.25<", "<TMargin>0<"},
                            {"<WMargin>8<", "<WMargin>8.27<"},
                            {"<HMargin>10.5<", "<HMargin>11.69<"}})
        expected = With(expected, from, to);
    EXPECT_EQ(f.Text(), expected);
    EXPECT_EQ(test::ReadFile(f.home / "ScannerConfig.xml.bak"), kConfig);
}

TEST(ScannerSettingDialogTest, AScannerThatCannotBeAskedLeavesOnlyTheDriverDialogChoice) {
    DialogFixture f;
    f.scanner.SelectSource("test:no-such-device");
    frmScannerSetting d(f.scanner);
    ASSERT_TRUE(d.Form_Load());
    ASSERT_EQ(f.host.Messages().size(), 1u);
    EXPECT_EQ(f.host.Last().text,
              "当前型号扫描仪，如果需要设置扫描仪参数，请勾上[显示扫描仪对话框]！扫描开始前，"
              "系统会自动弹出扫描仪对话框给用户设置!");
    EXPECT_EQ(f.host.Last().icon, MsgIcon::Warning);
    EXPECT_EQ(f.host.Last().title, "扫描设置");
    // With the device's options disabled, the page size set below is not saved. Only ShowScanner
    // changes in the file.
    EXPECT_FALSE(d.FrameScannerPer->isEnabled());
    d.chkShowScanDlg->setChecked(true);
    d.cboPageSize->setCurrentIndex(1);
    QTest::mouseClick(d.btnAllSave, Qt::LeftButton);
    EXPECT_EQ(f.Text(), With(kConfig, "<ShowScanner>0<", "<ShowScanner>1<"));
}

TEST(ScannerSettingDialogTest, APreviewScanFromTheTestDeviceAppearsInTheDialog) {
    DialogFixture f;
    frmScannerSetting d(f.scanner);
    ASSERT_TRUE(d.Form_Load());
    d.show();
    d.cboResolution->setCurrentIndex(d.cboResolution->findText("50"));
    d.cboPixel->setCurrentIndex(2);
    d.chkADF->setChecked(false);
    // The spy is made before the click, so a PreviewFinished emitted early is not missed.
    QSignalSpy finished(&d, &frmScannerSetting::PreviewFinished);
    QTest::mouseClick(d.btnTestScan, Qt::LeftButton);
    // The page reaches the dialog through its event loop, never inside the
    // click: the scan runs on another thread.
    EXPECT_EQ(d.PreviewPages(), 0);
    EXPECT_FALSE(d.btnTestScan->isEnabled());
    // Waits up to 30 seconds, running the event loop so the page from the scan thread can arrive.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(d.PreviewPages(), 1);
    EXPECT_TRUE(d.btnTestScan->isEnabled());
    // Letter at 50 dots per inch, in colour.
    EXPECT_NEAR(d.PreviewImage().width(), 425, 1);
    EXPECT_NEAR(d.PreviewImage().height(), 550, 1);
    EXPECT_EQ(d.PreviewImage().format(), QImage::Format_RGB888);
    const QPixmap shown = d.picPreview->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The shown pixmap is scaled to fit the preview label's content area.
    EXPECT_LE(shown.width(), d.picPreview->contentsRect().width());
    EXPECT_LE(shown.height(), d.picPreview->contentsRect().height());
    EXPECT_FALSE(f.scanner.IsSessionOpen());
    EXPECT_TRUE(f.host.Messages().empty());
    // A preview writes nothing to the file.
    EXPECT_EQ(f.Text(), kConfig);
}

TEST(ScannerSettingDialogTest, AFrameThatIsNotNumbersIsToldAndTheDevicesFrameUsed) {
    DialogFixture f;
    frmScannerSetting d(f.scanner);
    ASSERT_TRUE(d.Form_Load());
    d.cboResolution->setCurrentIndex(d.cboResolution->findText("50"));
    d.chkADF->setChecked(false);
    d.txtRight->setText("8.5in");
    QSignalSpy finished(&d, &frmScannerSetting::PreviewFinished);
    QTest::mouseClick(d.btnTestScan, Qt::LeftButton);
    ASSERT_EQ(f.host.Messages().size(), 1u);
    // "8.5in" is not a number, so the operator is told, yet the preview still runs and delivers a
    // page.
    EXPECT_EQ(f.host.Last().text, "扫描区域的各项值必须是数字.");
    EXPECT_EQ(f.host.Last().icon, MsgIcon::None);
    EXPECT_EQ(f.host.Last().buttons, MsgButtons::OK);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(d.PreviewPages(), 1);
}

TEST(ScannerSettingDialogTest, LeavingDuringAFeederPreviewStopsItAndSavesNothing) {
    DialogFixture f;
    frmScannerSetting d(f.scanner);
    ASSERT_TRUE(d.Form_Load());
    d.cboResolution->setCurrentIndex(d.cboResolution->findText("50"));
    // With the feeder on, the preview is still running when Exit is clicked.
    d.chkADF->setChecked(true);
    QTest::mouseClick(d.btnTestScan, Qt::LeftButton);
    EXPECT_TRUE(d.IsPreviewRunning());
    QTest::mouseClick(d.btnExit, Qt::LeftButton);
    EXPECT_FALSE(d.IsPreviewRunning());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(d.picPreview->pixmap().isNull());
    // Pages still on their way are dropped.
    QTest::qWait(100);
    EXPECT_TRUE(d.picPreview->pixmap().isNull());
    EXPECT_FALSE(f.scanner.IsSessionOpen());
    EXPECT_EQ(f.Text(), kConfig);
}

TEST(ScannerSettingDialogTest, AMissingOrDamagedFileClosesTheDialogAndIsLeftAlone) {
    // A null content removes the file. "<Setting>" is never closed, so it loads as Damaged.
    for (const char* content : {static_cast<const char*>(nullptr), "<Setting>"}) {
        DialogFixture f;
        if (content)
            test::WriteFile(f.file, content);
        else
            std::filesystem::remove(f.file);
        frmScannerSetting d(f.scanner);
        EXPECT_EQ(d.exec(), QDialog::Rejected);
        ASSERT_EQ(f.host.Messages().size(), 1u);
        EXPECT_EQ(f.host.Last().text,
                  content ? "扫描仪配置文件已损坏！" : "找不到扫描仪配置文件！");
        EXPECT_EQ(f.host.Last().icon, MsgIcon::Error);
        // Shown without exec, it closes again by itself.
        frmScannerSetting shown(f.scanner);
        shown.show();
        // Polls while processing events until the dialog hides itself or the wait times out.
        QTRY_VERIFY(!shown.isVisible());
        EXPECT_EQ(f.host.Messages().size(), 2u);
        EXPECT_EQ(std::filesystem::exists(f.file), content != nullptr);
        EXPECT_FALSE(std::filesystem::exists(f.home / "ScannerConfig.xml.bak"));
    }
}

TEST(ScannerSettingDialogTest, AFailedWriteIsToldKeepsTheDialogOpenAndTheFileWhole) {
    DialogFixture f;
    // A folder where the backup goes makes the save fail after the new text
    // was written.
    std::filesystem::create_directories(f.home / "ScannerConfig.xml.bak" / "in-the-way");
    frmScannerSetting d(f.scanner);
    ASSERT_TRUE(d.Form_Load());
    d.show();
    d.cboPageSize->setCurrentIndex(1);
    QTest::mouseClick(d.btnAllSave, Qt::LeftButton);
    ASSERT_EQ(f.host.Messages().size(), 1u);
    EXPECT_EQ(f.host.Last().text, "保存时发生错误，请退出窗体后，再重新操作!");
    EXPECT_EQ(f.host.Last().icon, MsgIcon::Error);
    EXPECT_TRUE(d.isVisible());
    // The file still holds kConfig, and no entry with "~tmp" in its name remains in the folder.
    EXPECT_EQ(f.Text(), kConfig);
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.home.path()))
        leftovers += entry.path().filename().string().find("~tmp") != std::string::npos;
    EXPECT_EQ(leftovers, 0);
    // The failure is also written to today's log under this prefix.
    EXPECT_NE(test::TodayLog(f.home).find("SaveScannerSetting-Err:"), std::string::npos);
}
