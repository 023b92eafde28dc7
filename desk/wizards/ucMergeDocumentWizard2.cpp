/*
 * Builds the page-order choice for a merge: two radio options, a direction checkbox and blue hint
 * labels. The option ids and the checkbox are mirrored into sortType_ and mergeDirectionForBack_,
 * which the getters return. InitWizard allows the second option only when exactly two documents
 * are chosen.
 */
#include "desk/wizards/ucMergeDocumentWizard2.h"

#include <QVBoxLayout>

#include "desk/wizards/WizardWidgets.h"

using namespace wizards;

namespace {

QLabel* Hint(QWidget* parent, const char* name, const QString& text) {
    QLabel* label = MakeLabel(parent, name, text);
    label->setStyleSheet("color: blue;");
    return label;
}

}  // namespace

ucMergeDocumentWizard2::ucMergeDocumentWizard2(QWidget* parent) : QWidget(parent) {
    setObjectName("ucMergeDocumentWizard2");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(this, "lblQuestion", "请问以哪种排序方式来合并的文档？"));
    optSortType = new QButtonGroup(this);
    optSortType->setObjectName("optSortType");
    layout->addWidget(AddOption(optSortType, this, "按文档选择的顺序作为页的排序方式"));
    layout->addWidget(
        AddOption(optSortType, this, "奇偶页排序（按文档选择顺序，第一个文档默认是奇数页文档）"));
    chkMergeDirection =
        MakeCheck(this, "chkMergeDirection", "偶数页文档合并时，从最后一页开始插入");
    chkMergeDirection->setStyleSheet("color: red;");
    layout->addWidget(chkMergeDirection);
    layout->addWidget(Hint(this, "lblExample", "例如："));
    layout->addWidget(Hint(this, "lblExample1",
                           "文档选择顺序为A1，A2，A3 的三个文档，排序结果为A1的页在前面，跟着是A2，"
                           "最后是A3。"));
    layout->addWidget(Hint(this, "lblExample2",
                           "文档选择顺序为A3，A2，A1 的三个文档，排序结果为A3的页在前面，跟着是A2，"
                           "最后是A1。"));
    layout->addWidget(Hint(this, "lblTip", "提示："));
    layout->addWidget(Hint(this, "lblTip1", "1、在文档选择时，第一个文档必须为奇数页文档。"));
    layout->addWidget(Hint(this, "lblTip2", "2、选择奇偶页排序，选择的文档数必须为2。"));
    layout->addStretch(1);
    // Option 0 is the default; setChecked emits no idClicked, so sortType_ keeps its initial 0 to
    // match.
    optSortType->button(0)->setChecked(true);
    connect(optSortType, &QButtonGroup::idClicked, this, [this](int id) { sortType_ = id; });
    connect(chkMergeDirection, &QCheckBox::toggled, this,
            [this](bool on) { mergeDirectionForBack_ = on; });
}

void ucMergeDocumentWizard2::InitWizard(int documentCount) {
    // With exactly two documents the second option is enabled and an earlier choice stays.
    const bool pair = documentCount == 2;
    optSortType->button(1)->setEnabled(pair);
    if (!pair) {
        optSortType->button(0)->setChecked(true);
        // Checking a button in code emits no idClicked, so sortType_ must be reset here as well.
        sortType_ = 0;
    }
}
