/*
 * Shows page thumbnails as a vertical icon list over a QStandardItemModel; items are numbered from
 * 1 in its calls and from 0 in the model. Each item keeps its file, page, ticket, ready and failed
 * flags and picture stamp in user roles. Changes to items, size, visibility or scrolling schedule
 * one RequestPictures pass through a zero-interval single-shot timer. That pass withdraws far
 * requests, releases far pictures and asks for near ones. OnRendered matches results by ticket
 * through tickets_. Drags are accepted only from this strip; a drop reports its target and items.
 */
#include "scan/viewing/ThumbStrip.h"

#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIODevice>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <exception>

#include "scan/store/WriteLog.h"
#include "scan/viewing/ThumbPicture.h"
#include "scan/viewing/ThumbRenderer.h"

using quire::viewing::FileStamp;
using quire::viewing::ThumbRenderer;
using quire::viewing::ThumbResult;

namespace {

// Item data lives in roles past Qt::UserRole. The file is stored as a QString, and the stamp is
// split over kChangedRole and kSizeRole.
constexpr int kFileRole = Qt::UserRole + 1;
constexpr int kPageRole = Qt::UserRole + 2;
// True once the item shows a picture made from its page (or the error
// picture of a page that could not be shown).
constexpr int kReadyRole = Qt::UserRole + 3;
// The request under way for the item's picture; 0 while none.
constexpr int kTicketRole = Qt::UserRole + 4;
// The file stamp the shown picture was made from.
constexpr int kChangedRole = Qt::UserRole + 5;
constexpr int kSizeRole = Qt::UserRole + 6;
// The page could not be shown: the item shows the error picture.
constexpr int kFailedRole = Qt::UserRole + 7;

// The error number raised for a file that cannot be opened at all.
constexpr int kFileErrorNumber = 7;

// The dragged items of a strip: the strip's tag, then the item numbers.
const QString kDragFormat = QStringLiteral("application/x-quire-thumbnails");

// Built once on first use and shared by every log line of the strip.
const std::string& StripTag() {
    static const std::string tag = quire::ControlTag("ImagThumb");
    return tag;
}

// The placeholder and the error picture are both kThumbSide tall and three quarters as wide; the
// error picture adds a cross inset from its edges.
QPixmap MakePlaceholder(bool failed) {
    QImage image(ThumbStrip::kThumbSide * 3 / 4, ThumbStrip::kThumbSide, QImage::Format_RGB32);
    image.fill(failed ? QColor(0xf4, 0xf4, 0xf4) : QColor(0xe4, 0xe4, 0xe4));
    if (failed) {
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0xc0, 0x30, 0x30), 3));
        const QRect r = image.rect().adjusted(16, 24, -16, -24);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
    }
    return QPixmap::fromImage(image);
}

// An item that never showed a picture has no stamp roles; the null variants read as zero, which
// gives {0, 0}.
FileStamp ItemStamp(const QStandardItem* item) {
    return FileStamp{item->data(kChangedRole).toLongLong(),
                     static_cast<std::uintmax_t>(item->data(kSizeRole).toULongLong())};
}

}  // namespace

// dragTag_ is random for each strip, so drags from another strip, even in the same program, are
// refused.
ThumbStrip::ThumbStrip(QWidget* parent)
    : QListView(parent),
      model_(new QStandardItemModel(this)),
      renderer_(std::make_unique<ThumbRenderer>(kThumbSide)),
      requestTimer_(new QTimer(this)),
      placeholder_(MakePlaceholder(false)),
      errorPicture_(MakePlaceholder(true)),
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
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);  // drawn by paintEvent
    setDragDropMode(QAbstractItemView::DragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(QStringLiteral("缩略图"));

    requestTimer_->setSingleShot(true);
    requestTimer_->setInterval(0);
    connect(requestTimer_, &QTimer::timeout, this, &ThumbStrip::RequestPictures);
    // Queued, because Rendered is emitted on pool threads; the slot runs on the strip's thread.
    connect(renderer_.get(), &ThumbRenderer::Rendered, this, &ThumbStrip::OnRendered,
            Qt::QueuedConnection);
    // Rows inserted or removed can shift other rows onto or off the screen, so the picture pass
    // runs again.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ThumbStrip::SchedulePictures);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ThumbStrip::SchedulePictures);
}

