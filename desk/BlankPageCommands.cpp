#include "desk/BlankPageCommands.h"

#include <QImage>
#include <vector>

#include "scan/docops/BlankReview.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/viewing/BlankReviewStrip.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/ProgressJob.h"
#include "scan/viewing/ThumbPicture.h"

namespace desk {
namespace {

constexpr const char* kTitle = "检查空白页";
constexpr int kPictureSide = 120;

struct Examined {
    std::vector<quire::imaging::BlankPageFigures> figures;
    std::vector<quire::BlankCandidate> candidates;
    std::vector<QImage> pictures;
    bool cancelled = false;
};

// The figures of every page and the pictures of the candidates, made on a
// worker thread; the record only decides what is shown and is not changed.
Examined Examine(QWidget* owner, const std::string& file, const Document* record) {
    Examined e;
    RunWithProgress(owner, QStringLiteral("正在检查空白页..."), [&](JobProgress& progress) {
        e.figures = quire::MeasureBlankPages(file, [&](int done, int total) {
            progress.Report(done, total);
            return !progress.Cancelled();
        });
        if (e.figures.empty()) {
            e.cancelled = true;
            return;
        }
        e.candidates = quire::BlankCandidates(e.figures, record);
        for (const auto& c : e.candidates) {
            QImage picture;
            try {
                picture = quire::viewing::RenderThumbPage(
                    quire::viewing::ReadThumbPage(file, c.page), kPictureSide);
            } catch (const std::exception&) {
                // The item shows an empty frame; the verdict still stands.
            }
            e.pictures.push_back(picture);
        }
    });
    return e;
}

// Shows the review; the decisions when accepted.
std::optional<std::vector<quire::BlankCandidate>> Review(QWidget* owner, const Examined& e,
                                                         const QString& action) {
    frmBlankReview dialog(action, owner);
    dialog.strip->SetCandidates(e.candidates, e.pictures);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.strip->Decisions();
}

BlankReviewEnd Failed(const std::string& what) {
    quire::MsgBox("检查空白页出错 [错误-" + what + "]", kTitle, quire::MsgIcon::Error);
    return BlankReviewEnd::Failed;
}

}  // namespace

BlankReviewEnd ReviewBlankPages(QWidget* owner, ImageView& view, bool deleteBlank) {
    try {
        const std::string file = view.CurrentFile();
        if (file.empty() || !view.CurrentDocument()) return BlankReviewEnd::Failed;
        const Examined e = Examine(owner, file, view.CurrentDocument().get());
        if (e.cancelled) return BlankReviewEnd::Cancelled;
        if (e.candidates.empty()) {
            quire::MsgBox("没有发现空白页。", kTitle, quire::MsgIcon::Information);
            return BlankReviewEnd::NothingFound;
        }
        const auto decisions =
            Review(owner, e,
                   deleteBlank ? QStringLiteral("确定后删除勾选的页（可以撤销）。")
                               : QStringLiteral("确定后记录勾选的页为空白页，分割时按此处理。"));
        if (!decisions) return BlankReviewEnd::Cancelled;
        const bool done = deleteBlank ? view.DeleteReviewedBlankPages(*decisions)
                                      : view.RecordBlankReview(*decisions);
        return done ? BlankReviewEnd::Accepted : BlankReviewEnd::Failed;
    } catch (...) {
        return Failed(quire::DescribeCurrentException());
    }
}

BlankReviewEnd ReviewBlankPagesOfFile(QWidget* owner, const std::string& file) {
    try {
        DocumentPtr record = quire::GetDocumentForTifDB(GetFileNameNoExt(file));
        const Examined e = Examine(owner, file, record.get());
        if (e.cancelled) return BlankReviewEnd::Cancelled;
        if (e.candidates.empty()) return BlankReviewEnd::NothingFound;
        const auto decisions = Review(
            owner, e, QStringLiteral("勾选的页按空白页分割文档；取消勾选的页作为内容保留。"));
        if (!decisions) return BlankReviewEnd::Cancelled;
        if (!record || record->PageCount() != static_cast<int>(e.figures.size())) {
            record = std::make_shared<Document>();
            record->DocumentID = GetFileNameNoExt(file);
            for (std::size_t i = 0; i < e.figures.size(); ++i) {
                auto page = std::make_shared<Page>();
                page->PageNo = std::to_string(i + 1);
                page->IsBlankPage = e.figures[i].blank;
                record->AddPage(page);
            }
        }
        if (!quire::RecordBlankDecisions(*record, *decisions) ||
            !quire::SaveDocumentToTifDB(record)) {
            return Failed("cannot write the index of " + file);
        }
        return BlankReviewEnd::Accepted;
    } catch (...) {
        return Failed(quire::DescribeCurrentException());
    }
}

}  // namespace desk
