// The merge wizard on real documents: in selection order, odd/even both
// ways with unequal page counts, and every refusal.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "DocumentFixtures.h"
#include "WizardFixtures.h"
#include "desk/wizards/frmMergeDocumentWizard.h"
#include "desk/wizards/ucMergeDocumentWizard1.h"
#include "desk/wizards/ucMergeDocumentWizard2.h"
#include "desk/wizards/ucMergeDocumentWizard3.h"

namespace {

using namespace wizardtest;

// Each test calls Make before touching the page pointers, which stay null until then; the pages
// belong to the wizard, and the fixture keeps the wizard alive in a unique_ptr.
struct MergeFixture : ::testing::Test {
    BatchHome home;
    std::unique_ptr<frmMergeDocumentWizard> wizard;
    ucMergeDocumentWizard1* page1 = nullptr;
    ucMergeDocumentWizard2* page2 = nullptr;

    // Documents A (pages 101..), E (201..) and C (301..), with the given
    // page counts; then the wizard, which lists them.
    void Make(int a, int e, int c = 0) {
        doctest::WriteNumbered(home.Doc("A"), a, 100);
        doctest::WriteNumbered(home.Doc("E"), e, 200);
        if (c > 0) doctest::WriteNumbered(home.Doc("C"), c, 300);
        // The wizard is built only after the files above exist on disk, so the list it fills from
        // the batch already holds A, E and C.
        wizard = std::make_unique<frmMergeDocumentWizard>();
        page1 = wizard->ucMergeDocumentWizard1_;
        page2 = wizard->ucMergeDocumentWizard2_;
        wizard->show();
    }
    void Choose(const QString& name) {
        // The assert wants exactly one line of that name in lstDocs. A name already moved to the
        // chosen list is gone from it, so choosing it twice fails here. Being inside a helper, the
        // assert ends only Choose, not the calling test.
        const auto found = page1->lstDocs->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // cmdAdd moves the current line of lstDocs, so the line is made current before the click.
        page1->lstDocs->setCurrentItem(found.front());
        page1->cmdAdd->click();
    }
    // The chosen list is read from top to bottom; this is the selection order the merge keeps, as
    // the in_order case's widths show.
    QStringList Chosen() const {
        QStringList names;
        for (int i = 0; i < page1->lstMergeDoc->count(); ++i) {
            names << page1->lstMergeDoc->item(i)->text();
        }
        return names;
    }
};

TEST_F(MergeFixture, ListsTheBatchDocumentsAndMovesThemBetweenTheLists) {
    Make(1, 1, 1);
    EXPECT_EQ(page1->lstDocs->count(), 3);
    Choose("E");
    Choose("A");
    // E was chosen before A and stays first, so the list keeps click order, not the name order of
    // lstDocs.
    EXPECT_EQ(Chosen(), (QStringList{"E", "A"}));
    // The first remaining line is chosen, so "添加>>" can go on at once.
    page1->cmdAdd->click();
    // The third click moves C, the only line left, without any line being made current by hand.
    EXPECT_EQ(Chosen().size(), 3);
    // Row 2 is C and row 0 is then E, which leaves A. Both return to lstDocs, where C comes before
    // E.
    page1->lstMergeDoc->setCurrentRow(2);
    page1->cmdRemove->click();
    page1->lstMergeDoc->setCurrentRow(0);
    page1->cmdRemove->click();
    EXPECT_EQ(Chosen(), QStringList{"A"});
    EXPECT_EQ(page1->lstDocs->count(), 2);
    EXPECT_EQ(page1->lstDocs->item(1)->text(), "E");
}

// a and e are the page counts of A and E. sort is the id of the button in optSortType (0 in order,
// 1 odd/even). back clicks chkMergeDirection. widths are the merged pages, where page k of A is
// 100 + k wide and of E 200 + k.
struct OrderCase {
    const char* label;
    int a, e;
    int sort;
    bool back;
    std::vector<std::uint32_t> widths;
};

class MergeOrderTest : public MergeFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(MergeOrderTest, WritesTheMergedDocumentAndDeletesTheChosenOnes) {
    const OrderCase& c = GetParam();
    Make(c.a, c.e);
    Choose("A");
    Choose("E");
    // The spaces around the name are dropped: the document written is "合并".
    page1->txtNewDocName->setText(" 合并 ");
    ClickNextAndWait(*wizard);
    ASSERT_EQ(wizard->Flow().State(), 2);
    // With exactly two documents chosen, the odd/even order can be picked.
    EXPECT_TRUE(page2->optSortType->button(1)->isEnabled());
    page2->optSortType->button(c.sort)->click();
    if (c.back) page2->chkMergeDirection->click();
    ClickNextAndWait(*wizard);

