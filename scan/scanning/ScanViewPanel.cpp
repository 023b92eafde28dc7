// The scan view's scan panel: the scanner, the scan profiles with their
// description, the scan buttons and the panel's close button.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>

#include "scan/scanning/ScanView.h"
#include "scan/scanning/ScanViewRules.h"
#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/scanning/SelectScannerDialog.h"
#include "scan/scanning/frmScanProfile.h"
#include "scan/scanning/frmScannerSetting.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/HostSlot.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/ThumbStrip.h"

using namespace quire::scanview;

namespace {

// Creates a push button parented to `parent`. The object name lets code find it, and the caption
// doubles as its accessible name, so assistive tools announce the text that is shown.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    button->setAccessibleName(QString::fromUtf8(caption));
    return button;
}

// With a buddy, the label's mnemonic moves focus to that widget, and the widget takes the label's
// text as its accessible name. Without one, the label stands alone.
QLabel* Caption(QWidget* parent, const char* text, QWidget* buddy = nullptr) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (buddy) {
        label->setBuddy(buddy);
        buddy->setAccessibleName(label->text());
    }
    return label;
}

}  // namespace

// Runs `work` on Qt's global thread pool, then runs `then` on this object's thread once it ends.
// An exception from `work` is caught into a shared exception_ptr, so `then` gets null on success
// and the failure otherwise. findingScanner_ is true from the start until the finish handler, and
// controls are refreshed at both points so scanner controls stay locked in between.
void ScanView::OnScannerThread(std::function<void()> work,
                               std::function<void(std::exception_ptr failure)> then) {
    // Shared because the worker lambda writes it and the finish lambda reads it later; the
    // shared_ptr keeps it alive for both.
    auto failure = std::make_shared<std::exception_ptr>();
    findingScanner_ = true;
    scannerJob_ = QtConcurrent::run([work = std::move(work), failure] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    // The busy cursor covers the whole panel until the finish handler unsets it.
    fraScanProfile->setCursor(Qt::BusyCursor);
    SetScanControls();
    SetScanButtons();
    // Parented to this view; the watcher schedules its own deletion in its finished handler, so
    // each lookup leaves none behind.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this,
            [this, watcher, then = std::move(then), failure] {
                watcher->deleteLater();
                // Cleared before the refresh so that SetScanControls and SetScanButtons see the
                // lookup as over.
                findingScanner_ = false;
                fraScanProfile->unsetCursor();
                SetScanControls();
                SetScanButtons();
                // Runs last, after the controls are refreshed, so `then` may start another lookup,
                // which sets findingScanner_ again.
                then(*failure);
            });
    // The finished handler is connected before the future is set, so a job that ends quickly still
    // reaches it.
    watcher->setFuture(scannerJob_);
}

