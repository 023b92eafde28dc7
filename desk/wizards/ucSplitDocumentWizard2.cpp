/*
 * Builds the second page of the split wizard: thumbnails of the source image's pages on the left,
 * and on the right a name box, a page box and a list whose lines each hold one new document as
 * "name(pages)". InitWizard runs first: it keeps the image path that NameRefusal uses to look
 * beside it for same-named files, and it empties the boxes and the list. Add and Delete edit the
 * list from the buttons. MakeNewDocuments then turns each line back into a Document through
 * DocumentOfLine, and CheckRight passes only once that has produced a collection.
 */
#include "desk/wizards/ucSplitDocumentWizard2.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <filesystem>
#include <stdexcept>

#include "desk/wizards/WizardWidgets.h"
#include "scan/docops/ExportLayout.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/Utility.h"
#include "scan/viewing/ThumbStrip.h"

using namespace wizards;

namespace {

// "<prefix><description>]" in a message box titled "分割文档".
template <class Body>
void Reported(const std::string& prefix, Body&& body) {
    // The body's exceptions, of any type, stop here and become an error box with the prefix, the
    // description and a closing bracket, so they do not leave the button slot.
    try {
        body();
    } catch (...) {
        quire::MsgBox(prefix + quire::DescribeCurrentException() + "]", kSplitTitle,
                      quire::MsgIcon::Error);
    }
}

// Returns void so that Add can end with `return Refuse(...)`. Focus goes to the box the operator
// has to change.
void Refuse(const QString& text, QLineEdit* focus) {
    quire::MsgBox(text.toStdString(), kSplitTitle, quire::MsgIcon::Error);
    focus->setFocus();
}

}  // namespace

ucSplitDocumentWizard2::ucSplitDocumentWizard2(QWidget* parent) : QWidget(parent) {
    setObjectName("ucSplitDocumentWizard2");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* lblThumb = MakeLabel(this, "lblThumb", "要分割的影像文件缩略图");
    ImagThumb = new ThumbStrip(this);
    ImagThumb->setObjectName("ImagThumb");
    ImagThumb->setAccessibleName(lblThumb->text());
    left->addWidget(lblThumb);
    left->addWidget(ImagThumb, 1);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(MakeLabel(this, "lblNewDocHeading", "添加新文档配置项"));
    auto* grid = new QGridLayout;
    auto* lblName = MakeLabel(this, "lblNewDocName", "文档名");
    txtNewDocName = MakeEdit(this, "txtNewDocName", lblName->text());
    cmdSystemName = MakeButton(this, "cmdSystemName", "系统命名");
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(txtNewDocName, 0, 1);
    grid->addWidget(cmdSystemName, 0, 2);
    auto* lblPage = MakeLabel(this, "lblPage", "文档包含的页（用 , 隔开。如1,3,4）");
    txtPage = MakeEdit(this, "txtPage", lblPage->text());
    grid->addWidget(lblPage, 1, 0, 1, 3);
    grid->addWidget(txtPage, 2, 0, 1, 3);
    right->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    cmdAdd = MakeButton(this, "cmdAdd", "新 增");
    cmdDelete = MakeButton(this, "cmdDelete", "删 除");
    buttons->addStretch(1);
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdDelete);
    right->addLayout(buttons);
    lstNewDocuments = MakeList(this, "lstNewDocuments", "新文档");
    right->addWidget(lstNewDocuments, 1);
    lblHelp = MakeErrorLabel(this, "lblHelp");
    right->addWidget(lblHelp);
    layout->addLayout(right, 1);

    connect(cmdSystemName, &QPushButton::clicked, this, &ucSplitDocumentWizard2::SystemName);
    connect(cmdAdd, &QPushButton::clicked, this, &ucSplitDocumentWizard2::Add);
    connect(cmdDelete, &QPushButton::clicked, this, &ucSplitDocumentWizard2::Delete);
}

ucSplitDocumentWizard2::~ucSplitDocumentWizard2() { Terminate(); }

QString ucSplitDocumentWizard2::Line(const QString& name, const QString& pages) {
    return name + "(" + pages + ")";
}

DocumentPtr ucSplitDocumentWizard2::DocumentOfLine(const QString& line) {
    QString text = line;
    // With both parentheses turned into commas, one split does the work: "合同(1,3,4)" becomes
    // "合同,1,3,4," and splits into "合同", "1", "3", "4", "". The first piece is the identifier. The
    // last piece is whatever follows ")", which is empty for a line made by Line.
    text.replace('(', ',').replace(')', ',');
    const QStringList pieces = text.split(',');
    auto doc = std::make_shared<Document>();
    doc->DocumentID = pieces.front().toStdString();
    // The bound i + 1 < size stops before the last piece. A line with no parenthesis gives one
    // piece and no pages. Page numbers are kept as text, trimmed, so "1, 3" gives "1" and "3".
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        auto page = std::make_shared<Page>();
        page->PageNo = pieces[i].trimmed().toStdString();
        // A page listed twice makes AddPage return false. The throw reaches MakeNewDocuments,
        // which then leaves no collection.
        if (!doc->AddPage(page)) throw std::runtime_error("页码重复：" + page->PageNo);
    }
    return doc;
}

