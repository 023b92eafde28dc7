#pragma once
// The thumbnail strip beside the viewer: one column of small pictures, each
// one page of a file with a caption under it, items counted from 1. Pictures
// are rendered on worker threads, only for the items on screen or about to
// be, and kept in a bounded cache; until its picture arrives an item shows a
// neutral placeholder. The strip reports clicks and internal drags and moves
// nothing itself: the viewer moves the pages and fills the strip again.

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QStandardItem;
class QStandardItemModel;
class QTimer;

namespace quire::viewing {
class ThumbRenderer;
struct ThumbResult;
struct FileStamp;
}  // namespace quire::viewing

class ThumbStrip : public QListView {
    Q_OBJECT
  public:
    // Longest side of a thumbnail picture, in pixels.
    static constexpr int kThumbSide = 128;

    explicit ThumbStrip(QWidget* parent = nullptr);
    ~ThumbStrip() override;

    // Accepted as given; 3 lists one given page of a given file per item.
    void SetFillMode(int mode);
    int FillMode() const { return fillMode_; }
    // The strip holds n items afterwards; new items are empty.
    void SetItemCount(int n);
    int ItemCount() const;
    void SetItem(int item, const std::string& file, int page);
    void SetCaption(int item, const QString& text);
    // Replaces every item by one per page of `pages`, showing that page of
    // the file, captioned with its number: as SetItemCount, SetItem and
    // SetCaption item by item, in one insertion that the view lays out once.
    void FillItems(const std::string& file, const std::vector<int>& pages);
    QString Caption(int item) const;
    std::string ItemFile(int item) const;
    int ItemPage(int item) const;
    // Asks for the pictures of items from..to to be drawn again.
    void ShowItems(int from, int to);
    int SelectedCount() const;
    void ClearItemSelection();
    void SelectItem(int item, bool selected);
    void ScrollToItem(int item);
    // Later items move up by one.
    void RemoveItem(int item);
    // Writes the item's picture as a JPEG file; false, with a log line, when
    // the item has no picture or the file cannot be written.
    bool SaveItemPicture(int item, const std::string& path);
    // "" shows no file and empties the strip.
    void SetFileName(const std::string& path);
    // The file the items show (set by SetItem and SetFileName).
    const std::string& FileName() const { return fileName_; }
    // Item number of the d-th (from 0) thumbnail of the last drop, in the
    // order the selection lists them.
    int DraggedItem(int d) const;
    int DraggedCount() const;
    // The pictures of these items are stale (their pages moved or changed):
    // they show the placeholder until rendered again; the others are kept.
    // An item whose file was rewritten is checked again when next on
    // screen, keeping its picture while the check runs.
    void InvalidateItems(int fromItem, int toItem);
    // Every item on screen shows its picture (true while the strip is
    // hidden: nothing is on screen).
    bool PicturesReady() const;
    // What a drag of the selected items carries: only this strip accepts
    // it. The caller owns the result.
    QMimeData* DragMimeData() const;

    quire::viewing::ThumbRenderer& Renderer() { return *renderer_; }

  signals:
    void Click(int item);
    // Items dragged inside this strip were dropped in front of item
    // insertBefore (ItemCount() + 1 after the last).
    void ThumbDrop(int insertBefore, int count);
    void Error(int number, const QString& description, bool& cancelDisplay);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    bool IsValidItem(int item) const;
    QStandardItem* Item(int item) const;
    std::vector<int> SelectedItems() const;
    bool AcceptsDrag(const QMimeData* mime) const;
    int DropTarget(const QPoint& pos) const;
    // Rows whose cells reach into viewport rows top..bottom, first and last
    // (last < first when none).
    std::pair<int, int> RowsBetween(int top, int bottom) const;
    void SchedulePictures();
    void RequestPictures();
    void Request(QStandardItem* item);
    void OnRendered(const quire::viewing::ThumbResult& result);
    void ReportFileError(const QString& file, const QString& description);
    void ResetPicture(QStandardItem* item);
    // A null picture shows the error picture.
    void ShowPicture(QStandardItem* item, const QImage& picture,
                     const quire::viewing::FileStamp& stamp);
    void ForgetRequest(QStandardItem* item);

    QStandardItemModel* model_ = nullptr;
    std::unique_ptr<quire::viewing::ThumbRenderer> renderer_;
    QTimer* requestTimer_ = nullptr;
    // Shared by every item waiting for its picture, and by every item whose
    // page cannot be shown.
    QPixmap placeholder_;
    QPixmap errorPicture_;
    quint64 lastTicket_ = 0;
    QHash<quint64, QPersistentModelIndex> tickets_;
    // Files whose opening failure was reported since the strip was filled.
    QSet<QString> reportedFiles_;
    std::string fileName_;
    int fillMode_ = 0;
    std::vector<int> dragged_;
    // Item in front of which a drag would land now; 0 while none.
    int dropTarget_ = 0;
    // Tells this strip's drags from another strip's.
    QString dragTag_;
};