// Builds the panel frame and its children, lays them out top to bottom and wires each button
// through OnPanelButton. ImageView1 must already exist, because the closing SetScanControls
// reaches into its toolbar and thumbnails.
void ScanView::BuildPanel() {
    fraScanProfile = new QFrame(this);
    fraScanProfile->setObjectName("fraScanProfile");
    fraScanProfile->setAccessibleName(QStringLiteral("扫描预设置"));
    fraScanProfile->setFrameShape(QFrame::StyledPanel);
    QWidget* p = fraScanProfile;

    lblCurrentScannerName = new QLabel(p);
    lblCurrentScannerName->setObjectName("lblCurrentScannerName");
    lblCurrentScannerName->setWordWrap(true);
    btnSelectScanner = Button(p, "btnSelectScanner", "选择扫描仪");
    btnScannerSetting = Button(p, "btnScannerSetting", "扫描仪设置");
    lstScanProFile = new QListWidget(p);
    lstScanProFile->setObjectName("lstScanProFile");
    btnAddProfile = Button(p, "btnAddProfile", "添加");
    btnDeleteProfile = Button(p, "btnDeleteProfile", "删除");
    btnSettingProfile = Button(p, "btnSettingProfile", "设置");
    lstScanProfileDesc = new QListWidget(p);
    lstScanProfileDesc->setObjectName("lstScanProfileDesc");
    lstScanProfileDesc->setSelectionMode(QAbstractItemView::NoSelection);
    btnScanNewDoc = Button(p, "btnScanNewDoc", "扫描文档");
    btnScanAppendPage = Button(p, "btnScanAppendPage", "追加页");
    btnScanInsertPage = Button(p, "btnScanInsertPage", "插入页");
    btnCancelScan = Button(p, "btnCancelScan", "停止扫描");
    // Cancel starts disabled; SetScanButtons enables it only while scanning_ is set.
    btnCancelScan->setEnabled(false);
    lblScanStatus = new QLabel(p);
    lblScanStatus->setObjectName("lblScanStatus");
    btnClose = Button(p, "btnClose", "关闭");
    // A selector of its own beside the profile list, kept out of sight: the
    // list is what the operator picks from.
    cboScannerSetting = new QComboBox(p);
    cboScannerSetting->setObjectName("cboScannerSetting");
    cboScannerSetting->setAccessibleName(QStringLiteral("扫描预设置"));
    // Hidden, but ReloadProfiles keeps it filled in step with the list, and a choice made in it
    // goes to OnProfileComboChosen.
    cboScannerSetting->hide();

    auto* profileButtons = new QHBoxLayout;
    profileButtons->addWidget(btnAddProfile);
    profileButtons->addWidget(btnDeleteProfile);
    profileButtons->addWidget(btnSettingProfile);
    auto* scanButtons = new QHBoxLayout;
    scanButtons->addWidget(btnScanNewDoc);
    scanButtons->addWidget(btnScanAppendPage);
    scanButtons->addWidget(btnScanInsertPage);
    auto* closeRow = new QHBoxLayout;
    closeRow->addWidget(Caption(p, "结束扫描"));
    closeRow->addStretch();
    closeRow->addWidget(btnClose);

    auto* layout = new QVBoxLayout(p);
    layout->addWidget(Caption(p, "扫描仪:"));
    // The caption above was made without a buddy, so the name label gets its accessible name here.
    lblCurrentScannerName->setAccessibleName(QStringLiteral("扫描仪:"));
    layout->addWidget(lblCurrentScannerName);
    layout->addWidget(btnSelectScanner);
    layout->addWidget(btnScannerSetting);
    layout->addWidget(Caption(p, "扫描预设置:", lstScanProFile));
    // The stretch factors 2 and 3 split any extra height 2:3 between the profile list and the
    // description list.
    layout->addWidget(lstScanProFile, 2);
    layout->addLayout(profileButtons);
    layout->addWidget(Caption(p, "预设置描述:", lstScanProfileDesc));
    layout->addWidget(lstScanProfileDesc, 3);
    layout->addWidget(Caption(p, "选择你要的扫描方案:"));
    layout->addLayout(scanButtons);
    layout->addWidget(btnCancelScan);
    layout->addWidget(lblScanStatus);
    // This stretch pushes the close row to the bottom of the frame.
    layout->addStretch();
    layout->addLayout(closeRow);

    OnPanelButton(btnSelectScanner, "SelectScanner", [this] { SelectScanner(); });
    // Unlike ScannerConfig(), this button also calls CloseScan first. CloseScan closes the session
    // only when no scan runs.
    OnPanelButton(btnScannerSetting, "ScannerConfig", [this] {
        // The dialog opens a session of its own on the scanner.
        if (RefusedWhileScanning("ScannerConfig") || RefusedWhileFinding("ScannerConfig")) return;
        CloseScan();
        OpenScannerSettingDialog();
    });
    OnPanelButton(btnAddProfile, "AddProfile", [this] {
        if (RefusedWhileScanning("AddProfile")) return;
        OpenProfileForm([](frmScanProfile& form) { return form.OpenAddForm(); });
    });
    // The form is used on the stack just for the delete, and the list is read again only when
    // DeleteScanProfile reports true.
    OnPanelButton(btnDeleteProfile, "DeleteProfile", [this] {
        auto* item = lstScanProFile->currentItem();
        if (!item || RefusedWhileScanning("DeleteProfile")) return;
        frmScanProfile dialog(this);
        if (dialog.DeleteScanProfile(item->text().toStdString())) ReloadScanProfiles();
    });
    OnPanelButton(btnSettingProfile, "SettingProfile", [this] {
        auto* item = lstScanProFile->currentItem();
        if (!item || RefusedWhileScanning("SettingProfile")) return;
        // The name is taken as a copy, so the lambda does not depend on the list item.
        const std::string name = item->text().toStdString();
        OpenProfileForm([name](frmScanProfile& form) { return form.OpenModifyForm(name); });
    });
    // A new current row refreshes the description and the Delete and Settings buttons.
    connect(lstScanProFile, &QListWidget::currentRowChanged, this,
            [this] { OnProfileListSelection(); });
    // activated fires only on a user choice, not on setCurrentIndex, so ReloadProfiles calls
    // OnProfileComboChosen itself.
    connect(cboScannerSetting, &QComboBox::activated, this, &ScanView::OnProfileComboChosen);
    OnPanelButton(btnScanNewDoc, "ScanNewDocument",
                  [this] { RunFromPanel([this] { ScanNewDocument(); }); });
    OnPanelButton(btnScanAppendPage, "AppendPageFromScan",
                  [this] { RunFromPanel([this] { AppendPageFromScan(); }); });
    OnPanelButton(btnScanInsertPage, "InsertPageFromScan",
                  [this] { RunFromPanel([this] { InsertPageFromScan(); }); });
    OnPanelButton(btnCancelScan, "CancelScan", [this] { CancelScan(); });
    OnPanelButton(btnClose, "CloseScanProfile", [this] {
        if (RefusedWhileScanning("CloseScanProfile")) return;
        ShowScanProfile(false);
        emit CloseScanProfile();
    });
    // Applies the permission flags panelAllowed_ holds at this point.
    SetScanControls();
}

