// The viewer's documents and pages: loading, the document record, the page
// list, selection and navigation, the page and zoom boxes.

#include <QComboBox>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <stdexcept>

#include "scan/docops/DocumentAnalysis.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/CloseGlobalVariable.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Host.h"
#include "scan/viewing/ImagePane.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/ImageViewSupport.h"
#include "scan/viewing/ThumbStrip.h"

using namespace quire::viewing;

void ImageView::LoadImage(const std::string& sFileName, int iSelectedPageNum) {
    Trapped("LoadImage-", [&] {
        quire::BusyPointer busy;
        ClearAll();
        currentFile_ = sFileName;
        LoadDocumentObject();
        LoadImagThumb(sFileName);
        const int count = PageCount();
        FillPageBox(PagesOfView(PageView::All, count));
        SelectPage(iSelectedPageNum > count || iSelectedPageNum < 1 ? 1 : iSelectedPageNum);
        tlPage->setEnabled(true);
    });
}

void ImageView::LoadImageForPageNum(const std::string& sFileName, int iLoadPageNum) {
    LoadImage(sFileName, iLoadPageNum);
}

namespace {

// The record CreateDocumentForImage builds when no page is analysed, made
// from the page count alone: loading a long document reads no page.
DocumentPtr PlainRecord(const std::string& file, int pageCount) {
    // Page numbers run from "1" to pageCount as text, and a count of 0 gives a record with no
    // pages. A page that AddPage refuses throws, which LoadDocumentObject catches by dropping the
    // record.
    auto document = std::make_shared<Document>();
    document->DocumentID = GetFileNameNoExt(file);
    document->Title = document->DocumentID;
    document->DocType = GetFileExtName(file);
    for (int p = 1; p <= pageCount; ++p) {
        auto page = std::make_shared<Page>();
        page->PageNo = std::to_string(p);
        if (!document->AddPage(page)) throw std::runtime_error("cannot add page " + page->PageNo);
    }
    return document;
}

}  // namespace

void ImageView::LoadDocumentObject() {
    try {
        // With blank-page or barcode analysis switched on, the record comes from
        // CreateDocumentForImage; otherwise it is built from the page count alone.
        const auto rebuild = [&](int pageCount) {
            if (AnalyseBlankPageForTifDB || AnalyseBarcodeForTifDB) {
                return quire::CreateDocumentForImage(currentFile_, false, AnalyseBlankPageForTifDB,
                                                     AnalyseBarcodeForTifDB);
            }
            return PlainRecord(currentFile_, pageCount);
        };
        // The stored record is looked up by the file name without its extension.
        document_ = quire::GetDocumentForTifDB(GetFileNameNoExt(currentFile_));
        // The work images, ImgPageCount among them, are released before the file's pages are
        // counted through ImgPageCount.
        ReleaseWorkImages();
        const int pageCount =
            mdlImageProcess::TifPagesCount(ImgPageCount, ImgControl, currentFile_);
        // A stored record is kept only when its page count matches the file's; 8 stored pages
        // against a 10-page file means a rebuild.
        if (!document_ || pageCount != document_->PageCount()) document_ = rebuild(pageCount);
    } catch (...) {
        // With no record, PageCount falls back to counting the file's pages and ShowPagePair shows
        // nothing.
        document_.reset();
        const std::string text = "LoadDocumentObject-Err:" + quire::DescribeCurrentException();
        quire::MsgBox("生成图像对象时出错.", quire::kScanTitle, quire::MsgIcon::Error);
        WriteLog(text, ViewerTag());
    }
}

// Counts from the record when there is one, gives 0 with no current file, and otherwise counts the
// file's pages; a failure is logged and gives 0.
int ImageView::PageCount() {
    return Trapped(
        "PageCount-Err:", 0,
        [&] {
            if (document_) return document_->PageCount();
            if (currentFile_.empty()) return 0;
            ReleaseWorkImages();
            return mdlImageProcess::TifPagesCount(ImgPageCount, ImgControl, currentFile_);
        },
        [] {});
}

void ImageView::ReleaseWorkImages() {
    for (ImageInstance* i :
         {&ImgControl, &ImgCrop, &ImgInsert, &ImgMerge, &ImgDelete, &ImgPageCount}) {
        i->Release();
    }
}

