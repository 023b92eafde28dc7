// The split wizard on real documents: each rule through the window, the
// split by hand, and every refusal.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <optional>

#include "DocumentFixtures.h"
#include "WizardFixtures.h"
#include "desk/wizards/frmSplitDocumentWizard.h"
#include "desk/wizards/ucSplitDocumentWizard1.h"
#include "desk/wizards/ucSplitDocumentWizard2.h"
#include "desk/wizards/ucSplitDocumentWizard3.h"
#include "scan/viewing/ThumbStrip.h"
#include "tests/barcode/PatchSheets.h"

namespace {

using doctest::PageKind;
using doctest::PagePlan;
using namespace wizardtest;

// One-letter kinds keep the page tables below on one line.
constexpr auto C = PageKind::Content;
constexpr auto B = PageKind::Blank;

// Page k (1-based) of the source is 100 + k pixels wide.
std::vector<PagePlan> Pages(const std::vector<PageKind>& kinds) {
    // The width encodes the page's place, so a written part can be traced back to its source
    // pages.
    std::vector<PagePlan> pages;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        pages.push_back({static_cast<std::uint32_t>(101 + k), kinds[k]});
    }
    return pages;
}

// The inverse of Pages for expected results: {1, 3, 4} gives {101, 103, 104}.
std::vector<std::uint32_t> Widths(const std::vector<int>& pages) {
    std::vector<std::uint32_t> widths;
    for (int p : pages) widths.push_back(static_cast<std::uint32_t>(100 + p));
    return widths;
}

// Members are built in declaration order. home sets the batch globals before the wizard is
// constructed, and the page pointers read the wizard's members only after it exists.
struct SplitFixture : ::testing::Test {
    BatchHome home;
    frmSplitDocumentWizard wizard;
    ucSplitDocumentWizard1* page1 = wizard.ucSplitDocumentWizard1_;
    ucSplitDocumentWizard2* page2 = wizard.ucSplitDocumentWizard2_;
    ucSplitDocumentWizard3* page3 = wizard.ucSplitDocumentWizard3_;

    void Open(const std::string& id) {
        wizard.ImageFullPath(home.Doc(id).string());
        // "True" makes the barcode rule and its name check box visible, as the hiding test shows.
        wizard.ShowBarcodeSplit("True");
        wizard.show();
    }
    // Rule ids as the tests use them: 0 blank page, 1 page count, 2 barcode, 3 by hand, 4
    // separator sheets.
    void ChooseRule(int rule) { page1->optSplitType->button(rule)->click(); }
    // Every document of the batch but the source, its pages' widths.
    std::vector<std::vector<std::uint32_t>> Parts(const std::string& source) const {
        std::vector<std::vector<std::uint32_t>> parts;
        for (const auto& id : home.Documents()) {
            if (id != source) parts.push_back(doctest::PageWidths(home.Doc(id)));
        }
        return parts;
    }
};

// ---- The three automatic rules

struct RuleCase {
    const char* label;
    int rule;
    std::vector<PageKind> kinds;
    const char* number;
    // Each inner list holds 1-based source page numbers, turned into widths by Widths.
    std::vector<std::vector<int>> parts;  // source pages of each new document
};

class SplitRuleTest : public SplitFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SplitRuleTest, WritesTheNewDocumentsAndKeepsTheSource) {
    const RuleCase& c = GetParam();
    doctest::WriteDocument(home.Doc("S"), Pages(c.kinds));
    const auto sourceBefore = quire::test::ReadFile(home.Doc("S"));
    Open("S");
    ChooseRule(c.rule);
    if (c.rule == 1) {
        // selectAll then typed keys replace the box's default, so the text passes the box's key
        // filtering as a user's would.
        page1->txtNum->selectAll();
        QTest::keyClicks(page1->txtNum, c.number);
    }
    ClickNextAndWait(wizard);

