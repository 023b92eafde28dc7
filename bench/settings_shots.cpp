// Not a timing: shows the scanner settings dialog with a preview scan from
// the SANE test device, and the scan profile dialog on its general and split
// tabs, on a real display, and photographs each window with ImageMagick's
// `import`. Run by scripts/screenshots-settings.sh.
// Usage: bench_settings_shots OUTPUT_FOLDER (under an X server).

#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "barcode/LibraryFolder.h"
#include "scan/scanning/frmScanProfile.h"
#include "scan/scanning/frmScannerSetting.h"

namespace fs = std::filesystem;

namespace {

// Shoot waits kSettleMs before every photograph so the window has time to paint, and
// kPreviewTimeoutMs caps the wait for the preview scan at 30 s.
constexpr int kSettleMs = 300;
constexpr int kPreviewTimeoutMs = 30000;

// Runs a nested event loop rather than sleeping, so paint, timer and scanner events keep being
// handled during the wait.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Photographs only the given window by its X window id. Any non-zero status from import counts as
// a failure, including the negative values QProcess::execute gives when import cannot start or
// crashes.
bool Shoot(QWidget* window, const fs::path& file) {
    Wait(kSettleMs);
    const int status = QProcess::execute(
        "import", {"-window", QString::number(window->winId()), QString::fromStdString(file)});
    std::fprintf(stderr, "%s %s\n", status == 0 ? "wrote" : "FAILED", file.c_str());
    return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_settings_shots OUTPUT_FOLDER\n");
        return 2;
    }
    // The last argument 0 keeps a SANE_CONFIG_DIR that is already set in the environment.
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    QApplication app(argc, argv);
    const fs::path out = argv[1];

    char pattern[] = "/tmp/settings_shots.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path home = pattern;
    fs::copy_file(QUIRE_BIN_DIR "/ScannerConfig.xml", home / "ScannerConfig.xml");
    quire::SetLibraryFolder(home);

    bool ok = true;
    {
        quire::Scanner scanner;
        scanner.SelectSource("test:0");
        frmScannerSetting settings(scanner);
        if (!settings.Form_Load()) {
            std::fprintf(stderr, "the settings dialog cannot open\n");
            return 1;
        }
        settings.resize(720, 480);
        settings.show();
        settings.cboResolution->setCurrentIndex(settings.cboResolution->findText("75"));
        settings.cboPageSize->setCurrentIndex(1);
        settings.chkADF->setChecked(false);
        // This loop ends either on PreviewFinished or at the timeout, whichever comes first, so a
        // stalled preview cannot hang the run.
        QEventLoop preview;
        QObject::connect(&settings, &frmScannerSetting::PreviewFinished, &preview,
                         &QEventLoop::quit);
        QTimer::singleShot(kPreviewTimeoutMs, &preview, &QEventLoop::quit);
        settings.btnTestScan->click();
        preview.exec();
        // The page check comes first so Shoot is skipped when the preview produced nothing; the
        // trailing ok keeps any earlier failure.
        ok = settings.PreviewPages() > 0 && Shoot(&settings, out / "settings-preview.png") && ok;
        settings.hide();
    }

    frmScanProfile profile;
    // Queued before InitModifyForm, so it fires inside the event loop that call enters. If no
    // frmScanProfile is the active modal widget at that point, the run fails.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmScanProfile*>(QApplication::activeModalWidget());
        if (!dialog) {
            ok = false;
            return;
        }
        ok = Shoot(dialog, out / "profile-general.png") && ok;
        dialog->tbsOptions->setCurrentIndex(2);
        ok = Shoot(dialog, out / "profile-split.png") && ok;
        // Closing the dialog ends its modal loop, so InitModifyForm returns and cleanup can run.
        dialog->close();
    });
    profile.InitModifyForm("黑白文档");

    // The error_code overload means a failed removal does not throw.
    std::error_code ec;
    fs::remove_all(home, ec);
    return ok ? 0 : 1;
}
