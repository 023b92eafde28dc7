// The generic driver dialog on the SANE test device, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "scan/scanning/SaneOptionsDialog.h"
#include "support/ScriptedHost.h"

using namespace quire;

namespace {

// One QApplication serves the whole suite, and each test gets a fresh Scanner with an open session
// on the SANE test device; the ScriptedHost's messages are read at the end of the first test to
// check that setting options raised none.
class SaneOptionsDialogTest : public ::testing::Test {
  protected:
    // A QApplication is created only when none exists yet, and QT_QPA_PLATFORM is set to offscreen
    // only when the environment names no platform, so a platform chosen from outside wins.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            // Static because QApplication needs argc and argv to stay valid for as long as it
            // lives, and app_ outlives this function.
            static int argc = 1;
            static char name[] = "test_scanning";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QApplication>(argc, argv);
        }
    }
    // Destroyed here, not among the static objects at exit, where Qt's
    // own state is already gone.
    static void TearDownTestSuite() { app_.reset(); }
    // Every test starts with the device "test:0" selected and its session open, so Options,
    // OptionValue and StartScan work right away.
    void SetUp() override {
        scanner.SelectSource("test:0");
        scanner.OpenSession();
    }
    // Finds the device's option index for an option name, for OptionValue; it returns -1 when the
    // device has no option of that name.
    int Index(const std::string& name) {
        for (const auto& o : scanner.Options())
            if (o.name == name) return o.index;
        return -1;
    }
    static std::unique_ptr<QApplication> app_;
    Scanner scanner;
    test::ScriptedHost host;
};

std::unique_ptr<QApplication> SaneOptionsDialogTest::app_;

// The dialog builds one widget per device option, named after the option. A change goes to the
// device as soon as it is made, without any Apply step.
TEST_F(SaneOptionsDialogTest, ShowsTheDeviceOptionsAndSendsChangesAtOnce) {
    SaneOptionsDialog dialog(scanner);
    auto* mode = dialog.findChild<QComboBox*>("mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->currentText(), "Gray");
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);
    // Checked right after the key press, before the event loop has run, so this holds only if the
    // dialog writes the option to the device synchronously.
    EXPECT_EQ(scanner.OptionValue(Index("mode")), "Color");
    // The form shows the device's state again once the change has settled.
    QTRY_COMPARE(dialog.findChild<QComboBox*>("mode")->currentText(), QString("Color"));

    auto* resolution = dialog.findChild<QDoubleSpinBox*>("resolution");
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->suffix(), " dpi");
    // Selecting everything first makes the typed "150" replace the current value instead of being
    // inserted into it. Return then commits it.
    resolution->selectAll();
    QTest::keyClicks(resolution, "150");
    QTest::keyClick(resolution, Qt::Key_Return);
    EXPECT_EQ(scanner.OptionValue(Index("resolution")), "150");
    EXPECT_TRUE(host.Messages().empty());
}

// Install makes this dialog the driver dialog, and SetShowUI makes StartScan show it. With
// AutoFeed at 0, a confirmed scan is expected to bring one page.
TEST_F(SaneOptionsDialogTest, AScanWithTheDriverDialogWaitsForItsAnswer) {
    SaneOptionsDialog::Install();
    scanner.SetShowUI(true);
    scanner.SetCapability(ScannerCapability::AutoFeed, 0);
    // StartScan blocks in the dialog's modal loop, so the click has to be queued beforehand. The
    // zero-delay timer fires once that loop runs, and by then the dialog is the active modal
    // widget.
    auto answer = [](const char* button) {
        QTimer::singleShot(0, [button] {
            auto* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), "SaneOptionsDialog");
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        });
    };
    answer("cmdScan");
    EXPECT_EQ(scanner.StartScan(nullptr).pages, 1);
    answer("cmdCancel");
    auto cancelled = scanner.StartScan(nullptr);
    EXPECT_EQ(cancelled.pages, 0);
    EXPECT_EQ(cancelled.error, ScanErrorKind::Cancelled);
    // Clears the driver dialog that Install set, so later tests in this process scan without it.
    Scanner::SetDriverDialog(nullptr);
}

}  // namespace
