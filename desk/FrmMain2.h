#pragma once
// The workstation's main window: the batch workspace with its toolbar, menus,
// document list, scan view and status bar.

#include <QMainWindow>
#include <array>
#include <map>
#include <string>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStatusBar;
class QToolBar;
class ScanView;

class FrmMain2 : public QMainWindow {
    Q_OBJECT
  public:
    explicit FrmMain2(QWidget* parent = nullptr);
    ~FrmMain2() override;

    QToolBar* tlMain;
    ScanView* ScanView1;
    QListWidget* lstView;
    QStatusBar* sBarMain;

    // The toolbar button or menu item of that key ("NewBatch",
    // "mnuNewBatch", ...); nullptr for an unknown key.
    QAction* Command(const std::string& key) const;
    // Panel 1 to 12 of the status bar.
    QString PanelText(int panel) const;

    // Batch workspace.
    void RegisterBarcodeLibrary();
    void NewBatch();
    void OpenBatch();
    void SaveBatch();
    void DeleteBatch(bool IsShowAwoke);
    void LoadBatchDocuments();
    // Shows the document of a list item, as a click on it does.
    void ShowDocument(QListWidgetItem* item);

    void RefreshCommandStates();
    void UpdateStatusBar(const std::string& message);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildToolbar();
    void BuildMenus();
    void BuildStatusBar();
    QAction* AddCommand(QWidget* owner, const std::string& key, const QString& text,
                        const QKeySequence& shortcut = {});
    // The common frame of a command: its work, then the command states and
    // an empty status message.
    template <class Work>
    void RunCommand(Work work);

    std::map<std::string, QAction*> commands_;
    std::array<QLabel*, 12> panels_{};
};
