/*
 * Lets the user move documents of the open batch from lstDocs into lstMergeDoc, whose order is the
 * merge order. The page checks the merged name and reads the chosen documents into a
 * DocumentCollection. That read happens either on the window thread (MakeMergedDocuments) or on a
 * worker watched by watcher_ (StartMakeMergedDocuments). In both cases the result goes through
 * TakeMade into mergedDocuments_, and making_ is true only while a worker read runs.
 */
#include "desk/wizards/ucMergeDocumentWizard1.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>

#include "desk/DeskGlobals.h"
#include "desk/wizards/WizardWidgets.h"
#include "scan/docops/DocumentAnalysis.h"
#include "scan/docops/ExportLayout.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/Utility.h"

namespace fs = std::filesystem;
using namespace wizards;

namespace {

// Moves the selected line of `from` to the end of `to`; "<prefix><error>]"
// in a message box when that fails.
void MoveLine(QListWidget* from, QListWidget* to, const std::string& prefix) {
    // Only the current item that is also selected moves; takeItem removes it from the source, so a
    // document is never in both lists, and appending keeps lstMergeDoc in the order of clicks.
    try {
        QListWidgetItem* item = from->currentItem();
        if (!item || !item->isSelected()) return;
        to->addItem(from->takeItem(from->row(item)));
    } catch (...) {
        quire::MsgBox(prefix + quire::DescribeCurrentException() + "]", kMergeTitle,
                      quire::MsgIcon::Error);
    }
}

void SelectFirst(QListWidget* list) {
    // Selecting row 0 again lets repeated clicks move one document after another without
    // reselecting.
    if (list->count() > 0) list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

ucMergeDocumentWizard1::ucMergeDocumentWizard1(QWidget* parent) : QWidget(parent) {
    setObjectName("ucMergeDocumentWizard1");
    auto* grid = new QGridLayout(this);
    auto* lblDocs = MakeLabel(this, "lblDocs", "要合并的文档是哪些？");
    lstDocs = MakeList(this, "lstDocs", lblDocs->text());
    grid->addWidget(lblDocs, 0, 0);
    grid->addWidget(lstDocs, 1, 0, 3, 1);
    cmdAdd = MakeButton(this, "cmdAdd", "添加>>");
    cmdRemove = MakeButton(this, "cmdRemove", "<<删除");
    grid->addWidget(cmdAdd, 1, 1);
    grid->addWidget(cmdRemove, 2, 1);
    auto* lblMerge = MakeLabel(this, "lblMergeDoc", "选定合并的文档");
    lstMergeDoc = MakeList(this, "lstMergeDoc", lblMerge->text());
    grid->addWidget(lblMerge, 0, 2);
    grid->addWidget(lstMergeDoc, 1, 2, 3, 1);
    grid->addWidget(MakeLabel(this, "lblHeading", "用户设定的文档合并项"), 4, 0, 1, 3);
    auto* lblName = MakeLabel(this, "lblNewDocName", "合并后文档名");
    txtNewDocName = MakeEdit(this, "txtNewDocName", lblName->text());
    cmdSystemName = MakeButton(this, "cmdSystemName", "系统命名");
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(lblName);
    nameRow->addWidget(txtNewDocName, 1);
    nameRow->addWidget(cmdSystemName);
    grid->addLayout(nameRow, 5, 0, 1, 3);
    lblError = MakeErrorLabel(this, "lblError");
    grid->addWidget(lblError, 6, 0, 1, 3);
    lblProgress = MakeLabel(this, "lblProgress", "");
    lblProgress->setAccessibleName("读取进度");
    grid->addWidget(lblProgress, 7, 0, 1, 3);

    connect(cmdAdd, &QPushButton::clicked, this, &ucMergeDocumentWizard1::AddDocument);
    connect(cmdRemove, &QPushButton::clicked, this, &ucMergeDocumentWizard1::RemoveDocument);
    connect(cmdSystemName, &QPushButton::clicked, this,
            [this] { txtNewDocName->setText(QString::fromStdString(quire::CreateDocumentID())); });
}

ucMergeDocumentWizard1::~ucMergeDocumentWizard1() {
    // Disconnecting first keeps the finished handler, which touches labels and calls done, from
    // running during destruction; waiting keeps the worker from outliving the page.
    watcher_.disconnect();
    watcher_.waitForFinished();
    DocumentHelper1.Terminate();
}

void ucMergeDocumentWizard1::InitWizard() {
    try {
        lstDocs->clear();
        const std::string batch = DeskGlobals::CurrentBatch();
        if (batch.empty()) return;
        for (const auto& entry : fs::directory_iterator(batch)) {
            const std::string name = entry.path().filename().string();
            // The size > 4 test skips a file named only .tif; A1.tif is listed as A1. The
            // directory's order is kept, and an empty batch path leaves the list empty.
            if (name.size() > 4 && name.ends_with(".tif")) {
                lstDocs->addItem(QString::fromStdString(name.substr(0, name.size() - 4)));
            }
        }
    } catch (...) {
        quire::MsgBox(
            "ucMergeDocumentWizard1-InitWizard [错误 = " + quire::DescribeCurrentException() + "]",
            kMergeTitle, quire::MsgIcon::Error);
    }
}

void ucMergeDocumentWizard1::AddDocument() {
    MoveLine(lstDocs, lstMergeDoc, "新增文档项出错! [错误 = ");
    SelectFirst(lstDocs);
}

void ucMergeDocumentWizard1::RemoveDocument() {
    MoveLine(lstMergeDoc, lstDocs, "删除文档项出错! [错误 = ");
    SelectFirst(lstMergeDoc);
}

void ucMergeDocumentWizard1::Refuse(const QString& text) {
    lblError->setText(text);
    QApplication::beep();
}

bool ucMergeDocumentWizard1::CheckRight() {
    lblError->clear();
    const QString name = txtNewDocName->text().trimmed();
    if (name.isEmpty()) {
        Refuse(kMsgEmptyMergedName);
        return false;
    }
    if (lstMergeDoc->count() < 2) {
        Refuse(kMsgTooFewDocuments);
        return false;
    }
    // The merge writes <name>.tif into the batch and then deletes the
    // chosen documents: a name that leaves the folder, or that a document
    // of the batch already has, would lose a document or the result.
    if (!quire::IsSingleFileName(name.toStdString())) {
        Refuse(kMsgMergedNameNotFileName);
        return false;
    }
    // With an error code, exists does not throw, and an error counts as no such file.
    std::error_code ec;
    if (fs::exists(DeskGlobals::GetDocumentFilePath(name.toStdString()), ec)) {
        Refuse(kMsgMergedNameInBatch + name);
        return false;
    }
    return true;
}

void ucMergeDocumentWizard1::MakeMergedDocuments() {
    newDocumentID_ = txtNewDocName->text().trimmed().toStdString();
    if (newDocumentID_.empty()) {
        Refuse(kMsgEmptyMergedNameBuild);
        return;
    }
    if (lstMergeDoc->count() < 2) return;
    std::vector<std::string> files;
    for (int i = 0; i < lstMergeDoc->count(); ++i) {
        files.push_back(
            DeskGlobals::GetDocumentFilePath(lstMergeDoc->item(i)->text().toStdString()));
    }
    // Reads on the window thread with no progress; TakeMade drops the index of a failed document
    // and only shows the refusal.
    TakeMade(ReadDocuments(files, [](std::size_t) {}));
}

ucMergeDocumentWizard1::Made ucMergeDocumentWizard1::ReadDocuments(
    const std::vector<std::string>& files, const std::function<void(std::size_t)>& reading) {
    DocumentCollection docs;
    // Stops at the first document that cannot be read: with three files and the second unreadable,
    // the result is {nullopt, 1}. Static, so the worker touches no member of the page.
    for (std::size_t i = 0; i < files.size(); ++i) {
        reading(i);
        DocumentPtr doc = quire::CreateDocumentForImage(files[i], false, false, false);
        if (!doc) return {std::nullopt, i};
        docs.push_back(std::move(doc));
    }
    return {std::move(docs), files.size()};
}

void ucMergeDocumentWizard1::TakeMade(const Made& made) {
    mergedDocuments_ = made.first;
    if (!mergedDocuments_) Refuse(kMsgMergeReadFailed);
}

void ucMergeDocumentWizard1::StartMakeMergedDocuments(std::function<void()> done) {
    // Cleared first, so a caller reading MergedDocuments after an early return finds nothing from
    // an earlier run; done is called on every path.
    mergedDocuments_.reset();
    newDocumentID_ = txtNewDocName->text().trimmed().toStdString();
    if (newDocumentID_.empty()) {
        Refuse(kMsgEmptyMergedNameBuild);
        done();
        return;
    }
    if (lstMergeDoc->count() < 2) {
        done();
        return;
    }
    std::vector<std::string> files;
    for (int i = 0; i < lstMergeDoc->count(); ++i) {
        files.push_back(
            DeskGlobals::GetDocumentFilePath(lstMergeDoc->item(i)->text().toStdString()));
    }
    making_ = true;
    const QString total = QString::number(files.size());
    lblProgress->setText(QStringLiteral("正在读取文档 1/%1...").arg(total));
    // Drops the handler of an earlier start, so one finish never calls two done callbacks.
    watcher_.disconnect();
    connect(&watcher_, &QFutureWatcherBase::finished, this, [this, done = std::move(done)] {
        making_ = false;
        lblProgress->clear();
        TakeMade(watcher_.result());
        done();
    });
    // The worker reports through a guarded pointer: progress is queued to the window thread and
    // dropped when the page is gone or the read has already finished (making_ false).
    QPointer<ucMergeDocumentWizard1> self(this);
    watcher_.setFuture(QtConcurrent::run([files = std::move(files), self, total] {
        quire::WorkerThreadScope scope;
        return ReadDocuments(files, [&](std::size_t i) {
            // i counts from 0, so reading the first of 3 documents shows 1/3.
            QMetaObject::invokeMethod(
                self.data(),
                [self, i, total] {
                    if (self && self->making_) {
                        self->lblProgress->setText(
                            QStringLiteral("正在读取文档 %1/%2...").arg(i + 1).arg(total));
                    }
                },
                Qt::QueuedConnection);
        });
    }));
}
