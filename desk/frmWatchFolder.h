#pragma once
// "监视文件夹": the watched folder's choices, as `quire watch` takes them:
// the folder, the batch its files go into, the scan profile whose page
// corrections they get, and the done and failed folders.

#include <QDialog>

#include "desk/WatchFolderRunner.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class frmWatchFolder : public QDialog {
    Q_OBJECT
  public:
    explicit frmWatchFolder(QWidget* owner = nullptr);

    void SetChoice(const desk::WatchFolderChoice& choice);
    desk::WatchFolderChoice Choice() const;

    QCheckBox* chkWatchEnabled;
    QLineEdit* txtWatchFolder;
    QLineEdit* txtWatchBatch;
    QLineEdit* txtWatchProfile;
    QLineEdit* txtDoneFolder;
    QLineEdit* txtFailedFolder;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};
