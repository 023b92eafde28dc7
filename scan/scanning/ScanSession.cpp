/*
 * Decides where each scanned page goes, writes it into the document file and then has the sink
 * show it. Start resets the per-scan state and fixes the target document, the insert position and
 * the count of fronts. WritePage then routes each page by mode to PlaceInNewDocument,
 * PlaceInDocument or PlaceBack, records lost and uncorrected page numbers, and removes the page's
 * own file once it is placed. ShowPage and EndScan post messages without a loop of their own.
 * CommitStep, AfterScan and the duplex prompt pick what follows. The ImageInstance members
 * insert_, control_ and count_ are reused across calls and released after each use.
 */
#include "scan/scanning/ScanSession.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "scan/docops/PageEditHistory.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/store/Document.h"
#include "scan/store/Host.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

constexpr const char* kImagesProcessCaption = "提醒";
constexpr const char* kDuplexCaption = "vu双面扫描";
constexpr const char* kDuplexPrompt =
    "正面扫描完成，请把扫描完的纸张放入扫描仪中[进纸顺序从最后一页背面开始]。按[确定]继续扫描！";

void LogScanView(const std::string& text) { WriteLog(text, ControlTag("ScanView")); }

// Shown without a loop of its own: it comes up inside a page placement or
// the scan's end; the scan worker reads on once it is answered.
void PostScanMessage(const std::string& text) { MsgBoxLater(text, kScanTitle, MsgIcon::Error); }

// A scanned page's own file goes as soon as the document holds the page,
// before anything else is done with it: one left behind by a process is a
// page its document lacks, and a recovery would put it in once more.
void DropPageFile(const std::string& pageFile) {
    // Only a file whose name parses as a scanned-page temporary is removed, so a file the caller
    // passed in under another name stays where it is.
    if (ParseTemporaryName(fs::path(pageFile).filename().string()).kind !=
        TemporaryName::Kind::ScannedPage)
        return;
    // A failed removal is ignored through the error code, and the page file then stays on disk.
    std::error_code ec;
    fs::remove(pageFile, ec);
}

}  // namespace

ScanSession::ScanSession(ScanPageSink& sink) : sink_(sink) {}

ScanSession::~ScanSession() = default;

void ScanSession::SetProfile(std::optional<ScannerSetting> profile) {
    profile_ = std::move(profile);
}

// ShowUI is set before the session opens, and the profile's options are sent only when the
// driver's dialog will not be shown; a profile value of 1 means the dialog is wanted.
bool ScanSession::PrepareScanner(Scanner& scanner) {
    try {
        if (!profile_) throw std::runtime_error("no scan profile chosen");
        scanner.SetShowUI(profile_->Scanner_ShowScanner == 1);
        scanner.OpenSession();
        if (!scanner.ShowUI()) LoadScanSetting(scanner, *profile_);
        return true;
    } catch (const std::exception& e) {
        LogScanView(std::string("StartScan-Err:") + e.what());
        return false;
    }
}

// Every per-scan field is reset here. New-document and None scans return before the sink is read,
// so target_ stays empty and the append and insert flags keep their earlier values.
void ScanSession::Start(ScanMode mode) {
    step_.reset();
    stepLabel_.clear();
    mode_ = mode;
    counter_ = 0;
    placed_ = 0;
    lost_.clear();
    uncorrected_.clear();
    target_.clear();
    insertAt_ = insertFrom_ = fronts_ = 0;
    if (mode == ScanMode::NewDocument || mode == ScanMode::None) return;
    target_ = sink_.DocumentFile();
    // A backs scan with no document shown falls back to the new document just made, because Start
    // never clears imageFullPath_.
    if (target_.empty() && mode == ScanMode::DuplexBacks) target_ = imageFullPath_;
    insertAt_ = insertFrom_ = sink_.SelectedPage();
    appendAll_ = sink_.IsAppendAllPage();
    insertAll_ = sink_.IsInsertAllPage();
    // The page count at the start of the scan, which later feeds the duplex back positions and the
    // insert tag.
    fronts_ = TargetPages();
    std::error_code ec;
    // The undoable step is labelled only when the target already exists as a file; WritePage
    // creates the step from this label.
    if (!target_.empty() && fs::is_regular_file(target_, ec)) {
        // Pages appended at the end are written into the file itself.
        stepLabel_ = mode == ScanMode::Append   ? "扫描追加页"
                     : mode == ScanMode::Insert ? "扫描插入页"
                                                : "扫描背面";
    }
}

// count_ is released after each count so the next placement can use it again.
int ScanSession::TargetPages() {
    std::error_code ec;
    if (target_.empty() || !fs::exists(target_, ec)) return 0;
    const int pages = count_.PageCount(target_);
    count_.Release();
    return pages;
}

