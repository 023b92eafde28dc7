// Undo and redo of the viewer's page edits through the batch's history.
// The history puts the file and its index back; the viewer then forgets
// what it decoded and loads the document again, record and strip included.

#include <stdexcept>

#include "scan/store/DocumentIndex.h"
#include "scan/store/Host.h"
#include "scan/store/WriteLog.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/ImageViewSupport.h"

using namespace quire::viewing;

void ImageView::SaveRecordForHistory() {
    if (WillSaveTifDB && document_) quire::SaveDocumentToTifDB(document_);
}

ImageView::EditStep ImageView::RecordEdit(const char* label, bool writesInPlace) {
    if (currentFile_.empty()) return EditStep(nullptr, [](quire::RecordedEdit*) {});
    SaveRecordForHistory();
    return EditStep(new quire::RecordedEdit(currentFile_, label, HistoryBound, writesInPlace),
                    [this](quire::RecordedEdit* step) {
                        try {
                            SaveRecordForHistory();
                        } catch (...) {
                            // The step is still ended: its index is then the
                            // one on disk.
                        }
                        step->Commit();
                        delete step;
                    });
}

bool ImageView::UndoEdit() { return StepHistory(true); }
bool ImageView::RedoEdit() { return StepHistory(false); }

bool ImageView::StepHistory(bool undo) {
    if (editing_ || currentFile_.empty()) return false;
    if (!IsAllPagesView()) {
        RefuseInOddOrEvenView();
        return false;
    }
    editing_ = true;
    const char* title = undo ? "撤销" : "重做";
    quire::HistoryOutcome outcome;
    {
        quire::BusyPointer busy;
        ReleaseWorkImages();
        // The record goes to the index first: the history compares what is on
        // disk with the version it left there.
        SaveRecordForHistory();
        quire::PageEditHistory history(currentFile_, HistoryBound);
        outcome = undo ? history.Undo() : history.Redo();
    }
    editing_ = false;
    if (!outcome.Done()) {
        quire::MsgBox(outcome.message, title,
                      outcome.result == quire::HistoryResult::Nothing ? quire::MsgIcon::Information
                                                                      : quire::MsgIcon::Error);
        return false;
    }
    // The record describes the file before the step: it must not be saved
    // over the index that came back with the file.
    document_.reset();
    const int page = selectedPageNum_;
    const std::string file = currentFile_;
    cache_.Forget(file);
    LoadImage(file, page);
    FileChanged(1);
    return true;
}
