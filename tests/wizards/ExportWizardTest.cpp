// The export wizard on a real batch: TIFF per page, multi-page TIFF and PDF
// with a naming format, "直接导出" from saved settings, the file list of the
// folder page, data.ini, and every refusal.

#include <gtest/gtest.h>

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "DocumentFixtures.h"
#include "WizardFixtures.h"
#include "desk/DeskGlobals.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "desk/wizards/ucCommitDocumentWizard1.h"
#include "desk/wizards/ucCommitDocumentWizard2.h"
#include "desk/wizards/ucCommitDocumentWizard3.h"
#include "desk/wizards/ucCommitDocumentWizard4.h"
#include "desk/wizards/ucCommitDocumentWizard5.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/ExportNaming.h"
#include "scan/export/IniFile.h"

namespace {

using namespace wizardtest;

// Every test opens the wizard on D1 and D2. The folder dialog is replaced by a lambda that records
// its title and returns out as read at click time, so a test that reassigns out after Open
// redirects Browse.
struct ExportFixture : ::testing::Test {
    BatchHome home;
    fs::path out = home.home / "Out";
    std::unique_ptr<frmCommitDocumentWizard> wizard;

    // Documents D1 (2 pages) and D2 (3 pages).
    void SetUp() override {
        doctest::WriteNumbered(home.Doc("D1"), 2, 100);
        doctest::WriteNumbered(home.Doc("D2"), 3, 200);
    }
    void Open() {
        wizard = std::make_unique<frmCommitDocumentWizard>();
        wizard->aryDocs = {"D1", "D2"};
        wizard->ucCommitDocumentWizard4_->BrowseForFolder = [this](QWidget*,
                                                                   const std::string& title) {
            browseTitle = title;
            return out.string();
        };
        wizard->show();
    }
    ucCommitDocumentWizard1* Page1() { return wizard->ucCommitDocumentWizard1_; }
    ucCommitDocumentWizard2* Page2() { return wizard->ucCommitDocumentWizard2_; }
    ucCommitDocumentWizard3* Page3() { return wizard->ucCommitDocumentWizard3_; }
    ucCommitDocumentWizard4* Page4() { return wizard->ucCommitDocumentWizard4_; }
    std::string Ini(const std::string& key) {
        return quire::IniFile(quire::DataIniPath()).Get("Commit", key).value_or("<missing>");
    }
    // The plan list once the page has built and filled it.
    QStringList PlanLines() {
        // Polls up to 1000 times at 5 ms, about 5 s in all, while page 4 is still building its
        // list. EXPECT rather than ASSERT lets the lines gathered so far still be returned for
        // comparison.
        for (int i = 0; i < 1000 && Page4()->PlanPending(); ++i) QTest::qWait(5);
        EXPECT_FALSE(Page4()->PlanPending());
        QStringList lines;
        for (int i = 0; i < Page4()->lstPlan->count(); ++i)
            lines << Page4()->lstPlan->item(i)->text();
        return lines;
    }