ThumbStrip::~ThumbStrip() {
    // Results still under way must not reach a half-destroyed strip.
    disconnect(renderer_.get(), nullptr, this, nullptr);
    // The renderer's destructor withdraws waiting requests and waits for running ones, so after
    // this no result is emitted.
    renderer_.reset();
}

// ---- Items

void ThumbStrip::SetFillMode(int mode) {
    // fillMode_ is only stored here. The set of files already reported is emptied so that they can
    // be reported again.
    fillMode_ = mode;
    reportedFiles_.clear();
}

// Items added here have an empty file until SetItem gives them a page, so the picture pass skips
// them.
void ThumbStrip::SetItemCount(int n) {
    n = std::max(n, 0);
    reportedFiles_.clear();
    const int have = model_->rowCount();
    if (n < have) {
        // Requests are forgotten while the items still exist, before removeRows deletes them.
        for (int row = n; row < have; ++row) ForgetRequest(model_->item(row));
        model_->removeRows(n, have - n);
        return;
    }
    QList<QStandardItem*> added;
    added.reserve(n - have);
    for (int row = have; row < n; ++row) {
        auto* item = new QStandardItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        item->setData(QString(), kFileRole);
        item->setData(0, kPageRole);
        item->setData(0ULL, kTicketRole);
        item->setData(placeholder_, Qt::DecorationRole);
        item->setData(false, kReadyRole);
        added.append(item);
    }
    // One column, one insertion: the view lays out once.
    model_->invisibleRootItem()->appendRows(added);
}

// Replaces every item with one page of a single file each, captioned with the page number, added
// in one appendRows call.
void ThumbStrip::FillItems(const std::string& file, const std::vector<int>& pages) {
    SetItemCount(0);
    fileName_ = file;
    const QString path = QString::fromStdString(file);
    QList<QStandardItem*> added;
    added.reserve(static_cast<qsizetype>(pages.size()));
    for (int page : pages) {
        auto* item = new QStandardItem(QString::number(page));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        item->setData(path, kFileRole);
        item->setData(page, kPageRole);
        item->setData(0ULL, kTicketRole);
        item->setData(placeholder_, Qt::DecorationRole);
        item->setData(false, kReadyRole);
        item->setData(false, kFailedRole);
        added.append(item);
    }
    model_->invisibleRootItem()->appendRows(added);
    SchedulePictures();
}

int ThumbStrip::ItemCount() const { return model_->rowCount(); }

bool ThumbStrip::IsValidItem(int item) const { return item >= 1 && item <= model_->rowCount(); }

QStandardItem* ThumbStrip::Item(int item) const {
    return IsValidItem(item) ? model_->item(item - 1) : nullptr;
}

void ThumbStrip::SetItem(int item, const std::string& file, int page) {
    QStandardItem* it = Item(item);
    if (!it) return;
    const QString path = QString::fromStdString(file);
    fileName_ = file;
    // Setting the same file and page again keeps the picture and any request under way.
    if (it->data(kFileRole).toString() == path && it->data(kPageRole).toInt() == page) return;
    ForgetRequest(it);
    it->setData(path, kFileRole);
    it->setData(page, kPageRole);
    ResetPicture(it);
    SchedulePictures();
}

void ThumbStrip::SetCaption(int item, const QString& text) {
    if (QStandardItem* it = Item(item)) it->setText(text);
}

QString ThumbStrip::Caption(int item) const {
    const QStandardItem* it = Item(item);
    return it ? it->text() : QString();
}

std::string ThumbStrip::ItemFile(int item) const {
    const QStandardItem* it = Item(item);
    return it ? it->data(kFileRole).toString().toStdString() : std::string();
}

int ThumbStrip::ItemPage(int item) const {
    const QStandardItem* it = Item(item);
    return it ? it->data(kPageRole).toInt() : 0;
}

// Both bounds are ignored, because the picture pass works out for itself what is on screen.
void ThumbStrip::ShowItems(int, int) {
    SchedulePictures();
    viewport()->update();
}

void ThumbStrip::RemoveItem(int item) {
    if (QStandardItem* it = Item(item)) {
        ForgetRequest(it);
        // The row is item - 1; the rowsRemoved signal then schedules the picture pass.
        model_->removeRow(item - 1);
    }
}

void ThumbStrip::SetFileName(const std::string& path) {
    fileName_ = path;
    if (path.empty()) SetItemCount(0);
}