// `open` reports whether the form was shown. If it was, WA_DeleteOnClose frees the form and
// `finished` reloads the profiles. If not, the form is freed here and the reload runs at once.
void ScanView::OpenProfileForm(const std::function<bool(frmScanProfile&)>& open) {
    // The form opens without a loop of its own; the lists are read again
    // when it closes (at once when it cannot open).
    auto* form = new frmScanProfile(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &QDialog::finished, this, [this] { ReloadScanProfiles(); });
    if (open(*form)) return;
    // Freed by hand because a form that never opened never closes, so WA_DeleteOnClose would not
    // free it.
    delete form;
    ReloadScanProfiles();
}

// Every panel click runs through quire::RunCommandSlot with the view's tag, the scan title and the
// command name. `command` is stored as a raw pointer for the life of the connection, and each
// caller passes a string literal.
void ScanView::OnPanelButton(QPushButton* button, const char* command, std::function<void()> work) {
    connect(button, &QPushButton::clicked, this, [command, work = std::move(work)] {
        quire::RunCommandSlot(quire::ControlTag("ScanView"), quire::kScanTitle, command, work);
    });
}

// The host's permission flags. SetScanControls ANDs them with the idle state, so no permission
// enables a control during a scan.
void ScanView::EnablePanelCommands(bool selectScanner, bool scannerSetting, bool profileEdits,
                                   bool closePanel) {
    panelAllowed_ = {selectScanner, scannerSetting, profileEdits, closePanel};
    SetScanControls();
}

// Works out each panel control's state from IsScanning, ScannerBusy, panelAllowed_ and whether a
// profile row is current. For example, when idle with no lookup, profileEdits on and no row
// chosen, the list and Add are enabled while Delete and Settings are disabled.
void ScanView::SetScanControls() {
    const bool idle = !IsScanning();
    // The scanner's own controls wait for a lookup under way too.
    const bool scannerFree = idle && !ScannerBusy();
    const bool profile = idle && panelAllowed_.profileEdits;
    const bool chosen = lstScanProFile->currentItem() != nullptr;
    btnSelectScanner->setEnabled(scannerFree && panelAllowed_.selectScanner);
    btnScannerSetting->setEnabled(scannerFree && panelAllowed_.scannerSetting);
    lstScanProFile->setEnabled(profile);
    btnAddProfile->setEnabled(profile);
    btnDeleteProfile->setEnabled(profile && chosen);
    btnSettingProfile->setEnabled(profile && chosen);
    // Close checks only for a running scan, not ScannerBusy, so the panel can be closed during a
    // lookup.
    btnClose->setEnabled(idle && panelAllowed_.closePanel);
    // The viewer's controls that write the file or rebuild its page list.
    // Turning pages and zooming stay: the scan decides where pages go.
    for (const char* key : {"Left90", "Right90", "SinglePageView", "EvenPageView"}) {
        // The actions are found by object name, and one that does not exist is skipped.
        if (auto* action = ImageView1->tlPage->findChild<QAction*>(key)) action->setEnabled(idle);
    }
    ImageView1->chkRotateSave->setEnabled(idle);
    // Dragging thumbnails out and dropping onto them are both turned off during a scan, so the
    // page order cannot change.
    ImageView1->ImagThumb->setDragEnabled(idle);
    ImageView1->ImagThumb->viewport()->setAcceptDrops(idle);
}

