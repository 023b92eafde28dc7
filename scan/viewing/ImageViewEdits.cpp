// The page edits of the viewer and its thumbnail strip. The file work is
// done by the document page operations; here it is decided when they run,
// what the operator is told, and how the record, the page list, the strip
// and the decoded pages follow the file afterwards.

#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <stdexcept>

#include "scan/docops/mdlDocumentHelper.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/Host.h"
#include "scan/viewing/ImagePane.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/ImageViewSupport.h"
#include "scan/viewing/PrintImages.h"
#include "scan/viewing/ThumbStrip.h"
#include "scan/viewing/frmPrintSetting.h"

using namespace quire::viewing;

namespace {

constexpr const char* kOddOrEvenRefusal = "在进行奇/偶页查看时，不允许进行该操作。";

// One page edit at a time: the file operations let window events run, and
// an edit started from one of them would work on a file half way through
// another. A scope that finds an edit running has not started.
class EditScope {
  public:
    explicit EditScope(bool& editing) : editing_(editing), started_(!editing) { editing_ = true; }
    ~EditScope() {
        if (started_) editing_ = false;
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;
    bool Started() const { return started_; }

  private:
    bool& editing_;
    const bool started_;
};

void ShowError(const char* text, const std::string& title = "错误") {
    quire::MsgBox(text, title, quire::MsgIcon::Error);
}

// The record in the file's new order (element i: the old number of the
// page that becomes page i + 1). The pages keep their analysis; their
// numbers follow their new places.
DocumentPtr ReorderedRecord(const Document& record, const std::vector<int>& order) {
    const int count = record.PageCount();
    if (static_cast<int>(order.size()) != count) {
        throw std::out_of_range("page order does not fit the record");
    }
    std::vector<PagePtr> pages;
    for (int p : order) {
        if (p < 1 || p > count) throw std::out_of_range("page order outside the record");
        pages.push_back(record.GetPage(p));
    }
    auto moved = std::make_shared<Document>();
    moved->DocumentID = record.DocumentID;
    moved->DocType = record.DocType;
    moved->Title = record.Title;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i]->PageNo = std::to_string(i + 1);
        if (!moved->AddPage(pages[i])) throw std::runtime_error("cannot reorder the record");
    }
    return moved;
}

}  // namespace

// ---- The strip

void ImageView::LoadImagThumb(const std::string&) {
    Trapped("LoadImagThumb-", [&] {
        if (!document_) throw std::runtime_error("no document record");
        const int count = document_->PageCount();
        ImagThumb->SetFillMode(3);
        ImagThumb->FillItems(currentFile_, PagesOfView(PageView::All, count));
        if (ImagThumb->ItemCount() >= 1) ImagThumb->ShowItems(0, ImagThumb->ItemCount());
    });
}

void ImageView::LoadSinglePageThumb() { FillOddOrEvenThumbs(false); }
void ImageView::LoadEvenPageThumb() { FillOddOrEvenThumbs(true); }

void ImageView::FillOddOrEvenThumbs(bool even) {
    Trapped(even ? "LoadEvenPageThumb-" : "LoadSinglePageThumb-", [&] {
        if (FileTypeCode(currentFile_) != 4) {
            ImagThumb->SetFileName("");
            return;
        }
        const int count = PageCount();
        const int items = even ? count / 2 : count / 2 + count % 2;
        ImagThumb->SetFillMode(3);
        ImagThumb->SetItemCount(items);
        for (int k = 1; k <= items; ++k) {
            const int page = even ? 2 * k : 2 * k - 1;
            ImagThumb->SetItem(k, currentFile_, page);
            ImagThumb->SetCaption(k, QString::number(page));
        }
        if (items >= 1) ImagThumb->ShowItems(0, ImagThumb->ItemCount());
    });
}

void ImageView::ThumbSelected(int iPageNum) {
    // The step reached goes into the log line, which the operator sees too.
    int step = 1;
    try {
        if (iPageNum >= 1 && ImagThumb->ItemCount() >= iPageNum) {
            step = 2;
            if (ImagThumb->SelectedCount() > 0) {
                step = 3;
                ImagThumb->ClearItemSelection();
                step = 4;
            }
            step = 5;
            ImagThumb->SelectItem(iPageNum, true);
            step = 6;
            ImagThumb->ScrollToItem(iPageNum);
            step = 7;
        }
    } catch (...) {
        WriteLog(
            "ThumbSelected-" + quire::DescribeCurrentException() + " iErr:" + std::to_string(step),
            ViewerTag(), true);
    }
}

