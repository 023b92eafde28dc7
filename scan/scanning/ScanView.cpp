/*
 * Builds the embeddable scan view: a document toolbar, a scan panel and the page viewer
 * ImageView1, all placed from a twips layout of the window size. Toolbar actions go through
 * OnToolbar into the common command slot and then RunToolbarKey, which dispatches on the action's
 * key. Document commands are refused and logged while IsScanning is true; otherwise they act on
 * the viewer and then refresh which toolbar actions are enabled, based on the shown page count.
 * The constructor builds the page sink, the scan session and the scan runner in that order, each
 * referring to the one before. The destructor waits for the scanner job and drops the runner
 * before closing the scanner session.
 */
#include "scan/scanning/ScanView.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <filesystem>

#include "barcode/LibraryFolder.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/scanning/SaneOptionsDialog.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/scanning/ScanSession.h"
#include "scan/scanning/ScanViewRules.h"
#include "scan/scanning/ScanViewSink.h"
#include "scan/scanning/ScannerChoice.h"
#include "scan/scanning/SelectScannerDialog.h"
#include "scan/store/DocumentReservation.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/HostSlot.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/ViewGeometry.h"

namespace fs = std::filesystem;
using namespace quire::scanview;

namespace {

// Where the image file dialog opens: first beside the shipped sample
// images, then wherever the operator last chose a file.
QString& DialogFolder() {
    // A function-local static, so the sample folder is computed once on first use and is then
    // overwritten by AskImageFileWithDialog; lexically_normal folds the ".." steps as text,
    // without touching the disk.
    static QString folder = QString::fromStdString(
        (quire::LibraryFolder() / "../../../../../../Common/Images/").lexically_normal().string());
    return folder;
}

// Opens the file dialog in DialogFolder; a cancelled dialog returns an empty string, which the
// callers treat as cancelled.
std::string AskImageFileWithDialog(QWidget* parent) {
    const QString file =
        QFileDialog::getOpenFileName(parent, QString::fromUtf8(kImportDialogTitle), DialogFolder(),
                                     QString::fromStdString(ImportDialogFilter()));
    // Only a chosen file moves the remembered folder, to that file's own directory.
    if (!file.isEmpty()) DialogFolder() = QFileInfo(file).absolutePath();
    return file.toStdString();
}

// Maps a toolbar key to a theme icon, with the style's standard pixmap used when the theme has
// none; an unknown key yields a null icon.
QIcon KeyIcon(const QStyle* style, const std::string& key) {
    struct Entry {
        const char* key;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Entry kIcons[] = {
        {"SelectScanner", "scanner", QStyle::SP_ComputerIcon},
        {"ScannerConfig", "document-properties", QStyle::SP_FileDialogDetailedView},
        {"AppendPageFromScan", "go-bottom", QStyle::SP_ArrowDown},
        {"InsertPageFromScan", "go-jump", QStyle::SP_ArrowRight},
        {"AppendPageFromFile", "document-open", QStyle::SP_DialogOpenButton},
        {"InsertPageFromFile", "document-import", QStyle::SP_FileDialogStart},
        {"DeletePage", "edit-delete", QStyle::SP_TrashIcon},
        {"Print", "document-print", QStyle::SP_DialogSaveButton},
    };
    for (const Entry& entry : kIcons)
        if (key == entry.key)
            return QIcon::fromTheme(entry.theme, style->standardIcon(entry.fallback));
    return {};
}

// The shipped test scanner is offered beside the system's own, once per
// process and before the first scanner call.
void OfferTestScannerOnce() {
    // Static initialisation runs the lambda once per process, and C++ makes it thread-safe; every
    // later ScanView skips the offer.
    static const bool offered = [] {
        quire::OfferShippedTestScanner(quire::LibraryFolder());
        return true;
    }();
    (void)offered;
}

}  // namespace

ScanView::ScanView(QWidget* parent) : QWidget(parent) {
    setObjectName("ScanView1");
    setAccessibleName(QStringLiteral("扫描视图"));
    OfferTestScannerOnce();
    // The scanner keeps its chosen device in this file under the library folder.
    TwainPRO1.RememberChoiceIn(quire::LibraryFolder() / quire::kScannerChoiceFile);
    AskImageFile = AskImageFileWithDialog;
    SaneOptionsDialog::Install(this);

    ImageView1 = new ImageView(this);
    ImageView1->setObjectName("ImageView1");
    connect(ImageView1, &ImageView::SelectedPageNumEvent, this, &ScanView::SelectedPageNumEvent);

    // The session holds the sink and the runner holds the scanner and the session, so they are
    // built in this order; they are declared in the same order, so they are destroyed in reverse.
    sink_ = std::make_unique<PageSink>(*this);
    session_ = std::make_unique<quire::ScanSession>(*sink_);
    session_->AskBacksLater = true;
    runner_ = std::make_unique<quire::ScanRunner>(TwainPRO1, *session_);
    // Each change of the runner's page counter updates the status label and is passed on to the
    // host as ScanPageCounterEvent.
    connect(runner_.get(), &quire::ScanRunner::pageCounterChanged, this, [this](int pages) {
        lblScanStatus->setText(QString::fromStdString(ScanCounterText(pages, true)));
        emit ScanPageCounterEvent(pages);
    });
    connect(runner_.get(), &quire::ScanRunner::finished, this, &ScanView::OnScanRunEnded);
    // The driver's dialog opens without a loop of its own; the scan starts
    // when the operator presses 扫描.
    runner_->OpenDriverDialog = [this](quire::Scanner& scanner, std::function<void(bool)> closed) {
        SaneOptionsDialog::Open(scanner, this, std::move(closed));
    };

    // The toolbar and panel must exist before their visibility is set; both flags default to
    // false, so both start hidden until the host shows them.
    BuildToolbar();
    BuildPanel();
    tlDoc->setVisible(showToolbar_);
    fraScanProfile->setVisible(showScanProfile_);
    RefreshToolbar();
    ReloadProfiles(false);
    DoLayout();
}

ScanView::~ScanView() {
    // The workers go before the session and the scanner they use.
    scannerJob_.waitForFinished();
    runner_.reset();
    TwainPRO1.CloseSession();
}

std::string ScanView::RootPath() const { return quire::GetDocumentRoot(); }

void ScanView::RootPath(const std::string& sRootPath) { quire::SetDocumentRoot(sRootPath); }

// ---- Toolbar and layout

void ScanView::BuildToolbar() {
    tlDoc = new QToolBar(this);
    tlDoc->setObjectName("tlDoc");
    tlDoc->setAccessibleName(QStringLiteral("文档工具栏"));
    tlDoc->setMovable(false);
    tlDoc->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // One action per DocToolbarKeys entry. Its object name is the key, which RefreshToolbar later
    // feeds to DocToolbarKeyEnabled; the button behind it is named "btn" plus the key.
    for (const DocToolbarKey& entry : DocToolbarKeys()) {
        const QString tip = QString::fromUtf8(entry.tooltip);
        auto* action = new QAction(KeyIcon(style(), entry.key), tip, tlDoc);
        action->setObjectName(entry.key);
        action->setToolTip(tip);
        tlDoc->addAction(action);
        if (QWidget* button = tlDoc->widgetForAction(action)) {
            button->setObjectName(QStringLiteral("btn") + entry.key);
            button->setAccessibleName(tip);
        }
        // The key is copied into a std::string held by the lambda, so the connection keeps its own
        // copy for every later trigger.
        const std::string key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { OnToolbar(key); });
    }
}