// Stores the flag, toggles the frame and re-lays out the view. Only showing the panel refreshes
// the scanner name, which starts a background lookup.
void ScanView::ShowScanProfile(bool bShow) {
    showScanProfile_ = bShow;
    fraScanProfile->setVisible(bShow);
    if (!bShow) {
        DoLayout();
        return;
    }
    DoLayout();
    ShowCurrentScannerName("默认选择的扫描仪不可用!");
}

// Reopens the session on a worker and shows the source's name. An empty name or a failed lookup
// shows `unavailableText` in red and clears scannerAvailable_, which disables the scan buttons.
// The pointer is used after this returns, so callers pass literals.
void ScanView::ShowCurrentScannerName(const char* unavailableText) {
    // The scanner's session belongs to the scan while one runs; a lookup
    // under way shows the name already.
    if (IsScanning() || IsFindingScanner()) return;
    // Opening the session lists the devices: that runs off this thread.
    TwainPRO1.CloseSession();
    // Written on the worker and read by the finish handler; the shared_ptr keeps it alive for
    // both.
    auto name = std::make_shared<std::string>();
    OnScannerThread(
        [this, name] {
            TwainPRO1.OpenSession();
            *name = TwainPRO1.SourceName();
        },
        [this, name, unavailableText](std::exception_ptr failure) {
            // The name is cleared before the rethrow, so the lines below treat a failed lookup as
            // having no scanner.
            quire::ControlGuarded("ScanView", "ScannerName", true, [&] {
                if (failure) {
                    name->clear();
                    std::rethrow_exception(failure);
                }
                return true;
            });
            scannerAvailable_ = !name->empty();
            lblCurrentScannerName->setText(
                QString::fromStdString(name->empty() ? unavailableText : *name));
            lblCurrentScannerName->setStyleSheet(name->empty() ? "color: red" : "color: black");
            SetScanButtons();
            emit ScannerShown();
        });
}

// The rules decide the three scan buttons. A lookup under way counts as scanning, so those buttons
// lock during one. Cancel follows scanning_ alone. For example, with the scanner available, no new
// document allowed, 3 pages and idle, New is off while Append and Insert are on.
void ScanView::SetScanButtons() {
    const ScanButtonStates states = PanelScanButtons(scannerAvailable_, canScanNewDocument_,
                                                     ShownPages(), IsScanning() || ScannerBusy());
    btnScanNewDoc->setEnabled(states.newDocument);
    btnScanAppendPage->setEnabled(states.append);
    btnScanInsertPage->setEnabled(states.insert);
    btnCancelScan->setEnabled(scanning_);
}

// The scan buttons are disabled before the command runs. Scan commands return once the scan has
// started, so the refresh afterwards already sees IsScanning.
void ScanView::RunFromPanel(const std::function<void()>& scan) {
    btnScanNewDoc->setEnabled(false);
    btnScanAppendPage->setEnabled(false);
    btnScanInsertPage->setEnabled(false);
    scan();
    SetScanButtons();
}

// While a lookup runs, logs the refused member and returns true; otherwise returns false with no
// log.
bool ScanView::RefusedWhileFinding(const char* member) const {
    if (!ScannerBusy()) return false;
    WriteLog(std::string(member) + "-Err:the scanner is being looked for",
             quire::ControlTag("ScanView"));
    return true;
}

// Lists the devices on a worker. The ChooseScanner callback, if set, picks one at once; otherwise
// the list dialog opens. The scanner name is refreshed after either path.
void ScanView::SelectScanner() {
    if (RefusedWhileScanning("SelectScanner") || RefusedWhileFinding("SelectScanner")) return;
    TwainPRO1.CloseSession();
    // The driver layer may search the network for scanners: the list is
    // made off this thread and chosen from here.
    auto devices = std::make_shared<std::vector<quire::ScannerDeviceInfo>>();
    OnScannerThread(
        [devices] { *devices = quire::Scanner::ListDevices(); },
        [this, devices](std::exception_ptr failure) {
            // `listed` is false when the listing threw. No choice is offered then, but the name is
            // still refreshed.
            const bool listed = quire::ControlGuarded("ScanView", "SelectScanner", false, [&] {
                if (failure) std::rethrow_exception(failure);
                return true;
            });
            // The dialog is not modal, so this path returns now, and its finished handler
            // refreshes the name later.
            if (listed && !ChooseScanner) return OpenScannerList(*devices);
            if (listed)
                TakeChosenScanner(ChooseScanner(this, *devices, TwainPRO1.SelectedSource()));
            ShowCurrentScannerName("选择的扫描仪不可用!");
        });
}

