#pragma once
// The frame the three wizards share: a white head band with the page's
// caption and description, the pages stacked on one spot, and the button row
// "< 上一步  " (cmdPre), "下一步 >" (cmdNext), optionally "直接导出"
// (cmdFinish), and "取消" (cmdCancle). The buttons follow the wizard's
// WizardFlow; closing is refused while a run is in progress.

#include <QDialog>
#include <QString>
#include <vector>

#include "desk/wizards/WizardFlow.h"

class QCloseEvent;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace wizards {

// Told when the window is closed while its run is in progress.
inline constexpr const char* kMsgRunInProgress = "向导正在处理文档，请等待处理完成后再关闭。";

class WizardWindow : public QDialog {
    Q_OBJECT
  public:
    QLabel* lblCaption = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* cmdPre = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdFinish = nullptr;  // only in the export wizard
    QPushButton* cmdCancle = nullptr;

    const WizardFlow& Flow() const { return flow_; }

    // Escape and the window's close button: refused while a run is in
    // progress, otherwise as "取消".
    void reject() override;

  protected:
    WizardWindow(QWidget* owner, const QString& title, int runState, WizardFlow::Back back,
                 bool withFinish);

    // Page `state` is the next one added (1 first).
    void AddPage(QWidget* page, const QString& caption, const QString& description);
    // Hides every page, shows the one of the flow's state with its head band,
    // and sets the buttons as the flow says. An error shows "RefreshWizardControl
    // Error-" and its description in a message box titled `errorTitle_`.
    void RefreshWizardControl();
    WizardFlow& MutableFlow() { return flow_; }
    // A run starts or ends: the buttons follow.
    void RunStarted();
    void RunEnded();

    // "下一步 >" and "直接导出"; errors are reported as RefreshWizardControl's.
    virtual void Next() = 0;
    virtual void Finish() {}
    // "< 上一步  ": back to the flow's target.
    virtual void Previous();
    // "取消", and "完 成" on the run page.
    virtual void Cancel();

    void closeEvent(QCloseEvent* event) override;

    QString errorTitle_;

  private:
    // Runs an action of a button with the busy pointer, reporting an error.
    template <class Action>
    void Guard(Action&& action);
    bool RefuseWhileRunning();

    WizardFlow flow_;
    QStackedWidget* pages_ = nullptr;
    struct Band {
        QString caption;
        QString description;
    };
    std::vector<Band> bands_;
};

}  // namespace wizards