void ImageView::OnThumbClick(int item) {
    Trapped("ImagThumb_Click-Err:", [&] {
        if (cboPage->count() < 1) return;
        if (item < 1 || item > cboPage->count()) {
            throw std::out_of_range("no page list entry " + std::to_string(item));
        }
        const int page = cboPage->itemText(item - 1).toInt();
        if (page != selectedPageNum_) SelectPage(page);
    });
}

void ImageView::OnThumbError(int number, bool& cancelDisplay) {
    if (number == 7) {
        quire::MsgBox("加载缩略图出现未知错误，请重新选择文档", "提醒",
                      quire::MsgIcon::Information);
    }
    cancelDisplay = true;
}

bool ImageView::SaveAsFirstImageThumb(const std::string& sSaveFilePath) {
    return Trapped(
        "SaveAsFirstImageThumb-Err:", false,
        [&] {
            if (PageCount() < 1) return false;
            if (!ImagThumb->SaveItemPicture(1, sSaveFilePath)) {
                throw std::runtime_error("cannot write the first thumbnail to " + sSaveFilePath);
            }
            return true;
        },
        [] {});
}

void ImageView::FileChanged(int fromPage, int toPage) {
    cache_.Forget(currentFile_);
    // Item k shows the page at place k of the page list.
    const std::vector<int> pages = PageBoxPages();
    const int items = std::min(ImagThumb->ItemCount(), static_cast<int>(pages.size()));
    int first = 0;
    int last = 0;
    for (int k = 1; k <= items; ++k) {
        if (pages[k - 1] < fromPage || pages[k - 1] > toPage) continue;
        if (first == 0) first = k;
        last = k;
    }
    if (first > 0) ImagThumb->InvalidateItems(first, last);
}

void ImageView::RefuseInOddOrEvenView() {
    quire::MsgBox(kOddOrEvenRefusal, "提醒", quire::MsgIcon::Information);
}

// ---- Moving pages by dragging thumbnails

void ImageView::OnThumbDrop(int insertBefore, int count) {
    EditScope edit(editing_);
    if (!edit.Started()) return;
    // Items of the odd and even views are not page numbers: moving by them
    // would move other pages than the ones dragged.
    if (!IsAllPagesView()) {
        RefuseInOddOrEvenView();
        return;
    }
    if (ImagThumb->FileName() != currentFile_) return;
    // A page moved to the end may be appended into the file itself.
    const EditStep step = RecordEdit("移动页", insertBefore > PageCount());
    quire::Host& host = quire::CurrentHost();
    host.SetBusy(true);
    bool busy = true;
    const auto normalPointer = [&] {
        if (busy) host.SetBusy(false);
        busy = false;
    };
    try {
        // The whole new order first, then one rewrite of the file: moving
        // the pages one by one by their old numbers lands them elsewhere.
        std::vector<int> dragged;
        for (int d = 0; d < count; ++d) dragged.push_back(ImagThumb->DraggedItem(d));
        const int pages = PageCount();
        const std::vector<int> order = OrderAfterDrop(pages, dragged, insertBefore);
        int firstChanged = 0;
        int lastChanged = 0;
        for (int i = 1; i <= pages; ++i) {
            if (order[static_cast<std::size_t>(i - 1)] == i) continue;
            if (firstChanged == 0) firstChanged = i;
            lastChanged = i;
        }
        if (firstChanged == 0) {
            normalPointer();
            return;
        }
        ReleaseWorkImages();
        const bool moved = ImgInsert.ReorderPages(currentFile_, order);
        cache_.Forget(currentFile_);
        if (!moved) {
            WriteLog("ImagThumb_ThumbDrop-Err:" + ImgInsert.ErrorDescription(), ViewerTag());
            ImgInsert.Release();
            normalPointer();
            quire::MsgBox("移动第" + std::to_string(dragged.front()) + "页图片出错.",
                          quire::kScanTitle, quire::MsgIcon::Error);
            return;
        }
        ImgInsert.Release();
        if (document_) document_ = ReorderedRecord(*document_, order);
        LoadImagThumb(currentFile_);
        FileChanged(firstChanged, lastChanged);
        SelectPage(insertBefore);
        normalPointer();
    } catch (...) {
        normalPointer();
        const std::string text = "ImagThumb_ThumbDrop-Err:" + quire::DescribeCurrentException();
        quire::MsgBox("移动图片出错.", quire::kScanTitle, quire::MsgIcon::Error);
        WriteLog(text, ViewerTag());
    }
}

