#pragma once
// Split wizard, page 3: splits the document on a worker thread by the chosen
// rule and writes the new documents beside it. Each Split member starts the
// run and returns at once; `finished` tells the result. A failed run leaves
// the batch as it was: the documents it wrote are removed again.

#include <string>

#include "desk/wizards/WizardRunPage.h"
#include "scan/docops/DocumentHelper.h"

class ucSplitDocumentWizard3 : public wizards::WizardRunPage {
    Q_OBJECT
  public:
    explicit ucSplitDocumentWizard3(QWidget* parent = nullptr);
    ~ucSplitDocumentWizard3() override;

    std::string ImageFullPath;

    void SplitDocumentForBlankPage();
    void SplitDocumentForPages(int pageSplitNum);
    void SplitDocumentForBarcode(bool isBarcodeReName);
    void SplitDocumentForManual(const DocumentCollection& newDocuments);
    void SplitDocumentForPatch(const std::string& separatorPatches, bool removeSeparators);

  private:
    // Rules 0 to 2 and 4 plan over the analysed document; rule 3 takes
    // `manual`.
    void Start(int rule, int pageSplitNum, bool isBarcodeReName, DocumentCollection manual,
               const std::string& separatorPatches = {}, bool removeSeparators = false);

    DocumentHelper DocumentHelper1;
};

namespace wizards {
inline constexpr const char* kStatusAnalysing = "分析图像文档...";
inline constexpr const char* kStatusSplitting = "分割图像文档...";
inline constexpr const char* kStatusSaving = "保存分割后的图像文档...";
inline constexpr const char* kStatusSplitFailed = "分割文档失败!";
inline constexpr const char* kStatusSplitDone = "分割文档成功!";
// Every page of the plan was removed (all blank): nothing would replace
// the source, so the split fails and the source stays.
inline constexpr const char* kStatusSplitNothing = "分割后没有可保存的页，文档未分割!";
inline constexpr const char* kStatusSplitError = "分割文档出错! Error-";
}  // namespace wizards
