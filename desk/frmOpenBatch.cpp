/*
 * Lists the batch folders under the batch root, filled once in the constructor. A missing root is
 * created, so a first run shows an empty list rather than an error, and OK is enabled only when
 * the list has items. OK or a double click makes the selected batch the current one and accepts;
 * Exit rejects without changing it.
 */
#include "desk/frmOpenBatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "desk/BatchFolders.h"
#include "desk/DeskFileHelpers.h"
#include "desk/DeskGlobals.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

frmOpenBatch::frmOpenBatch(QWidget* owner) : QDialog(owner) {
    setObjectName("frmOpenBatch");
    setWindowTitle("打开文档包");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* label = new QLabel("选择要打开的文档包", this);
    ListBatch = new QListWidget(this);
    ListBatch->setObjectName("ListBatch");
    ListBatch->setAccessibleName(label->text());
    label->setBuddy(ListBatch);
    OKButton = new QPushButton("确定", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton("退出", this);
    CancelButton->setObjectName("CancelButton");

    auto* list = new QVBoxLayout;
    list->addWidget(label);
    list->addWidget(ListBatch);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list);
    layout->addLayout(buttons);
    setFixedSize(360, 260);

    connect(OKButton, &QPushButton::clicked, this, &frmOpenBatch::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmOpenBatch::CancelButton_Click);
    // A double click goes through the same selection check as OK.
    connect(ListBatch, &QListWidget::itemDoubleClicked, this, &frmOpenBatch::OKButton_Click);

    LoadBatches();
}

void frmOpenBatch::LoadBatches() {
    try {
        const std::string& root = DeskGlobals::BatchRoot();
        // Creating the root here lets the listing below run on an empty folder instead of failing.
        if (!DeskFileHelpers::FolderExist(root)) DeskFileHelpers::CreatePath(root);
        for (const auto& name : BatchFolders::ListBatches(root)) {
            ListBatch->addItem(QString::fromStdString(name));
        }
        // OK stays disabled on an empty list; otherwise the first batch is preselected.
        OKButton->setEnabled(ListBatch->count() > 0);
        if (ListBatch->count() > 0) ListBatch->setCurrentRow(0);
    } catch (...) {
        // After a failure part-way, the batches added so far stay listed and OK follows their
        // count.
        OKButton->setEnabled(ListBatch->count() > 0);
        quire::MsgBox("打开文档包窗体时出错 Err:" + quire::DescribeCurrentException(),
                      DeskGlobals::kAppTitle, quire::MsgIcon::Error);
    }
}

void frmOpenBatch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget()) {
        QRect frame = frameGeometry();
        // Centres on the owner's top-level window rather than the owner widget, at every showing;
        // with no owner the position is left to the window system.
        frame.moveCenter(parentWidget()->window()->frameGeometry().center());
        move(frame.topLeft());
    }
}

void frmOpenBatch::OKButton_Click() {
    const QListWidgetItem* item = ListBatch->currentItem();
    // A current item that is not selected counts as no choice.
    if (!item || !item->isSelected()) {
        quire::MsgBox("请选择要打开的文档包!", DeskGlobals::kAppTitle, quire::MsgIcon::Information);
        return;
    }
    // The list shows bare folder names, so the path is rebuilt from the root and the item text.
    DeskGlobals::SetCurrentBatch(DeskGlobals::BatchRoot() + "/" + item->text().toStdString());
    accept();
}

void frmOpenBatch::CancelButton_Click() { reject(); }
