/*
 * Asks for a batch name and creates or reuses its folder under the batch root. cmdOK_Click trims
 * the name, refuses an empty one or one BatchFolders rejects as a single folder name, then makes
 * the folder or, when it exists, asks whether to delete and recreate it or keep its contents. Each
 * refusal shows a message and puts focus back on the name with its text selected, leaving the
 * dialog open; only success sets the current batch and CreateSuccess and accepts.
 */
#include "desk/frmNewBatch.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "desk/BatchFolders.h"
#include "desk/DeskFileHelpers.h"
#include "desk/DeskGlobals.h"
#include "scan/store/Host.h"

namespace {

constexpr const char* kCaption = "创建文档包";

// Whitespace at both ends is dropped before any check, so " a " names the folder "a".
std::string TrimBlanks(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

frmNewBatch::frmNewBatch(QWidget* owner) : QDialog(owner) {
    setObjectName("frmNewBatch");
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* label = new QLabel("文档包名称:", this);
    txtNewBatchName = new QLineEdit(this);
    txtNewBatchName->setAccessibleName(label->text());
    label->setBuddy(txtNewBatchName);
    txtNewBatchName->setObjectName("txtNewBatchName");
    txtNewBatchName->setMinimumWidth(240);
    cmdOK = new QPushButton("确定", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton("取消", this);
    cmdCancel->setObjectName("cmdCancel");
    // Cancel never takes the default when focused, so Enter always means OK.
    cmdCancel->setAutoDefault(false);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(label);
    nameRow->addWidget(txtNewBatchName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);
    // The fixed-size constraint keeps the dialog at exactly its layout's size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmNewBatch::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNewBatch::cmdCancel_Click);
}

void frmNewBatch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // Centres on the primary screen's available area at every showing; without a screen the
        // position is left as it is.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Focus is set after the base show so it lands on the name field once the dialog is visible.
    txtNewBatchName->setFocus();
}

void frmNewBatch::StayWithName() {
    txtNewBatchName->setFocus();
    txtNewBatchName->selectAll();
}

void frmNewBatch::cmdOK_Click() {
    using quire::MsgBox;
    using quire::MsgButtons;
    using quire::MsgIcon;
    using quire::MsgResult;

    const std::string name = TrimBlanks(txtNewBatchName->text());
    if (name.empty()) {
        MsgBox("文档包名称不能为空，请重新录入！", kCaption);
        StayWithName();
        return;
    }
    const std::string cannotCreate = "不能根据用户录入的值创建文档包，请重新输入!";
    // A name that would leave the batch root is refused before any folder
    // is looked at.
    if (!BatchFolders::IsSingleFolderName(name)) {
        MsgBox(cannotCreate, DeskGlobals::kAppTitle, MsgIcon::Error);
        StayWithName();
        return;
    }
    const std::string path = DeskGlobals::BatchRoot() + "/" + name;
    if (DeskFileHelpers::FolderExist(path)) {
        const MsgResult answer =
            MsgBox("文档包已存在，是否删除已有的文档包？如果不删除，则保留原来文档包中的内容！",
                   kCaption, MsgIcon::None, MsgButtons::YesNoCancel);
        // Cancel clears the current batch but keeps the dialog open for another name.
        if (answer == MsgResult::Cancel) {
            DeskGlobals::SetCurrentBatch("");
            StayWithName();
            return;
        }
        // Yes deletes the old folder and makes it again empty; No falls through, keeping the
        // existing folder and its contents as the current batch.
        if (answer == MsgResult::Yes) {
            DeskFileHelpers::FolderDelete(path);
            if (!BatchFolders::MakeBatchFolder(path)) {
                MsgBox("删除原文档包后，重新创建文档包出错!", DeskGlobals::kAppTitle,
                       MsgIcon::Error);
                StayWithName();
                return;
            }
        }
    } else if (!BatchFolders::MakeBatchFolder(path)) {
        MsgBox(cannotCreate, DeskGlobals::kAppTitle, MsgIcon::Error);
        StayWithName();
        return;
    }
    // Reached for a new folder, a recreated one, or an existing one kept after No.
    DeskGlobals::SetCurrentBatch(path);
    CreateSuccess = true;
    accept();
}

void frmNewBatch::cmdCancel_Click() { reject(); }
