#pragma once
// Split wizard, page 2: the operator lists the new documents by hand, each
// a name and the source pages it takes ("合同" with "1,3,4"), beside the
// thumbnails of the document's pages.

#include <QWidget>
#include <optional>
#include <string>

#include "scan/store/Document.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class ThumbStrip;

class ucSplitDocumentWizard2 : public QWidget {
    Q_OBJECT
  public:
    explicit ucSplitDocumentWizard2(QWidget* parent = nullptr);
    ~ucSplitDocumentWizard2() override;

    ThumbStrip* ImagThumb = nullptr;
    QLineEdit* txtNewDocName = nullptr;
    QPushButton* cmdSystemName = nullptr;
    QLineEdit* txtPage = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QListWidget* lstNewDocuments = nullptr;
    QLabel* lblHelp = nullptr;

    // Absent until built.
    const std::optional<DocumentCollection>& NewDocuments() const { return newDocuments_; }
    // Shows the pages of the image file and empties both boxes and the list.
    void InitWizard(const std::string& imageFullPath);
    // Builds NewDocuments from the list's lines; an empty list leaves it as
    // it was.
    void MakeNewDocuments();
    bool CheckRight();
    // Points the thumbnail view at nothing.
    void Terminate();

    // A line of the list: name + "(" + pages + ")".
    static QString Line(const QString& name, const QString& pages);
    // The document a line names: the first piece its identifier, each
    // further piece but the last a page number.
    static DocumentPtr DocumentOfLine(const QString& line);

  private:
    void SystemName();
    void Add();
    void Delete();
    // Why a new document's name cannot be used; empty when it can.
    QString NameRefusal(const QString& name) const;

    std::string imageFullPath_;
    std::optional<DocumentCollection> newDocuments_;
};

namespace wizards {
inline constexpr const char* kSplitTitle = "分割文档";
inline constexpr const char* kMsgEmptyDocName = "文档名不能为空!";
inline constexpr const char* kMsgEmptyPages = "文档所包含的页码不能为空!";
inline constexpr const char* kMsgNoNewDocuments = "请创建要分割的文档项!";
inline constexpr const char* kMsgDocNameNotFileName =
    "文档名不能作为文件名!（不能含有“/”，也不能是“.”或“..”）";
// Followed by the name.
inline constexpr const char* kMsgDocNameInBatch = "文档包中已有同名的文档：";
inline constexpr const char* kMsgDocNameListed = "列表中已有同名的文档项：";
}  // namespace wizards