// Bounds are clamped to 1..ItemCount, and a reversed range does nothing.
void ThumbStrip::InvalidateItems(int fromItem, int toItem) {
    for (int item = std::max(fromItem, 1); item <= std::min(toItem, ItemCount()); ++item) {
        QStandardItem* it = Item(item);
        ForgetRequest(it);
        ResetPicture(it);
    }
    SchedulePictures();
}

// ---- Selection

int ThumbStrip::SelectedCount() const {
    // There is a single column, so each selected index is one item.
    return static_cast<int>(selectionModel()->selectedIndexes().size());
}

void ThumbStrip::ClearItemSelection() { selectionModel()->clearSelection(); }

void ThumbStrip::SelectItem(int item, bool selected) {
    if (!IsValidItem(item)) return;
    const QModelIndex index = model_->index(item - 1, 0);
    selectionModel()->select(
        index, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    // NoUpdate moves the current item to the selected one without changing the selection again, so
    // Return then acts on it.
    if (selected) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void ThumbStrip::ScrollToItem(int item) {
    if (IsValidItem(item)) scrollTo(model_->index(item - 1, 0), QAbstractItemView::EnsureVisible);
}

std::vector<int> ThumbStrip::SelectedItems() const {
    std::vector<int> items;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        items.push_back(index.row() + 1);
    }
    // selectedIndexes are not in row order; sorting gives ascending item numbers, so selecting 5
    // then 2 gives {2, 5}.
    std::sort(items.begin(), items.end());
    return items;
}

void ThumbStrip::mouseReleaseEvent(QMouseEvent* event) {
    // The index comes from where the button was released, not from the current item.
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    // Ctrl and Shift clicks only extend the selection for a drag.
    if (event->button() == Qt::LeftButton && index.isValid() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        emit Click(index.row() + 1);
    }
}

void ThumbStrip::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click the current item, the same as a plain click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) emit Click(current.row() + 1);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// ---- Dragging within the strip

QMimeData* ThumbStrip::DragMimeData() const {
    const std::vector<int> items = SelectedItems();
    if (items.empty()) return nullptr;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // Layout: the strip's tag, the count, then each item number as qint32. dropEvent reads them
    // back in this order.
    out << dragTag_ << static_cast<qint32>(items.size());
    for (int item : items) out << static_cast<qint32>(item);
    auto* mime = new QMimeData;
    mime->setData(kDragFormat, payload);
    return mime;
}

void ThumbStrip::startDrag(Qt::DropActions) {
    QMimeData* mime = DragMimeData();
    if (!mime) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const std::vector<int> items = SelectedItems();
    // items is not empty here, since DragMimeData returned data; the first selected item's picture
    // becomes the drag image.
    const QPixmap picture = Item(items.front())->data(Qt::DecorationRole).value<QPixmap>();
    if (!picture.isNull()) drag->setPixmap(picture.scaled(64, 64, Qt::KeepAspectRatio));
    // exec blocks until the drop or cancel; dropEvent sets CopyAction, so nothing is removed on
    // this side.
    drag->exec(Qt::MoveAction);
}

bool ThumbStrip::AcceptsDrag(const QMimeData* mime) const {
    if (!mime || !mime->hasFormat(kDragFormat)) return false;
    QByteArray payload = mime->data(kDragFormat);
    QDataStream in(&payload, QIODevice::ReadOnly);
    QString tag;
    in >> tag;
    // Only the tag is checked here; the item numbers are checked on drop.
    return in.status() == QDataStream::Ok && tag == dragTag_;
}

// Both binary searches expect rows laid out from top to bottom in row order, which the single
// TopToBottom flow gives. When no row lies between, the range is empty (first > last). For
// example, with 100-pixel cells and no spacing, top 150 and bottom 320 give rows 1 to 3.
std::pair<int, int> ThumbStrip::RowsBetween(int top, int bottom) const {
    const int rows = model_->rowCount();
    int lo = 0, hi = rows;  // first row whose cell ends at or below top
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (visualRect(model_->index(mid, 0)).bottom() < top) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const int first = lo;
    // Rows before first end above top, so the second search starts at first.
    hi = rows;  // first row whose cell starts below bottom
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (visualRect(model_->index(mid, 0)).top() <= bottom) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return {first, lo - 1};
}

