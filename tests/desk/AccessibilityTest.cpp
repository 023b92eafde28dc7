// Every control an operator can reach must carry a name that assistive
// tools read: the name the accessibility interface gives, as a screen
// reader on the accessibility bus would get it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "DeskFixtures.h"
#include "desk/FrmMain2.h"
#include "desk/frmAbout.h"
#include "desk/frmGotoPage.h"
#include "desk/frmNewBatch.h"
#include "desk/frmOpenBatch.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "desk/wizards/frmMergeDocumentWizard.h"
#include "desk/wizards/frmSplitDocumentWizard.h"
#include "scan/scanning/ScanView.h"
#include "scan/scanning/frmScanProfile.h"
#include "scan/scanning/frmScannerSetting.h"

using namespace desk::test;

namespace {

bool Interactive(const QWidget* w) {
    // A scroll area's own bars are moved with the area; they are named by
    // their role.
    if (qobject_cast<const QScrollBar*>(w)) return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTabBar*>(w);
}

// "Class objectName" of every interactive control under `root` (itself
// included) that has no accessible name.
QStringList Unnamed(QWidget* root) {
    QStringList unnamed;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!Interactive(w)) continue;
        // A combo box's line edit and popup list speak through the box.
        if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (face && !face->text(QAccessible::Name).trimmed().isEmpty()) continue;
        QString path;
        for (const QObject* o = w; o && o != root; o = o->parent()) {
            path.prepend("/" + QString(o->metaObject()->className()) + ":" + o->objectName());
        }
        unnamed << path;
    }
    return unnamed;
}

TEST(Accessibility, TheMainWindowWithADocumentAndTheScanPanelNamesEveryControl) {
    DeskHome d;
    WriteTiff(d.root / "b1/a.tif", 3);
    FrmMain2 window;
    window.resize(1000, 700);
    window.show();
    DeskGlobals::SetCurrentBatch((d.root / "b1").string());
    window.LoadBatchDocuments();
    ASSERT_EQ(window.ScanView1->PageCount(), 3);
    EXPECT_EQ(Unnamed(&window), QStringList());

    // The scan view's own toolbar and panel, shown.
    window.ScanView1->ShowToolbar(true);
    window.ScanView1->ShowScanProfile(true);
    EXPECT_EQ(Unnamed(window.ScanView1), QStringList());
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(window.ScanView1)->text(QAccessible::Name).isEmpty());
}

TEST(Accessibility, EveryDialogNamesEveryControl) {
    DeskHome d;
    std::filesystem::create_directories(d.root / "b1");
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"frmNewBatch", [] { return std::make_unique<frmNewBatch>(); }},
        {"frmOpenBatch", [] { return std::make_unique<frmOpenBatch>(); }},
        {"frmGotoPage",
         [] {
             auto dialog = std::make_unique<frmGotoPage>();
             dialog->InitForm(12, 3);
             return dialog;
         }},
        {"frmAbout", [] { return std::make_unique<frmAbout>(); }},
        {"frmSplitDocumentWizard", [] { return std::make_unique<frmSplitDocumentWizard>(); }},
        {"frmMergeDocumentWizard", [] { return std::make_unique<frmMergeDocumentWizard>(); }},
        {"frmCommitDocumentWizard", [] { return std::make_unique<frmCommitDocumentWizard>(); }},
        {"frmScannerSetting", [] { return std::make_unique<frmScannerSetting>(); }},
        {"frmScanProfile", [] { return std::make_unique<frmScanProfile>(); }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QWidget> dialog = make();
        dialog->show();
        EXPECT_EQ(Unnamed(dialog.get()), QStringList()) << name;
        EXPECT_FALSE(dialog->windowTitle().isEmpty()) << name;
    }
}

}  // namespace
