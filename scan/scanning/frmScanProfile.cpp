/*
 * Builds the scan profile dialog: a name box, a tab bar over five panels stacked in one cell
 * (general, fixed margins, splitting, merging, two-pass duplex), and save and cancel buttons. The
 * Prepare methods read the library folder's ScannerConfig.xml into file_ and fill the controls
 * from a blank or stored ScanProfileForm. The Init methods then run the dialog with exec(), and
 * the Open methods run it with open(). OnSave turns the controls back into a form, checks it,
 * writes it into the profile element and saves the file. DeleteScanProfile uses the same load and
 * save without showing the dialog.
 */
#include "scan/scanning/frmScanProfile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QVBoxLayout>

#include "barcode/LibraryFolder.h"
#include "scan/scanning/CaptionBox.h"
#include "scan/scanning/ScannerConfigFile.h"
#include "scan/store/Host.h"
#include "scan/store/WriteLog.h"

namespace {

// Serves as the window title and as the caption of every error box.
const char* const kCaption = "扫描预设置";
// 6720 twips at the screen's 96 dots per inch.
constexpr int kDialogWidth = 6720 * 96 / 1440;

// Q and S convert between std::string and QString, with UTF-8 text on the std::string side.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The log line is the prefix followed directly by the exception text, written under
// quire::kScanTitle.
void Log(const std::string& prefix, const std::exception& e) {
    WriteLog(prefix + e.what(), quire::kScanTitle);
}

// Returns the pointer it was given, so a new widget can be created, named and assigned in one
// expression. An empty accessible name leaves the widget's own accessible name untouched.
template <class W>
W* Named(W* widget, const char* name, const QString& accessible = {}) {
    widget->setObjectName(QString::fromUtf8(name));
    if (!accessible.isEmpty()) widget->setAccessibleName(accessible);
    return widget;
}

}  // namespace