// Resets the view for another file. The selection becomes -1 (none), and both odd/even buttons are
// unchecked so IsAllPagesView holds again. The current record is saved, when WillSaveTifDB is set,
// before it is dropped, and currentFile_ is left as it was.
void ImageView::ClearAll() {
    ReleaseWorkImages();
    selectedPageNum_ = -1;
    Button("SinglePageView")->setChecked(false);
    Button("EvenPageView")->setChecked(false);
    ImagThumb->SetFileName("");
    if (document_) {
        if (WillSaveTifDB) quire::SaveDocumentToTifDB(document_);
        document_.reset();
    }
    for (int i = 0; i < 2; ++i) EmptyPane(i);
    tlPage->setEnabled(false);
}

// Empties both panes and the strip, drops every cached page, and only then calls
// CloseGlobalVariable.
void ImageView::Terminate() {
    for (ImagePane* pane : ImgView) pane->SetFileName("");
    ImgPageCount.Release();
    if (!ImagThumb->FileName().empty()) {
        ImagThumb->ClearItemSelection();
        ImagThumb->SetFileName("");
    }
    ReleaseWorkImages();
    cache_.Clear();
    quire::CloseGlobalVariable();
}

// Shows one page of the given file in pane 0 with the strip hidden. Unlike LoadImage, it loads no
// record, fills no page box and leaves currentFile_ as it was.
void ImageView::LoadScaningCurrentImage(const std::string& sFileName, int iPageNum) {
    Trapped("LoadScaningCurrentImage-", [&] {
        quire::BusyPointer busy;
        ClearAll();
        ShowThumb(false);
        SetViewType();
        ShowInPane(0, sFileName, iPageNum);
    });
}

void ImageView::LoadSinglePage() { LoadOddOrEven(false); }
void ImageView::LoadEvenPage() { LoadOddOrEven(true); }

// The page box lists only odd or only even page numbers and selects page 2 or 1. It stays empty
// and disabled when the strip shows nothing. The odd view logs under the "LoadImage-" prefix.
void ImageView::LoadOddOrEven(bool even) {
    Trapped(even ? "LoadEvenPage-" : "LoadImage-", [&] {
        quire::BusyPointer busy;
        selectedPageNum_ = -1;
        for (int i = 0; i < 2; ++i) EmptyPane(i);
        tlPage->setEnabled(false);
        if (even) {
            LoadEvenPageThumb();
        } else {
            LoadSinglePageThumb();
        }
        // The strip lists odd or even pages of a multi-page TIFF only.
        if (ImagThumb->ItemCount() >= 1) {
            FillPageBox(PagesOfView(even ? PageView::Even : PageView::Odd, PageCount()));
            SelectPage(even ? 2 : 1);
            tlPage->setEnabled(true);
        }
    });
}

// The all-pages view is the one with neither the odd nor the even button checked; StepHistory
// refuses to run outside it.
bool ImageView::IsAllPagesView() const {
    return !Button("SinglePageView")->isChecked() && !Button("EvenPageView")->isChecked();
}

// ---- The page list

void ImageView::FillPageBox(const std::vector<int>& pages) {
    QStringList entries;
    entries.reserve(static_cast<int>(pages.size()));
    for (int p : pages) entries << QString::number(p);
    pageModel_->setStringList(entries);
}

// Reads the page numbers back from the box's text; an entry that is not a number gives 0.
std::vector<int> ImageView::PageBoxPages() const {
    const QStringList entries = pageModel_->stringList();
    std::vector<int> pages;
    pages.reserve(static_cast<std::size_t>(entries.size()));
    for (const QString& entry : entries) pages.push_back(entry.toInt());
    return pages;
}

// pageBoxTag_ is "N" only while this runs, so OnPageBoxChosen ignores the box changes made here. A
// page the box does not list leaves no current index, but its number still shows as the text.
void ImageView::SetPageBoxText(int page) {
    const QString text = QString::number(page);
    pageBoxTag_ = "N";
    cboPage->setCurrentIndex(cboPage->findText(text));
    cboPage->setEditText(text);
    pageBoxTag_.clear();
}

// Clamps the page through ClampSelection against PageCount, paints one page or a pair according to
// viewMode_, then marks it selected. On failure pageBoxTag_ is cleared so the box does not keep
// ignoring choices, and the error is shown as well as logged.
void ImageView::SelectPage(int iPageNum) {
    Trapped(
        "SelectPage-", true,
        [&] {
            const int n = ClampSelection(iPageNum, PageCount());
            quire::BusyPointer busy;
            SetPageBoxText(n);
            if (viewMode_ == eOneView) {
                ShowSinglePage(n);
            } else if (viewMode_ == eTwoView) {
                ShowPagePair(n);
            }
            MarkSelected(n);
            // Decoding ahead starts once the page is painted, so that it
            // does not compete with showing this one.
            const int position = cboPage->currentIndex();
            // The zero-delay timer posts the prefetch to the event loop, so it runs only after
            // this call has returned.
            QTimer::singleShot(0, this, [this, position] { PrefetchAfter(position); });
            return true;
        },
        [&] { pageBoxTag_.clear(); }, true);
}

