/*
 * Fills two thumbnail lists from a vector of candidates: the ones judged blank and the uncertain
 * ones. Each item stores its index into that vector, so Decisions copies the stored candidates and
 * writes each item's tick back by index. Key presses on both lists go through this widget's event
 * filter. Space toggles the current item's tick, and Enter emits accepted, which frmBlankReview
 * connects to accept next to its OK button. Each SetCandidates call replaces all earlier items,
 * and Decisions only means something after one.
 */
#include "scan/viewing/BlankReviewStrip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Side of every thumbnail frame in pixels. The lists' icon size, grid and fixed height are all
// derived from it.
constexpr int kSide = 120;
// Item data role that holds the candidate's index in candidates_, not its page number.
constexpr int kPageRole = Qt::UserRole + 1;

// The picture centred on a white square, so every item has the same size.
QIcon FramedIcon(const QImage& picture) {
    QPixmap frame(kSide, kSide);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setPen(Qt::gray);
    // The border is drawn at kSide - 1 so that the one-pixel outline stays inside the pixmap.
    painter.drawRect(0, 0, kSide - 1, kSide - 1);
    if (!picture.isNull()) {
        const QImage scaled =
            picture.scaled(kSide - 4, kSide - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((kSide - scaled.width()) / 2, (kSide - scaled.height()) / 2, scaled);
    }
    return QIcon(frame);
}

}  // namespace

BlankReviewStrip::BlankReviewStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("BlankReviewStrip");
    lblBlank = new QLabel(QStringLiteral("疑似空白页（勾选的页按空白页处理）："), this);
    lblBlank->setObjectName("lblBlank");
    lstBlank = MakeList("lstBlank", QStringLiteral("疑似空白页"));
    lblNearBlank = new QLabel(QStringLiteral("接近空白页（不确定，默认不勾选）："), this);
    lblNearBlank->setObjectName("lblNearBlank");
    lstNearBlank = MakeList("lstNearBlank", QStringLiteral("接近空白页"));
    lblBlank->setBuddy(lstBlank);
    lblNearBlank->setBuddy(lstNearBlank);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblBlank);
    layout->addWidget(lstBlank);
    layout->addWidget(lblNearBlank);
    layout->addWidget(lstNearBlank);
}

QListWidget* BlankReviewStrip::MakeList(const char* name, const QString& accessibleName) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(false);
    list->setMovement(QListView::Static);
    list->setIconSize(QSize(kSide, kSide));
    // Grid cells are larger than the icon so the two-line caption fits below it.
    list->setGridSize(QSize(kSide + 24, kSide + 48));
    // The fixed height is the icon plus room for the caption and a horizontal scroll bar; the
    // strip never grows vertically.
    list->setFixedHeight(kSide + 72);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The strip handles the list's key presses itself; see eventFilter.
    list->installEventFilter(this);
    return list;
}

QString BlankReviewStrip::Caption(const quire::BlankCandidate& c) {
    QString text = QStringLiteral("第%1页").arg(c.page);
    if (c.uncertain) text += QStringLiteral("（不确定）");
    // The ink figure is shown per mille with two decimals. For example, an uncertain page 3 at 1.5
    // reads "第3页（不确定）" on the first line and "墨迹 1.50‰" on the second.
    return text + QStringLiteral("\n墨迹 %1‰").arg(c.figures.inkPerMille, 0, 'f', 2);
}

void BlankReviewStrip::SetCandidates(const std::vector<quire::BlankCandidate>& candidates,
                                     const std::vector<QImage>& pictures) {
    candidates_ = candidates;
    lstBlank->clear();
    lstNearBlank->clear();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const quire::BlankCandidate& c = candidates[i];
        // A candidate with no matching picture, because pictures is shorter, gets an empty white
        // frame.
        auto* item = new QListWidgetItem(FramedIcon(i < pictures.size() ? pictures[i] : QImage()),
                                         Caption(c));
        // Storing the index lets Decisions write each tick back to the same entry, whichever list
        // the item ended up in.
        item->setData(kPageRole, static_cast<int>(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(c.ticked ? Qt::Checked : Qt::Unchecked);
        // The tooltip repeats the caption on a single line.
        item->setToolTip(Caption(c).replace('\n', ' '));
        (c.uncertain ? lstNearBlank : lstBlank)->addItem(item);
    }
    for (QListWidget* list : {lstBlank, lstNearBlank}) {
        // Selecting the first row gives Space a current item to toggle straight away.
        if (list->count() > 0) list->setCurrentRow(0);
    }
    // An empty list is hidden together with its label.
    lblNearBlank->setVisible(lstNearBlank->count() > 0);
    lstNearBlank->setVisible(lstNearBlank->count() > 0);
    lblBlank->setVisible(lstBlank->count() > 0);
    lstBlank->setVisible(lstBlank->count() > 0);
    (lstBlank->count() > 0 ? lstBlank : lstNearBlank)->setFocus();
}

std::vector<quire::BlankCandidate> BlankReviewStrip::Decisions() const {
    // Starting from a copy of the stored candidates keeps every field except ticked unchanged. The
    // order is the one given to SetCandidates.
    std::vector<quire::BlankCandidate> decisions = candidates_;
    for (const QListWidget* list : {lstBlank, lstNearBlank}) {
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            // The item's stored index picks the entry to update.
            decisions[item->data(kPageRole).toInt()].ticked = item->checkState() == Qt::Checked;
        }
    }
    return decisions;
}

bool BlankReviewStrip::eventFilter(QObject* watched, QEvent* event) {
    auto* list = qobject_cast<QListWidget*>(watched);
    // Only key presses on the two lists are handled here; everything else goes to the base class.
    if (list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            if (QListWidgetItem* item = list->currentItem()) {
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked
                                                                      : Qt::Checked);
            }
            // Space is consumed even when there is no current item, so the list's own Space
            // handling never runs.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit accepted();
            // Enter is consumed here and only raises accepted; the list does not see it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

frmBlankReview::frmBlankReview(const QString& action, QWidget* parent) : QDialog(parent) {
    setObjectName("frmBlankReview");
    setWindowTitle(QStringLiteral("检查空白页"));
    lblAction = new QLabel(action + QStringLiteral("\n空格键勾选或取消当前页，回车键确认。"), this);
    lblAction->setObjectName("lblAction");
    strip = new BlankReviewStrip(this);
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setAccessibleName(QStringLiteral("确定"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAccessibleName(QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAction);
    layout->addWidget(strip);
    layout->addLayout(buttons);
    // Enter in either strip accepts the dialog, just as OK does.
    connect(strip, &BlankReviewStrip::accepted, this, &QDialog::accept);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 520);
}