    EXPECT_TRUE(wizard.SplitSucess());
    EXPECT_EQ(page3->lblDesc->text(), "分割文档成功!");
    // After a finished run the progress bar is hidden, its timer stopped, and only "完 成" is
    // enabled.
    EXPECT_FALSE(page3->pBar->isVisible());
    EXPECT_FALSE(page3->Timer1->isActive());
    EXPECT_TRUE(wizard.cmdNext->isEnabled());
    EXPECT_EQ(wizard.cmdNext->text(), "完 成");
    EXPECT_FALSE(wizard.cmdCancle->isEnabled());
    std::vector<std::vector<std::uint32_t>> expected;
    for (const auto& part : c.parts) expected.push_back(Widths(part));
    EXPECT_EQ(Parts("S"), expected);
    // The host deletes the source; the wizard leaves it as it was.
    EXPECT_EQ(quire::test::ReadFile(home.Doc("S")), sourceBefore);
    // A successful run shows no message box through the host.
    EXPECT_TRUE(home.host.Messages().empty());

    // On the run page "完 成" closes the window.
    wizard.cmdNext->click();
    EXPECT_FALSE(wizard.isVisible());
}

// blank: C,B,C,C,B,B,C drops pages 2, 5 and 6. This leaves {1}, {3,4} and {7}, and the empty part
// between 5 and 6 is not written. page_count by 2 over five pages gives {1,2}, {3,4}, {5}. With 10
// over three pages, one part keeps every page, blank page 2 included.
INSTANTIATE_TEST_SUITE_P(
    Rules, SplitRuleTest,
    ::testing::Values(
        // Blank pages go; two in a row leave an empty part that is skipped.
        RuleCase{"blank", 0, {C, B, C, C, B, B, C}, "", {{1}, {3, 4}, {7}}},
        RuleCase{"page_count", 1, {C, C, C, C, C}, "2", {{1, 2}, {3, 4}, {5}}},
        RuleCase{"page_count_larger_than_document", 1, {C, B, C}, "10", {{1, 2, 3}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A blank-page split of a document without content writes nothing: the run
// fails, so the host keeps the source.
TEST_F(SplitFixture, ABlankPageSplitThatWritesNothingFails) {
    // All three pages are blank, so every part is empty and the wizard reports that nothing could
    // be saved.
    doctest::WriteDocument(home.Doc("S"), Pages({B, B, B}));
    const auto sourceBefore = quire::test::ReadFile(home.Doc("S"));
    Open("S");
    ChooseRule(0);
    ClickNextAndWait(wizard);
    EXPECT_FALSE(wizard.SplitSucess());
    EXPECT_EQ(page3->lblDesc->text(), "分割后没有可保存的页，文档未分割!");
    EXPECT_TRUE(Parts("S").empty());
    EXPECT_EQ(quire::test::ReadFile(home.Doc("S")), sourceBefore);
}

TEST_F(SplitFixture, BarcodeRuleStartsADocumentAtEachBarcodePageAndCanNameIt) {
    // Five pages, with pages 3 and 5 counted as barcode pages by the test's own expectations
    // below.
    doctest::WriteBarcodeDocument(home.Doc("S"), 5, {3, 5});
    Open("S");
    ChooseRule(2);
    // With chkBarcodeName checked, the parts starting at a barcode page are named "P-3" and "P-5".
    // P-3 holds pages 3-4 and P-5 holds page 5.
    page1->chkBarcodeName->click();
    ClickNextAndWait(wizard);

    ASSERT_TRUE(wizard.SplitSucess()) << page3->lblDesc->text().toStdString();
    const auto ids = home.Documents();
    ASSERT_EQ(ids.size(), 4u);  // source, pages 1-2, P-3 and P-5
    EXPECT_EQ(ids[1], "P-3");
    EXPECT_EQ(ids[2], "P-5");
    EXPECT_EQ(doctest::PageWidths(home.Doc("P-3")).size(), 2u);
    EXPECT_EQ(doctest::PageWidths(home.Doc("P-5")).size(), 1u);
    // The part from pages 1-2 gets another name, so it sorts first or last; of ids[0] and ids[3],
    // it is the one that is not "S".
    const std::string first = ids[0] == "S" ? ids[3] : ids[0];
    EXPECT_EQ(doctest::PageWidths(home.Doc(first)).size(), 2u);
}

TEST_F(SplitFixture, WithoutTheBarcodeOfferItsRuleAndCheckBoxAreHidden) {
    // The flag is set before show, and setting it again on a shown window makes button 2 visible
    // at once.
    wizard.ShowBarcodeSplit("False");
    wizard.show();
    EXPECT_FALSE(page1->optSplitType->button(2)->isVisible());
    EXPECT_FALSE(page1->chkBarcodeName->isVisible());
    wizard.ShowBarcodeSplit("True");
    EXPECT_TRUE(page1->optSplitType->button(2)->isVisible());
}

TEST_F(SplitFixture, RulePageShowsTheChosenRulesHeadingAndHelp) {
    // No file "S" is written here; the rule page's headings and help do not depend on it.
    Open("S");
    EXPECT_EQ(wizard.lblCaption->text(), "分割选项");
    EXPECT_EQ(wizard.lblDescription->text(), "请选择分割的类型。");
    EXPECT_EQ(page1->lblSplitTitle->text(), "空白页分割描述：");
    ChooseRule(3);
    EXPECT_EQ(page1->lblSplitTitle->text(), "手动分割描述：");
    EXPECT_EQ(page1->lblSplitDesc->text(),
              "用户可以手动指定把影像文档分割成多少个新文档，并可以指定每个新文档包含的页。");
    // The first page has nowhere to go back to.
    EXPECT_FALSE(wizard.cmdPre->isEnabled());
}

TEST_F(SplitFixture, PageCountBoxTakesDigitsOnly) {
    Open("S");
    page1->txtNum->clear();
    // Letters and "-" are not taken, so "1a2-" leaves "12" and PageSplitNum reads 12.
    QTest::keyClicks(page1->txtNum, "1a2-");
    EXPECT_EQ(page1->txtNum->text(), "12");
    EXPECT_EQ(page1->PageSplitNum(), 12);
}

// ---- Refusals on the rule page

struct CountCase {
    const char* label;
    const char* text;
    const char* message;
};

class PageCountRefusalTest : public SplitFixture,
                             public ::testing::WithParamInterface<CountCase> {};

TEST_P(PageCountRefusalTest, StaysOnTheRulePageWithTheReasonInRed) {
    doctest::WriteDocument(home.Doc("S"), Pages({C, C}));
    Open("S");
    ChooseRule(1);
    page1->txtNum->setText(GetParam().text);
    // A plain click is enough, since a refused Next starts no run.
    wizard.cmdNext->click();
    EXPECT_EQ(wizard.Flow().State(), 1);
    EXPECT_EQ(page1->lblError->text(), GetParam().message);
    EXPECT_EQ(home.Documents(), std::vector<std::string>{"S"});
}

// 40000 is set as a whole, with no earlier valid count, and gets the same refusal as 0 and an
// empty box.
INSTANTIATE_TEST_SUITE_P(
    Counts, PageCountRefusalTest,
    ::testing::Values(CountCase{"zero", "0", "选用页数分割时，页数不能为空或少于1!"},
                      CountCase{"empty", "", "选用页数分割时，页数不能为空或少于1!"},
                      // The box showed 40000 while the count stayed at 0.
                      CountCase{"past_16_bits", "40000", "选用页数分割时，页数不能为空或少于1!"}),
    [](const auto& info) { return std::string(info.param.label); });

// 4000 first leaves a valid count behind. Going on to 40000 must then show the 32767 ceiling
// rather than split by 4000.
TEST_F(SplitFixture, CountPastSixteenBitsIsRefusedRatherThanSplitByAnEarlierNumber) {
    doctest::WriteDocument(home.Doc("S"), Pages({C, C}));
    Open("S");
    ChooseRule(1);
    page1->txtNum->setText("4000");
    page1->txtNum->setText("40000");
    wizard.cmdNext->click();
    EXPECT_EQ(wizard.Flow().State(), 1);
    EXPECT_EQ(page1->lblError->text(), "页数不能大于32767!");
}

// ---- Separator sheets

// Text pages with separator sheets between them: Patch T, Patch 2 and
// Patch 3, the last fed upside down.
void WriteSeparatedDocument(const std::filesystem::path& file) {
    // Seven pages: text, Patch T, text, Patch 2, text, Patch 3, text.
    constexpr int dpi = 150;
    const std::optional<PatchType> sheets[] = {
        std::nullopt, PatchType::PatchT, std::nullopt, PatchType::Patch2,
        std::nullopt, PatchType::Patch3, std::nullopt};
    // "w" starts the file with the first page; every later page uses "a" and is added as a further
    // page of the same TIFF.
    const char* mode = "w";
    for (const auto& patch : sheets) {
        barcodepages::PixPtr page =
            patch ? patchsheets::MakeSheet(*patch, dpi) : barcodepages::MakeA4Page(dpi);
        // pixRotateOrth turns by quarter turns, so 2 turns the Patch 3 sheet by 180 degrees. A
        // nullopt page compares unequal to Patch3 and is not turned.
        barcodepages::PixPtr turned(pixRotateOrth(page.get(), patch == PatchType::Patch3 ? 2 : 0));
        // G4 compression takes only 1-bit images, hence the threshold before writing.
        barcodepages::PixPtr bits(pixThresholdToBinary(turned.get(), 128));
        pixSetResolution(bits.get(), dpi, dpi);
        ASSERT_EQ(pixWriteTiff(file.c_str(), bits.get(), IFF_TIFF_G4, mode), 0);
        mode = "a";
    }
}

// Patch T and Patch 3 still split, and their sheets are dropped: {text 1}, {text 3, Patch 2 sheet,
// text 5}, {text 7}. The unchosen Patch 2 sheet stays as an ordinary page, giving sizes 1, 3, 1.
TEST_F(SplitFixture, SeparatorRuleSplitsAtTheChosenPatchCodesAndCanLeaveTheSheetsOut) {
    WriteSeparatedDocument(home.Doc("S"));
    Open("S");
    ChooseRule(4);
    EXPECT_EQ(page1->lblSplitTitle->text(), "分隔页分割描述：");
    page1->chkPatch2->click();  // Patch 2 now marks no new document
    page1->chkRemoveSeparator->click();
    ClickNextAndWait(wizard);

    ASSERT_TRUE(wizard.SplitSucess()) << page3->lblDesc->text().toStdString();
    std::vector<std::size_t> sizes;
    for (const auto& part : Parts("S")) sizes.push_back(part.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 3, 1}));
}

TEST_F(SplitFixture, SeparatorRuleWithoutAChosenPatchCodeIsRefused) {
    doctest::WriteDocument(home.Doc("S"), Pages({C, C}));
    Open("S");
    ChooseRule(4);
    // All three patch codes start checked, so one click each leaves none chosen.
    for (QCheckBox* check : {page1->chkPatchT, page1->chkPatch2, page1->chkPatch3}) check->click();
    wizard.cmdNext->click();
    EXPECT_EQ(wizard.Flow().State(), 1);
    EXPECT_EQ(page1->lblError->text(), "选用分隔页分割时，请至少选择一种分隔页!");
}

// ---- Split by hand

struct ManualFixture : SplitFixture {
    // The split by hand goes from the rule page straight to the list page (state 2) and starts no
    // run, so a plain click is used and the state is checked at once.
    void SetUp() override {
        doctest::WriteDocument(home.Doc("S"), Pages({C, C, C, C}));
        Open("S");
        ChooseRule(3);
        wizard.cmdNext->click();
        ASSERT_EQ(wizard.Flow().State(), 2);
    }
    // cmdAdd reads both boxes. On success it lists the line and clears the name box; on refusal it
    // reports through the host.
    void AddLine(const QString& name, const QString& pages) {
        page2->txtNewDocName->setText(name);
        page2->txtPage->setText(pages);
        page2->cmdAdd->click();
    }
};

TEST_F(ManualFixture, ListPageShowsTheDocumentsThumbnails) {
    EXPECT_EQ(wizard.lblCaption->text(), "手工分割选项");
    EXPECT_EQ(page2->ImagThumb->ItemCount(), 4);
    EXPECT_EQ(page2->ImagThumb->Caption(3), "3");
    EXPECT_TRUE(wizard.cmdPre->isEnabled());
}

TEST_F(ManualFixture, LinesBecomeDocumentsOfTheNamedPages) {
    // The spaces around the name go, and the list line shows the name with its pages in brackets.
    AddLine(" 合同 ", "1,3,4");
    AddLine("附件", "2");
    ASSERT_EQ(page2->lstNewDocuments->count(), 2);
    EXPECT_EQ(page2->lstNewDocuments->item(0)->text(), "合同(1,3,4)");
    EXPECT_TRUE(page2->txtNewDocName->text().isEmpty());
    ClickNextAndWait(wizard);

    ASSERT_TRUE(wizard.SplitSucess()) << page3->lblDesc->text().toStdString();
    EXPECT_EQ(doctest::PageWidths(home.Doc("合同")), Widths({1, 3, 4}));
    EXPECT_EQ(doctest::PageWidths(home.Doc("附件")), Widths({2}));
}

// Pages 1, 3 and 4 go nowhere, and the batch holds only D2 beside the source.
TEST_F(ManualFixture, OneLineTakesOnlyItsPages) {
    AddLine("D2", "2");
    ClickNextAndWait(wizard);
    ASSERT_TRUE(wizard.SplitSucess());
    EXPECT_EQ(home.Documents(), (std::vector<std::string>{"D2", "S"}));
    EXPECT_EQ(doctest::PageWidths(home.Doc("D2")), Widths({2}));
}

TEST_F(ManualFixture, DeleteRemovesTheSelectedLine) {
    AddLine("甲", "1");
    AddLine("乙", "2");
    page2->lstNewDocuments->setCurrentRow(0);
    page2->cmdDelete->click();
    ASSERT_EQ(page2->lstNewDocuments->count(), 1);
    EXPECT_EQ(page2->lstNewDocuments->item(0)->text(), "乙(2)");
}

TEST_F(ManualFixture, SystemNameFillsAFreshIdentifier) {
    page2->cmdSystemName->click();
    EXPECT_TRUE(page2->txtNewDocName->text().startsWith('D'));
    EXPECT_GE(page2->txtNewDocName->text().size(), 14);
}

TEST_F(ManualFixture, AMissingPageFailsTheRunAndLeavesTheBatchAsItWas) {
    AddLine("甲", "1,2");
    // The source has four pages, so page 9 makes the second document fail after 甲 was written.
    AddLine("乙", "3,9");
    ClickNextAndWait(wizard);
    EXPECT_FALSE(wizard.SplitSucess());
    EXPECT_EQ(page3->lblDesc->text(), "分割文档失败!");
    // The first document was written before the second failed; it went
    // again, so a second try does not meet it.
    EXPECT_EQ(home.Documents(), std::vector<std::string>{"S"});
    // Next stays enabled on the failed run page, so the window can still be finished.
    EXPECT_TRUE(wizard.cmdNext->isEnabled());
}

TEST_F(ManualFixture, EmptyListKeepsTheListPage) {
    // With no lines the flow stays on state 2 and the reason shows in lblHelp.
    wizard.cmdNext->click();
    EXPECT_EQ(wizard.Flow().State(), 2);
    EXPECT_EQ(page2->lblHelp->text(), "请创建要分割的文档项!");
}

TEST_F(ManualFixture, BackReturnsToTheRulePageWithTheChoicesKept) {
    wizard.cmdPre->click();
    EXPECT_EQ(wizard.Flow().State(), 1);
    EXPECT_TRUE(page1->isVisible());
    // The rule chosen before "下一步 >" is still selected on return.
    EXPECT_EQ(page1->SplitType(), 3);
    EXPECT_TRUE(page1->optSplitType->button(3)->isChecked());
}

// focused is the objectName of the box that takes focus after the refusal, so the user lands on
// the field at fault.
struct LineCase {
    const char* label;
    const char* name;
    const char* pages;
    const char* message;
    const char* focused;
};

class ManualRefusalTest : public ManualFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ManualRefusalTest, AddRefusesTheLine) {
    const LineCase& c = GetParam();
    // A first line 甲 is already listed, so name_already_listed has a line to meet. The count
    // staying at 1 proves the second line was not added.
    AddLine("甲", "1");
    AddLine(QString::fromUtf8(c.name), QString::fromUtf8(c.pages));
    EXPECT_EQ(page2->lstNewDocuments->count(), 1);
    ASSERT_FALSE(home.host.Messages().empty());
    EXPECT_EQ(home.host.Last().text, c.message);
    EXPECT_EQ(home.host.Last().title, "分割文档");
    EXPECT_EQ(home.host.Last().icon, quire::MsgIcon::Error);
    ASSERT_NE(wizard.focusWidget(), nullptr);
    EXPECT_EQ(wizard.focusWidget()->objectName(), c.focused);
}

// Names are checked after trimming: spaces alone are empty, and "/", "." and ".." cannot be file
// names. A batch document's name (S) and a name already in the list (甲) are refused with different
// texts.
INSTANTIATE_TEST_SUITE_P(
    Lines, ManualRefusalTest,
    ::testing::Values(
        LineCase{"empty_name", "  ", "1", "文档名不能为空!", "txtNewDocName"},
        LineCase{"empty_pages", "乙", " ", "文档所包含的页码不能为空!", "txtPage"},
        LineCase{"name_with_slash", "../乙", "2",
                 "文档名不能作为文件名!（不能含有“/”，也不能是“.”或“..”）", "txtNewDocName"},
        LineCase{"dot_dot", "..", "2", "文档名不能作为文件名!（不能含有“/”，也不能是“.”或“..”）",
                 "txtNewDocName"},
        LineCase{"name_of_the_source", "S", "2", "文档包中已有同名的文档：S", "txtNewDocName"},
        LineCase{"name_already_listed", "甲", "2", "列表中已有同名的文档项：甲", "txtNewDocName"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- While the run is in progress

TEST_F(SplitFixture, ClosingIsRefusedWhileTheRunIsInProgress) {
    // 200 pages split by 7 give 28 parts of 7 (196 pages) and one of 4, so 29 new documents beside
    // the source.
    doctest::WriteNumbered(home.Doc("S"), 200);
    Open("S");
    ChooseRule(1);
    page1->txtNum->setText("7");
    // A plain click, not ClickNextAndWait, so the run is still going for the checks that follow.
    wizard.cmdNext->click();
    ASSERT_TRUE(wizard.Flow().Running());
    EXPECT_TRUE(page3->pBar->isVisible());
    EXPECT_TRUE(page3->Timer1->isActive());
    EXPECT_EQ(page3->Timer1->interval(), 30);
    EXPECT_FALSE(wizard.cmdNext->isEnabled());
    // close and reject are each refused with a message, hence the two host messages.
    wizard.close();
    wizard.reject();
    EXPECT_TRUE(wizard.isVisible());
    ASSERT_EQ(home.host.Messages().size(), 2u);
    EXPECT_EQ(home.host.Last().text, "向导正在处理文档，请等待处理完成后再关闭。");
    EXPECT_EQ(home.host.Last().title, "分割文档向导");

    ASSERT_TRUE(WaitUntil([&] { return !wizard.Flow().Running(); }));
    EXPECT_TRUE(wizard.SplitSucess());
    EXPECT_EQ(home.Documents().size(), 1u + 29u);
    // Once the run has ended, the same close goes through.
    wizard.close();
    EXPECT_FALSE(wizard.isVisible());
}

}  // namespace
