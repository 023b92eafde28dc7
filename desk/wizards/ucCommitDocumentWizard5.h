#pragma once
// Export wizard, page 5: writes every document of the batch into the target
// folder on a worker thread, stopping at the first document that fails.

#include <atomic>
#include <string>
#include <vector>

#include "desk/wizards/WizardRunPage.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/export/CommitRun.h"

class ucCommitDocumentWizard5 : public wizards::WizardRunPage {
    Q_OBJECT
  public:
    explicit ucCommitDocumentWizard5(QWidget* parent = nullptr);
    ~ucCommitDocumentWizard5() override;

    // Starts the export of `aryDocs` (documents of the document root) under
    // `newDocumentNames`; `finished` tells the result.
    void CommitDocument(const std::vector<std::string>& aryDocs,
                        const quire::CommitOptions& options, const std::string& targetFolder,
                        const std::vector<std::string>& newDocumentNames);
    // Whether the run started last recognises text; such a run stops at
    // the next page when asked, writing no file of the document it was at.
    bool Recognizing() const { return recognizing_; }
    void RequestCancel();

  private:
    DocumentHelper DocumentHelper1;
    bool recognizing_ = false;
    std::atomic<bool> cancel_{false};
};

namespace wizards {
// Followed by the document's name.
inline constexpr const char* kMsgDocumentNotExported = "文档导出失败：";
inline constexpr const char* kStatusRecognizing = "正在识别文字：";
inline constexpr const char* kStatusCancelling = "正在取消导出...";
inline constexpr const char* kStatusCancelled = "导出已取消。";
}  // namespace wizards