// Returns an item number from 1 to rowCount + 1, where rowCount + 1 means behind the last item. A
// point in the lower half of row 2, which is item 3, gives 4.
int ThumbStrip::DropTarget(const QPoint& pos) const {
    // The upper half of a cell lands in front of its item, the lower half
    // behind it; the gap between two cells in front of the lower one.
    const auto [first, last] = RowsBetween(pos.y(), pos.y());
    if (first <= last) {
        const QRect cell = visualRect(model_->index(first, 0));
        return first + 1 + (pos.y() > cell.center().y() ? 1 : 0);
    }
    return first + 1;
}

void ThumbStrip::dragEnterEvent(QDragEnterEvent* event) {
    // Drags from elsewhere are refused on entry, so no move events or indicator follow.
    if (!AcceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ThumbStrip::dragMoveEvent(QDragMoveEvent* event) {
    if (!AcceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // The base class scrolls the strip near its edges.
    QListView::dragMoveEvent(event);
    // dropTarget_ only steers paintEvent's indicator; 0 means no indicator.
    dropTarget_ = DropTarget(event->position().toPoint());
    event->acceptProposedAction();
    viewport()->update();
}

void ThumbStrip::dragLeaveEvent(QDragLeaveEvent* event) {
    QListView::dragLeaveEvent(event);
    dropTarget_ = 0;
    viewport()->update();
}

void ThumbStrip::dropEvent(QDropEvent* event) {
    // The base class's dropEvent is not called, so the auto-scroll its drag handling started is
    // stopped here.
    stopAutoScroll();
    dropTarget_ = 0;
    viewport()->update();
    if (!AcceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    QByteArray payload = event->mimeData()->data(kDragFormat);
    QDataStream in(&payload, QIODevice::ReadOnly);
    QString tag;
    qint32 count = 0;
    in >> tag >> count;
    std::vector<int> items;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 item = 0;
        in >> item;
        if (in.status() == QDataStream::Ok && IsValidItem(item)) items.push_back(item);
    }
    // The drop is refused if any item number is unreadable or out of range, for instance after
    // items were removed during the drag, so that no partial set is reported.
    if (items.empty() || static_cast<qint32>(items.size()) != count) {
        event->ignore();
        return;
    }
    // Nothing moves here: the viewer moves the pages and fills the strip
    // again, so the drag's source must not remove anything either.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // dragged_ keeps the items until the next drop, for the ThumbDrop receiver to read through
    // DraggedItem.
    dragged_ = std::move(items);
    emit ThumbDrop(DropTarget(event->position().toPoint()), DraggedCount());
}

// d counts from 0; out of range gives 0, which is never a valid item.
int ThumbStrip::DraggedItem(int d) const {
    return d >= 0 && d < DraggedCount() ? dragged_[static_cast<std::size_t>(d)] : 0;
}

int ThumbStrip::DraggedCount() const { return static_cast<int>(dragged_.size()); }

void ThumbStrip::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (dropTarget_ < 1 || model_->rowCount() == 0) return;
    // A target behind the last item draws below the last cell; any other target draws above its
    // own cell, half the spacing away. Target 1 draws above row 0.
    const bool behindLast = dropTarget_ > model_->rowCount();
    const QRect cell = visualRect(model_->index(behindLast ? dropTarget_ - 2 : dropTarget_ - 1, 0));
    const int y = behindLast ? cell.bottom() + spacing() / 2 + 1 : cell.top() - spacing() / 2 - 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().highlight().color(), 2));
    painter.drawLine(cell.left(), y, cell.right(), y);
}

// ---- Pictures

void ThumbStrip::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A resize changes which rows are on screen, so the pass runs again.
    SchedulePictures();
}

void ThumbStrip::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    SchedulePictures();
}

void ThumbStrip::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    SchedulePictures();
}

void ThumbStrip::SchedulePictures() {
    // A timer already pending covers this call too, so a burst of scrolling costs one pass.
    if (!requestTimer_->isActive()) requestTimer_->start();
}

// Clearing ready makes the next pass fetch the picture again, from the cache or by a new request.
void ThumbStrip::ResetPicture(QStandardItem* item) {
    item->setData(placeholder_, Qt::DecorationRole);
    item->setData(false, kReadyRole);
    item->setData(false, kFailedRole);
}