void ScanView::OnToolbar(const std::string& key) {
    quire::RunCommandSlot(quire::ControlTag("ScanView"), quire::kScanTitle, key,
                          [&] { RunToolbarKey(key); });
}

// Dispatches on the key string; an unknown key does nothing. The scan keys set scanMode_ to 2
// (append) or 3 (insert) and open the scan panel.
void ScanView::RunToolbarKey(const std::string& key) {
    if (key == "SelectScanner") {
        SelectScanner();
    } else if (key == "ScannerConfig") {
        ScannerConfig();
    } else if (key == "AppendPageFromScan") {
        AppendPageFromScan();
        scanMode_ = 2;
        ShowScanProfile(true);
    } else if (key == "InsertPageFromScan") {
        scanMode_ = 3;
        ShowScanProfile(true);
    } else if (key == "AppendPageFromFile") {
        AppendPageFromFile();
    } else if (key == "InsertPageFromFile") {
        InsertPageFromFile();
    } else if (key == "DeletePage") {
        DeletePage();
    } else if (key == "Print") {
        ImagePrint();
    }
}

// Counts 0 whenever the viewer holds no current document, whatever PageCount reports.
int ScanView::ShownPages() const {
    return ImageView1->CurrentDocument() ? ImageView1->PageCount() : 0;
}