// The thumbnail is chosen by the page's position in the box plus one, so the entry at position 1
// marks thumbnail 2. A page the box does not list clears the strip's selection instead.
void ImageView::MarkSelected(int n) {
    SetPageBoxText(n);
    selectedPageNum_ = n;
    HighlightActivePane();
    const int position = cboPage->currentIndex();
    // A page the view does not list has no thumbnail to mark.
    if (position < 0) {
        ImagThumb->ClearItemSelection();
    } else {
        ThumbSelected(position + 1);
    }
    // The previous and next buttons follow from the position and the number of entries in the box.
    const NavButtons buttons = NavButtonStates(position, cboPage->count());
    Button("PrePage")->setEnabled(buttons.prePage);
    Button("NextPage")->setEnabled(buttons.nextPage);
    emit SelectedPageNumEvent();
}

// The page number comes from the tag that ShowInPane sets. An index other than 0 or 1, an empty
// tag from EmptyPane, or a tag that is not a page of 1 or more gives 0.
int ImageView::PanePage(int index) const {
    if (index < 0 || index > 1) return 0;
    bool ok = false;
    const int page = ImgView[index]->Tag().toInt(&ok);
    return ok && page >= 1 ? page : 0;
}

// Clicking a pane that shows no page does nothing. A pane showing a page other than the selected
// one makes that page selected without repainting the panes; otherwise only the highlight moves.
void ImageView::ActivatePane(int index) {
    const int page = PanePage(index);
    if (page == 0) return;
    activePane_ = index;
    if (page != selectedPageNum_) {
        MarkSelected(page);
        PutZoomText();
    } else {
        HighlightActivePane();
    }
}

// Pane 1 counts only in the two-page view. When EditTarget gives 0 and tell is set, the message
// appears only if the active pane shows some page.
int ImageView::EditPage(bool tell) {
    ShownPages shown;
    shown.panes[0] = PanePage(0);
    shown.panes[1] = viewMode_ == eTwoView ? PanePage(1) : 0;
    shown.activePane = activePane_;
    shown.selected = selectedPageNum_;
    const int page = EditTarget(shown);
    if (page == 0 && tell && activePane_ >= 0 && activePane_ <= 1 &&
        shown.panes[activePane_] != 0) {
        quire::MsgBox("当前显示的页不是选定的页，没有执行该操作。", "提醒",
                      quire::MsgIcon::Information);
    }
    return page;
}

void ImageView::PrefetchAfter(int position) {
    if (currentFile_.empty() || position < 0) return;
    const std::vector<int> pages = PageBoxPages();
    // The pages NextPage shows: the next entry, or the next pair.
    const int first = viewMode_ == eTwoView ? position - position % 2 + 2 : position + 1;
    const int last = viewMode_ == eTwoView ? first + 1 : first;
    for (int p = first; p <= last && p < static_cast<int>(pages.size()); ++p) {
        cache_.Prefetch(currentFile_, pages[p]);
    }
}

void ImageView::NextPage() {
    // NextPosition decides from the box position, its size and the view mode; with no target
    // nothing changes.
    const auto target = NextPosition(cboPage->currentIndex(), cboPage->count(), viewMode_);
    if (target) SelectPage(cboPage->itemText(*target).toInt());
}

void ImageView::PrePage() {
    const auto target = PrePosition(cboPage->currentIndex(), cboPage->count(), viewMode_);
    if (target) SelectPage(cboPage->itemText(*target).toInt());
}

bool ImageView::CheckPageNumber(int n, bool show) {
    return Trapped(
        "CheckPageNumber-Err:", false,
        [&] {
            // A failure while counting is logged and treats the number as invalid.
            if (n >= 0 && n <= PageCount()) return true;
            if (show) {
                quire::MsgBox("页码不存在！", quire::ControlTag("ImageView"),
                              quire::MsgIcon::Error);
            }
            return false;
        },
        [] {});
}

// ---- Showing pages

void ImageView::ShowSinglePage(int n) {
    // Pages outside 1..PageCount() are ignored and leave the panes as they were.
    if (n < 1 || n > PageCount()) return;
    LoadImagePage(0, n);
    activePane_ = 0;
    PutZoomText();
}

