/*
 * Page 2 of the export wizard: button groups for layout, compression and colour ratio, plus two
 * PDF check boxes. The ratio frame follows the compression choice. InitWizard takes page 1's file
 * kind, shows the PDF boxes and allows or blocks the multi-page option. SettingVariable and
 * SettingPdf load saved values, and the getters read them back with -1 turned into 0.
 */
#include "desk/wizards/ucCommitDocumentWizard2.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "desk/wizards/WizardWidgets.h"
#include "scan/docops/ExportLayout.h"

using namespace wizards;

namespace {

QButtonGroup* Group(QWidget* parent, const char* name) {
    auto* group = new QButtonGroup(parent);
    group->setObjectName(name);
    return group;
}

void Choose(QButtonGroup* group, int id) {
    // button returns null for an id the group does not hold, so an unknown id leaves the current
    // choice unchanged.
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

}  // namespace

ucCommitDocumentWizard2::ucCommitDocumentWizard2(QWidget* parent) : QWidget(parent) {
    setObjectName("ucCommitDocumentWizard2");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(this, "lblSaveTypeQuestion", "请问导出的文档以什么形式保存？"));
    optSaveType = Group(this, "optSaveType");
    layout->addWidget(AddOption(optSaveType, this, "每页保存为一个文件"));
    layout->addWidget(AddOption(optSaveType, this, "保存为一个多页文件"));
    layout->addWidget(
        MakeLabel(this, "lblCompressionQuestion", "请问导出的文档以什么压缩格式保存？"));
    optCompressionType = Group(this, "optCompressionType");
    layout->addWidget(AddOption(optCompressionType, this, "压缩(系统默认)"));
    layout->addWidget(AddOption(optCompressionType, this, "不压缩"));
    fraCompressionRatios = new QGroupBox("彩色图片压缩比率", this);
    fraCompressionRatios->setObjectName("fraCompressionRatios");
    auto* ratios = new QHBoxLayout(fraCompressionRatios);
    optCompressionRatios = Group(this, "optCompressionRatios");
    for (const char* caption : {"一般", "中", "高"}) {
        ratios->addWidget(
            AddOption(optCompressionRatios, fraCompressionRatios, QString::fromUtf8(caption)));
    }
    layout->addWidget(fraCompressionRatios);
    chkSearchablePDF = MakeCheck(this, "chkSearchablePDF", "可搜索PDF（文字识别）");
    chkPDFA = MakeCheck(this, "chkPDFA", "PDF/A 归档格式");
    layout->addWidget(chkSearchablePDF);
    layout->addWidget(chkPDFA);
    // Both boxes stay hidden until InitWizard is given a PDF kind.
    chkSearchablePDF->setVisible(false);
    chkPDFA->setVisible(false);
    layout->addStretch(1);
    connect(optCompressionType, &QButtonGroup::idClicked, this,
            &ucCommitDocumentWizard2::ChooseCompression);
    // Puts one option in each group and enables the ratio frame, so no getter starts on an
    // unchecked group.
    SettingVariable(0, 0, 0);
}

int ucCommitDocumentWizard2::SaveType() const { return std::max(optSaveType->checkedId(), 0); }
int ucCommitDocumentWizard2::CompressionType() const {
    return std::max(optCompressionType->checkedId(), 0);
}
int ucCommitDocumentWizard2::CompressionRatios() const {
    return std::max(optCompressionRatios->checkedId(), 0);
}

bool ucCommitDocumentWizard2::IsOCR() const { return chkSearchablePDF->isChecked(); }
bool ucCommitDocumentWizard2::IsPDFA() const { return chkPDFA->isChecked(); }

void ucCommitDocumentWizard2::SettingPdf(bool isOCR, bool isPDFA, const std::string& ocrLanguage) {
    chkSearchablePDF->setChecked(isOCR);
    chkPDFA->setChecked(isPDFA);
    ocrLanguage_ = ocrLanguage;
}

void ucCommitDocumentWizard2::ChooseCompression(int compressionType) {
    Choose(optCompressionType, compressionType);
    // Ratios apply only to compression type 0. Any other type disables the frame but keeps the
    // ratio that is checked in it.
    fraCompressionRatios->setEnabled(compressionType == 0);
}

void ucCommitDocumentWizard2::InitWizard(int saveFileType) {
    const bool jpeg = saveFileType == quire::kExportJpeg;
    // Any kind that is neither TIFF nor JPEG counts as PDF here.
    const bool pdf = saveFileType != quire::kExportTiff && !jpeg;
    chkSearchablePDF->setVisible(pdf);
    chkPDFA->setVisible(pdf);
    QAbstractButton* multiPage = optSaveType->button(1);
    if (jpeg) {
        Choose(optSaveType, 0);
        multiPage->setEnabled(false);
    } else {
        // Leaving JPEG re-enables the multi-page option but does not check it again, so the
        // one-file-per-page choice stays.
        multiPage->setEnabled(true);
    }
}

void ucCommitDocumentWizard2::SettingVariable(int saveType, int compressionType,
                                              int compressionRatios) {
    // Out-of-range values fall back to 0. For example, saveType 3 shows layout 0, and a ratio of 5
    // shows ratio 0.
    Choose(optSaveType, saveType == 1 ? 1 : 0);
    ChooseCompression(compressionType == 1 ? 1 : 0);
    Choose(optCompressionRatios,
           compressionRatios >= 0 && compressionRatios <= 2 ? compressionRatios : 0);
}
