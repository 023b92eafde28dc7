/*
 * Page 1 of the export wizard: three radio options for the file kind in one button group. The
 * choice is read back as 0, 1 or 2 and set from saved settings, and TIFF is checked until
 * something else is chosen.
 */
#include "desk/wizards/ucCommitDocumentWizard1.h"

#include <QVBoxLayout>

#include "desk/wizards/WizardWidgets.h"

using namespace wizards;

ucCommitDocumentWizard1::ucCommitDocumentWizard1(QWidget* parent) : QWidget(parent) {
    setObjectName("ucCommitDocumentWizard1");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(this, "lblQuestion", "要使用什么格式导出文档?"));
    optSaveFileType = new QButtonGroup(this);
    optSaveFileType->setObjectName("optSaveFileType");
    layout->addWidget(AddOption(optSaveFileType, this, "TIF (标记图像文件格式)"));
    layout->addWidget(AddOption(optSaveFileType, this, "JPG，JPEG"));
    layout->addWidget(AddOption(optSaveFileType, this, "PDF"));
    layout->addStretch(1);
    optSaveFileType->button(0)->setChecked(true);
}

int ucCommitDocumentWizard1::SaveFileType() const {
    // checkedId is -1 when no option is checked, and the result is then 0, TIFF.
    return std::max(optSaveFileType->checkedId(), 0);
}

void ucCommitDocumentWizard1::SettingVariable(int saveFileType) {
    // For example, a saved 5 or -1 shows TIFF.
    const int kind = saveFileType == 1 || saveFileType == 2 ? saveFileType : 0;
    optSaveFileType->button(kind)->setChecked(true);
}
