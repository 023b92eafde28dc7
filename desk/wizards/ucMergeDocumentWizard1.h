#pragma once
// Merge wizard, page 1: the documents to merge, in merge order, and the
// merged document's name.

#include <QFutureWatcher>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scan/docops/DocumentHelper.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class ucMergeDocumentWizard1 : public QWidget {
    Q_OBJECT
  public:
    explicit ucMergeDocumentWizard1(QWidget* parent = nullptr);
    ~ucMergeDocumentWizard1() override;

    QListWidget* lstDocs = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QListWidget* lstMergeDoc = nullptr;
    QLineEdit* txtNewDocName = nullptr;
    QPushButton* cmdSystemName = nullptr;
    QLabel* lblError = nullptr;
    QLabel* lblProgress = nullptr;

    // Lists the open batch's documents.
    void InitWizard();
    // Takes the name and builds MergedDocuments from the chosen documents,
    // in order; absent when one cannot be read.
    void MakeMergedDocuments();
    // As MakeMergedDocuments, but the documents are read on a worker (a
    // long colour document takes seconds) while the page counts them in
    // lblProgress; `done` runs on the window thread at the end.
    void StartMakeMergedDocuments(std::function<void()> done);
    bool Making() const { return making_; }
    // Tells in red why the choice cannot go on; true when it can.
    bool CheckRight();
    const std::string& NewDocumentID() const { return newDocumentID_; }
    const std::optional<DocumentCollection>& MergedDocuments() const { return mergedDocuments_; }

  private:
    void AddDocument();
    void RemoveDocument();
    void Refuse(const QString& text);

    // The documents read, or the position of the first that could not be.
    using Made = std::pair<std::optional<DocumentCollection>, std::size_t>;
    static Made ReadDocuments(const std::vector<std::string>& files,
                              const std::function<void(std::size_t)>& reading);
    void TakeMade(const Made& made);

    DocumentHelper DocumentHelper1;
    QFutureWatcher<Made> watcher_;
    bool making_ = false;
    std::string newDocumentID_;
    std::optional<DocumentCollection> mergedDocuments_;
};

namespace wizards {
inline constexpr const char* kMergeTitle = "合并文档向导";
inline constexpr const char* kMsgEmptyMergedName = "合并后的文档名不能为空!";
inline constexpr const char* kMsgEmptyMergedNameBuild = "合并后文档名不能为空!";
inline constexpr const char* kMsgTooFewDocuments = "请至少选择两个要合并的文档!";
inline constexpr const char* kMsgMergedNameNotFileName =
    "合并后文档名不能作为文件名!（不能含有“/”，也不能是“.”或“..”）";
// Followed by the name.
inline constexpr const char* kMsgMergedNameInBatch =
    "文档包中已有同名的文档，请换一个合并后文档名：";
inline constexpr const char* kMsgMergeReadFailed = "读取用户合并设置项出错，请用户退出向导再试! ";
}  // namespace wizards