    std::string browseTitle;
};

// Describes one export kind. It holds the button ids chosen on pages 1 and 2, an optional user
// naming format (empty keeps the system naming) and the files expected under Out.
struct ExportCase {
    const char* label;
    int fileType;
    int saveType;
    const char* format;
    std::vector<std::string> files;  // under Out
};

class ExportRunTest : public ExportFixture, public ::testing::WithParamInterface<ExportCase> {};

// Walks pages 1 to 4 with Next, where Flow().State() is the page number. It checks the planned
// paths on page 4 before the run, then the written files and the saved Commit keys after it.
TEST_P(ExportRunTest, WritesTheFilesTheFolderPageListedAndSavesTheSettings) {
    const ExportCase& c = GetParam();
    Open();
    Page1()->optSaveFileType->button(c.fileType)->click();
    wizard->cmdNext->click();
    Page2()->optSaveType->button(c.saveType)->click();
    wizard->cmdNext->click();
    ASSERT_EQ(wizard->Flow().State(), 3);
    if (*c.format) {
        Page3()->optReNameType->button(1)->click();
        Page3()->txtReNameFormat->setText(c.format);
    }
    wizard->cmdNext->click();
    // If the naming page refuses the format, the wizard stays on state 3 and the streamed label
    // shows why.
    ASSERT_EQ(wizard->Flow().State(), 4) << Page3()->lblError->text().toStdString();
    Page4()->optSubFolderType->button(0)->click();
    Page4()->cmdBrowse->click();
    EXPECT_EQ(browseTitle, "文档包导出路径");
    EXPECT_EQ(Page4()->txtSavePath->text().toStdString(), out.string() + "/");

    // The plan lists the document files in case order, then the two manifests, all as full paths
    // under out.
    QStringList expectedPlan;
    for (const auto& f : c.files) expectedPlan << QString::fromStdString((out / f).string());
    for (const char* f : {"manifest.csv", "manifest.json"})
        expectedPlan << QString::fromStdString((out / f).string());
    EXPECT_EQ(PlanLines(), expectedPlan);

    ClickNextAndWait(*wizard);
    EXPECT_TRUE(wizard->IsCommitSuccess());
    EXPECT_FALSE(wizard->IsDeleteBatch());
    EXPECT_FALSE(wizard->isVisible());
    // The run always adds both manifests to the case's files. The list is sorted so that it
    // compares with FilesUnder element by element.
    std::vector<std::string> written = c.files;
    written.insert(written.end(), {"manifest.csv", "manifest.json"});
    std::sort(written.begin(), written.end());
    EXPECT_EQ(FilesUnder(out), written);
    EXPECT_EQ(Ini("SaveFileType"), std::to_string(c.fileType));
    EXPECT_EQ(Ini("SaveType"), std::to_string(c.saveType));
    EXPECT_EQ(Ini("SavePath"), out.string() + "/");
    // ReNameType is stored as 1 only when a user format was entered. ReNameFormat holds that
    // format, or an empty string otherwise.
    EXPECT_EQ(Ini("ReNameType"), *c.format ? "1" : "0");
    EXPECT_EQ(Ini("ReNameFormat"), c.format);
    // The batch is only read.
    EXPECT_EQ(home.Documents(), (std::vector<std::string>{"D1", "D2"}));
}

// "[合同]-[###]" names the two documents 合同-001 and 合同-002. "前缀[案][####]" gives 案0001 and 案0002, and
// the unbracketed prefix does not appear in either name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExportRunTest,
    ::testing::Values(
        // One file per page puts every document into a folder of its own.
        ExportCase{"tiff_per_page",
                   0,
                   0,
                   "",
                   {"D1/001.tif", "D1/002.tif", "D2/001.tif", "D2/002.tif", "D2/003.tif"}},
        ExportCase{"multi_page_tiff_named", 0, 1, "[合同]-[###]", {"合同-001.tif", "合同-002.tif"}},
        ExportCase{"pdf_named", 2, 1, "前缀[案][####]", {"案0001.pdf", "案0002.pdf"}}),
    [](const auto& info) { return std::string(info.param.label); });

// With one PDF per document, each file must hold all of its pages: 2 for D1 and 3 for D2.
TEST_F(ExportFixture, MultiPageFilesHoldEveryPage) {
    Open();
    Page1()->optSaveFileType->button(2)->click();
    wizard->cmdNext->click();
    Page2()->optSaveType->button(1)->click();
    wizard->cmdNext->click();
    // The naming page is passed with its default choices.
    wizard->cmdNext->click();
    Page4()->optSubFolderType->button(0)->click();
    Page4()->cmdBrowse->click();
    ClickNextAndWait(*wizard);
    ASSERT_TRUE(wizard->IsCommitSuccess());
    EXPECT_EQ(PdfPages(out / "D1.pdf"), 2);
    EXPECT_EQ(PdfPages(out / "D2.pdf"), 3);
}

