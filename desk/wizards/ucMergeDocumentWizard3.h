#pragma once
// Merge wizard, page 3: merges the chosen documents into the new one on a
// worker thread and deletes the chosen documents once it is written. A
// failed merge leaves every chosen document in the batch.

#include <string>

#include "desk/wizards/WizardRunPage.h"
#include "scan/docops/DocumentHelper.h"

class ucMergeDocumentWizard3 : public wizards::WizardRunPage {
    Q_OBJECT
  public:
    explicit ucMergeDocumentWizard3(QWidget* parent = nullptr);
    ~ucMergeDocumentWizard3() override;

    // Starts the merge; `finished` tells the result.
    void MergeDocument(const std::string& newDocumentID, const DocumentCollection& documents,
                       int sortType, bool mergeDirectionForBack);

  private:
    DocumentHelper DocumentHelper1;
};

namespace wizards {
inline constexpr const char* kStatusMerging = "合并图像文档...";
inline constexpr const char* kStatusDeletingMerged = "删除临时文档...";
inline constexpr const char* kStatusMergeDone = "合并文档成功!";
inline constexpr const char* kStatusMergeFailed = "合并文档失败!";
inline constexpr const char* kStatusMergeError = "合并文档出错! Error-";
}  // namespace wizards
