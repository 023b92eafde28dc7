#pragma once
// Merge wizard, page 2: the page order, one document after the other or the
// front and back sides of two single-sided scans interleaved.

#include <QWidget>

class QButtonGroup;
class QCheckBox;

class ucMergeDocumentWizard2 : public QWidget {
    Q_OBJECT
  public:
    explicit ucMergeDocumentWizard2(QWidget* parent = nullptr);

    QButtonGroup* optSortType = nullptr;
    QCheckBox* chkMergeDirection = nullptr;

    // The odd/even order is offered only for exactly two documents; for any
    // other number the sequential order is chosen.
    void InitWizard(int documentCount);
    int SortType() const { return sortType_; }
    bool MergeDirectionForBack() const { return mergeDirectionForBack_; }

  private:
    int sortType_ = 0;
    bool mergeDirectionForBack_ = false;
};