void ThumbStrip::ShowPicture(QStandardItem* item, const QImage& picture, const FileStamp& stamp) {
    // A null picture marks a failed render. The item gets the error picture but still counts as
    // ready, so it is not asked for again until its file's stamp changes.
    item->setData(picture.isNull() ? errorPicture_ : QPixmap::fromImage(picture),
                  Qt::DecorationRole);
    item->setData(true, kReadyRole);
    item->setData(picture.isNull(), kFailedRole);
    item->setData(static_cast<qlonglong>(stamp.changed), kChangedRole);
    item->setData(static_cast<qulonglong>(stamp.size), kSizeRole);
}

void ThumbStrip::ForgetRequest(QStandardItem* item) {
    // Only a waiting request can be withdrawn. A running one keeps its tickets_ entry, and
    // OnRendered drops its result because the item's ticket is then 0 or a newer one.
    const quint64 ticket = item->data(kTicketRole).toULongLong();
    if (ticket == 0) return;
    item->setData(0ULL, kTicketRole);
    // A request already running is dropped when its result arrives.
    if (renderer_->Withdraw(ticket)) tickets_.remove(ticket);
}

void ThumbStrip::RequestPictures() {
    const int rows = model_->rowCount();
    // A hidden or empty strip asks for nothing; showEvent schedules the pass again.
    if (rows == 0 || !isVisible()) return;
    // For a viewport 600 pixels tall, the rows on screen lie in 0..599 and the wanted rows lie in
    // -600..1199.
    const int height = std::max(viewport()->height(), 1);
    const auto [shownFirst, shownLast] = RowsBetween(0, height - 1);
    // One screen above and below is asked for too, so that scrolling finds
    // pictures ready.
    const auto [first, last] = RowsBetween(-height, 2 * height - 1);

    // Requests for rows outside the wanted band are withdrawn while they are still waiting; a
    // request whose item was removed has an invalid index, row -1, and is withdrawn too.
    for (auto it = tickets_.begin(); it != tickets_.end();) {
        const int row = it.value().isValid() ? it.value().row() : -1;
        if (row >= first && row <= last) {
            ++it;
            continue;
        }
        if (!renderer_->Withdraw(it.key())) {
            ++it;  // running: its result is kept when it arrives
            continue;
        }
        // A request that was withdrawn leaves its item free to be asked for again later.
        if (row >= 0) model_->item(row)->setData(0ULL, kTicketRole);
        it = tickets_.erase(it);
    }

    // Pictures far from the screen go back to the cache: the strip itself
    // holds only a few screens of them.
    const int reach = std::max(last - first + 1, 1) * 2;
    for (int row = 0; row < rows; ++row) {
        if (row >= first - reach && row <= last + reach) continue;
        QStandardItem* item = model_->item(row);
        if (item->data(kReadyRole).toBool()) ResetPicture(item);
    }

    // Newest first: the rows on screen, from the top, come last.
    QHash<QString, FileStamp> stamps;
    std::vector<int> order;
    // Requests go out below the screen first, bottom up, then above the screen, then the screen
    // itself from the bottom up. The renderer serves the newest first, so the top row on screen is
    // served first.
    for (int row = last; row > shownLast; --row) order.push_back(row);
    for (int row = first; row < shownFirst; ++row) order.push_back(row);
    for (int row = shownLast; row >= shownFirst; --row) order.push_back(row);
    for (int row : order) {
        if (row < 0 || row >= rows) continue;
        QStandardItem* item = model_->item(row);
        const QString file = item->data(kFileRole).toString();
        // Rows with no page, and rows whose request is already under way, are skipped.
        if (file.isEmpty() || item->data(kTicketRole).toULongLong() != 0) continue;
        auto stamp = stamps.find(file);
        if (stamp == stamps.end()) {
            stamp = stamps.insert(file, quire::viewing::StampOf(file.toStdString()));
        }
        // An item already showing a picture of its file as the file stands now is left alone; a
        // changed file is asked for again.
        if (item->data(kReadyRole).toBool() && ItemStamp(item) == *stamp) continue;
        const int page = item->data(kPageRole).toInt();
        // A cache hit is shown at once with no request or ticket.
        if (auto cached = renderer_->Cached(file.toStdString(), page, *stamp)) {
            ShowPicture(item, *cached, *stamp);
            continue;
        }
        Request(item);
    }
}

