// The viewer's side of the blank-page review: the verdicts go into the
// record and its index, and the pages ticked as blank can be removed in one
// step of the undo history.

#include <algorithm>
#include <functional>

#include "scan/docops/mdlDocumentHelper.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/Host.h"
#include "scan/viewing/ImageView.h"

namespace {
constexpr const char* kDeleteTitle = "删除空白页";
}

bool ImageView::RecordBlankReview(const std::vector<quire::BlankCandidate>& reviewed) {
    if (editing_ || !document_) return false;
    const EditStep step = RecordEdit("检查空白页");
    if (!quire::RecordBlankDecisions(*document_, reviewed) ||
        !quire::SaveDocumentToTifDB(document_)) {
        quire::MsgBox("保存空白页的检查结果失败!", "检查空白页", quire::MsgIcon::Error);
        return false;
    }
    return true;
}

bool ImageView::DeleteReviewedBlankPages(const std::vector<quire::BlankCandidate>& reviewed) {
    if (editing_ || !document_) return false;
    if (!IsAllPagesView()) {
        RefuseInOddOrEvenView();
        return false;
    }
    std::vector<int> pages;
    for (const auto& c : reviewed) {
        if (c.ticked) pages.push_back(c.page);
    }
    std::sort(pages.begin(), pages.end(), std::greater<>());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages.empty()) return RecordBlankReview(reviewed);
    if (static_cast<int>(pages.size()) >= PageCount()) {
        quire::MsgBox("文档的页都是空白页，不能全部删除!", kDeleteTitle, quire::MsgIcon::Error);
        return false;
    }
    editing_ = true;
    bool deleted = true;
    {
        const EditStep step = RecordEdit(kDeleteTitle);
        quire::BusyPointer busy;
        quire::RecordBlankDecisions(*document_, reviewed);
        // From the last page back, so the numbers still to delete keep
        // naming the same pages.
        for (int page : pages) {
            ReleaseWorkImages();
            if (!mdlDocumentHelper::DeletePage(ImgDelete, currentFile_, page)) {
                deleted = false;
                break;
            }
            document_->RemovePageForPageNo(page);
        }
        quire::SaveDocumentToTifDB(document_);
    }
    editing_ = false;
    cache_.Forget(currentFile_);
    const std::string file = currentFile_;
    LoadImage(file, std::min(std::max(selectedPageNum_, 1), PageCount()));
    FileChanged(1);
    if (!deleted) quire::MsgBox("删除页失败!", kDeleteTitle, quire::MsgIcon::Error);
    return deleted;
}
