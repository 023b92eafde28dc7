// The wizards by keyboard alone, as the end-to-end run on a real display
// drives them: every page starts on its first control and Enter is
// "下一步 >".

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include <QLabel>
#include "DocumentFixtures.h"
#include "WizardFixtures.h"
#include "desk/wizards/frmMergeDocumentWizard.h"
#include "desk/wizards/frmSplitDocumentWizard.h"
#include "desk/wizards/ucMergeDocumentWizard1.h"

namespace {

using namespace wizardtest;

// Sends each key to the window's focused control.
void Keys(QWidget& window, std::initializer_list<Qt::Key> keys) {
    for (Qt::Key key : keys) {
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(target, key);
    }
}

void Show(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(Keyboard, EnterSplitsAtBlankPagesAndEnterAgainCloses) {
    BatchHome home;
    doctest::WriteDocument(home.Doc("S"), {{101}, {102, doctest::PageKind::Blank}, {103}});
    frmSplitDocumentWizard wizard;
    wizard.ImageFullPath(home.Doc("S").string());
    Show(wizard);
    Keys(wizard, {Qt::Key_Return});
    ASSERT_TRUE(WaitUntil([&] { return !wizard.Flow().Running(); }));
    EXPECT_TRUE(wizard.SplitSucess());
    Keys(wizard, {Qt::Key_Return});
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(home.Documents().size(), 3u);
}

TEST(Keyboard, MergeChoosesTheFirstTwoDocumentsAndNamesTheResult) {
    BatchHome home;
    doctest::WriteNumbered(home.Doc("A"), 1, 100);
    doctest::WriteNumbered(home.Doc("E"), 1, 200);
    frmMergeDocumentWizard wizard;
    Show(wizard);
    // Space chooses the list's current line, which the list takes on focus.
    Keys(wizard, {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Space, Qt::Key_Tab,
                  Qt::Key_Tab, Qt::Key_Tab});
    ASSERT_NE(wizard.focusWidget(), nullptr);
    ASSERT_EQ(wizard.focusWidget()->objectName(), "txtNewDocName");
    QTest::keyClicks(wizard.focusWidget(), "M");
    Keys(wizard, {Qt::Key_Return});
    // The chosen documents are read on a worker before page 2 shows.
    ASSERT_TRUE(WaitUntil([&] { return !wizard.Flow().Running(); }));
    ASSERT_EQ(wizard.Flow().State(), 2)
        << wizard.ucMergeDocumentWizard1_->lblError->text().toStdString();
    Keys(wizard, {Qt::Key_Return});
    ASSERT_TRUE(WaitUntil([&] { return !wizard.Flow().Running(); }));
    EXPECT_TRUE(wizard.MergeSuccess());
    Keys(wizard, {Qt::Key_Return});
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(home.Documents(), std::vector<std::string>{"M"});
    EXPECT_EQ(doctest::PageWidths(home.Doc("M")).size(), 2u);
}

}  // namespace