void ucSplitDocumentWizard2::InitWizard(const std::string& imageFullPath) {
    try {
        imageFullPath_ = imageFullPath;
        // The view is emptied before counting, so if TifPagesCount throws it shows no file, rather
        // than the one loaded before.
        ImagThumb->SetFileName("");
        ImageInstance first, second;
        const int count = mdlImageProcess::TifPagesCount(first, second, imageFullPath);
        ImagThumb->SetFileName(imageFullPath);
        ImagThumb->SetFillMode(3);
        // A negative count shows zero items, and the loop and ShowItems then do nothing. Items and
        // captions are numbered from 1, like the page numbers the operator types.
        ImagThumb->SetItemCount(std::max(count, 0));
        for (int i = 1; i <= count; ++i) {
            ImagThumb->SetItem(i, imageFullPath, i);
            ImagThumb->SetCaption(i, QString::number(i));
        }
        if (count >= 1) ImagThumb->ShowItems(0, count);
        // These boxes and the list are emptied only after a successful load. A throw above leaves
        // them holding what they held before.
        txtNewDocName->clear();
        txtPage->clear();
        lstNewDocuments->clear();
        lblHelp->clear();
    } catch (...) {
        quire::MsgBox(
            "ucSplitDocumentWizard2-InitWizard [错误 = " + quire::DescribeCurrentException() + "]",
            kSplitTitle, quire::MsgIcon::Error);
    }
}

void ucSplitDocumentWizard2::SystemName() {
    txtNewDocName->setText(QString::fromStdString(quire::CreateDocumentID()));
    txtNewDocName->setFocus();
}

QString ucSplitDocumentWizard2::NameRefusal(const QString& name) const {
    const std::string id = name.toStdString();
    // Parentheses and commas are refused because DocumentOfLine splits on them: the name "a,b"
    // would come back as identifier "a" with a page "b".
    if (!quire::IsSingleFileName(id) || name.contains('(') || name.contains(')') ||
        name.contains(',')) {
        return kMsgDocNameNotFileName;
    }
    // A new document never takes the name of one in the batch: the source
    // document included, which still lies there while the parts are written.
    const std::filesystem::path folder = std::filesystem::path(imageFullPath_).parent_path();
    // An error from exists counts as no such file, so the name passes this check.
    std::error_code ec;
    if (std::filesystem::exists(folder / (id + ".tif"), ec)) {
        return QString(kMsgDocNameInBatch) + name;
    }
    for (int i = 0; i < lstNewDocuments->count(); ++i) {
        // The text before the first "(" is the listed name, since names holding "(" never reach
        // the list. Names are compared exactly, including case.
        if (lstNewDocuments->item(i)->text().section(QLatin1Char('('), 0, 0) == name) {
            return QString(kMsgDocNameListed) + name;
        }
    }
    return QString();
}

void ucSplitDocumentWizard2::Add() {
    Reported("新增文档项出错! [错误 = ", [this] {
        const QString name = txtNewDocName->text().trimmed();
        const QString pages = txtPage->text().trimmed();
        // The trimmed text is written back so that the boxes show what goes into the list. Pages
        // are not parsed here: a repeated page shows up only in MakeNewDocuments.
        txtNewDocName->setText(name);
        txtPage->setText(pages);
        if (name.isEmpty()) return Refuse(kMsgEmptyDocName, txtNewDocName);
        if (const QString refusal = NameRefusal(name); !refusal.isEmpty()) {
            return Refuse(refusal, txtNewDocName);
        }
        if (pages.isEmpty()) return Refuse(kMsgEmptyPages, txtPage);
        lstNewDocuments->addItem(Line(name, pages));
        // Both boxes are emptied and focus goes back to the name box, ready for the next document.
        txtNewDocName->clear();
        txtPage->clear();
        txtNewDocName->setFocus();
    });
}

void ucSplitDocumentWizard2::Delete() {
    Reported("删除文档项出错! [错误 = ", [this] {
        const int row = lstNewDocuments->currentRow();
        // A current row that is not selected is left in place. takeItem hands the item over, so it
        // is deleted here.
        if (row >= 0 && lstNewDocuments->currentItem()->isSelected()) {
            delete lstNewDocuments->takeItem(row);
        }
    });
}

void ucSplitDocumentWizard2::MakeNewDocuments() {
    if (lstNewDocuments->count() == 0) return;
    try {
        // The collection is built in a local and moved in only once every line has parsed, so a
        // bad line never leaves part of a collection behind. On failure newDocuments_ is reset,
        // and CheckRight then refuses.
        DocumentCollection docs;
        for (int i = 0; i < lstNewDocuments->count(); ++i) {
            docs.push_back(DocumentOfLine(lstNewDocuments->item(i)->text()));
        }
        newDocuments_ = std::move(docs);
    } catch (...) {
        newDocuments_.reset();
        quire::MsgBox(
            "获取用户手动分割的文档项出错! [错误 = " + quire::DescribeCurrentException() + "]",
            kSplitTitle, quire::MsgIcon::Error);
    }
}

bool ucSplitDocumentWizard2::CheckRight() {
    lblHelp->clear();
    // Looks only at what MakeNewDocuments produced, so it is called after that.
    if (newDocuments_) return true;
    lblHelp->setText(kMsgNoNewDocuments);
    return false;
}

void ucSplitDocumentWizard2::Terminate() { ImagThumb->SetFileName(""); }
