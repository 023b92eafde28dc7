#pragma once
// The review of suspected blank pages: two strips of thumbnails, the pages
// the blank-page test found blank (ticked) and, apart, the nearly blank ones
// (unticked, marked uncertain), each captioned with its page number and ink
// figure. The operator ticks or unticks each page (Space toggles the current
// one) and accepts with Enter; frmBlankReview puts the strip in a dialog.

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <vector>

#include "scan/docops/BlankReview.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class BlankReviewStrip : public QWidget {
    Q_OBJECT
  public:
    explicit BlankReviewStrip(QWidget* parent = nullptr);

    // One picture per candidate (a null picture shows an empty frame).
    void SetCandidates(const std::vector<quire::BlankCandidate>& candidates,
                       const std::vector<QImage>& pictures);
    // The candidates as the operator left them, in page order.
    std::vector<quire::BlankCandidate> Decisions() const;
    // Captions of the items, as the strip shows them.
    static QString Caption(const quire::BlankCandidate& candidate);

    QLabel* lblBlank = nullptr;
    QListWidget* lstBlank = nullptr;
    QLabel* lblNearBlank = nullptr;
    QListWidget* lstNearBlank = nullptr;

  signals:
    // Enter in either strip.
    void accepted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListWidget* MakeList(const char* name, const QString& accessibleName);

    std::vector<quire::BlankCandidate> candidates_;
};

class frmBlankReview : public QDialog {
    Q_OBJECT
  public:
    // `action`: what accepting does, told above the strips.
    frmBlankReview(const QString& action, QWidget* parent = nullptr);

    BlankReviewStrip* strip = nullptr;
    QLabel* lblAction = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};
