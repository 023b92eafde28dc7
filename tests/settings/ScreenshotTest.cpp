// Pictures of the two dialogs on a real display, for people to look at:
// run by scripts/screenshots-settings.sh under Xvfb, skipped otherwise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "SettingsFixture.h"
#include "scan/scanning/frmScanProfile.h"
#include "scan/scanning/frmScannerSetting.h"

using settings::test::SettingsFixture;

namespace {

// Grabs the window with ImageMagick's `import` into SHOT_DIR/<name>.
void Grab(QWidget* window, const std::string& name) {
    // Gives the window time to paint before the capture, since qWait keeps processing events while
    // it waits.
    QTest::qWait(300);
    // Builds an ImageMagick `import` command for the window's native id, with the target path in
    // single quotes so spaces in SHOT_DIR stay one argument; it relies on the test having checked
    // SHOT_DIR before calling.
    const std::string command = "import -window " + std::to_string(window->winId()) + " '" +
                                std::getenv("SHOT_DIR") + "/" + name + "'";
    // A non-zero exit status from the shell fails the expectation and prints the command that was
    // run.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

// The DISABLED_ prefix keeps this out of ordinary runs unless disabled tests are asked for.
TEST(ScreenshotTest, DISABLED_TheDialogsWithAPreviewScan) {
    // `import -window` needs an X11 window id, which only the xcb platform gives.
    if (!std::getenv("SHOT_DIR") || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs SHOT_DIR and a display";
    SettingsFixture f;
    quire::Scanner scanner;
    scanner.SelectSource("test:0");
    frmScannerSetting settings(scanner);
    ASSERT_TRUE(settings.Form_Load());
    settings.resize(720, 480);
    settings.show();
    // findText returns -1 when no "75" item exists, and setCurrentIndex(-1) then clears the
    // selection.
    settings.cboResolution->setCurrentIndex(settings.cboResolution->findText("75"));
    settings.cboPageSize->setCurrentIndex(1);
    settings.chkADF->setChecked(false);
    // The spy is made before the click so a PreviewFinished emitted during the click is still
    // caught.
    QSignalSpy finished(&settings, &frmScannerSetting::PreviewFinished);
    QTest::mouseClick(settings.btnTestScan, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    Grab(&settings, "settings-preview.png");
    settings.hide();

    frmScanProfile profile;
    // The zero timer fires only once an event loop runs, here inside the modal dialog that
    // InitModifyForm opens; closing it lets InitModifyForm return, and a failed ASSERT only leaves
    // the lambda.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmScanProfile*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Grab(d, "profile-general.png");
        d->tbsOptions->setCurrentIndex(2);
        Grab(d, "profile-split.png");
        d->close();
    });
    profile.InitModifyForm("新预处理1");
}
