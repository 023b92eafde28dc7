/*
 * A modal dialog that edits the scanner options kept in the library's configuration file and can
 * run a preview scan. Build creates the widgets once; Form_Load, run a single time from exec or
 * showEvent, reads the file, asks the scanner which capabilities it supports, then fills the
 * controls from the stored options. OnTestScan applies the form to the scanner and scans on a
 * worker thread, which posts each page and the final outcome back to the GUI thread tagged with a
 * run number. StopPreview, reject and OnAllSave end that thread before the dialog closes.
 */
#include "scan/scanning/frmScannerSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include "barcode/LibraryFolder.h"
#include "scan/scanning/ScannerConfigFile.h"
#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/store/Host.h"
#include "scan/store/WriteLog.h"
#include "scan/viewing/DibImage.h"

namespace {

// Used both as the window title and as the caption of every message box the dialog shows.
const char* const kCaption = "扫描设置";
// LoadScannerProFile selects the stored resolution by exact text, so a stored value not in this
// list leaves the box blank.
const char* const kResolutions[] = {"50", "75", "100", "150", "200", "300", "600", "1200"};

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The exception text is appended straight after the prefix, e.g. "Form_Load-Err:" followed by
// what().
void Log(const std::string& prefix, const std::exception& e) {
    WriteLog(prefix + e.what(), quire::kScanTitle);
}

void ShowError(const std::string& text, quire::MsgIcon icon = quire::MsgIcon::Error) {
    quire::MsgBox(text, kCaption, icon);
}

// Returns the widget it was given, so a widget can be created, named and stored in one expression;
// an empty accessible name leaves the widget's own.
template <class W>
W* Named(W* widget, const char* name, const QString& accessible = {}) {
    widget->setObjectName(QString::fromUtf8(name));
    if (!accessible.isEmpty()) widget->setAccessibleName(accessible);
    return widget;
}

// A labelled box in a grid row; the box carries the label's text as its
// accessible name.
template <class W>
W* Labelled(QGridLayout* grid, int row, int column, const QString& caption, W* box,
            const char* name) {
    auto* label = new QLabel(caption, box->parentWidget());
    label->setBuddy(box);
    // A trailing full-width colon is dropped for the accessible name: "分辨率：" gives "分辨率", while
    // "左边距" stays as it is.
    Named(box, name, caption.endsWith(QStringLiteral("：")) ? caption.chopped(1) : caption);
    grid->addWidget(label, row, column);
    grid->addWidget(box, row, column + 1);
    return box;
}

}  // namespace

// ownScanner_ is declared before scanner_, so it is built first and scanner_ can bind to it.
frmScannerSetting::frmScannerSetting(QWidget* owner)
    : QDialog(owner), ownScanner_(std::make_unique<quire::Scanner>()), scanner_(*ownScanner_) {
    Build();
}

// ownScanner_ stays null here; the caller's scanner must outlive the dialog.
frmScannerSetting::frmScannerSetting(quire::Scanner& scanner, QWidget* owner)
    : QDialog(owner), scanner_(scanner) {
    Build();
}

// The worker thread captures this and a joinable std::thread must not be destroyed, so the preview
// is stopped and joined first.
frmScannerSetting::~frmScannerSetting() { StopPreview(); }

