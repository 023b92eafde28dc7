/*
 * Page 4 of the export wizard: the target folder, a parent folder named after the batch,
 * per-document subfolders and deleting the batch, with a list of the files the export will write.
 * SetExport supplies the batch, ids, names and options from the earlier pages, and TargetFolder
 * and Options combine them with this page's choices. ShowPlan computes the plan on a worker from
 * copies of these values, and FillPlan adds its lines to the list in parts. planGeneration_ lets
 * only the latest request reach the list.
 */
#include "desk/wizards/ucCommitDocumentWizard4.h"

#include <QApplication>
#include <QGridLayout>
#include <QListWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "desk/DeskFileHelpers.h"
#include "desk/DeskGlobals.h"
#include "desk/wizards/WizardWidgets.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/ExportPlan.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

using namespace wizards;

ucCommitDocumentWizard4::ucCommitDocumentWizard4(QWidget* parent)
    : QWidget(parent), BrowseForFolder(DeskFileHelpers::BrowseForFolder) {
    setObjectName("ucCommitDocumentWizard4");
    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeLabel(this, "lblFolderQuestion", "文档包要导出到哪个文件夹？"), 0, 0, 1, 3);
    auto* lblPath = MakeLabel(this, "lblSavePath", "路径:");
    txtSavePath = MakeEdit(this, "txtSavePath", lblPath->text());
    // The field is read-only, so the path changes only through Browse or SettingVariable, and both
    // also set savePath_.
    txtSavePath->setReadOnly(true);
    cmdBrowse = MakeButton(this, "cmdBrowse", "选择目录");
    grid->addWidget(lblPath, 1, 0);
    grid->addWidget(txtSavePath, 1, 1);
    grid->addWidget(cmdBrowse, 1, 2);
    chkCreateBatchName = MakeCheck(this, "chkCreateBatchName", "以文档包名作为父目录");
    grid->addWidget(chkCreateBatchName, 2, 0, 1, 3);
    grid->addWidget(MakeLabel(this, "lblSubFolderQuestion", "是否需要创建子文件夹？"), 3, 0, 1, 3);
    optSubFolderType = new QButtonGroup(this);
    optSubFolderType->setObjectName("optSubFolderType");
    grid->addWidget(AddOption(optSubFolderType, this, "不创建"), 4, 0, 1, 3);
    grid->addWidget(AddOption(optSubFolderType, this, "为每个文档创建以文档名为命名的文件夹"), 5, 0,
                    1, 3);
    grid->addWidget(MakeLabel(this, "lblDeleteQuestion", "是否保留导出后的文件夹？"), 6, 0, 1, 3);
    chkDeleteBatch = MakeCheck(this, "chkDeleteBatch", "删除文档包");
    grid->addWidget(chkDeleteBatch, 7, 0, 1, 3);
    auto* lblPlan = MakeLabel(this, "lblPlan", "将要导出的文件");
    lstPlan = MakeList(this, "lstPlan", lblPlan->text());
    lstPlan->setUniformItemSizes(true);
    grid->addWidget(lblPlan, 8, 0, 1, 3);
    grid->addWidget(lstPlan, 9, 0, 1, 3);
    grid->setRowStretch(9, 1);
    lblError = MakeErrorLabel(this, "lblError");
    grid->addWidget(lblError, 10, 0, 1, 3);
    optSubFolderType->button(0)->setChecked(true);

    connect(cmdBrowse, &QPushButton::clicked, this, &ucCommitDocumentWizard4::Browse);
    connect(chkCreateBatchName, &QCheckBox::toggled, this, &ucCommitDocumentWizard4::ShowPlan);
    connect(chkDeleteBatch, &QCheckBox::toggled, this, &ucCommitDocumentWizard4::ShowPlan);
    connect(optSubFolderType, &QButtonGroup::idClicked, this, &ucCommitDocumentWizard4::ShowPlan);
}

ucCommitDocumentWizard4::~ucCommitDocumentWizard4() {
    // Disconnecting first keeps the finished handler from running on a widget that is being
    // destroyed. Waiting lets the worker end before the members go.
    planWatcher_.disconnect();
    planWatcher_.waitForFinished();
}

void ucCommitDocumentWizard4::SetExport(Export e) {
    export_ = std::move(e);
    ShowPlan();
}

int ucCommitDocumentWizard4::SubFolderType() const {
    return std::max(optSubFolderType->checkedId(), 0);
}
bool ucCommitDocumentWizard4::IsCreateBatchName() const { return chkCreateBatchName->isChecked(); }
bool ucCommitDocumentWizard4::IsDeleteBatch() const { return chkDeleteBatch->isChecked(); }

std::string ucCommitDocumentWizard4::TargetFolder() const {
    return quire::CommitTargetFolder(savePath_, IsCreateBatchName(), export_.batchName);
}