frmScanProfile::frmScanProfile(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName("frmScanProfile");
    setModal(true);
    setMinimumWidth(kDialogWidth);

    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("扫描预设置名称："), this);
    txtScanProfileName = Named(new QLineEdit(this), "txtScanProfileName", nameLabel->text());
    nameLabel->setBuddy(txtScanProfileName);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(txtScanProfileName, 1);
    layout->addLayout(nameRow);

    tbsOptions = Named(new QTabBar(this), "tbsOptions", QStringLiteral("扫描预设置选项"));
    struct TabInfo {
        const char* caption;
        const char* key;
    };
    // The tab order must match the FrameTab indices 0 to 4, because ShowTab uses the tab index as
    // the panel index. The key of each tab is kept as its tab data.
    const TabInfo tabs[] = {{"常用设置", "General"},
                            {"切边", "AutoCrop"},
                            {"页分割", "AutoSplitPages"},
                            {"页合并", "AutoMergePages"},
                            {"vu扫描仪高级设置", "Advance"}};
    for (const auto& tab : tabs) {
        const int index = tbsOptions->addTab(QString::fromUtf8(tab.caption));
        tbsOptions->setTabData(index, QString::fromUtf8(tab.key));
    }
    layout->addWidget(tbsOptions);

    auto* panels = new QWidget(this);
    auto* stack = new QGridLayout(panels);
    stack->setContentsMargins(0, 0, 0, 0);
    // All five frames sit in grid cell (0,0) on top of one another, and ShowTab decides which one
    // is visible.
    for (int i = 0; i < 5; ++i) {
        FrameTab[i] = Named(new QFrame(panels), ("FrameTab" + std::to_string(i)).c_str());
        FrameTab[i]->setFrameShape(QFrame::StyledPanel);
        stack->addWidget(FrameTab[i], 0, 0);
    }
    layout->addWidget(panels, 1);

    // General: rotation, deskew, black borders.
    {
        auto* outer = new QVBoxLayout(FrameTab[0]);
        auto* group = new QGroupBox(QStringLiteral("常用图像处理"), FrameTab[0]);
        outer->addWidget(group);
        auto* grid = new QVBoxLayout(group);
        auto* rotateRow = new QHBoxLayout;
        auto* rotateLabel = new QLabel(QStringLiteral("自动旋转"), group);
        cboRotate = Named(new QComboBox(group), "cboRotate", rotateLabel->text());
        // The items come from quire::kRotations. Fill selects a rotation by this exact text, so
        // stored text that matches no item leaves the box with no selection.
        for (const char* rotation : quire::kRotations)
            cboRotate->addItem(QString::fromUtf8(rotation));
        rotateLabel->setBuddy(cboRotate);
        rotateRow->addWidget(rotateLabel);
        rotateRow->addWidget(cboRotate, 1);
        grid->addLayout(rotateRow);
        chkDeskew = Named(new QCheckBox(QStringLiteral("自动纠正"), group), "chkDeskew");
        grid->addWidget(chkDeskew);
        const QString clearBlack = QStringLiteral("自动去黑边(黑色像素比例         )");
        chkClearBlack = Named(new QCheckBox(clearBlack, group), "chkClearBlack");
        grid->addWidget(chkClearBlack);
        txt黑色比例 = Named(new QLineEdit(QStringLiteral("0.9"), group), "txt黑色比例",
                            QStringLiteral("黑色像素比例"));
        // The ratio box starts disabled and is enabled only by the chkClearBlack toggled handler.
        txt黑色比例->setEnabled(false);
        // The validator accepts digits and points in any number and order, so "1..2" still passes
        // it.
        txt黑色比例->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9.]*")), txt黑色比例));
        // The dialog's eventFilter gets the box's key presses first and drops those the validator
        // would refuse, beeping for each.
        txt黑色比例->installEventFilter(this);
        KeepInCaption(chkClearBlack, txt黑色比例, QStringLiteral("自动去黑边(黑色像素比例"));
        chkAutoCropBlank =
            Named(new QCheckBox(QStringLiteral("如果黑边前面还有白边的，请选择该项；否则不能选。"),
                                group),
                  "chkAutoCropBlank");
        chkAutoCropBlank->setEnabled(false);
        grid->addWidget(chkAutoCropBlank);
        auto* note =
            new QLabel(QStringLiteral("说明：比例越接近1，系统只会清除黑色像素比较大        "
                                      "的黑边，也就是只会清除全黑色的黑边。)"),
                       group);
        note->setWordWrap(true);
        grid->addWidget(note);
        outer->addStretch();
    }
    // Fixed margins.
    {
        auto* outer = new QVBoxLayout(FrameTab[1]);
        chkCrop = Named(new QCheckBox(QStringLiteral("取用自动切除边距(单位:厘米)"), FrameTab[1]),
                        "chkCrop");
        outer->addWidget(chkCrop);
        FrameCrop = Named(new QGroupBox(FrameTab[1]), "FrameCrop", QStringLiteral("边距"));
        auto* grid = new QGridLayout(FrameCrop);
        // The four sides go to txtCrop[0..3] in the order left, right, top, bottom. Their grid
        // place is row i/2 and column (i%2)*2 for the label, plus one for the field. For example,
        // i=2 (top) puts its label at row 1, column 0 and its field at row 1, column 1.
        const char* sides[] = {"左:", "右:", "上:", "下:"};
        for (int i = 0; i < 4; ++i) {
            auto* label = new QLabel(QString::fromUtf8(sides[i]), FrameCrop);
            txtCrop[i] = Named(new QLineEdit(QStringLiteral("0"), FrameCrop),
                               ("txtCrop" + std::to_string(i)).c_str(), label->text());
            label->setBuddy(txtCrop[i]);
            grid->addWidget(label, i / 2, (i % 2) * 2);
            grid->addWidget(txtCrop[i], i / 2, (i % 2) * 2 + 1);
        }
        // The margins stay disabled until chkCrop is checked, through the toggled connection to
        // setEnabled.
        FrameCrop->setEnabled(false);
        outer->addWidget(FrameCrop);
        outer->addStretch();
    }
    // Splitting pages.
    {
        auto* outer = new QVBoxLayout(FrameTab[2]);
        chkSplitPage =
            Named(new QCheckBox(QStringLiteral("取用页分割选项"), FrameTab[2]), "chkSplitPage");
        outer->addWidget(chkSplitPage);
        // The group makes the two buttons exclusive. Their ids 0 and 1 match the splitDirection
        // values that Fill and Form use.
        auto* directions = new QButtonGroup(FrameTab[2]);
        const char* captions[] = {"水平分割", "垂直分割"};
        for (int i = 0; i < 2; ++i) {
            optSplit[i] = Named(new QRadioButton(QString::fromUtf8(captions[i]), FrameTab[2]),
                                ("optSplit" + std::to_string(i)).c_str());
            directions->addButton(optSplit[i], i);
            outer->addWidget(optSplit[i]);
        }
        // Horizontal splitting is selected when the profile gives no other direction.
        optSplit[0]->setChecked(true);
        auto* pieces = new QLabel(QStringLiteral("分割成                页"), FrameTab[2]);
        outer->addWidget(pieces);
        txtSplitNum = Named(new QLineEdit(QStringLiteral("2"), FrameTab[2]), "txtSplitNum",
                            QStringLiteral("分割成几页"));
        KeepInCaption(pieces, txtSplitNum, QStringLiteral("分割成"));
        outer->addStretch();
    }
    // Merging front and back sides.
    {
        auto* outer = new QVBoxLayout(FrameTab[3]);
        chkMergePage =
            Named(new QCheckBox(QStringLiteral("取用合并页选项"), FrameTab[3]), "chkMergePage");
        outer->addWidget(chkMergePage);
        auto* group = new QGroupBox(QStringLiteral("合并方式"), FrameTab[3]);
        auto* inner = new QVBoxLayout(group);
        optMergePage0 = Named(new QRadioButton(QStringLiteral("双页扫描时，正背面合成一页"), group),
                              "optMergePage0");
        // A lone option button cannot be switched off by clicking it.
        optMergePage0->setAutoExclusive(false);
        inner->addWidget(optMergePage0);
        outer->addWidget(group);
        outer->addStretch();
    }
    // Single-sided scanners scanning both sides in two passes.
    {
        auto* outer = new QVBoxLayout(FrameTab[4]);
        auto* group = new QGroupBox(QStringLiteral("vu单面扫描仪(F700)"), FrameTab[4]);
        auto* inner = new QVBoxLayout(group);
        chkDoubleFaceScan =
            Named(new QCheckBox(QStringLiteral("双面扫描"), group), "chkDoubleFaceScan");
        inner->addWidget(chkDoubleFaceScan);
        auto* note = new QLabel(
            QStringLiteral("注意：背面扫描时，进纸顺序应该从最后一       页开始。"), group);
        note->setWordWrap(true);
        inner->addWidget(note);
        outer->addWidget(group);
        outer->addStretch();
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave = Named(new QPushButton(QStringLiteral("保存"), this), "btnSave");
    btnExit = Named(new QPushButton(QStringLiteral("取消"), this), "btnExit");
    // Makes Enter in the dialog trigger the save.
    btnSave->setDefault(true);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);

    connect(tbsOptions, &QTabBar::currentChanged, this, &frmScanProfile::ShowTab);
    // Unchecking disables both dependent controls again, but their values are kept and are still
    // read by Form.
    connect(chkClearBlack, &QCheckBox::toggled, this, [this](bool on) {
        txt黑色比例->setEnabled(on);
        chkAutoCropBlank->setEnabled(on);
        // Focus moves to the ratio box only when it has just been enabled.
        if (on) txt黑色比例->setFocus();
    });
    connect(chkCrop, &QCheckBox::toggled, FrameCrop, &QWidget::setEnabled);
    connect(btnSave, &QPushButton::clicked, this, &frmScanProfile::OnSave);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // The panels are shown and hidden here only after currentChanged is connected, so this
    // explicit call is what hides panels 1 to 4 at start.
    ShowTab(0);
}

