/*
 * Runs the blank-page review as a chain of callbacks that ends on the window thread. Examine
 * measures the pages and renders candidate pictures under a progress dialog. Review shows them
 * without blocking. The last step either hands the accepted verdicts to the viewer or writes them
 * into the file's index. Each step runs inside Guarded, so an exception, whether carried back from
 * the worker or thrown later, reaches `done` as Failed with a message.
 */
#include "desk/BlankPageCommands.h"

#include <QImage>
#include <QPointer>
#include <memory>
#include <optional>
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
// worker thread under the progress dialog; the record only decides what is
// shown and is not changed. `then` gets them on the window thread.
void Examine(QWidget* owner, const std::string& file, DocumentPtr record,
             std::function<void(std::shared_ptr<Examined>, std::exception_ptr)> then) {
    // The worker and the completion callback share this object, so the results outlive this call
    // and reach `then` after the job ends.
    auto e = std::make_shared<Examined>();
    StartWithProgress(
        owner, QStringLiteral("正在检查空白页..."),
        [e, file, record](JobProgress& progress) {
            // The progress callback returning false stops the measuring. An empty result, whatever
            // its cause, is then taken as a cancel.
            e->figures = quire::MeasureBlankPages(file, [&](int done, int total) {
                progress.Report(done, total);
                return !progress.Cancelled();
            });
            if (e->figures.empty()) {
                e->cancelled = true;
                return;
            }
            // record.get() passes a null pointer when no record is held.
            e->candidates = quire::BlankCandidates(e->figures, record.get());
            for (const auto& c : e->candidates) {
                QImage picture;
                try {
                    picture = quire::viewing::RenderThumbPage(
                        quire::viewing::ReadThumbPage(file, c.page), kPictureSide);
                } catch (const std::exception&) {
                    // The item shows an empty frame; the verdict still stands.
                }
                // A picture is pushed for every candidate, empty when rendering failed, so
                // pictures[i] always belongs to candidates[i].
                e->pictures.push_back(picture);
            }
        },
        [e, then = std::move(then)](std::exception_ptr failure) { then(e, failure); });
}

using Decisions = std::optional<std::vector<quire::BlankCandidate>>;

// Opens the review without a loop of its own; `then` gets the decisions
// when accepted, nothing when not.
void Review(QWidget* owner, const Examined& e, const QString& action,
            std::function<void(const Decisions&)> then) {
    auto* dialog = new frmBlankReview(action, owner);
    // The dialog deletes itself once closed. The finished handler reads the strip's decisions
    // before that, and since it is connected with the dialog as context, it goes with the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->strip->SetCandidates(e.candidates, e.pictures);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, then = std::move(then)](int result) {
                         if (result == QDialog::Accepted)
                             then(dialog->strip->Decisions());
                         else
                             then(std::nullopt);
                     });
    // open() shows the dialog window-modal and returns at once, so Review ends before the operator
    // decides.
    dialog->open();
}

// Shows the error through MsgBoxLater and returns Failed, so callers can hand the result straight
// to done.
BlankReviewEnd Failed(const std::string& what) {
    quire::MsgBoxLater("检查空白页出错 [错误-" + what + "]", kTitle, quire::MsgIcon::Error);
    return BlankReviewEnd::Failed;
}

// Runs `step`; what it throws ends the review as Failed.
void Guarded(const std::function<void(BlankReviewEnd)>& done, const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        // DescribeCurrentException is called inside the handler, where the caught exception is
        // still current.
        done(Failed(quire::DescribeCurrentException()));
    }
}

// Writes the accepted verdicts into the index of `file`, made from the
// figures when the stored one does not fit.
BlankReviewEnd RecordFileDecisions(const std::string& file, DocumentPtr record, const Examined& e,
                                   const std::vector<quire::BlankCandidate>& decisions) {
    // A missing record, or one whose page count differs from the measured pages, is replaced. With
    // 12 pages measured and 10 stored, a new record gets pages "1" to "12" with the measured blank
    // flags.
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
    // Failing to apply the verdicts and failing to save the index both end as Failed with one
    // message.
    if (!quire::RecordBlankDecisions(*record, decisions) || !quire::SaveDocumentToTifDB(record))
        return Failed("cannot write the index of " + file);
    return BlankReviewEnd::Accepted;
}

}  // namespace

void ReviewBlankPages(QWidget* owner, ImageView& view, bool deleteBlank,
                      std::function<void(BlankReviewEnd)> done) {
    Guarded(done, [&] {
        const std::string file = view.CurrentFile();
        // No file or no document ends as Failed without a message.
        if (file.empty() || !view.CurrentDocument()) return done(BlankReviewEnd::Failed);
        // The viewer may be destroyed while the worker runs or the dialog is open. The QPointer
        // then turns null, and it is checked before use.
        QPointer<ImageView> viewer(&view);
        Examine(
            owner, file, view.CurrentDocument(),
            [owner, viewer, deleteBlank, done](std::shared_ptr<Examined> e,
                                               std::exception_ptr failure) {
                Guarded(done, [&] {
                    if (failure) std::rethrow_exception(failure);
                    if (e->cancelled) return done(BlankReviewEnd::Cancelled);
                    if (e->candidates.empty()) {
                        // Only this review tells the operator that nothing was found; the review
                        // before a split returns quietly.
                        quire::MsgBoxLater("没有发现空白页。", kTitle, quire::MsgIcon::Information);
                        return done(BlankReviewEnd::NothingFound);
                    }
                    Review(owner, *e,
                           deleteBlank
                               ? QStringLiteral("确定后删除勾选的页（可以撤销）。")
                               : QStringLiteral("确定后记录勾选的页为空白页，分割时按此处理。"),
                           [viewer, deleteBlank, done](const Decisions& decisions) {
                               Guarded(done, [&] {
                                   // A rejected dialog and a vanished viewer both end as
                                   // Cancelled.
                                   if (!decisions || !viewer)
                                       return done(BlankReviewEnd::Cancelled);
                                   const bool made =
                                       deleteBlank ? viewer->DeleteReviewedBlankPages(*decisions)
                                                   : viewer->RecordBlankReview(*decisions);
                                   done(made ? BlankReviewEnd::Accepted : BlankReviewEnd::Failed);
                               });
                           });
                });
            });
    });
}

void ReviewBlankPagesOfFile(QWidget* owner, const std::string& file,
                            std::function<void(BlankReviewEnd)> done) {
    Guarded(done, [&] {
        // The record is read before examining, so candidates are chosen against the stored
        // verdicts. RecordFileDecisions rebuilds it when it is missing or no longer fits.
        DocumentPtr record = quire::GetDocumentForTifDB(GetFileNameNoExt(file));
        Examine(
            owner, file, record,
            [owner, file, record, done](std::shared_ptr<Examined> e, std::exception_ptr failure) {
                Guarded(done, [&] {
                    if (failure) std::rethrow_exception(failure);
                    if (e->cancelled) return done(BlankReviewEnd::Cancelled);
                    if (e->candidates.empty()) return done(BlankReviewEnd::NothingFound);
                    Review(owner, *e,
                           QStringLiteral("勾选的页按空白页分割文档；取消勾选的页作为内容保留。"),
                           [file, record, e, done](const Decisions& decisions) {
                               Guarded(done, [&] {
                                   if (!decisions) return done(BlankReviewEnd::Cancelled);
                                   done(RecordFileDecisions(file, record, *e, *decisions));
                               });
                           });
                });
            });
    });
}

}  // namespace desk