    EXPECT_TRUE(wizard->MergeSuccess());
    EXPECT_EQ(wizard->ucMergeDocumentWizard3_->lblDesc->text(), "合并文档成功!");
    EXPECT_EQ(home.Documents(), std::vector<std::string>{"合并"});
    EXPECT_EQ(doctest::PageWidths(home.Doc("合并")), c.widths);
    EXPECT_EQ(wizard->cmdNext->text(), "完 成");
}

// odd_even_back_more_backs: A has 101,102 and E taken backwards gives 203,202,201. Pairing them
// gives 101,203,102,202, and E's leftover 201 goes last.
INSTANTIATE_TEST_SUITE_P(
    Orders, MergeOrderTest,
    ::testing::Values(
        OrderCase{"in_order", 2, 3, 0, false, {101, 102, 201, 202, 203}},
        OrderCase{"odd_even_forward", 3, 3, 1, false, {101, 201, 102, 202, 103, 203}},
        OrderCase{"odd_even_back", 3, 3, 1, true, {101, 203, 102, 202, 103, 201}},
        // Pages without a partner follow at the end.
        OrderCase{"odd_even_forward_more_fronts", 3, 2, 1, false, {101, 201, 102, 202, 103}},
        OrderCase{"odd_even_back_more_backs", 2, 3, 1, true, {101, 203, 102, 202, 201}}),
    [](const auto& info) { return std::string(info.param.label); });

// Button 1 is clicked while two documents are chosen. Going back to add C turns the option off and
// SortType falls back to 0, so A, E, C merge in order: 101, 201, 301, 302.
TEST_F(MergeFixture, ThreeDocumentsMergeInOrderEvenAfterOddEvenWasChosen) {
    Make(1, 1, 2);
    Choose("A");
    Choose("E");
    page1->txtNewDocName->setText("M");
    ClickNextAndWait(*wizard);
    page2->optSortType->button(1)->click();
    // "上一步" returns to page 1 with A and E still chosen, so only C is added.
    wizard->cmdPre->click();
    Choose("C");
    ClickNextAndWait(*wizard);
    EXPECT_FALSE(page2->optSortType->button(1)->isEnabled());
    EXPECT_EQ(page2->SortType(), 0);
    ClickNextAndWait(*wizard);
    EXPECT_EQ(doctest::PageWidths(home.Doc("M")), (std::vector<std::uint32_t>{101, 201, 301, 302}));
}

TEST_F(MergeFixture, AFailedMergeKeepsEveryChosenDocument) {
    Make(2, 2);
    Choose("A");
    Choose("E");
    page1->txtNewDocName->setText("M");
    ClickNextAndWait(*wizard);
    // The file goes bad after it was read for the list.
    quire::test::WriteFile(home.Doc("E"), "not a tiff");
    // The second Next runs the merge on the spoiled E. Both sources remain and no "M" is written.
    ClickNextAndWait(*wizard);
    EXPECT_FALSE(wizard->MergeSuccess());
    EXPECT_EQ(wizard->ucMergeDocumentWizard3_->lblDesc->text(), "合并文档失败!");
    EXPECT_EQ(home.Documents(), (std::vector<std::string>{"A", "E"}));
}

// chosen lists the names clicked in order, name goes into txtNewDocName as UTF-8, and message is
// the exact text expected in lblError.
struct RefusalCase {
    const char* label;
    std::vector<const char*> chosen;
    const char* name;
    const char* message;
};

class MergeRefusalTest : public MergeFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Every refusal leaves the flow on state 1, and A, C and E on disk as they were.
TEST_P(MergeRefusalTest, StaysOnTheFirstPage) {
    const RefusalCase& c = GetParam();
    Make(1, 1, 1);
    for (const char* name : c.chosen) Choose(name);
    page1->txtNewDocName->setText(QString::fromUtf8(c.name));
    ClickNextAndWait(*wizard);
    EXPECT_EQ(wizard->Flow().State(), 1);
    EXPECT_EQ(page1->lblError->text(), QString::fromUtf8(c.message));
    EXPECT_EQ(home.Documents(), (std::vector<std::string>{"A", "C", "E"}));
}

// A name of spaces counts as empty. "../M" is refused for its "/". Any name a batch document
// already has is refused, whether that document is chosen (A) or not (C).
INSTANTIATE_TEST_SUITE_P(
    Refusals, MergeRefusalTest,
    ::testing::Values(RefusalCase{"empty_name", {"A", "E"}, "  ", "合并后的文档名不能为空!"},
                      RefusalCase{"one_document", {"A"}, "M", "请至少选择两个要合并的文档!"},
                      RefusalCase{"name_leaves_the_folder",
                                  {"A", "E"},
                                  "../M",
                                  "合并后文档名不能作为文件名!（不能含有“/”，也不能是“.”或“..”）"},
                      RefusalCase{"name_of_a_chosen_document",
                                  {"A", "E"},
                                  "A",
                                  "文档包中已有同名的文档，请换一个合并后文档名：A"},
                      RefusalCase{"name_of_another_document",
                                  {"A", "E"},
                                  "C",
                                  "文档包中已有同名的文档，请换一个合并后文档名：C"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