void ImageView::ShowPagePair(int n) {
    // Needs a loaded record and a non-empty page box. When the pair has no right page, pane 1 is
    // emptied so it shows no page left over from before.
    if (cboPage->count() < 1 || !document_) return;
    const PagePair pair = PairForPage(PageBoxPages(), n, PageCount());
    LoadImagePage(0, pair.left);
    if (pair.right > 0) {
        LoadImagePage(1, pair.right);
    } else {
        EmptyPane(1);
    }
    activePane_ = pair.activePane;
    PutZoomText();
}

void ImageView::LoadImagePage(int pane, int n) {
    Trapped("LoadImagePage Err：-", [&] { ShowInPane(pane, currentFile_, n); });
}

// The tag keeps the page number for PanePage, and the pane is then fitted with ZOOMFIT_BEST.
void ImageView::ShowInPane(int index, const std::string& file, int n) {
    ImagePane* pane = ImgView[index];
    pane->SetFileName("");
    pane->SetPageNumber(n);
    pane->SetFileName(file);
    pane->SetTag(QString::number(n));
    pane->ZoomToFit(ZOOMFIT_BEST);
}

void ImageView::EmptyPane(int index) {
    // An empty tag makes PanePage report 0 for this pane.
    ImgView[index]->SetTag("");
    ImgView[index]->SetFileName("");
}

// ---- Zoom

QString ImageView::ZoomText() const {
    // Each zoom member acts on the active pane only. With no active pane it does nothing, or gives
    // empty text or 0.
    if (activePane_ < 0 || activePane_ > 1) return {};
    return QString::fromStdString(quire::viewing::ZoomText(ImgView[activePane_]->ZoomFactor()));
}

void ImageView::PutZoomText() { cboZoom->setEditText(ZoomText()); }

float ImageView::ZoomFactor() const {
    if (activePane_ < 0 || activePane_ > 1) return 0;
    return ImgView[activePane_]->ZoomFactor();
}

void ImageView::ZoomFactor(float value) {
    if (activePane_ < 0 || activePane_ > 1) return;
    ImgView[activePane_]->SetZoomFactor(value);
}

void ImageView::ZoomToFit(int eType) {
    if (activePane_ < 0 || activePane_ > 1) return;
    ImgView[activePane_]->ZoomToFit(eType);
}

// ---- The page and zoom boxes

void ImageView::OnPageBoxChosen() {
    // Skips changes made by SetPageBoxText and the state with no entry chosen. An entry that
    // ParsePageEntry finds neither a number nor invalid is passed over silently.
    if (pageBoxTag_ == "N" || cboPage->currentIndex() < 0) return;
    Trapped("cboPage_Click-Err:", [&] {
        const Entry entry = ParsePageEntry(cboPage->currentText().toStdString());
        if (entry.kind == EntryKind::Number) {
            SelectPage(PageNumberOfEntry(entry.value));
        } else if (entry.kind == EntryKind::Invalid) {
            quire::MsgBox("输入的不是有效页数!", "ImageView", quire::MsgIcon::Information);
        }
    });
}

// Runs the same parsing and selection as OnPageBoxChosen, without the pageBoxTag_ check.
void ImageView::OnPageBoxEnter() {
    Trapped("cboPage_KeyDown-Err:", [&] {
        const Entry entry = ParsePageEntry(cboPage->currentText().toStdString());
        if (entry.kind == EntryKind::Number) {
            SelectPage(PageNumberOfEntry(entry.value));
        } else if (entry.kind == EntryKind::Invalid) {
            quire::MsgBox("输入的不是有效页数!", "ImageView", quire::MsgIcon::Information);
        }
    });
}

void ImageView::OnZoomBoxChosen(int index) {
    if (activePane_ < 0 || activePane_ > 1) return;
    Trapped("cboZoom_Click-Err:", [&] {
        // The entries map by index to 25% through 400%, so index 2 gives 1.0; an index outside
        // 0..4 does nothing.
        static constexpr float kFactors[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
        if (index >= 0 && index < 5) ImgView[activePane_]->SetZoomFactor(kFactors[index]);
    });
}

void ImageView::OnZoomBoxEnter() {
    Trapped("cboZoom_KeyDown-Err:", [&] {
        const Entry entry = ParseZoomEntry(cboZoom->currentText().toStdString());
        if (entry.kind == EntryKind::Number) {
            if (activePane_ >= 0 && activePane_ <= 1) {
                // The number is a percentage, so 150 becomes a factor of 1.5.
                ImgView[activePane_]->SetZoomFactor(static_cast<float>(entry.value * 0.01));
            }
        } else if (entry.kind == EntryKind::Invalid) {
            quire::MsgBox("输入的不是有效的数字值!", quire::ControlTag("ImageView"),
                          quire::MsgIcon::Information);
        }
    });
}
