#include "scan/viewing/ThumbStrip.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QUuid>
#include <algorithm>

#include "scan/store/WriteLog.h"

namespace {

constexpr int kFileRole = Qt::UserRole + 1;
constexpr int kPageRole = Qt::UserRole + 2;
// True once the item shows the picture of its page.
constexpr int kReadyRole = Qt::UserRole + 3;

// The dragged items of a strip: the strip's tag, then the item numbers.
const QString kDragFormat = QStringLiteral("application/x-quire-thumbnails");

QImage Placeholder() {
    static const QImage image = [] {
        QImage picture(ThumbStrip::kThumbSide * 3 / 4, ThumbStrip::kThumbSide,
                       QImage::Format_RGB32);
        picture.fill(QColor(0xe4, 0xe4, 0xe4));
        return picture;
    }();
    return image;
}

}  // namespace

ThumbStrip::ThumbStrip(QWidget* parent)
    : QListView(parent),
      model_(new QStandardItemModel(this)),
      dragTag_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setModel(model_);
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setIconSize(QSize(kThumbSide, kThumbSide));
    setSpacing(4);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(QStringLiteral("缩略图"));
}

ThumbStrip::~ThumbStrip() = default;

void ThumbStrip::SetFillMode(int mode) { fillMode_ = mode; }

void ThumbStrip::SetItemCount(int n) {
    n = std::max(n, 0);
    const int have = model_->rowCount();
    if (n < have) {
        model_->removeRows(n, have - n);
        return;
    }
    for (int row = have; row < n; ++row) {
        auto* item = new QStandardItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        item->setData(QString(), kFileRole);
        item->setData(0, kPageRole);
        model_->appendRow(item);
        ResetPicture(row);
    }
}

int ThumbStrip::ItemCount() const { return model_->rowCount(); }

bool ThumbStrip::IsValidItem(int item) const { return item >= 1 && item <= model_->rowCount(); }

void ThumbStrip::SetItem(int item, const std::string& file, int page) {
    if (!IsValidItem(item)) return;
    QStandardItem* it = model_->item(item - 1);
    const QString path = QString::fromStdString(file);
    const bool same = it->data(kFileRole).toString() == path && it->data(kPageRole).toInt() == page;
    it->setData(path, kFileRole);
    it->setData(page, kPageRole);
    fileName_ = file;
    if (!same) ResetPicture(item - 1);
}

void ThumbStrip::SetCaption(int item, const QString& text) {
    if (IsValidItem(item)) model_->item(item - 1)->setText(text);
}

QString ThumbStrip::Caption(int item) const {
    return IsValidItem(item) ? model_->item(item - 1)->text() : QString();
}

std::string ThumbStrip::ItemFile(int item) const {
    return IsValidItem(item) ? model_->item(item - 1)->data(kFileRole).toString().toStdString()
                             : std::string();
}

int ThumbStrip::ItemPage(int item) const {
    return IsValidItem(item) ? model_->item(item - 1)->data(kPageRole).toInt() : 0;
}

void ThumbStrip::ShowItems(int, int) { viewport()->update(); }

int ThumbStrip::SelectedCount() const {
    return static_cast<int>(selectionModel()->selectedIndexes().size());
}

void ThumbStrip::ClearItemSelection() { selectionModel()->clearSelection(); }

void ThumbStrip::SelectItem(int item, bool selected) {
    if (!IsValidItem(item)) return;
    const QModelIndex index = model_->index(item - 1, 0);
    selectionModel()->select(
        index, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    if (selected) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void ThumbStrip::ScrollToItem(int item) {
    if (IsValidItem(item)) scrollTo(model_->index(item - 1, 0), QAbstractItemView::EnsureVisible);
}

void ThumbStrip::RemoveItem(int item) {
    if (IsValidItem(item)) model_->removeRow(item - 1);
}

bool ThumbStrip::SaveItemPicture(int item, const std::string& path) {
    if (!IsValidItem(item) || !model_->item(item - 1)->data(kReadyRole).toBool()) {
        WriteLog("thumbnail " + std::to_string(item) + " has no picture to save",
                 quire::ControlTag("ImagThumb"));
        return false;
    }
    const QImage picture = model_->item(item - 1)->data(Qt::DecorationRole).value<QImage>();
    if (!picture.save(QString::fromStdString(path), "JPEG")) {
        WriteLog("cannot write thumbnail picture " + path, quire::ControlTag("ImagThumb"));
        return false;
    }
    return true;
}

void ThumbStrip::SetFileName(const std::string& path) {
    fileName_ = path;
    if (path.empty()) SetItemCount(0);
}

int ThumbStrip::DraggedItem(int d) const {
    return d >= 0 && d < static_cast<int>(dragged_.size()) ? dragged_[static_cast<size_t>(d)] : 0;
}

int ThumbStrip::DraggedCount() const { return static_cast<int>(dragged_.size()); }

void ThumbStrip::InvalidateItems(int fromItem, int toItem) {
    for (int item = std::max(fromItem, 1); item <= std::min(toItem, ItemCount()); ++item) {
        ResetPicture(item - 1);
    }
}

bool ThumbStrip::PicturesReady() const {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row, 0);
        if (!viewport()->rect().intersects(visualRect(index))) continue;
        if (!index.data(kReadyRole).toBool()) return false;
    }
    return true;
}

void ThumbStrip::ResetPicture(int row) {
    QStandardItem* it = model_->item(row);
    it->setData(Placeholder(), Qt::DecorationRole);
    it->setData(false, kReadyRole);
}

void ThumbStrip::mouseReleaseEvent(QMouseEvent* event) { QListView::mouseReleaseEvent(event); }

void ThumbStrip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) emit Click(current.row() + 1);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QMimeData* ThumbStrip::DragMimeData() const { return nullptr; }

void ThumbStrip::startDrag(Qt::DropActions) {}

bool ThumbStrip::AcceptsDrag(const QMimeData*) const { return false; }

int ThumbStrip::DropTarget(const QPoint&) const { return 0; }

void ThumbStrip::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }

void ThumbStrip::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }

void ThumbStrip::dropEvent(QDropEvent* event) { event->ignore(); }

void ThumbStrip::resizeEvent(QResizeEvent* event) { QListView::resizeEvent(event); }

void ThumbStrip::scrollContentsBy(int dx, int dy) { QListView::scrollContentsBy(dx, dy); }
