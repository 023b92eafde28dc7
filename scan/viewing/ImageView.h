#pragma once
// The page viewer: shows one document page by page in one or two panes,
// with its toolbar row (page box, zoom box, rotation save box), the page
// list of the full, odd-page and even-page views, zoom and fits, pointer
// tools and rubber bands on the panes. The hosting scan view forwards its
// commands here. Decisions live in PageList and ViewGeometry; pages are
// decoded once into the page cache, and the next page of the list is
// decoded ahead on a worker thread.
//
// The thumbnail strip lists the pages of the view; the page edits made from
// the viewer (insert, append, delete, move by dragging thumbnails, rotate,
// deskew, despeckle, black borders) run the document file operations and
// then bring the record, the page list and the strip into line with the
// file. Printing is accepted and does nothing yet.

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "barcode/DibHandle.h"
#include "scan/docops/BlankReview.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/store/Document.h"
#include "scan/viewing/PageCache.h"
#include "scan/viewing/PageList.h"
#include "scan/viewing/ThumbStrip.h"

class QAction;
class QCheckBox;
class QComboBox;
class QStringListModel;
class QFrame;
class QToolBar;
class ImagePane;
class frmEyeBall;

class ImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // ---- Loading and the page list

    // Loads a document (a multi-page TIFF with its index, or a single image
    // file) and selects a page; a page outside the document selects page 1.
    void LoadImage(const std::string& sFileName, int iSelectedPageNum = 1);
    // Shows one page of a file while it is being scanned: no page list, no
    // document record, toolbar disabled.
    void LoadScaningCurrentImage(const std::string& sFileName, int iPageNum = 1);
    // The odd-page and the even-page views.
    void LoadSinglePage();
    void LoadEvenPage();
    // Loads sFileName and selects iLoadPageNum, as LoadImage.
    void LoadImageForPageNum(const std::string& sFileName, int iLoadPageNum);

    // The thumbnail strip: every page of the current document (the callers
    // pass the current file), its odd pages or its even pages, captioned
    // with their page numbers. ThumbSelected marks one item (from 1).
    void LoadImagThumb(const std::string& sFileName);
    void LoadSinglePageThumb();
    void LoadEvenPageThumb();
    void ThumbSelected(int iPageNum);

    // ---- Selection and navigation

    void SelectPage(int iPageNum);
    void NextPage();
    void PrePage();
    // -1 while nothing is selected; writing stores the number only.
    int SelectedPageNum() const { return selectedPageNum_; }
    void SelectedPageNum(int value) { selectedPageNum_ = value; }
    int PageCount();
    // True when n is from 0 to PageCount; else false, with show an error box.
    bool CheckPageNumber(int n, bool show);
    // False while the odd-page or even-page view button is pressed.
    bool IsAllPagesView() const;

    // ---- Layout and zoom

    int ViewMode() const { return viewMode_; }
    void ViewMode(int value);
    // The active pane's zoom factor (0 when no pane is active).
    float ZoomFactor() const;
    void ZoomFactor(float value);
    void ZoomToFit(int eType);
    bool ShowThumb() const { return showThumb_; }
    void ShowThumb(bool value);
    bool AllowDrawing() const { return allowDrawing_; }
    void AllowDrawing(bool value);
    bool AllowShowEyeBall() const { return allowShowEyeBall_; }
    void AllowShowEyeBall(bool value) { allowShowEyeBall_ = value; }
    bool IsShowSingleEvenPageView() const { return mIsShowSingleEvenPageView; }
    void IsShowSingleEvenPageView(bool value);
    // The pane zoom, fits, rotation and printing act on (0 or 1).
    int ActivePane() const { return activePane_; }

    // A bitmap of the active pane's rubber-band area (the caller frees it
    // with DibFree); 0 without a band.
    DibHandle CopyRubberbandDib() const;
    void Refresh();
    // Empties the viewer; writes the index first when WillSaveTifDB is set.
    void ClearAll();
    // Releases everything before the host drops the control.
    void Terminate();

    // ---- Page edits (results true on success). Insert, append, delete,
    // saved rotations and thumbnail drops are refused while the odd-page or
    // even-page view is on. While one edit runs (the file work lets window
    // events run) no other starts: it is refused without effect.

    // Accepted without effect: pages move by dragging thumbnails.
    void MovePage(long InsertBefore);
    // The source's first page, or all its pages with IsInsertAllPage, before
    // the selected page, which the first inserted page becomes.
    bool InsertIntoPage(const std::string& sSourceFile);
    // The source's first page, or all with IsAppendAllPage, after the last
    // page; the first appended page becomes the selected one.
    bool AppendPage(const std::string& sSourceFile);
    // Deletes the selected page after asking.
    bool DeletePage();
    // Turns the active pane's page on screen only.
    void Rotate(int iRotateValue);
    // Corrects the active pane's page and, with bSave, replaces the selected
    // page of the file with it. Failures of the pixel work are thrown to
    // the caller (ImagingError); a failed save is shown and gives false.
    bool Deskew(bool bSave);
    bool Despeckle(bool bSave);
    bool AutoClearBlack(bool bSave, double sBlackRate = 0.9);
    bool AutoOrient(bool bSave);
    // Takes back the last page edit of the shown document, or makes the
    // edit taken back last again (ImageViewHistory.cpp): the file, its index
    // and the strip are as they were. A refusal is shown; false then.
    bool UndoEdit();
    bool RedoEdit();
    // The operator's verdicts on suspected blank pages go into the record
    // and its index (whatever WillSaveTifDB says: a later split reads them
    // there). DeleteReviewedBlankPages then removes the ticked pages in one
    // undoable step; at least one page must stay. False on a refusal or
    // failure, which is shown.
    bool RecordBlankReview(const std::vector<quire::BlankCandidate>& reviewed);
    bool DeleteReviewedBlankPages(const std::vector<quire::BlankCandidate>& reviewed);
    // The size bound of the batch's undo history.
    std::uintmax_t HistoryBound = quire::kDefaultHistoryBytes;
    // Writes the first thumbnail as a JPEG file.
    bool SaveAsFirstImageThumb(const std::string& sSaveFilePath);
    // Asks what to print, then prints it on a worker under a progress
    // dialog and returns at once; `finished` runs on this thread when the
    // job is over (at once when nothing is printed).
    void PrintImage(std::function<void()> finished = {});

    // The document shown (kept by ClearAll) and its record, if any.
    const std::string& CurrentFile() const { return currentFile_; }
    const DocumentPtr& CurrentDocument() const { return document_; }
    ImagePane* Pane(int index) const { return ImgView[index]; }
    quire::viewing::PageCache& Cache() { return cache_; }

    // Settings read by the viewer and its page edits.
    bool WillSaveTifDB = false;
    bool AnalyseBlankPageForTifDB = false;
    bool AnalyseBarcodeForTifDB = false;
    bool IsAppendAllPage = false;
    bool IsInsertAllPage = false;
    bool mIsShowSingleEvenPageView = false;

    // ---- Children, named as the host and the tests know them

    QToolBar* tlPage = nullptr;
    QComboBox* cboPage = nullptr;
    // The page box's entries, filled in one step however long the document.
    QStringListModel* pageModel_ = nullptr;
    QComboBox* cboZoom = nullptr;
    QCheckBox* chkRotateSave = nullptr;
    ThumbStrip* ImagThumb = nullptr;
    QFrame* FrameImageView = nullptr;
    std::array<ImagePane*, 2> ImgView{};

    // Hidden work instances for file work.
    ImageInstance ImgControl, ImgCrop, ImgInsert, ImgMerge, ImgDelete, ImgPageCount;

    // The magnifier window, made by the first finished band; null before.
    frmEyeBall* EyeBallWindow() const;
    // True while a page edit runs.
    bool Editing() const { return editing_; }

  signals:
    // Raised at the end of every SelectPage that completes.
    void SelectedPageNumEvent();
    // A finished left-button band with AllowShowEyeBall set: its bitmap,
    // valid during the signal only, as the magnifier window shows it.
    void EyeBallRequested(DibHandle lhDIB);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* Button(const char* key) const;
    void BuildToolbar();
    void OnToolbar(QAction* action);
    void OnPageBoxChosen();
    void OnPageBoxEnter();
    void OnZoomBoxChosen(int index);
    void OnZoomBoxEnter();
    void OnPaneClick(int index);
    void OnPaneMouseDown(int index, Qt::MouseButton button, QPointF twips);
    void OnPaneMouseMove(int index, Qt::MouseButtons buttons, QPointF twips);
    void OnPaneMouseUp(int index, Qt::MouseButton button);

    void Layout();
    void SetViewType();
    void LoadDocumentObject();
    void ReleaseWorkImages();
    void FillPageBox(const std::vector<int>& pages);
    void SetPageBoxText(int page);
    std::vector<int> PageBoxPages() const;
    void ShowSinglePage(int n);
    void ShowPagePair(int n);
    // Marks page n as the selection everywhere (page box, strip, buttons)
    // without loading the panes again, and raises SelectedPageNumEvent.
    void MarkSelected(int n);
    // The pane becomes active and its page the selection; a pane showing
    // nothing never becomes active, as there is nothing there to act on.
    void ActivatePane(int index);
    // The page a pane shows by its tag, 0 for none.
    int PanePage(int index) const;
    // The page an edit acts on (EditTarget of what is shown), 0 when there
    // is none; with `tell`, a pane that shows another page than the
    // selection is reported to the operator.
    int EditPage(bool tell);
    void LoadImagePage(int pane, int n);
    void ShowInPane(int pane, const std::string& file, int n);
    void EmptyPane(int pane);
    void HighlightActivePane();
    QString ZoomText() const;
    void PutZoomText();
    void ShowEyeBall(DibHandle handle);
    void PrefetchAfter(int position);
    void LoadOddOrEven(bool even);

    // Page edits (ImageViewEdits.cpp).
    void FillOddOrEvenThumbs(bool even);
    void OnThumbClick(int item);
    void OnThumbDrop(int insertBefore, int count);
    void OnThumbError(int number, bool& cancelDisplay);
    void RotateAndSave(bool left);
    bool CorrectPage(const std::function<void(ImagePane&)>& work, bool bSave, const char* failure);
    // Replaces page `page` of the file (file kind code 4) or rewrites
    // the whole single-image file with the active pane's picture.
    bool SaveActivePane(int fileTypeCode, int page);
    // Pages fromPage to toPage of the file changed: drop the file's decoded
    // pages and the pictures of the thumbnails that show those pages.
    void FileChanged(int fromPage, int toPage = Document::kMaxPages + 1);
    void RefuseInOddOrEvenView();
    bool PutPagesAt(const std::string& sourceFile, int at, bool allPages, const char* failure);

    // A step of the undo history around one edit of the shown file: begun
    // with the record saved to the index, so the kept version's index
    // matches its file, and ended, the record saved again, when dropped.
    using EditStep =
        std::unique_ptr<quire::RecordedEdit, std::function<void(quire::RecordedEdit*)>>;
    EditStep RecordEdit(const char* label, bool writesInPlace = false);
    void SaveRecordForHistory();
    bool StepHistory(bool undo);

    quire::viewing::PageCache cache_;
    std::string currentFile_;
    DocumentPtr document_;
    int selectedPageNum_ = -1;
    int viewMode_ = eOneView;
    int activePane_ = 0;
    bool showThumb_ = false;
    bool allowDrawing_ = false;
    bool allowShowEyeBall_ = false;
    QString pageBoxTag_;
    QPointer<frmEyeBall> eyeBall_;
    bool editing_ = false;

    // Rubber band as last reported by the pane.
    bool bandDrawing_ = false;
    bool bandMoved_ = false;
    QRect band_;
};