void ImageView::MovePage(long) {
    // Pages move by dragging thumbnails; the member itself changes nothing.
}

// ---- Inserting, appending and deleting pages

// Puts the source's first page, or all its pages, in front of page `at`
// (one past the last appends), then shows the document with the first new
// page selected.
bool ImageView::PutPagesAt(const std::string& sourceFile, int at, bool allPages,
                           const char* failure) {
    quire::BusyPointer busy;
    const bool atEnd = at > PageCount();
    const EditStep step = RecordEdit(atEnd ? "追加页" : "插入页", atEnd && !allPages);
    ReleaseWorkImages();
    const bool put = allPages
                         ? mdlDocumentHelper::InsertAllPage(ImgControl, ImgInsert, ImgPageCount,
                                                            sourceFile, currentFile_, at)
                         : mdlDocumentHelper::InsertPage(ImgInsert, sourceFile, currentFile_, at);
    if (!put) {
        ShowError(failure);
        return false;
    }
    cache_.Forget(currentFile_);
    LoadImage(currentFile_, at);
    FileChanged(at);
    return true;
}

bool ImageView::InsertIntoPage(const std::string& sSourceFile) {
    EditScope edit(editing_);
    if (!edit.Started()) return false;
    if (!IsAllPagesView()) {
        RefuseInOddOrEvenView();
        return false;
    }
    return Trapped(
        "InsertIntoPage-Err:", false,
        [&] {
            if (PageCount() < 1) return false;
            const int at = EditPage(true);
            if (at == 0) return false;
            return PutPagesAt(sSourceFile, at, IsInsertAllPage, "插入页失败!");
        },
        [] {});
}

bool ImageView::AppendPage(const std::string& sSourceFile) {
    EditScope edit(editing_);
    if (!edit.Started()) return false;
    if (!IsAllPagesView()) {
        RefuseInOddOrEvenView();
        return false;
    }
    return Trapped(
        "AppendPage-Err:", false,
        [&] {
            const int count = PageCount();
            if (count >= Document::kMaxPages) return false;
            return PutPagesAt(sSourceFile, count + 1, IsAppendAllPage, "追加页失败!");
        },
        [] {});
}

bool ImageView::DeletePage() {
    EditScope edit(editing_);
    if (!edit.Started()) return false;
    if (!IsAllPagesView()) {
        RefuseInOddOrEvenView();
        return false;
    }
    return Trapped(
        "DeletePage-Err:", false,
        [&] {
            if (quire::MsgBox("确认删除当前选定的页?", "删除页", quire::MsgIcon::None,
                              quire::MsgButtons::YesNo) != quire::MsgResult::Yes) {
                return false;
            }
            if (PageCount() == 1) {
                ShowError("文档只有一页，因此不能删除!", "删除页");
                return false;
            }
            const int n = EditPage(true);
            if (n <= 0) return false;
            const EditStep step = RecordEdit("删除页");
            {
                quire::BusyPointer busy;
                ReleaseWorkImages();
                if (!mdlDocumentHelper::DeletePage(ImgDelete, currentFile_, n)) {
                    ShowError("删除页失败!");
                    return false;
                }
            }
            cache_.Forget(currentFile_);
            if (document_) document_->RemovePageForPageNo(n);
            ImagThumb->RemoveItem(n);
            const int count = PageCount();
            std::vector<int> pages;
            for (int i = 1; i <= count; ++i) {
                pages.push_back(i);
                // The items after the deleted one show the pages that moved
                // up into their places.
                if (i >= n) ImagThumb->SetItem(i, currentFile_, i);
                ImagThumb->SetCaption(i, QString::number(i));
            }
            FillPageBox(pages);
            FileChanged(n);
            SelectPage(n);
            return true;
        },
        [] { ShowError("删除页失败!"); });
}

// ---- Rotating and correcting the shown page

void ImageView::Rotate(int iRotateValue) {
    if (activePane_ < 0 || activePane_ > 1) return;
    Trapped("Rotate-Err:", [&] { ImgView[activePane_]->Rotate(iRotateValue); });
}