// Without data.ini every page starts at choice 0 and the default folder. IsDeleteBatch already
// reads False as soon as the wizard is open, before any export.
TEST_F(ExportFixture, FirstExportWithoutSettingsUsesTheDefaultsAndWritesThem) {
    ASSERT_FALSE(fs::exists(quire::DataIniPath()));
    Open();
    EXPECT_EQ(Page1()->SaveFileType(), 0);
    EXPECT_EQ(Page2()->SaveType(), 0);
    EXPECT_EQ(Page2()->CompressionType(), 0);
    EXPECT_EQ(Page2()->CompressionRatios(), 0);
    EXPECT_EQ(Page3()->ReNameType(), 0);
    EXPECT_EQ(Page4()->SavePath(), quire::DefaultCommitFolder());
    EXPECT_EQ(Ini("IsDeleteBatch"), "False");
    // Finish on page 1 exports with those defaults: one TIFF per page, in a folder per document,
    // under home/Commit.
    wizard->cmdFinish->click();
    ASSERT_TRUE(WaitUntil([&] { return !wizard->isVisible(); }));
    EXPECT_TRUE(wizard->IsCommitSuccess());
    EXPECT_EQ(FilesUnder(home.home / "Commit"),
              (std::vector<std::string>{"D1/001.tif", "D1/002.tif", "D2/001.tif", "D2/002.tif",
                                        "D2/003.tif", "manifest.csv", "manifest.json"}));
}

// Finish on page 1 jumps straight to the run page (state 5). IsCreateBatchName puts the files in a
// folder named after the batch (B here), and the saved rule names each file batch_document, so D2
// becomes B/B_D2.pdf with its 3 pages.
TEST_F(ExportFixture, DirectExportUsesTheSavedSettingsWithoutVisitingThePages) {
    quire::CommitSettings s;
    s.SaveFileType = 2;
    s.SaveType = 1;
    s.ReNameType = 0;
    s.ReNameFormat = "文档包名_原文档名";
    s.SavePath = out.string() + "/";
    s.IsCreateBatchName = true;
    s.IsDeleteBatch = true;
    quire::SaveCommitSettings(quire::DataIniPath(), s);
    Open();
    wizard->cmdFinish->click();
    EXPECT_EQ(wizard->Flow().State(), 5);
    ASSERT_TRUE(WaitUntil([&] { return !wizard->isVisible(); }));
    EXPECT_TRUE(wizard->IsCommitSuccess());
    EXPECT_TRUE(wizard->IsDeleteBatch());
    EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"B/B_D1.pdf", "B/B_D2.pdf",
                                                         "B/manifest.csv", "B/manifest.json"}));
    EXPECT_EQ(PdfPages(out / "B/B_D2.pdf"), 3);
}

// Choosing JPEG (file type 1) forces one file per page and a folder per document, and disables the
// other choices. Compression type 1 disables the ratio box, and Previous walks back from 4 to 3 to
// 2.
TEST_F(ExportFixture, JpegForcesPageFilesAndAFolderPerDocument) {
    Open();
    Page1()->optSaveFileType->button(1)->click();
    wizard->cmdNext->click();
    EXPECT_TRUE(Page2()->optSaveType->button(0)->isChecked());
    EXPECT_FALSE(Page2()->optSaveType->button(1)->isEnabled());
    Page2()->optCompressionType->button(1)->click();
    EXPECT_FALSE(Page2()->fraCompressionRatios->isEnabled());
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    EXPECT_TRUE(Page4()->optSubFolderType->button(1)->isChecked());
    EXPECT_FALSE(Page4()->optSubFolderType->button(0)->isEnabled());
    wizard->cmdPre->click();
    EXPECT_EQ(wizard->Flow().State(), 3);
    wizard->cmdPre->click();
    EXPECT_EQ(wizard->Flow().State(), 2);
}

TEST_F(ExportFixture, FolderPageMarksFilesAlreadyThereAndTheBatchToDelete) {
    Open();
    wizard->cmdNext->click();
    Page2()->optSaveType->button(1)->click();
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    Page4()->cmdBrowse->click();
    // The old D1.tif is written after Browse, so clicking chkDeleteBatch must rebuild the plan for
    // it to be seen. D1 is marked [exists], and the batch folder comes last, marked [delete
    // batch].
    quire::test::WriteFile(out / "D1.tif", "old");
    Page4()->chkDeleteBatch->click();
    EXPECT_EQ(PlanLines(),
              (QStringList{QString::fromStdString((out / "D1.tif").string()) + "  [exists]",
                           QString::fromStdString((out / "D2.tif").string()),
                           QString::fromStdString((out / "manifest.csv").string()),
                           QString::fromStdString((out / "manifest.json").string()),
                           QString::fromStdString(home.batch.string()) + "  [delete batch]"}));
}

