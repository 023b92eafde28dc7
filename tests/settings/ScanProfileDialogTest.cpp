// The scan profile dialog on a real configuration file, offscreen.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include "SettingsFixture.h"
#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/scanning/frmScanProfile.h"
#include "support/TodayLog.h"

using namespace quire;
using settings::test::kConfig;
using settings::test::SettingsFixture;
using settings::test::WhenModal;

namespace {

// Records a failure when the modal widget is not a frmScanProfile, and returns the cast result
// either way.
frmScanProfile* Dialog(QWidget* modal) {
    auto* dialog = qobject_cast<frmScanProfile*>(modal);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

}  // namespace

// WhenModal registers a callback for when the dialog is up, and InitAddForm opens it. The
// filled-in form saves with a trimmed name, the rotation chosen by index, clear-black, and a
// two-way split; elements and comments the dialog does not own must remain, and the backup must
// hold the old text exactly.
TEST(ScanProfileDialogTest, AddingProposesTheFirstFreeNameAndAppendsTheProfile) {
    SettingsFixture f;
    frmScanProfile form;
    std::string proposed;
    // The callback must be set before InitAddForm, which returns only after the form closes;
    // everything inside runs with the dialog open.
    WhenModal([&](QWidget* modal) {
        auto* d = Dialog(modal);
        proposed = d->txtScanProfileName->text().toStdString();
        EXPECT_TRUE(d->txtScanProfileName->isEnabled());
        // A new profile starts with no rotation chosen.
        EXPECT_EQ(d->cboRotate->currentIndex(), -1);
        EXPECT_EQ(d->txtCrop[2]->text(), "0");
        d->cboRotate->setCurrentIndex(2);
        // Checking clear-black enables both the ratio box and the blank-crop box.
        QTest::mouseClick(d->chkClearBlack, Qt::LeftButton);
        EXPECT_TRUE(d->txt黑色比例->isEnabled());
        EXPECT_TRUE(d->chkAutoCropBlank->isEnabled());
        d->tbsOptions->setCurrentIndex(2);
        d->chkSplitPage->setChecked(true);
        d->optSplit[1]->setChecked(true);
        d->txtScanProfileName->setText("  发票  ");
        QTest::mouseClick(d->btnSave, Qt::LeftButton);
    });
    form.InitAddForm();
    // The file already holds 新预处理1 and 新预处理3, so 2 is the first free number.
    EXPECT_EQ(proposed, "新预处理2");
    EXPECT_TRUE(form.Saved());
    EXPECT_TRUE(f.host.Messages().empty());

    ScannerSettingHelper helper(f.file);
    // Three profiles: the two in kConfig plus the added one at the end.
    ASSERT_EQ(helper.ScannerSettings().size(), 3u);
    const auto& added = helper.ScannerSettings().back();
    EXPECT_EQ(added.ScannerName, "发票");
    EXPECT_EQ(added.ImageProcess_AutoRotate, "向左旋转90度");
    EXPECT_TRUE(added.ImageProcess_AutoClearBlack);
    // The test never types a ratio, so 0.9 is what add mode fills in.
    EXPECT_FLOAT_EQ(added.ImageProcess_AutoClearBlack_BlackScale, 0.9f);
    EXPECT_TRUE(added.ImageProcess_AutoSplitPage_Used);
    EXPECT_EQ(added.ImageProcess_AutoSplitPage_Num, 2);
    EXPECT_EQ(added.ImageProcess_AutoSplitPage_Direction, 1);
    EXPECT_FALSE(added.ImageProcess_AutoCrop_Used);
    // What the dialog does not own is still there.
    EXPECT_NE(f.Text().find("<!-- 本机扫描仪: 请勿删除 -->"), std::string::npos);
    EXPECT_NE(f.Text().find("<Vendor>kept as it is</Vendor>"), std::string::npos);
    EXPECT_NE(f.Text().find("<Notes>an element no dialog owns</Notes>"), std::string::npos);
    // The backup holds the exact text the file had before saving.
    EXPECT_EQ(test::ReadFile(f.home / "ScannerConfig.xml.bak"), kConfig);
}

// Refuses an empty name, one already taken, the Scanners element's name, a leading digit, a space
// and a slash; each gets one error message, the dialog stays open, and the file is unchanged.
TEST(ScanProfileDialogTest, AnInvalidOrTakenNameIsRefusedAndNothingIsWritten) {
    for (const char* name : {"", "新预处理1", "Scanners", "1abc", "a b", "a/b"}) {
        SCOPED_TRACE(name);
        SettingsFixture f;
        frmScanProfile form;
        bool stayedOpen = false;
        WhenModal([&](QWidget* modal) {
            auto* d = Dialog(modal);
            d->txtScanProfileName->setText(QString::fromUtf8(name));
            QTest::mouseClick(d->btnSave, Qt::LeftButton);
            // Read inside the callback right after the click, to tell whether Save closed the
            // form.
            stayedOpen = d->isVisible();
        });
        form.InitAddForm();
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(form.Saved());
        ASSERT_EQ(f.host.Messages().size(), 1u);
        EXPECT_EQ(f.host.Last().text, "扫描预设置项的名称没效，请修改。");
        EXPECT_EQ(f.host.Last().title, "扫描预设置");
        EXPECT_EQ(f.host.Last().icon, MsgIcon::Error);
        EXPECT_EQ(f.Text(), kConfig);
    }
}

// Modify mode loads 新预处理1 with its name locked; switching the split to option 0 and saving writes
// Direction 0, and reopening shows option 0 checked with still two profiles.
TEST(ScanProfileDialogTest, ModifyingKeepsTheNameAndTheSplitDirectionReadsBack) {
    SettingsFixture f;
    {
        frmScanProfile form;
        WhenModal([&](QWidget* modal) {
            auto* d = Dialog(modal);
            EXPECT_FALSE(d->txtScanProfileName->isEnabled());
            EXPECT_EQ(d->txtScanProfileName->text(), "新预处理1");
            EXPECT_EQ(d->cboRotate->currentText(), "向右旋转90度");
            EXPECT_TRUE(d->chkClearBlack->isChecked());
            EXPECT_TRUE(d->txt黑色比例->isEnabled());
            EXPECT_EQ(d->txt黑色比例->text(), "0.8");
            EXPECT_TRUE(d->chkCrop->isChecked());
            // isEnabledTo checks FrameCrop's own enabled state relative to its tab, whether or not
            // that tab is showing.
            EXPECT_TRUE(d->FrameCrop->isEnabledTo(d->FrameTab[1]));
            // Boxes left, right, up, bottom.
            EXPECT_EQ(d->txtCrop[1]->text(), "3");
            EXPECT_EQ(d->txtCrop[2]->text(), "2");
            EXPECT_TRUE(d->optSplit[1]->isChecked());
            EXPECT_EQ(d->txtSplitNum->text(), "3");
            EXPECT_TRUE(d->optMergePage0->isChecked());
            d->optSplit[0]->setChecked(true);
            QTest::mouseClick(d->btnSave, Qt::LeftButton);
        });
        form.InitModifyForm("新预处理1");
        EXPECT_TRUE(form.Saved());
    }
    EXPECT_NE(f.Text().find("<Direction>0</Direction>"), std::string::npos);
    frmScanProfile again;
    bool horizontal = false;
    // Nothing is clicked, so Saved() must stay false.
    WhenModal([&](QWidget* modal) { horizontal = Dialog(modal)->optSplit[0]->isChecked(); });
    again.InitModifyForm("新预处理1");
    EXPECT_TRUE(horizontal);
    EXPECT_FALSE(again.Saved());
    ScannerSettingHelper helper(f.file);
    EXPECT_EQ(helper.ScannerSettings().size(), 2u);
}

// Exactly one of the five tab frames is visible and enabled at a time; current returns its index,
// or -1 when none or several are.
TEST(ScanProfileDialogTest, TabsShowOnePanelAndCtrlTabWrapsAround) {
    SettingsFixture f;
    frmScanProfile form;
    std::vector<int> shown;
    WhenModal([&](QWidget* modal) {
        auto* d = Dialog(modal);
        const auto current = [d] {
            int visible = -1, count = 0;
            for (int i = 0; i < 5; ++i) {
                if (d->FrameTab[i]->isVisible() && d->FrameTab[i]->isEnabled()) {
                    visible = i;
                    ++count;
                }
            }
            // -1 flags a broken state, so two shown frames fail the comparison.
            return count == 1 ? visible : -1;
        };
        shown.push_back(current());
        d->tbsOptions->setCurrentIndex(4);
        shown.push_back(current());
        // From tab 4 Ctrl+Tab wraps to 0, and the next goes to 1, giving 0,4,0,1.
        QTest::keyClick(d->txtScanProfileName, Qt::Key_Tab, Qt::ControlModifier);
        shown.push_back(current());
        QTest::keyClick(d->txtScanProfileName, Qt::Key_Tab, Qt::ControlModifier);
        shown.push_back(current());
        EXPECT_EQ(d->tbsOptions->tabData(1).toString(), "AutoCrop");
        // The ratio box takes digits and the point only.
        d->tbsOptions->setCurrentIndex(0);
        d->chkClearBlack->setChecked(true);
        d->txt黑色比例->clear();
        // Of "0a.-7x" only the digits and the point reach the box, leaving 0.7.
        QTest::keyClicks(d->txt黑色比例, "0a.-7x");
        EXPECT_EQ(d->txt黑色比例->text(), "0.7");
        d->chkClearBlack->setChecked(false);
        EXPECT_FALSE(d->txt黑色比例->isEnabled());
        EXPECT_FALSE(d->chkAutoCropBlank->isEnabled());
        d->chkCrop->setChecked(true);
        EXPECT_TRUE(d->FrameCrop->isEnabledTo(d->FrameTab[1]));
        d->chkCrop->setChecked(false);
        EXPECT_FALSE(d->FrameCrop->isEnabledTo(d->FrameTab[1]));
        // Exit closes without saving, so the file stays as kConfig.
        QTest::mouseClick(d->btnExit, Qt::LeftButton);
    });
    form.InitAddForm();
    EXPECT_EQ(shown, (std::vector<int>{0, 4, 0, 1}));
    EXPECT_FALSE(form.Saved());
    EXPECT_EQ(f.Text(), kConfig);
}

// Delete returns false for an unknown name and for the Scanners element, which is not a profile;
// deleting 新预处理1 removes it and its line, and 新预处理3 remains.
TEST(ScanProfileDialogTest, DeletingRemovesOnlyAProfileThatExists) {
    SettingsFixture f;
    frmScanProfile form;
    EXPECT_FALSE(form.DeleteScanProfile("未知"));
    EXPECT_FALSE(form.DeleteScanProfile("Scanners"));
    EXPECT_EQ(f.Text(), kConfig);
    EXPECT_TRUE(form.DeleteScanProfile("新预处理1"));
    EXPECT_EQ(f.Text().find("新预处理1"), std::string::npos);
    // The profile goes with its line; the rest reads as before.
    EXPECT_NE(f.Text().find("</Scanners>\n\t<新预处理3>"), std::string::npos);
    ScannerSettingHelper helper(f.file);
    ASSERT_EQ(helper.ScannerSettings().size(), 1u);
    EXPECT_EQ(helper.ScannerSettings()[0].ScannerName, "新预处理3");
    EXPECT_TRUE(f.host.Messages().empty());
}

// No file, truncated XML and an empty file: add, modify and delete each report the case's message,
// three in all; the file is neither created nor changed, and no backup is made.
TEST(ScanProfileDialogTest, AMissingOrDamagedFileIsReportedAndLeftAlone) {
    struct Case {
        const char* content;  // null: no file
        const char* message;
    } cases[] = {{nullptr, "找不到扫描仪配置文件！"},
                 {"<Setting><Scanners>", "扫描仪配置文件已损坏！"},
                 {"", "扫描仪配置文件已损坏！"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SettingsFixture f;
        if (c.content)
            test::WriteFile(f.file, c.content);
        else
            std::filesystem::remove(f.file);
        frmScanProfile form;
        form.InitAddForm();
        form.InitModifyForm("新预处理1");
        EXPECT_FALSE(form.DeleteScanProfile("新预处理1"));
        // One message from each of the three calls.
        EXPECT_EQ(f.Messages(), std::vector<std::string>(3, c.message));
        EXPECT_EQ(std::filesystem::exists(f.file), c.content != nullptr);
        if (c.content) {
            EXPECT_EQ(f.Text(), c.content);
        }
        EXPECT_FALSE(std::filesystem::exists(f.home / "ScannerConfig.xml.bak"));
    }
}

// A directory where the backup goes makes saving fail; Save must show the error, log
// SaveScanProfile-Err, keep the dialog open and leave the file unchanged.
TEST(ScanProfileDialogTest, AFailedWriteIsToldAndTheDialogStaysOpen) {
    SettingsFixture f;
    // The backup path becomes a non-empty directory, so no file of that name can be written.
    std::filesystem::create_directories(f.home / "ScannerConfig.xml.bak" / "in-the-way");
    frmScanProfile form;
    bool stayedOpen = false;
    WhenModal([&](QWidget* modal) {
        auto* d = Dialog(modal);
        QTest::mouseClick(d->btnSave, Qt::LeftButton);
        stayedOpen = d->isVisible();
    });
    form.InitAddForm();
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(form.Saved());
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"保存时发生错误，请退出窗体后，再重新操作!"});
    EXPECT_EQ(f.Text(), kConfig);
    // TodayLog reads the current day's log under home.
    EXPECT_NE(test::TodayLog(f.home).find("SaveScanProfile-Err:"), std::string::npos);
}