void ImageView::RotateAndSave(bool left) {
    Rotate(left ? 90 : -90);
    if (!chkRotateSave->isChecked()) return;
    if (!IsAllPagesView()) {
        RefuseInOddOrEvenView();
        return;
    }
    EditScope edit(editing_);
    if (!edit.Started()) return;
    const int fileType = FileTypeCode(currentFile_);
    const int page = fileType == 4 ? EditPage(true) : (PanePage(activePane_) != 0 ? 1 : 0);
    // Nothing shown, nothing turned: there is nothing to save and nothing
    // failed.
    if (page == 0 || !ImgView[activePane_]->HasImage()) return;
    if (!SaveActivePane(fileType, page)) {
        ShowError(left ? "向左旋转90度失败。" : "向右旋转90度失败。");
    }
    SelectPage(page);
}

bool ImageView::SaveActivePane(int fileTypeCode, int page) {
    quire::BusyPointer busy;
    const EditStep step = RecordEdit("保存页面");
    ReleaseWorkImages();
    // The pane as the file operations' viewer instance: the page as the
    // file holds it, with the pane's work on it done again.
    ImageInstance shown;
    bool saved = ImgView[activePane_]->LoadEdited(shown);
    if (saved) {
        saved = fileTypeCode == 4
                    ? mdlImageProcess::ReplaceImage(shown, ImgInsert, ImgDelete, page, true)
                    : mdlImageProcess::SaveNotTiffImageEx(shown, fileTypeCode, "", true);
    }
    shown.Release();
    // Even a failed replacement may have rewritten the file.
    FileChanged(page, page);
    return saved;
}

bool ImageView::CorrectPage(const std::function<void(ImagePane&)>& work, bool bSave,
                            const char* failure) {
    if (activePane_ < 0 || activePane_ > 1) return false;
    work(*ImgView[activePane_]);
    if (!bSave) return true;
    EditScope edit(editing_);
    if (!edit.Started()) return false;
    const int page = EditPage(true);
    if (page == 0 || !ImgView[activePane_]->HasImage()) return false;
    if (!SaveActivePane(4, page)) {
        ShowError(failure);
        return false;
    }
    SelectPage(page);
    return true;
}

bool ImageView::Deskew(bool bSave) {
    return CorrectPage([](ImagePane& pane) { pane.Deskew(); }, bSave,
                       "对当前页执行自动纠正处理失败!");
}

bool ImageView::Despeckle(bool bSave) {
    return CorrectPage([](ImagePane& pane) { pane.Despeckle(); }, bSave,
                       "对当前页执行自动去污点处理失败!");
}

bool ImageView::AutoClearBlack(bool bSave, double sBlackRate) {
    const float rate = static_cast<float>(sBlackRate);
    return CorrectPage([rate](ImagePane& pane) { pane.RemoveBlackBorder(rate, 2); }, bSave,
                       "对当前页执行自动清除黑边处理失败!");
}

bool ImageView::AutoOrient(bool bSave) {
    return CorrectPage([](ImagePane& pane) { pane.TurnUpright(); }, bSave,
                       "对当前页执行自动调整方向处理失败!");
}

void ImageView::PrintImage(std::function<void()> finished) {
    // The job runs on after this returns; `finished` comes once, at its end
    // or at once when nothing is printed.
    bool started = false;
    if (activePane_ >= 0 && activePane_ <= 1) {
        Trapped("PrintImage-Err:", [&] {
            std::int16_t type = -1;
            std::string pages;
            {
                frmPrintSetting dialog(this);
                dialog.InitForm(PageCount());
                type = dialog.mPrintType;
                pages = dialog.mPrintPages;
            }
            ReleaseWorkImages();
            const std::string file = ImgView[activePane_]->FileName();
            switch (type) {
                case 0: {
                    // The page on screen in the active pane.
                    const int page = EditPage(false);
                    if (page == 0) return;
                    pages = std::to_string(page);
                    break;
                }
                case 1:
                    break;
                case 2:
                    pages.clear();
                    break;
                default:
                    return;
            }
            mdlImageProcess::StartPrintImages(this, ImgControl, ImgPageCount, file, pages,
                                              [finished](bool) {
                                                  if (finished) finished();
                                              });
            started = true;
        });
    }
    if (!started && finished) finished();
}