frmScanProfile::~frmScanProfile() = default;

void frmScanProfile::ShowTab(int index) {
    // Only the panel at index is both visible and enabled. An index of -1 from an empty tab bar
    // hides them all.
    for (int i = 0; i < 5; ++i) {
        FrameTab[i]->setVisible(i == index);
        FrameTab[i]->setEnabled(i == index);
    }
}

bool frmScanProfile::event(QEvent* e) {
    // On every activation of the window the name box takes focus and its text is selected, but
    // only while the box is enabled. The box is enabled in add mode and disabled in modify mode.
    if (e->type() == QEvent::WindowActivate && txtScanProfileName->isEnabled()) {
        txtScanProfileName->setFocus();
        txtScanProfileName->selectAll();
    }
    return QDialog::event(e);
}

// Ctrl+Tab reaches the dialog from whichever control has the focus.
void frmScanProfile::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::ControlModifier) {
        // Wraps around to the first tab: with five tabs, index 4 gives (4+1)%5 = 0. The event is
        // consumed and does not reach QDialog.
        tbsOptions->setCurrentIndex((tbsOptions->currentIndex() + 1) % tbsOptions->count());
        return;
    }
    QDialog::keyPressEvent(e);
}

bool frmScanProfile::eventFilter(QObject* watched, QEvent* e) {
    // The ratio box takes digits, the point and backspace; any other
    // character is dropped with a beep.
    if (watched == txt黑色比例 && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const QString text = key->text();
        // Keys with empty or non-printable text, such as arrows, backspace and Tab, are always
        // passed on.
        const bool typed = !text.isEmpty() && text[0].isPrint();
        // A single digit or "." gets through. Any other printable text is refused, for example
        // "a", or text longer than one character such as "12" arriving in one event.
        if (typed && !(text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char('.')))) {
            QApplication::beep();
            // Returning true consumes the event, so the box never sees the refused key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmScanProfile::ShowError(const std::string& text) {
    quire::MsgBox(text, kCaption, quire::MsgIcon::Error);
}

bool frmScanProfile::LoadScanProfile() {
    try {
        // Each load replaces file_ with a fresh read of the file, so edits kept in memory from an
        // earlier load are discarded.
        file_ = std::make_unique<quire::ScannerConfigFile>(quire::LibraryFolder() /
                                                           "ScannerConfig.xml");
        switch (file_->Load()) {
            case quire::ScannerConfigFile::State::Missing:
                // Missing and Damaged each get their own message. Either one stops the dialog from
                // opening.
                ShowError("找不到扫描仪配置文件！");
                return false;
            case quire::ScannerConfigFile::State::Damaged:
                ShowError("扫描仪配置文件已损坏！");
                return false;
            case quire::ScannerConfigFile::State::Loaded:
                break;
        }
        // A file that loads but has no root element is reported as damaged as well.
        if (!file_->Root()) {
            ShowError("扫描仪配置文件已损坏！");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        Log("LoadScanProfile-Err:", e);
        ShowError("初始化扫描预设置时，系统发生错误！");
        return false;
    }
}

bool frmScanProfile::PrepareAddForm() {
    if (!LoadScanProfile()) return false;
    try {
        // The name box is filled with the name GetNewName derives from the loaded root, and it can
        // be edited.
        txtScanProfileName->setText(Q(quire::GetNewName(file_->Root())));
        txtScanProfileName->setEnabled(true);
        quire::ScanProfileForm blank;
        // A default-constructed form resets every control. The rotation is then cleared to no
        // selection, whatever the blank form holds.
        Fill(blank);
        cboRotate->setCurrentIndex(-1);
        // addMode_ decides whether OnSave checks the name against the file.
        addMode_ = true;
        return true;
    } catch (const std::exception& e) {
        Log("InitAddForm-", e);
        ShowError("初始化扫描预设置时，系统发生错误！");
        return false;
    }
}

bool frmScanProfile::PrepareModifyForm(const std::string& sName) {
    // The name is set before loading, so it appears in the box even when the load fails.
    txtScanProfileName->setText(Q(sName));
    if (!LoadScanProfile()) return false;
    try {
        Fill(quire::ReadScanProfile(quire::FindProfile(file_->Root(), sName)));
        // The name box is locked, so a modified profile is saved under the same name and OnSave
        // skips the availability check.
        txtScanProfileName->setEnabled(false);
        addMode_ = false;
        return true;
    } catch (const std::exception& e) {
        Log("InitModifyForm-", e);
        ShowError("不能正确加载扫描预设置项，请重新设置扫描仪参数。");
        return false;
    }
}

void frmScanProfile::InitAddForm() {
    // exec() blocks until the dialog closes and its result is not used. Callers read Saved() to
    // learn whether the file was written.
    if (PrepareAddForm()) exec();
}

void frmScanProfile::InitModifyForm(const std::string& sName) {
    if (PrepareModifyForm(sName)) exec();
}

bool frmScanProfile::OpenAddForm() {
    if (!PrepareAddForm()) return false;
    // open() returns at once and shows the dialog window-modal. Saved() is meaningful only after
    // the dialog has finished.
    open();
    return true;
}

bool frmScanProfile::OpenModifyForm(const std::string& sName) {
    if (!PrepareModifyForm(sName)) return false;
    open();
    return true;
}

void frmScanProfile::Fill(const quire::ScanProfileForm& form) {
    // findText gives -1 for text that is not in the list, which clears the selection. Form turns
    // -1 back into an empty rotation.
    cboRotate->setCurrentIndex(cboRotate->findText(Q(form.rotate)));
    chkDeskew->setChecked(form.deskew);
    txt黑色比例->setText(Q(form.blackScale));
    chkClearBlack->setChecked(form.clearBlack);
    chkAutoCropBlank->setChecked(form.autoCropBlank);
    chkCrop->setChecked(form.cropUsed);
    // The margins frame is set directly because toggled fires only when the check state changes.
    FrameCrop->setEnabled(form.cropUsed);
    for (int i = 0; i < 4; ++i) txtCrop[i]->setText(Q(form.crop[i]));
    chkSplitPage->setChecked(form.splitUsed);
    // Only 0 selects horizontal; any other stored value, for example 2, selects vertical.
    optSplit[form.splitDirection == 0 ? 0 : 1]->setChecked(true);
    txtSplitNum->setText(Q(form.splitNum));
    chkMergePage->setChecked(form.mergeUsed);
    optMergePage0->setChecked(form.mergePage);
    chkDoubleFaceScan->setChecked(form.doubleFaceScan);
}

quire::ScanProfileForm frmScanProfile::Form() const {
    quire::ScanProfileForm form;
    // With no selection the rotation is saved as empty text, not as the text the combo box happens
    // to show.
    form.rotate = cboRotate->currentIndex() < 0 ? "" : S(cboRotate->currentText());
    form.deskew = chkDeskew->isChecked();
    form.clearBlack = chkClearBlack->isChecked();
    form.blackScale = S(txt黑色比例->text());
    form.autoCropBlank = chkAutoCropBlank->isChecked();
    form.cropUsed = chkCrop->isChecked();
    for (int i = 0; i < 4; ++i) form.crop[i] = S(txtCrop[i]->text());
    form.mergeUsed = chkMergePage->isChecked();
    form.mergePage = optMergePage0->isChecked();
    form.splitUsed = chkSplitPage->isChecked();
    form.splitNum = S(txtSplitNum->text());
    // Only 0 or 1 is ever written back, whatever value was loaded.
    form.splitDirection = optSplit[0]->isChecked() ? 0 : 1;
    form.doubleFaceScan = chkDoubleFaceScan->isChecked();
    return form;
}

void frmScanProfile::OnSave() {
    // The name is trimmed, so " A " is checked and saved as "A".
    const std::string name = S(txtScanProfileName->text().trimmed());
    try {
        // Without a loaded file the click does nothing and the dialog stays open.
        if (!file_) return;
        // In add mode the name must pass IsAvailableName against the loaded root, otherwise the
        // save stops with a message.
        if (addMode_ && !quire::IsAvailableName(file_->Root(), name)) {
            ShowError("扫描预设置项的名称没效，请修改。");
            return;
        }
        if (!SaveScanProfile(name)) return;
        // saved_ is set before accept() so that it is already true when exec() returns or finished
        // is emitted.
        saved_ = true;
        accept();
    } catch (const std::exception& e) {
        Log("btnSave-Err:", e);
        ShowError(
            "因为保存扫描预设置文件时发生错误，所以系统不能保存用户操作的结果。请联系系统开发商!");
    }
}

bool frmScanProfile::SaveScanProfile(const std::string& name) {
    const auto form = Form();
    // The form is checked before the document is touched, so a rejected form changes nothing in
    // memory or on disk.
    if (auto problem = quire::ScanProfileProblem(form); !problem.empty()) {
        ShowError(problem);
        return false;
    }
    auto root = file_->Root();
    auto profile = quire::FindProfile(root, name);
    // Remembers whether the profile element was created here, so that a failed save can remove it
    // again.
    const bool added = !profile;
    if (!profile) {
        try {
            profile = quire::NewScanProfile(root, name);
        } catch (const std::exception& e) {
            Log("NewScanProfile-Err:", e);
            ShowError("新建扫描预设置项时，系统发生错误！请退出重新操作。");
            ShowError("保存时发生错误，请退出窗体后，再重新操作!");
            return false;
        }
    }
    quire::WriteScanProfile(profile, form);
    try {
        file_->Save();
    } catch (const std::exception& e) {
        Log("SaveScanProfile-Err:", e);
        // A profile the file did not take is not kept for the next save.
        if (added) quire::RemoveIndentedChild(root, profile);
        // A ConfigSaveRefused error shows its own message text; any other failure shows the
        // general save message.
        const auto* refused = dynamic_cast<const quire::ConfigSaveRefused*>(&e);
        ShowError(refused ? e.what() : "保存时发生错误，请退出窗体后，再重新操作!");
        return false;
    }
    return true;
}

bool frmScanProfile::DeleteScanProfile(const std::string& sName) {
    // Deleting reads the file again, so it does not depend on any earlier load by this dialog.
    if (!LoadScanProfile()) return false;
    try {
        auto root = file_->Root();
        auto profile = quire::FindProfile(root, sName);
        // An unknown name returns false without a message, and the file is not written.
        if (!profile) return false;
        quire::RemoveIndentedChild(root, profile);
        file_->Save();
        return true;
    } catch (const quire::ConfigSaveRefused& e) {
        Log("mnuDelete_Click-Err:", e);
        ShowError(e.what());
        return false;
    } catch (const std::exception& e) {
        Log("mnuDelete_Click-Err:", e);
        ShowError("删除扫描预设置项时，系统发生错误！请退出重新操作。");
        return false;
    }
}