void ThumbStrip::Request(QStandardItem* item) {
    // Tickets start at 1 and only grow, so 0 can mean that no request is under way.
    const quint64 ticket = ++lastTicket_;
    item->setData(ticket, kTicketRole);
    // The persistent index follows the item when rows before it are inserted or removed, and
    // becomes invalid if the item itself is removed.
    tickets_.insert(ticket, QPersistentModelIndex(item->index()));
    renderer_->Request(ticket, item->data(kFileRole).toString().toStdString(),
                       item->data(kPageRole).toInt());
}

void ThumbStrip::OnRendered(const ThumbResult& result) {
    const auto found = tickets_.find(result.ticket);
    // An unknown ticket belongs to a request whose result was given up on.
    if (found == tickets_.end()) return;
    const QPersistentModelIndex index = found.value();
    tickets_.erase(found);
    if (!index.isValid()) return;
    QStandardItem* item = model_->itemFromIndex(index);
    // A ticket that no longer matches means the item was given another page or a newer request
    // since then; the stale picture is dropped.
    if (item->data(kTicketRole).toULongLong() != result.ticket) return;
    item->setData(0ULL, kTicketRole);
    ShowPicture(item, result.picture, result.stamp);
    // File errors go to ReportFileError, once per file; other page failures are only logged.
    if (result.picture.isNull()) {
        const QString file = item->data(kFileRole).toString();
        if (result.fileError) {
            ReportFileError(file, result.error);
        } else {
            WriteLog("thumbnail of page " + std::to_string(item->data(kPageRole).toInt()) + " of " +
                         file.toStdString() + ": " + result.error.toStdString(),
                     StripTag());
        }
    }
}

void ThumbStrip::ReportFileError(const QString& file, const QString& description) {
    // reportedFiles_ is emptied by SetItemCount and SetFillMode, so a refilled strip may report
    // the same file again.
    if (reportedFiles_.contains(file)) return;
    reportedFiles_.insert(file);
    bool cancelDisplay = false;
    emit Error(kFileErrorNumber, description, cancelDisplay);
    if (!cancelDisplay) WriteLog("thumbnails: " + description.toStdString(), StripTag());
}

bool ThumbStrip::PicturesReady() const {
    // A hidden strip has no item on screen.
    if (!isVisible()) return true;
    // A pending pass means rows may still be asked for.
    if (requestTimer_->isActive()) return false;
    // Only rows on screen count, and rows without a file are ignored. Ready with no ticket means
    // the final picture, the error picture included, is showing.
    const auto [first, last] = RowsBetween(0, viewport()->height() - 1);
    for (int row = first; row <= last; ++row) {
        const QStandardItem* item = model_->item(row);
        if (item->data(kFileRole).toString().isEmpty()) continue;
        if (!item->data(kReadyRole).toBool() || item->data(kTicketRole).toULongLong() != 0) {
            return false;
        }
    }
    return true;
}

bool ThumbStrip::SaveItemPicture(int item, const std::string& path) {
    QStandardItem* it = Item(item);
    if (!it || it->data(kFileRole).toString().isEmpty()) {
        WriteLog("thumbnail " + std::to_string(item) + " shows no page to save", StripTag());
        return false;
    }
    QImage picture;
    const std::string file = it->data(kFileRole).toString().toStdString();
    const int page = it->data(kPageRole).toInt();
    // The shown picture is used only when it is the page's final, successful picture. A
    // placeholder, an error picture or a picture about to be replaced is rendered again,
    // synchronously on this thread.
    if (it->data(kReadyRole).toBool() && !it->data(kFailedRole).toBool() &&
        it->data(kTicketRole).toULongLong() == 0) {
        picture = it->data(Qt::DecorationRole).value<QPixmap>().toImage();
    } else {
        // Not rendered yet: the caller wants the file now.
        try {
            picture = quire::viewing::RenderThumbPage(quire::viewing::ReadThumbPage(file, page),
                                                      kThumbSide);
        } catch (const std::exception& e) {
            WriteLog("cannot make the thumbnail of page " + std::to_string(page) + " of " + file +
                         ": " + e.what(),
                     StripTag());
            return false;
        }
    }
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed save
    // leaves any earlier file at path as it was.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "JPEG") || !out.commit()) {
        WriteLog(
            "cannot write the thumbnail picture " + path + ": " + out.errorString().toStdString(),
            StripTag());
        return false;
    }
    return true;
}
