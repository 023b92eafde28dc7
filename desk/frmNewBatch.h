#pragma once
// "创建文档包": asks for a batch name and makes its folder under the batch
// root. On success the new (or kept) folder is the current batch and
// CreateSuccess is set.

#include <QDialog>

class QLineEdit;
class QPushButton;

class frmNewBatch : public QDialog {
    Q_OBJECT
  public:
    explicit frmNewBatch(QWidget* owner = nullptr);

    QLineEdit* txtNewBatchName;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    bool CreateSuccess = false;

  public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void StayWithName();
};