// Each action is enabled from its key, the shown page count and the scanning state; the panel's
// scan buttons are refreshed after it.
void ScanView::RefreshToolbar() {
    const int pages = ShownPages();
    for (QAction* action : tlDoc->actions())
        action->setEnabled(
            DocToolbarKeyEnabled(action->objectName().toStdString(), pages, IsScanning()));
    SetScanButtons();
}

// The widget size is turned into twips with the logical DPI of each axis, laid out, then turned
// back into pixels. At the usual 1440 twips per inch and 96 DPI, an 800 px width becomes about
// 12000 twips.
void ScanView::DoLayout() {
    const double dx = logicalDpiX();
    const double dy = logicalDpiY();
    using quire::viewing::PixelsToTwips;
    using quire::viewing::TwipsToPixels;
    const int barHeight = tlDoc->sizeHint().height();
    const ScanViewLayout l = LayoutScanView(
        static_cast<int>(PixelsToTwips(width(), dx)), static_cast<int>(PixelsToTwips(height(), dy)),
        showToolbar_, static_cast<int>(PixelsToTwips(barHeight, dy)), showScanProfile_);
    const auto place = [&](QWidget* w, const TwipsBox& r) {
        w->setGeometry(TwipsToPixels(r.left, dx), TwipsToPixels(r.top, dy),
                       TwipsToPixels(r.width, dx), TwipsToPixels(r.height, dy));
    };
    // The toolbar is placed directly in pixels, full width at the top, at its own size-hint
    // height; the layout only gets that height so it can put the panel and viewer below it.
    if (showToolbar_) tlDoc->setGeometry(0, 0, width(), barHeight);
    if (showScanProfile_) place(fraScanProfile, l.panel);
    place(ImageView1, l.viewer);
}

void ScanView::resizeEvent(QResizeEvent*) { DoLayout(); }

void ScanView::Refresh() {
    DoLayout();
    ImageView1->Refresh();
}

void ScanView::ShowToolbar(bool bShow) {
    showToolbar_ = bShow;
    tlDoc->setVisible(bShow);
    DoLayout();
}

// ---- Document commands

bool ScanView::RefusedWhileScanning(const char* member) const {
    if (!IsScanning()) return false;
    WriteLog(std::string(member) + "-Err:a scan is running", quire::ControlTag("ScanView"));
    return true;
}