TEST_F(ExportFixture, AFailedExportStaysOnTheFolderPageAndKeepsTheSettings) {
    quire::CommitSettings s;
    s.SavePath = out.string() + "/";
    quire::SaveCommitSettings(quire::DataIniPath(), s);
    // D2 is replaced by a file that is not a TIFF, so the run fails on the second document after
    // D1.tif has been written.
    quire::test::WriteFile(home.Doc("D2"), "not a tiff");
    Open();
    wizard->cmdNext->click();
    Page2()->optSaveType->button(1)->click();
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    Page4()->chkDeleteBatch->click();
    ClickNextAndWait(*wizard);
    EXPECT_FALSE(wizard->IsCommitSuccess());
    EXPECT_TRUE(wizard->isVisible());
    // The failure keeps the wizard on page 4 with an error that ends with D2. Next and Cancel stay
    // enabled so the operator can try again.
    EXPECT_EQ(wizard->Flow().State(), 4);
    EXPECT_TRUE(Page4()->lblError->text().startsWith("导出文档包出错! Error-"))
        << Page4()->lblError->text().toStdString();
    EXPECT_TRUE(Page4()->lblError->text().endsWith("D2"));
    // The first document stays exported; the settings are the old ones.
    EXPECT_EQ(FilesUnder(out), std::vector<std::string>{"D1.tif"});
    // Only D1.tif exists and no manifest is written. SaveType and IsDeleteBatch keep their stored
    // values even though save type 1 and deletion were chosen, so the failed run saved no
    // settings.
    EXPECT_EQ(Ini("SaveType"), "0");
    EXPECT_EQ(Ini("IsDeleteBatch"), "False");
    EXPECT_TRUE(wizard->cmdNext->isEnabled());
    EXPECT_TRUE(wizard->cmdCancle->isEnabled());
}

// ---- Refusals

struct NamingCase {
    const char* label;
    const char* format;
    const char* message;
};

class NamingRefusalTest : public ExportFixture, public ::testing::WithParamInterface<NamingCase> {};

// Each case enters a user naming format on page 3. Next must then leave the wizard on state 3 with
// the case's message.
TEST_P(NamingRefusalTest, NamingPageRefusesToGoOn) {
    Open();
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    Page3()->optReNameType->button(1)->click();
    Page3()->txtReNameFormat->setText(GetParam().format);
    wizard->cmdNext->click();
    EXPECT_EQ(wizard->Flow().State(), 3);
    EXPECT_EQ(Page3()->lblError->text(), QString::fromUtf8(GetParam().message));
}

// A format of spaces alone counts as empty. With two documents a serial number is required, and
// six hashes are refused just like none, while three and four are accepted in the runs above.
INSTANTIATE_TEST_SUITE_P(
    Formats, NamingRefusalTest,
    ::testing::Values(
        NamingCase{"empty", "  ", "选择[用户定义命名方式]时，命名格式不能为空!"},
        NamingCase{"no_serial", "[合同]",
                   "选择［用户定义命名方式］时，当文档数大于1时，系统为了防止文档重名，"
                   "因此一定需要流水号!"},
        NamingCase{"six_hashes", "[合同][######]",
                   "选择［用户定义命名方式］时，当文档数大于1时，系统为了防止文档重名，"
                   "因此一定需要流水号!"}),
    [](const auto& info) { return std::string(info.param.label); });