// scannerDialog_ points at the dialog from here until its finished handler clears it. The controls
// are refreshed once it is set.
void ScanView::OpenScannerList(const std::vector<quire::ScannerDeviceInfo>& devices) {
    auto* dialog = new SelectScannerDialog(devices, TwainPRO1.SelectedSource(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    scannerDialog_ = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        scannerDialog_ = nullptr;
        // ChosenDevice is read inside the finished handler, before WA_DeleteOnClose frees the
        // dialog.
        if (result == QDialog::Accepted) TakeChosenScanner(dialog->ChosenDevice());
        ShowCurrentScannerName("选择的扫描仪不可用!");
    });
    SetScanControls();
    SetScanButtons();
    dialog->open();
}

// An empty device leaves the selected source unchanged.
void ScanView::TakeChosenScanner(const std::string& device) {
    quire::ControlGuarded("ScanView", "SelectScanner", true, [&] {
        if (!device.empty()) TwainPRO1.SelectSource(device);
        return true;
    });
}

void ScanView::OpenScannerSettingDialog() {
    // The dialog asks and previews the scanner this view scans from; it
    // opens without a loop of its own, and the profiles are read again when
    // it closes. Nothing else uses the scanner meanwhile.
    auto* dialog = new frmScannerSetting(TwainPRO1, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    scannerDialog_ = dialog;
    connect(dialog, &QDialog::finished, this, [this] {
        scannerDialog_ = nullptr;
        SetScanControls();
        SetScanButtons();
        ReloadScanProfiles();
    });
    SetScanControls();
    SetScanButtons();
    dialog->open();
}

// Unlike the panel button, this does not call CloseScan before opening the dialog.
void ScanView::ScannerConfig() {
    if (RefusedWhileScanning("ScannerConfig") || RefusedWhileFinding("ScannerConfig")) return;
    OpenScannerSettingDialog();
}

void ScanView::ReloadScanProfiles() { ReloadProfiles(true); }

// `reread` decides whether the helper loads the stored settings again first. The list and the
// hidden combo are rebuilt from the same settings, and the combo gets a leading blank entry. For
// example, settings A and B give the list [A, B], the combo [blank, A, B], and the first row, A,
// selected.
void ScanView::ReloadProfiles(bool reread) {
    quire::ControlGuarded("ScanView", "LoadScanProfile", true, [&] {
        ScannerSettingHelper& helper = quire::SharedScannerSettingHelper();
        if (reread) helper.ReLoadScannerSettings();
        // Signals are blocked so that clearing does not fire currentRowChanged partway through the
        // rebuild.
        lstScanProFile->blockSignals(true);
        lstScanProFile->clear();
        lstScanProFile->blockSignals(false);
        cboScannerSetting->clear();
        cboScannerSetting->addItem(QString());
        for (const ScannerSetting& setting : helper.ScannerSettings()) {
            const QString name = QString::fromStdString(setting.ScannerName);
            lstScanProFile->addItem(name);
            cboScannerSetting->addItem(name);
        }
        // With no profiles, the handler clears the description and disables Delete and Settings.
        if (lstScanProFile->count() == 0) {
            currentProfile_.reset();
            OnProfileListSelection();
        } else {
            cboScannerSetting->setCurrentIndex(0);
            // Index 0 is the blank entry, so this resets currentProfile_; selecting row 0 below
            // then sets it to the first profile.
            OnProfileComboChosen(0);
            lstScanProFile->setCurrentRow(0);
            OnProfileListSelection();
        }
        return true;
    });
}

// Always refreshes the controls, then fills the description from the profile named by the current
// row. Without a row, the description stays empty and currentProfile_ keeps its value.
void ScanView::OnProfileListSelection() {
    auto* item = lstScanProFile->currentItem();
    SetScanControls();
    lstScanProfileDesc->clear();
    if (!item) return;
    currentProfile_ =
        quire::SharedScannerSettingHelper().GetScannerSetting(item->text().toStdString());
    // A name the helper does not know leaves currentProfile_ empty and the description empty.
    if (!currentProfile_) return;
    for (const std::string& line : ProfileDescription(*currentProfile_))
        lstScanProfileDesc->addItem(QString::fromStdString(line));
}

// Index 0, the blank entry, or -1 means no profile.
void ScanView::OnProfileComboChosen(int index) {
    if (index <= 0) {
        currentProfile_.reset();
        return;
    }
    currentProfile_ = quire::SharedScannerSettingHelper().GetScannerSetting(
        cboScannerSetting->itemText(index).toStdString());
}