// step records progress for the error log: 0 while asking for the file, 1 while reserving and
// saving, 2 while loading, 3 once done. Any exception is logged with its description and the step
// reached, and the command returns false.
bool ScanView::ImportDocument() {
    if (RefusedWhileScanning("ImportDocument")) return false;
    scanMode_ = 0;
    int step = 0;
    try {
        const std::string file = CleanDialogAnswer(AskImageFile(this));
        if (file.empty()) return false;
        step = 1;
        quire::DocumentReservation name = quire::ReserveNewDocumentID();
        documentId_ = name.Id();
        imageFullPath_ = name.Path();
        ImageInstance image, second, insert;
        // Writes the chosen file as an image at the reserved path; the three ImageInstance objects
        // are passed as its working images.
        if (!mdlImageProcess::SaveAsImage(image, second, insert, file, imageFullPath_, true)) {
            quire::MsgBox("导入文档失败!", quire::kScanTitle, quire::MsgIcon::Error);
            return false;
        }
        // Keep is reached only after a successful save; the early return and any exception leave
        // the reservation unkept.
        name.Keep();
        step = 2;
        LoadImage(imageFullPath_);
        step = 3;
        return true;
    } catch (...) {
        WriteLog("ImportDocument-Err:" + quire::DescribeCurrentException() +
                     " ErrIndex = " + std::to_string(step),
                 quire::ControlTag("ScanView"));
        return false;
    }
}

// Hides the toolbar without changing showToolbar_, so DoLayout still leaves room for it. Unlike
// LoadImage, imageFullPath_ is left as it was.
void ScanView::ViewDocument(const std::string& sFilePath) {
    if (RefusedWhileScanning("ViewDocument")) return;
    scanMode_ = 0;
    quire::ControlGuarded("ScanView", "ViewDocument", true, [&] {
        ImageView1->LoadImage(sFilePath);
        tlDoc->setVisible(false);
        return true;
    });
}

// Records the path as imageFullPath_ and refreshes the toolbar. scanMode_ is left as it was,
// unlike the other file commands.
void ScanView::LoadImage(const std::string& sFileName) {
    if (RefusedWhileScanning("LoadImage")) return;
    quire::ControlGuarded("ScanView", "LoadImage", true, [&] {
        ImageView1->LoadImage(sFileName);
        imageFullPath_ = sFileName;
        RefreshToolbar();
        return true;
    });
}

// Shared by append and insert. A cancelled dialog or a missing file still returns true to the
// guard; the missing file is only reported in a message box.
void ScanView::PutPageFromFile(bool append) {
    const char* member = append ? "AppendPageFromFile" : "InsertPageFromFile";
    if (RefusedWhileScanning(member)) return;
    scanMode_ = 0;
    quire::ControlGuarded("ScanView", member, true, [&] {
        const std::string file = CleanDialogAnswer(AskImageFile(this));
        if (file.empty()) return true;
        std::error_code ec;
        // The error_code overload does not throw; a path that cannot be checked counts as missing.
        if (!fs::is_regular_file(file, ec)) {
            quire::MsgBox(append ? "要追加的页文件不存在!" : "要插入的页文件不存在!",
                          quire::kScanTitle, quire::MsgIcon::Error);
            return true;
        }
        const bool put = append ? ImageView1->AppendPage(file) : ImageView1->InsertIntoPage(file);
        if (!put)
            quire::MsgBox(append ? "追加页失败！" : "插入页失败！", quire::kScanTitle,
                          quire::MsgIcon::Error);
        // Runs even after a failed put, so the toolbar matches the page count the viewer actually
        // holds.
        RefreshToolbar();
        return true;
    });
}

void ScanView::InsertPageFromFile() { PutPageFromFile(false); }
void ScanView::AppendPageFromFile() { PutPageFromFile(true); }

void ScanView::DeletePage() {
    if (RefusedWhileScanning("DeletePage")) return;
    ImageView1->DeletePage();
    RefreshToolbar();
}

void ScanView::ClearAll() {
    if (RefusedWhileScanning("ClearAll")) return;
    ImageView1->ClearAll();
    RefreshToolbar();
}