quire::CommitOptions ucCommitDocumentWizard4::Options() const {
    quire::CommitOptions options = export_.options;
    // The subfolder choice replaces whatever the copied options held and is stored as text; for
    // example, 1 becomes "1".
    options.SubFolderType = std::to_string(SubFolderType());
    return options;
}

void ucCommitDocumentWizard4::InitWizard(int saveType) {
    QAbstractButton* none = optSubFolderType->button(0);
    // saveType 0 writes one file per page, so each document gets its own folder and the first
    // option is disabled. Any other value enables it again without changing the choice.
    if (saveType == 0) {
        optSubFolderType->button(1)->setChecked(true);
        none->setEnabled(false);
    } else {
        none->setEnabled(true);
    }
    ShowPlan();
}

void ucCommitDocumentWizard4::SettingVariable(int subFolderType, const std::string& savePath,
                                              bool isDeleteBatch, bool isCreateBatchName) {
    try {
        // Any subfolder type other than 1 shows 0, and an empty saved path shows the default
        // folder. The check boxes refresh the plan only if their state changes.
        optSubFolderType->button(subFolderType == 1 ? 1 : 0)->setChecked(true);
        const std::string shown = savePath.empty() ? quire::DefaultCommitFolder() : savePath;
        txtSavePath->setText(QString::fromStdString(shown));
        savePath_ = shown;
        chkDeleteBatch->setChecked(isDeleteBatch);
        chkCreateBatchName->setChecked(isCreateBatchName);
    } catch (...) {
        quire::MsgBox("初始化导出文档包参数出错! Error-" + quire::DescribeCurrentException(),
                      DeskGlobals::kAppTitle, quire::MsgIcon::Error);
    }
}

void ucCommitDocumentWizard4::Browse() {
    const std::string chosen = BrowseForFolder(this, kBrowseTitle);
    // An empty result, as when the dialog is closed, keeps the previous path.
    if (chosen.empty()) return;
    savePath_ = DeskFileHelpers::AddBackslash(chosen);
    txtSavePath->setText(QString::fromStdString(savePath_));
    ShowPlan();
}

bool ucCommitDocumentWizard4::CheckRight() {
    lblError->clear();
    QString refusal;
    if (savePath_.empty()) {
        refusal = kMsgNoSavePath;
    } else if (!export_.batchFolder.empty()) {
        // Exported files inside the batch would mix with its documents, and
        // deleting the batch would take them along.
        refusal = QString::fromStdString(quire::TargetInsideBatch(
            export_.batchFolder, TargetFolder(), export_.names, Options()));
    }
    if (refusal.isEmpty()) return true;
    lblError->setText(refusal);
    QApplication::beep();
    return false;
}

void ucCommitDocumentWizard4::ShowPlan() {
    // Each call takes a new generation. A worker started earlier then finds its number out of
    // date, and its lines are dropped.
    const int generation = ++planGeneration_;
    lstPlan->clear();
    planPending_ = false;
    // No plan is requested without a path or when names and ids differ in count; the list stays
    // empty.
    if (savePath_.empty() || export_.names.size() != export_.ids.size()) return;
    planPending_ = true;
    // Every click asks anew; only the newest plan is shown.
    planWatcher_.disconnect();
    connect(&planWatcher_, &QFutureWatcherBase::finished, this, [this, generation] {
        if (generation == planGeneration_) FillPlan(generation, planWatcher_.result(), 0);
    });
    planWatcher_.setFuture(
        QtConcurrent::run([batchFolder = export_.batchFolder, ids = export_.ids,
                           names = export_.names, options = Options(), target = TargetFolder(),
                           deleted = IsDeleteBatch() ? export_.batchFolder : std::string()] {
            quire::WorkerThreadScope scope;
            QStringList lines;
            try {
                const quire::ExportPlan plan =
                    quire::PlanExport(batchFolder, ids, names, options, target, deleted);
                for (const auto& line : quire::PlanLines(plan)) {
                    lines << QString::fromStdString(line);
                }
            } catch (...) {
                // An exception becomes a single line in the list instead of leaving the list
                // empty.
                lines << QString::fromStdString(quire::DescribeCurrentException());
            }
            return lines;
        }));
}

void ucCommitDocumentWizard4::FillPlan(int generation, QStringList lines, int from) {
    if (generation != planGeneration_) return;
    // A few thousand lines at a time, each part in its own turn of the
    // event loop.
    constexpr int kPart = 2000;
    // For example, 4500 lines fill in three turns: 0 to 2000, 2000 to 4000, then 4000 to 4500,
    // after which planPending_ is cleared.
    const int to = std::min<int>(from + kPart, static_cast<int>(lines.size()));
    lstPlan->addItems(lines.mid(from, to - from));
    if (to >= lines.size()) {
        planPending_ = false;
        return;
    }
    // The generation check at the top also stops parts that were queued for a plan that has since
    // been replaced.
    QTimer::singleShot(0, this, [this, generation, lines = std::move(lines), to]() mutable {
        FillPlan(generation, std::move(lines), to);
    });
}