void frmScannerSetting::Build() {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName("frmScannerSetting");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    chkShowScanDlg =
        Named(new QCheckBox(QStringLiteral("显示扫描仪对话框"), this), "chkShowScanDlg");
    layout->addWidget(chkShowScanDlg);

    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    FrameScannerPer = Named(new QFrame(this), "FrameScannerPer", QStringLiteral("扫描仪参数"));
    FrameScannerPer->setFrameShape(QFrame::StyledPanel);
    body->addWidget(FrameScannerPer, 1);
    auto* grid = new QGridLayout(FrameScannerPer);
    cboResolution = Labelled(grid, 0, 0, QStringLiteral("分辨率："), new QComboBox(FrameScannerPer),
                             "cboResolution");
    for (const char* dpi : kResolutions) cboResolution->addItem(QString::fromUtf8(dpi));
    // No resolution is selected until LoadScannerProFile picks the stored one.
    cboResolution->setCurrentIndex(-1);
    cboPixel = Labelled(grid, 1, 0, QStringLiteral("扫描模式："), new QComboBox(FrameScannerPer),
                        "cboPixel");
    chkDuplex = Named(new QCheckBox(QStringLiteral("双面扫描"), FrameScannerPer), "chkDuplex");
    chkADF = Named(new QCheckBox(QStringLiteral("ADF扫描"), FrameScannerPer), "chkADF");
    grid->addWidget(chkDuplex, 2, 0, 1, 2);
    grid->addWidget(chkADF, 3, 0, 1, 2);
    cboPageSize = Labelled(grid, 4, 0, QStringLiteral("纸张大小："), new QComboBox(FrameScannerPer),
                           "cboPageSize");
    // A row's index in this box is the page-size number that is stored in the file and passed to
    // PageSizeFrame.
    for (const auto& row : PageSizeTable()) cboPageSize->addItem(QString::fromUtf8(row.caption));
    cboPageSize->setCurrentIndex(-1);

    FrameScanArea = Named(new QGroupBox(QStringLiteral("扫描区域"), FrameScannerPer),
                          "FrameScanArea", QStringLiteral("扫描区域"));
    auto* area = new QGridLayout(FrameScanArea);
    txtLeft =
        Labelled(area, 0, 0, QStringLiteral("左边距"), new QLineEdit(FrameScanArea), "txtLeft");
    txtTop = Labelled(area, 0, 2, QStringLiteral("上边距"), new QLineEdit(FrameScanArea), "txtTop");
    txtRight =
        Labelled(area, 1, 0, QStringLiteral("右边距"), new QLineEdit(FrameScanArea), "txtRight");
    txtBottom =
        Labelled(area, 1, 2, QStringLiteral("底边距"), new QLineEdit(FrameScanArea), "txtBottom");
    grid->addWidget(FrameScanArea, 5, 0, 1, 2);
    // The empty stretching row keeps the controls packed at the top of the frame.
    grid->setRowStretch(6, 1);

    auto* previewBox = new QGroupBox(QStringLiteral("扫描预览"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    picPreview = Named(new QLabel(previewBox), "picPreview", QStringLiteral("扫描预览"));
    picPreview->setMinimumSize(210, 280);
    picPreview->setAlignment(Qt::AlignCenter);
    picPreview->setFrameShape(QFrame::Panel);
    picPreview->setFrameShadow(QFrame::Sunken);
    previewLayout->addWidget(picPreview, 1);
    btnTestScan = Named(new QPushButton(QStringLiteral("扫描预览"), previewBox), "btnTestScan");
    previewLayout->addWidget(btnTestScan);
    body->addWidget(previewBox, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnAllSave = Named(new QPushButton(QStringLiteral("保存"), this), "btnAllSave");
    btnExit = Named(new QPushButton(QStringLiteral("退出"), this), "btnExit");
    buttons->addWidget(btnAllSave);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);

    // This also fires when LoadScannerProFile sets the index, so customFrame_ must already be
    // filled by then.
    connect(cboPageSize, &QComboBox::currentIndexChanged, this, &frmScannerSetting::OnPageSize);
    connect(btnTestScan, &QPushButton::clicked, this, &frmScannerSetting::OnTestScan);
    connect(btnAllSave, &QPushButton::clicked, this, &frmScannerSetting::OnAllSave);
    // Exit goes through the overridden reject, which stops any running preview.
    connect(btnExit, &QPushButton::clicked, this, &frmScannerSetting::reject);
}

int frmScannerSetting::exec() {
    // loaded_ keeps Form_Load to one run: exec loads before showing, so the showEvent that follows
    // skips it.
    if (!loaded_ && !Form_Load()) return QDialog::Rejected;
    return QDialog::exec();
}

// Shown without exec (open, show), the dialog loads as it appears and
// closes again when it cannot.
void frmScannerSetting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The reject is queued so that it runs after the show event has finished.
    if (!loaded_ && !Form_Load())
        QMetaObject::invokeMethod(this, &frmScannerSetting::reject, Qt::QueuedConnection);
}

bool frmScannerSetting::Form_Load() {
    try {
        file_ = std::make_unique<quire::ScannerConfigFile>(quire::LibraryFolder() /
                                                           "ScannerConfig.xml");
        const auto state = file_->Load();
        if (state == quire::ScannerConfigFile::State::Missing) {
            ShowError("找不到扫描仪配置文件！");
            return false;
        }
        // A file that loads but has no root element is treated as damaged.
        if (state == quire::ScannerConfigFile::State::Damaged || !file_->Root()) {
            ShowError("扫描仪配置文件已损坏！");
            return false;
        }
        InitScannerProFile();
        // A failure here only warns: the dialog still opens, with whatever the controls hold.
        try {
            LoadScannerProFile();
        } catch (const std::exception& e) {
            Log("LoadScannerProFile-Err:", e);
            ShowError("不能正确加载扫描预设置项，请重新设置扫描仪参数。");
        }
        loaded_ = true;
        return true;
    } catch (const std::exception& e) {
        Log("Form_Load-Err:", e);
        ShowError("初始化扫描预设置时，系统发生错误！");
        return false;
    }
}

void frmScannerSetting::InitScannerProFile() {
    using quire::ScannerCapability;
    try {
        // The session is closed before it is opened and again after the queries, so the scanner is
        // left without the dialog's session on both the success and the failure path.
        scanner_.CloseSession();
        scanner_.OpenSession();
        cboResolution->setEnabled(
            scanner_.QueryCapability(ScannerCapability::XResolution).supported);
        const auto pixel = scanner_.QueryCapability(ScannerCapability::PixelType);
        cboPixel->clear();
        for (const auto& name : pixel.values) cboPixel->addItem(Q(name));
        // The mode box is usable only when the capability is supported and offers at least one
        // value.
        cboPixel->setEnabled(pixel.supported && !pixel.values.empty());
        chkDuplex->setEnabled(scanner_.QueryCapability(ScannerCapability::Duplex).supported);
        chkADF->setEnabled(scanner_.QueryCapability(ScannerCapability::AutoFeed).supported);
        FrameScannerPer->setEnabled(true);
        scanner_.CloseSession();
    } catch (const std::exception& e) {
        Log("InitScannerProFile-", e);
        quire::MsgBox(
            "当前型号扫描仪，如果需要设置扫描仪参数，请勾上[显示扫描仪对话框]"
            "！扫描开始前，系统会自动弹出扫描仪对话框给用户设置!",
            kCaption, quire::MsgIcon::Warning);
        // With the frame disabled, OnTestScan sends no settings, and the save passes this state to
        // the validation and the writer.
        FrameScannerPer->setEnabled(false);
        scanner_.CloseSession();
    }
}

void frmScannerSetting::LoadScannerProFile() {
    const auto form = quire::ReadScannerOptions(file_->ScannerOptions());
    chkShowScanDlg->setChecked(form.showScanner);
    // An out-of-range stored mode leaves the box at its current selection.
    if (form.pixel >= 0 && form.pixel < cboPixel->count()) cboPixel->setCurrentIndex(form.pixel);
    cboResolution->setCurrentIndex(cboResolution->findText(Q(form.resolution)));
    chkDuplex->setChecked(form.duplex);
    chkADF->setChecked(form.autoFeed);
    // The custom frame first: the custom page size shows it.
    customFrame_ = form.frame;
    const bool validRow =
        form.pageSize >= 0 && form.pageSize < static_cast<int>(PageSizeTable().size());
    cboPageSize->setCurrentIndex(validRow ? form.pageSize : -1);
    if (validRow) {
        // Called directly as well, because no change signal fires when the box already shows this
        // row.
        OnPageSize(form.pageSize);
    } else {
        const auto boxes = FrameBoxes();
        // With no valid page size, the stored frame values go into the boxes unchanged.
        for (int i = 0; i < 4; ++i) boxes[i]->setText(Q(customFrame_[i]));
    }
}

// Index order 0..3 is left, top, right, bottom, which Form, OnPageSize and SetFrame all rely on.
std::array<QLineEdit*, 4> frmScannerSetting::FrameBoxes() const {
    return {txtLeft, txtTop, txtRight, txtBottom};
}

void frmScannerSetting::OnPageSize(int row) {
    // Index -1 comes from an empty selection and leaves the boxes as they are.
    if (row < 0) return;
    const auto frame = quire::PageSizeFrame(row, customFrame_);
    const auto boxes = FrameBoxes();
    for (int i = 0; i < 4; ++i) boxes[i]->setText(Q(frame[i]));
}

quire::ScannerOptionsForm frmScannerSetting::Form() const {
    quire::ScannerOptionsForm form;
    form.showScanner = chkShowScanDlg->isChecked();
    // This is -1 when the box is empty, and SetCapabilities then skips the pixel type.
    form.pixel = cboPixel->currentIndex();
    form.resolution = S(cboResolution->currentText());
    form.duplex = chkDuplex->isChecked();
    form.autoFeed = chkADF->isChecked();
    form.pageSize = cboPageSize->currentIndex();
    const auto boxes = FrameBoxes();
    for (int i = 0; i < 4; ++i) form.frame[i] = S(boxes[i]->text());
    return form;
}

// Each setting the scanner refuses is logged, and the preview scans with
// the device's own value for it.
void frmScannerSetting::SetCapabilities() {
    using quire::ScannerCapability;
    // Each setting is tried on its own, so one refusal does not stop the rest.
    const auto trySet = [](auto&& set) {
        try {
            set();
        } catch (const std::exception& e) {
            Log("SetTwainPRO1CapOut-Err:", e);
        }
    };
    const auto form = Form();
    if (!form.resolution.empty()) {
        trySet([&] {
            scanner_.SetCapability(ScannerCapability::XResolution,
                                   static_cast<float>(quire::LeadingNumber(form.resolution)));
        });
    }
    if (form.pixel >= 0) {
        trySet([&] {
            scanner_.SetCapability(ScannerCapability::PixelType, static_cast<float>(form.pixel));
        });
    }
    if (chkDuplex->isEnabled())
        trySet([&] { scanner_.SetCapability(ScannerCapability::Duplex, form.duplex); });
    if (chkADF->isEnabled())
        trySet([&] { scanner_.SetCapability(ScannerCapability::AutoFeed, form.autoFeed); });
    const auto frame = quire::FrameNumbers(form.frame);
    // Non-numeric margins only skip the frame; OnTestScan still scans with the other settings.
    if (!frame) {
        quire::MsgBox("扫描区域的各项值必须是数字.", kCaption);
        return;
    }
    trySet([&] { scanner_.SetFrame((*frame)[0], (*frame)[1], (*frame)[2], (*frame)[3]); });
}

void frmScannerSetting::OnTestScan() {
    // Only one preview at a time: clicks during a scan are ignored.
    if (IsPreviewRunning()) return;
    try {
        scanner_.OpenSession();
    } catch (const std::exception& e) {
        Log("SetTwainPRO1CapOut-Err:", e);
        ShowError(e.what());
        return;
    }
    // Settings are sent only when the capability query in InitScannerProFile succeeded.
    if (FrameScannerPer->isEnabled()) SetCapabilities();
    // The driver's dialog is a window: it runs here, and the worker then
    // scans with what the operator chose.
    if (chkShowScanDlg->isChecked()) {
        // If the driver dialog does not succeed, the session is closed and no scan starts.
        if (!quire::Scanner::RunDriverDialog(scanner_)) {
            scanner_.CloseSession();
            return;
        }
        // The driver's UI has just been shown, so it is turned off for the scan and restored in
        // OnPreviewDone or StopPreview.
        restoreShowUI_ = scanner_.ShowUI();
        scanner_.SetShowUI(false);
    }
    previewPages_ = 0;
    btnTestScan->setEnabled(false);
    // The worker tags every post with this number; StopPreview bumps run_, so posts from a stopped
    // scan are dropped.
    const int run = ++run_;
    worker_ = std::thread([this, run] {
        quire::WorkerThreadScope scope;
        quire::ScanOutcome outcome;
        try {
            // Runs on the worker thread: each page is converted and its DIB freed there, and only
            // the QImage copy crosses to the GUI thread.
            outcome = scanner_.StartScan([this, run](int) {
                const DibHandle handle = scanner_.CurrentImageBitmap();
                QImage page;
                // When DibGet gives nothing, a null image is posted and ShowPreview clears the
                // picture.
                if (const DibRecord* dib = DibGet(handle)) page = DibToQImage(*dib);
                DibFree(handle);
                QMetaObject::invokeMethod(
                    this, [this, run, page] { OnPreviewPage(run, page); }, Qt::QueuedConnection);
            });
        } catch (const std::exception& e) {
            // An exception becomes a Failed outcome, so the done message is still posted and the
            // button re-enabled.
            outcome.error = quire::ScanErrorKind::Failed;
            outcome.message = e.what();
        }
        QMetaObject::invokeMethod(
            this, [this, run, outcome] { OnPreviewDone(run, outcome); }, Qt::QueuedConnection);
    });
}

// A page or an end from a preview that was stopped since is dropped.
void frmScannerSetting::OnPreviewPage(int run, const QImage& page) {
    if (run != run_) return;
    ++previewPages_;
    preview_ = page;
    ShowPreview();
}

void frmScannerSetting::ShowPreview() {
    if (preview_.isNull()) {
        picPreview->clear();
        return;
    }
    // preview_ keeps the full-size page, so each resize rescales from the original rather than
    // from an already shrunk copy.
    picPreview->setPixmap(QPixmap::fromImage(preview_.scaled(
        picPreview->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void frmScannerSetting::OnPreviewDone(int run, const quire::ScanOutcome& outcome) {
    if (run != run_) return;
    // Posting the outcome is the worker's last step, so this join waits at most for the thread to
    // return.
    if (worker_.joinable()) worker_.join();
    scanner_.CloseSession();
    if (restoreShowUI_) scanner_.SetShowUI(true);
    restoreShowUI_ = false;
    btnTestScan->setEnabled(true);
    using quire::ScanErrorKind;
    // A cancelled scan is not reported; any other error shows the scanner's message as a warning.
    if (outcome.error != ScanErrorKind::None && outcome.error != ScanErrorKind::Cancelled)
        ShowError(outcome.message, quire::MsgIcon::Warning);
    // Emitted only for the current run; StopPreview ends a scan without emitting it.
    emit PreviewFinished();
}

void frmScannerSetting::StopPreview() {
    if (!worker_.joinable()) return;
    // Bumped before the cancel, so pages the worker queues while it winds down are ignored.
    ++run_;
    scanner_.Cancel();
    // Blocks the GUI thread until StartScan returns after the cancel.
    worker_.join();
    scanner_.CloseSession();
    if (restoreShowUI_) scanner_.SetShowUI(true);
    restoreShowUI_ = false;
    btnTestScan->setEnabled(true);
}

void frmScannerSetting::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ShowPreview();
}

void frmScannerSetting::reject() {
    StopPreview();
    // Dropping the image means a reopened dialog starts with an empty preview.
    preview_ = QImage();
    picPreview->clear();
    QDialog::reject();
}

void frmScannerSetting::OnAllSave() {
    // file_ is null when Form_Load never ran, so there is nothing to write into.
    if (!file_) return;
    try {
        const auto form = Form();
        // A non-empty problem text is shown and nothing is written.
        if (auto problem = quire::ScannerOptionsProblem(form, FrameScannerPer->isEnabled());
            !problem.empty()) {
            ShowError(problem);
            return;
        }
        quire::WriteScannerOptions(file_->ScannerOptions(), form, FrameScannerPer->isEnabled());
        try {
            file_->Save();
        } catch (const quire::ConfigSaveRefused& e) {
            Log("SaveScannerSetting-Err:", e);
            ShowError(e.what());
            return;
        } catch (const std::exception& e) {
            Log("SaveScannerSetting-Err:", e);
            ShowError("保存时发生错误，请退出窗体后，再重新操作!");
            return;
        }
        // accept bypasses the overridden reject, so the preview is stopped here before closing.
        StopPreview();
        accept();
    } catch (const std::exception& e) {
        Log("btnAllSave-Err:", e);
        ShowError(
            "因为保存扫描预设置文件时发生错误，所以系统不能保存用户操作的结果。请联系系统开发商!");
    }
}