// Start runs first so the counters reset, and the old reservation is dropped before a new name is
// reserved.
void ScanSession::BeginNewDocument() {
    Start(ScanMode::NewDocument);
    reservation_ = DocumentReservation();
    documentId_.clear();
    imageFullPath_.clear();
    reservation_ = ReserveNewDocumentID();
    documentId_ = reservation_.Id();
    imageFullPath_ = reservation_.Path();
}

void ScanSession::BeginNewDocument(const std::string& documentFile) {
    Start(ScanMode::NewDocument);
    reservation_ = DocumentReservation();
    documentId_ = fs::path(documentFile).stem().string();
    imageFullPath_ = documentFile;
}

void ScanSession::BeginNewDocument(DocumentReservation reservation) {
    Start(ScanMode::NewDocument);
    reservation_ = std::move(reservation);
    documentId_ = fs::path(reservation_.Path()).stem().string();
    imageFullPath_ = reservation_.Path();
}

void ScanSession::Begin(ScanMode mode) { Start(mode); }

// A new document's pages get their work files beside the reserved path; other modes use the fixed
// target, or the sink's document when the target is empty.
std::string ScanSession::WorkTarget() const {
    if (mode_ == ScanMode::NewDocument) return imageFullPath_;
    return target_.empty() ? sink_.DocumentFile() : target_;
}

// Example: an insert that began at page 2 of a 5-page document tags every page "i2n5". With 3
// fronts, back 1 is tagged "p4", back 3 "p2", and back 5 is clamped to "p1".
std::string ScanSession::PlacementTag(int number) const {
    if (mode_ == ScanMode::Insert)
        return "i" + std::to_string(insertFrom_) + "n" + std::to_string(fronts_);
    if (mode_ == ScanMode::DuplexBacks)
        return "p" + std::to_string(std::max(1, fronts_ - number + 2));
    return "";
}

int ScanSession::PageLimit() const {
    // Only append and insert scans without their all-pages flag are limited to one page.
    if (mode_ == ScanMode::Append && !appendAll_) return 1;
    if (mode_ == ScanMode::Insert && !insertAll_) return 1;
    return 0;
}

// A fresh ImageInstance is made for each call, so no shared member is touched from the worker.
bool ScanSession::CorrectPage(const std::string& pageFile, int number) const {
    std::optional<ScanPageCorrections> corrections;
    if (profile_) corrections = PageCorrectionsOf(*profile_);
    ImageInstance image;
    return mdlImageProcess::ScanImageProcess(image, pageFile, number,
                                             corrections ? &*corrections : nullptr);
}

// A missing file keeps corrected at true; WritePage then reports the page as NotSaved.
PageFate ScanSession::ReceivePage(const std::string& pageFile, int number) {
    ScannedPage page{pageFile, number, true};
    std::error_code ec;
    if (!pageFile.empty() && fs::exists(pageFile, ec))
        page.corrected = CorrectPage(pageFile, number);
    return PlacePage(page);
}

bool ScanSession::PlaceInNewDocument(const std::string& pageFile) {
    // The position comes from pages actually placed, so a failed page leaves no gap in a new
    // document.
    const int position = placed_ + 1;
    if (position == 1) {
        // The first page becomes the document in one rename over the
        // reservation (or the caller's file): a copy made beside it first,
        // so the document is never a half-written file.
        TempFile first(imageFullPath_, ".tif");
        // The copy and the rename keep the original page file, which is dropped only after the
        // rename has succeeded.
        fs::copy_file(pageFile, first.path(), fs::copy_options::overwrite_existing);
        first.RenameOver(imageFullPath_);
        if (reservation_) reservation_.Keep();
        DropPageFile(pageFile);
        return true;
    }
    // An error left over from an earlier call is cleared before the insert is tried.
    if (insert_.ImagError() != 0) insert_.Release();
    const bool inserted = insert_.InsertPage(pageFile, imageFullPath_, position);
    if (inserted) DropPageFile(pageFile);
    if (!inserted) LogScanView("TwainPRO1_PostScan-Err:" + insert_.ErrorDescription());
    insert_.Release();
    return inserted;
}

int ScanSession::PlaceInDocument(const std::string& pageFile, int position, bool allPages,
                                 WrittenPage& written) {
    if (target_.empty()) return 0;
    const int before = TargetPages();
    // Out-of-range positions fail without touching the file. For a 10-page document, position 11
    // appends, but position 12 returns 0.
    if (position < 1 || position > before + 1 || position > Document::kMaxPages) return 0;
    // The document is replaced in one rename: a viewer reading it meanwhile
    // reads the file as it was.
    const bool done = allPages
                          ? mdlDocumentHelper::InsertAllPage(control_, insert_, count_, pageFile,
                                                             target_, position)
                          : mdlDocumentHelper::InsertPage(insert_, pageFile, target_, position);
    // All three instances are released whatever the outcome.
    control_.Release();
    insert_.Release();
    count_.Release();
    // The pages added are measured as a change in the page count, so an all-pages insert of a
    // 3-page source reports 3.
    const int added = done ? TargetPages() - before : 0;
    if (added > 0) {
        written.document = target_;
        written.position = position;
    }
    return std::max(added, 0);
}