// A refused format must not stay behind when the operator goes back to the
// system rule the list shows: the names and the saved format follow the list.
TEST_F(ExportFixture, BackToTheSystemRuleAfterARefusedFormatUsesTheListedRule) {
    quire::CommitSettings saved;
    saved.ReNameFormat = quire::kRuleBatchAndOwnName;
    quire::SaveCommitSettings(quire::DataIniPath(), saved);
    Open();
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    // The list is preselected from the saved ReNameFormat. The refused "[合同]" must leave no trace
    // once button 0 is chosen again.
    ASSERT_EQ(Page3()->cboRenameType->currentText(), quire::kRuleBatchAndOwnName);
    Page3()->optReNameType->button(1)->click();
    Page3()->txtReNameFormat->setText("[合同]");
    wizard->cmdNext->click();
    ASSERT_EQ(wizard->Flow().State(), 3);
    Page3()->optReNameType->button(0)->click();
    wizard->cmdNext->click();
    EXPECT_EQ(wizard->Flow().State(), 4);
    const std::string batch = DeskGlobals::GetCurrentBatchName();
    EXPECT_EQ(Page3()->NewDocumentNames(),
              (std::vector<std::string>{batch + "_D1", batch + "_D2"}));
    EXPECT_EQ(Page3()->ReNameType(), 0);
    EXPECT_EQ(Page3()->ReNameFormatString(), quire::kRuleBatchAndOwnName);
}

TEST_F(ExportFixture, FormatBoxRefusesCharactersThatCannotBeInANameAndIsOnlyForUserNaming) {
    Open();
    // The format box stays disabled until user naming (button 1) is chosen.
    EXPECT_FALSE(Page3()->txtReNameFormat->isEnabled());
    Page3()->optReNameType->button(1)->click();
    ASSERT_TRUE(Page3()->txtReNameFormat->isEnabled());
    // Typed key by key: the '?' is dropped from "[a?][#]", and the host receives exactly one
    // message.
    QTest::keyClicks(Page3()->txtReNameFormat, "[a?][#]");
    EXPECT_EQ(Page3()->txtReNameFormat->text(), "[a][#]");
    ASSERT_EQ(home.host.Messages().size(), 1u);
    EXPECT_TRUE(home.host.Last().text.starts_with("以下符号不能作为命名格式!"));
}

TEST_F(ExportFixture, ExportFolderInsideTheBatchIsRefused) {
    Open();
    // out is reassigned after Open. The browse lambda reads it at click time, so Browse returns a
    // folder inside the batch.
    out = home.batch / "Out";
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    Page4()->cmdBrowse->click();
    wizard->cmdNext->click();
    EXPECT_EQ(wizard->Flow().State(), 4);
    EXPECT_TRUE(Page4()->lblError->text().startsWith("导出的文件不能放在文档包的文件夹内："));
    // The refusal keeps the wizard on page 4 and creates no folder.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(wizard->IsCommitSuccess());
}

// A saved setting with one bad part. savePath is joined to the batch folder, so "Out" lies inside
// the batch, while the naming case uses "../../Out" with a refused format instead.
struct DirectCase {
    const char* label;
    int reNameType;
    const char* format;
    const char* savePath;  // relative to the batch when not empty
    const char* message;
};

class DirectRefusalTest : public ExportFixture, public ::testing::WithParamInterface<DirectCase> {};

// Finish checks the saved settings before exporting. It must show one Error message titled 提醒,
// keep the wizard on page 1, and leave only the two TIFFs in the batch folder.
TEST_P(DirectRefusalTest, DirectExportRefusesBadSavedSettings) {
    const DirectCase& c = GetParam();
    quire::CommitSettings s;
    s.ReNameType = c.reNameType;
    s.ReNameFormat = c.format;
    s.SavePath = (home.batch / c.savePath).string() + "/";
    quire::SaveCommitSettings(quire::DataIniPath(), s);
    Open();
    wizard->cmdFinish->click();
    ASSERT_EQ(home.host.Messages().size(), 1u);
    EXPECT_EQ(home.host.Last().text, c.message);
    EXPECT_EQ(home.host.Last().title, "提醒");
    EXPECT_EQ(home.host.Last().icon, quire::MsgIcon::Error);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->Flow().State(), 1);
    EXPECT_EQ(FilesUnder(home.batch), (std::vector<std::string>{"D1.tif", "D2.tif"}));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DirectRefusalTest,
    ::testing::Values(DirectCase{"naming", 1, "[合同]", "../../Out",
                                 "‘导出文档的命名方式’的参数设置有误，因此不能导出！"},
                      DirectCase{"folder_inside_batch", 0, "原文档名", "Out",
                                 "‘导出文档包的目录保存方式’的参数设置有误，因此不能导出！"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
