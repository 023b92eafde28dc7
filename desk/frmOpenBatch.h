#pragma once
// "打开文档包": lists the batches under the batch root; OK (or a double
// click) makes the chosen one the current batch.

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class frmOpenBatch : public QDialog {
    Q_OBJECT
  public:
    explicit frmOpenBatch(QWidget* owner = nullptr);

    QListWidget* ListBatch;
    QPushButton* OKButton;
    QPushButton* CancelButton;

  public slots:
    void OKButton_Click();
    void CancelButton_Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void LoadBatches();
};
