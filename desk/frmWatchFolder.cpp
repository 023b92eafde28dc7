/*
 * Edits a WatchFolderChoice: whether the watch is on, the folder to watch, the batch and scan
 * preset imported files go to, and the folders for done and failed files. SetChoice fills the
 * fields from a choice and Choice reads them back as typed. OK and Cancel only accept or reject,
 * so nothing is checked or stored here.
 */
#include "desk/frmWatchFolder.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The caption serves as the edit's accessible name and, with a colon, as its row label in the
// form.
QLineEdit* Field(QWidget* owner, QFormLayout* form, const char* name, const QString& caption) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    edit->setAccessibleName(caption);
    form->addRow(caption + ":", edit);
    return edit;
}

}  // namespace

frmWatchFolder::frmWatchFolder(QWidget* owner) : QDialog(owner) {
    setObjectName("frmWatchFolder");
    setWindowTitle("监视文件夹");
    auto* form = new QFormLayout;
    chkWatchEnabled = new QCheckBox("监视文件夹，把其中出现的图像文件导入文档包", this);
    chkWatchEnabled->setObjectName("chkWatchEnabled");
    chkWatchEnabled->setAccessibleName("启用监视文件夹");
    form->addRow(chkWatchEnabled);
    txtWatchFolder = Field(this, form, "txtWatchFolder", "监视的文件夹");
    txtWatchBatch = Field(this, form, "txtWatchBatch", "导入的文档包");
    txtWatchProfile = Field(this, form, "txtWatchProfile", "扫描预设置");
    txtDoneFolder = Field(this, form, "txtDoneFolder", "已导入文件夹");
    txtFailedFolder = Field(this, form, "txtFailedFolder", "导入失败文件夹");
    // Placeholders are only hints: an empty field comes back from Choice as empty text, not as the
    // hinted path.
    txtDoneFolder->setPlaceholderText("监视的文件夹/done");
    txtFailedFolder->setPlaceholderText("监视的文件夹/failed");
    cmdOK = new QPushButton("确定", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("取消", this);
    cmdCancel->setObjectName("cmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The width starts at 520 and the height follows the layout; unlike the other dialogs, this
    // one is not given a fixed size.
    resize(520, sizeHint().height());
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmWatchFolder::SetChoice(const desk::WatchFolderChoice& c) {
    chkWatchEnabled->setChecked(c.enabled);
    txtWatchFolder->setText(QString::fromStdString(c.folder));
    txtWatchBatch->setText(QString::fromStdString(c.batch));
    txtWatchProfile->setText(QString::fromStdString(c.profile));
    txtDoneFolder->setText(QString::fromStdString(c.done));
    txtFailedFolder->setText(QString::fromStdString(c.failed));
}

desk::WatchFolderChoice frmWatchFolder::Choice() const {
    desk::WatchFolderChoice c;
    c.enabled = chkWatchEnabled->isChecked();
    // Texts are returned untrimmed and unchecked, so any folder field may be empty.
    c.folder = txtWatchFolder->text().toStdString();
    c.batch = txtWatchBatch->text().toStdString();
    c.profile = txtWatchProfile->text().toStdString();
    c.done = txtDoneFolder->text().toStdString();
    c.failed = txtFailedFolder->text().toStdString();
    return c;
}