// Page 1 and PageCount bound the selection; GotoPage passes its number to the viewer unchecked.
void ScanView::FristPage() { ImageView1->SelectPage(1); }
void ScanView::PrePage() { ImageView1->PrePage(); }
void ScanView::NextPage() { ImageView1->NextPage(); }
void ScanView::LastPage() { ImageView1->SelectPage(ImageView1->PageCount()); }
void ScanView::GotoPage(int iPageNum) { ImageView1->SelectPage(iPageNum); }
void ScanView::Rotate(int iRotateValue) { ImageView1->Rotate(iRotateValue); }
void ScanView::Deskew(bool bSave) { ImageView1->Deskew(bSave); }
void ScanView::Despeckle(bool bSave) { ImageView1->Despeckle(bSave); }
void ScanView::AutoOrient(bool bSave) { ImageView1->AutoOrient(bSave); }
void ScanView::AutoClearBlack(bool bSave, double sBlackRate) {
    ImageView1->AutoClearBlack(bSave, sBlackRate);
}
void ScanView::ZoomToFit(int eType) { ImageView1->ZoomToFit(eType); }
void ScanView::ImagePrint(std::function<void()> finished) {
    ImageView1->PrintImage(std::move(finished));
}
bool ScanView::SaveAsFirstImageThumb(const std::string& sSaveFilePath) {
    return ImageView1->SaveAsFirstImageThumb(sSaveFilePath);
}

void ScanView::ScanForScanProfile() { ShowScanProfile(true); }

void ScanView::Terminate() {
    // A running scan ends first, keeping the pages received; the command's
    // end then lets go of the scanner and the viewer.
    if (IsScanning()) {
        // CancelScan only asks the scan to stop, so this returns before anything is released;
        // FinishTerminate clears the flag again.
        terminateAfterCommand_ = true;
        CancelScan();
        return;
    }
    FinishTerminate();
}

// Order matters: the scanner job is finished before its session closes, and the viewer is emptied
// and released before Terminated tells the host.
void ScanView::FinishTerminate() {
    terminateAfterCommand_ = false;
    // A lookup under way ends first: it uses the session closed here.
    scannerJob_.waitForFinished();
    TwainPRO1.CloseSession();
    ImageView1->ClearAll();
    ImageView1->Terminate();
    emit Terminated();
}

// ---- Properties passed to the viewer

bool ScanView::WillSaveTifDB() const { return ImageView1->WillSaveTifDB; }
// These setters write the viewer's fields directly, so a change takes effect from the viewer's
// next use of them.
void ScanView::WillSaveTifDB(bool b) { ImageView1->WillSaveTifDB = b; }
bool ScanView::AnalyseBlankPageForTifDB() const { return ImageView1->AnalyseBlankPageForTifDB; }
void ScanView::AnalyseBlankPageForTifDB(bool b) { ImageView1->AnalyseBlankPageForTifDB = b; }
bool ScanView::AnalyseBarcodeForTifDB() const { return ImageView1->AnalyseBarcodeForTifDB; }
void ScanView::AnalyseBarcodeForTifDB(bool b) { ImageView1->AnalyseBarcodeForTifDB = b; }
bool ScanView::IsAppendAllPage() const { return ImageView1->IsAppendAllPage; }
void ScanView::IsAppendAllPage(bool b) { ImageView1->IsAppendAllPage = b; }
bool ScanView::IsInsertAllPage() const { return ImageView1->IsInsertAllPage; }
void ScanView::IsInsertAllPage(bool b) { ImageView1->IsInsertAllPage = b; }
bool ScanView::ShowThumb() const { return ImageView1->ShowThumb(); }
void ScanView::ShowThumb(bool bShow) { ImageView1->ShowThumb(bShow); }
float ScanView::ZoomFactor() const { return ImageView1->ZoomFactor(); }
void ScanView::ZoomFactor(float value) { ImageView1->ZoomFactor(value); }
bool ScanView::IsShowSingleEvenPageView() const { return ImageView1->IsShowSingleEvenPageView(); }
void ScanView::IsShowSingleEvenPageView(bool bShow) { ImageView1->IsShowSingleEvenPageView(bShow); }

int ScanView::PageCount() const { return ImageView1->PageCount(); }
// A negative selection from the viewer is clamped to 0, the workstation's "no page".
int ScanView::SelectedPageNum() const { return std::max(0, ImageView1->SelectedPageNum()); }