bool ScanSession::PlaceBack(const std::string& pageFile, WrittenPage& written) {
    // The backs come from the last sheet on: back k belongs after front
    // fronts_ - k + 1, which no back before it has moved. A back that failed
    // leaves its place empty and the next one still finds its front.
    const int position = std::max(1, fronts_ - counter_ + 2);
    if (PlaceInDocument(pageFile, position, insertAll_, written) > 0) return true;
    // The sheet counted from the front; when there are more backs than fronts it is below 1 and
    // the sheet note is left out.
    const int sheet = fronts_ - counter_ + 1;
    written.message =
        std::string(counter_ == 1 ? "双面扫描时，追加页失败！" : "双面扫描时，插入页失败！") +
        (sheet >= 1 ? "\r第" + std::to_string(sheet) + "张的背面没有放入文档。" : "");
    return false;
}

WrittenPage ScanSession::WritePage(const ScannedPage& page) {
    WrittenPage written;
    try {
        // The limit is checked before the counter moves, so a dropped page keeps the counter
        // unchanged. With a limit of 1, the first page makes it 1 and the second is Dropped with
        // the counter still at 1.
        if (const int limit = PageLimit(); limit > 0 && counter_ >= limit) {
            written.fate = PageFate::Dropped;
            written.counter = counter_;
            return written;
        }
        written.counter = ++counter_;
        std::error_code ec;
        // A page that was not saved still advances counter_, so the position of the next back
        // stays correct.
        if (page.file.empty() || !fs::exists(page.file, ec)) {
            lost_.push_back(page.number);
            written.fate = PageFate::NotSaved;
            written.message = "保存扫描进来的图像出错!";
            return written;
        }
        if (!page.corrected) uncorrected_.push_back(page.number);
        // The undoable step is created on the first page that reaches this point, on the writing
        // thread. The label is then cleared so that only one step is made per scan.
        if (!stepLabel_.empty()) {
            // Pages appended at the end are written into the file itself.
            step_ = std::make_unique<RecordedEdit>(target_, stepLabel_, kDefaultHistoryBytes, true);
            stepLabel_.clear();
        }
        bool placed = false;
        switch (mode_) {
            case ScanMode::NewDocument:
                // A page that did not make it leaves no gap: the next one
                // takes its position.
                placed = PlaceInNewDocument(page.file);
                if (placed) {
                    written.document = imageFullPath_;
                    // placed_ has not been incremented yet, so this is the position of the page
                    // just written.
                    written.position = placed_ + 1;
                    written.growing = true;
                }
                break;
            case ScanMode::Append:
                // The end position is re-read for each page, so appended pages follow each other.
                placed = PlaceInDocument(page.file, TargetPages() + 1, appendAll_, written) > 0;
                if (!placed) written.message = "追加页失败！";
                break;
            case ScanMode::Insert: {
                // Each page goes in after the ones this scan inserted before
                // it; a page that failed leaves no gap.
                const int added = PlaceInDocument(page.file, insertAt_, insertAll_, written);
                placed = added > 0;
                if (placed)
                    insertAt_ += added;
                else
                    written.message = "插入页失败！";
                break;
            }
            case ScanMode::DuplexBacks:
                placed = PlaceBack(page.file, written);
                break;
            case ScanMode::None:
                break;
        }
        if (!placed) {
            lost_.push_back(page.number);
            written.fate = PageFate::Lost;
            return written;
        }
        // The page file goes only after a successful placement; a lost page keeps its file.
        DropPageFile(page.file);
        ++placed_;
        written.fate = PageFate::Placed;
        return written;
    } catch (const std::exception& e) {
        LogScanView(std::string("TwainPRO1_PostScan-Err:") + e.what());
        lost_.push_back(page.number);
        written.fate = PageFate::Lost;
        return written;
    }
}

void ScanSession::ShowPage(const WrittenPage& page) {
    if (!page.document.empty()) {
        // A growing new document is shown with scanning set; pages placed into an existing
        // document go through ShowPlacedPage.
        if (page.growing)
            sink_.ShowDocument(page.document, page.position, true);
        else
            sink_.ShowPlacedPage(page.document, page.position);
    }
    if (!page.message.empty()) PostScanMessage(page.message);
}

PageFate ScanSession::PlacePage(const ScannedPage& page) {
    const WrittenPage written = WritePage(page);
    ShowPage(written);
    return written.fate;
}

void ScanSession::EndScan(const ScanOutcome& outcome) {
    // Success and cancel are silent; every other outcome is logged and shown to the operator.
    if (outcome.error == ScanErrorKind::None || outcome.error == ScanErrorKind::Cancelled) return;
    LogScanView("StartScan-Err:" + outcome.message);
    PostScanMessage(outcome.message);
}

std::string ScanSession::ImagesProcess() { return ImagesProcess(imageFullPath_); }

std::string ScanSession::ImagesProcess(const std::string& document) {
    if (!profile_) return "";
    try {
        // The shown document is let go before the auto-split corrections rewrite its file.
        if (profile_->ImageProcess_AutoSplitPage_Used) sink_.ClearAll();
        const std::string problem = ApplyDocumentCorrections(document, *profile_);
        if (!problem.empty()) MsgBox(problem, kImagesProcessCaption, MsgIcon::Error);
        return problem;
    } catch (const std::exception& e) {
        LogScanView(std::string("ScanView-ImagesProcess Err:") + e.what());
        const std::string problem = "图像预处理出错!";
        MsgBox(problem, kImagesProcessCaption, MsgIcon::Error);
        return problem;
    }
}

AfterScanStep ScanSession::AfterNewDocumentScan() {
    AfterScanStep step;
    // With no pages placed, the reserved name is released and an empty step is returned, which
    // carries no event and documentMade false.
    if (placed_ == 0) {
        reservation_.Release();
        reservation_ = DocumentReservation();
        documentId_.clear();
        return step;
    }
    ImagesProcess();
    if (CreateImageThumb) sink_.SaveAsFirstImageThumb(imageFullPath_ + "_B");
    step.documentMade = true;
    if (profile_ && profile_->ImageProcess_RizUScanner_DoubleFaceScan) {
        // The new document is shown with its last page selected.
        sink_.ShowDocument(imageFullPath_, counter_, false);
        if (AskBacksLater) {
            // The caller must then call AskForBacks and pass the answer to BacksAnswered.
            step.askBacks = true;
            return step;
        }
        // This path waits on a modal box with a loop of its own.
        if (MsgBox(kDuplexPrompt, kDuplexCaption, MsgIcon::None, MsgButtons::OKCancel) ==
            MsgResult::OK) {
            // Switching to DuplexBacks keeps imageFullPath_, which Start then uses as the target
            // when the sink shows no document.
            Start(ScanMode::DuplexBacks);
            step.scanBacks = true;
            return step;
        }
    } else {
        sink_.ShowDocument(imageFullPath_, 1, false);
    }
    step.event = ScanEvent::ScanedNewDocumentEvent;
    return step;
}

void ScanSession::AskForBacks(std::function<void(MsgResult)> answered) {
    MsgBoxLater(kDuplexPrompt, kDuplexCaption, MsgIcon::None, MsgButtons::OKCancel,
                std::move(answered));
}

AfterScanStep ScanSession::BacksAnswered(MsgResult answer) {
    AfterScanStep step;
    step.documentMade = true;
    if (answer == MsgResult::OK) {
        Start(ScanMode::DuplexBacks);
        step.scanBacks = true;
    } else {
        step.event = ScanEvent::ScanedNewDocumentEvent;
    }
    return step;
}

// A second call does nothing, because the step has already been reset.
void ScanSession::CommitStep() {
    if (step_) step_->Commit();
    step_.reset();
}

AfterScanStep ScanSession::AfterScan() {
    // The step is committed before any correction or prompt runs, even when a mode raises no
    // event.
    CommitStep();
    AfterScanStep step;
    try {
        switch (mode_) {
            case ScanMode::NewDocument:
                return AfterNewDocumentScan();
            case ScanMode::DuplexBacks:
                step.documentMade = true;
                step.event = ScanEvent::ScanedNewDocumentEvent;
                break;
            case ScanMode::Append:
                step.event = ScanEvent::AppendPageScanedEvent;
                break;
            case ScanMode::Insert:
                step.event = ScanEvent::InsertPageScanedEvent;
                break;
            case ScanMode::None:
                break;
        }
    } catch (const std::exception& e) {
        // On an exception the document ID is cleared and an empty step is returned, so no event is
        // raised.
        LogScanView(std::string("ScanNewDocument-Err:") + e.what());
        documentId_.clear();
        return AfterScanStep{};
    }
    return step;
}

ScanPageFile::ScanPageFile(std::string document, int selectedPage)
    : document_(std::move(document)), selected_(selectedPage) {}

// The scanning flag is ignored; the selection simply follows the last page shown.
void ScanPageFile::ShowDocument(const std::string& document, int page, bool) {
    document_ = document;
    selected_ = page;
}

void ScanPageFile::ShowPlacedPage(const std::string& document, int page) {
    ShowDocument(document, page, false);
}

}  // namespace quire
