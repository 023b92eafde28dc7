#pragma once
// What happens to each page a scan delivers. One session belongs to one scan
// view (or one `quire scan` run) and knows the scan mode, the page counter,
// the document being scanned and the scan profile; the caller drives the
// scanner and hands every received page in, in order.
//
// A page arrives as a one-page file of its own (saved by whoever runs the
// scanner). Its corrections touch only that file, and putting it into the
// document touches only the document file, so both may run on the thread
// that reads the scanner (CorrectPage, WritePage); showing the result and
// its messages (ShowPage) and everything after the scan run on the thread
// that owns the windows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/scanning/Scanner.h"
#include "scan/scanning/ScannerSetting.h"
#include "scan/store/DocumentReservation.h"
#include "scan/store/Host.h"

namespace quire {

class RecordedEdit;

enum class ScanMode {
    None = 0,         // no scan yet, or file commands
    NewDocument = 1,  // pages become a new document
    Append = 2,       // pages go after the last page of the shown document
    Insert = 3,       // pages go before the selected page
    DuplexBacks = 4   // back sides of a two-pass duplex scan, woven between the fronts
};

// What the host is told when a scan is over; none carries arguments.
enum class ScanEvent { None, ScanedNewDocumentEvent, AppendPageScanedEvent, InsertPageScanedEvent };

// What shows the document a scan writes to: the scan view's page viewer, or
// ScanPageFile for a document file alone. The session decides where every
// page goes and writes it to the file itself; the sink only shows the
// result, so that how the viewer steps through pages (two at a time, odd or
// even ones only) never moves a page.
class ScanPageSink {
  public:
    virtual ~ScanPageSink() = default;
    // The document shown; empty when none.
    virtual std::string DocumentFile() const = 0;
    // The selected page of the shown document, 0 when none.
    virtual int SelectedPage() const = 0;
    // Whether appending or inserting takes every page of the source file
    // instead of its first one; the session reads them for its one-page rule.
    virtual bool IsAppendAllPage() const = 0;
    virtual bool IsInsertAllPage() const = 0;
    // Shows `document` with `page` selected; `scanning` while a new
    // document is still growing (a lighter view may do then).
    virtual void ShowDocument(const std::string& document, int page, bool scanning) = 0;
    // Pages were put into `document` at `page` during a scan: show it with
    // that page selected (a lighter view may do while the scan runs).
    virtual void ShowPlacedPage(const std::string& document, int page) = 0;
    // Lets go of the shown document before its file is replaced.
    virtual void ClearAll() = 0;
    // Saves a thumbnail of page 1 to `target`.
    virtual bool SaveAsFirstImageThumb(const std::string& target) = 0;
};

// A page as the scanner side hands it over.
struct ScannedPage {
    std::string file;       // empty or missing: the page could not be saved
    int number = 0;         // the scanner's count of the page in this scan
    bool corrected = true;  // false: the profile's corrections failed, the page is as scanned
};

enum class PageFate {
    Placed,    // the page is in the document
    Dropped,   // the scan takes one page only and had it
    NotSaved,  // the scanner side could not save it
    Lost       // it could not be put into the document
};

// A page written into the document, as the showing thread needs it.
struct WrittenPage {
    PageFate fate = PageFate::Lost;
    int counter = 0;       // the session's page counter after this page
    std::string document;  // the document to show, empty for none
    int position = 0;      // its page to select
    bool growing = false;  // a new document still growing
    std::string message;   // to show the operator, empty for none
};

// The next step of a scan command once a scan is over.
struct AfterScanStep {
    bool documentMade = false;  // a new-document scan made its file
    // The operator put the sheets back for their back sides: run another
    // scan (the session is in DuplexBacks now), then ask again.
    bool scanBacks = false;
    // AskBacksLater is on and the profile scans backs in a second pass: ask
    // the operator with AskForBacks, which gives the step that follows.
    bool askBacks = false;
    ScanEvent event = ScanEvent::None;  // raise it when scanBacks is false
};

class ScanSession {
  public:
    explicit ScanSession(ScanPageSink& sink);
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    void SetProfile(std::optional<ScannerSetting> profile);
    const std::optional<ScannerSetting>& Profile() const { return profile_; }

    // Save a thumbnail of page 1 beside a new document ("<file>_B").
    bool CreateImageThumb = false;
    // AfterScan leaves the two-pass duplex prompt to AskForBacks, so that a
    // window can show it without an event loop of its own.
    bool AskBacksLater = false;

    // Opens the scanner session and sends the profile's scanner options
    // (none when the profile asks for the driver's own dialog). False,
    // logged, without a profile or when the scanner cannot be opened.
    bool PrepareScanner(Scanner& scanner);

    // Mode 1 under a fresh DocumentID of the document root, reserved until
    // the first page arrives. Throws std::runtime_error when no name can be
    // reserved.
    void BeginNewDocument();
    // Mode 1 into a file the caller names: replaced by the first page.
    void BeginNewDocument(const std::string& documentFile);
    // Mode 1 into a name the caller reserved (ReservePath).
    void BeginNewDocument(DocumentReservation reservation);
    // Modes 2, 3 and 4, into the sink's document (a two-pass duplex scan
    // into the new document it follows): appended pages go after its last
    // page, inserted ones in front of its selected page in scan order, and
    // the k-th back after the k-th front from the last, whatever became of
    // the backs before it.
    void Begin(ScanMode mode);

    // Ends the scan's undoable step; called by the thread that wrote its
    // pages when the scanner is done (AfterScan does it otherwise).
    void CommitStep();

    ScanMode Mode() const { return mode_; }
    int PageCounter() const { return counter_; }
    const std::string& DocumentID() const { return documentId_; }
    const std::string& ImageFullPath() const { return imageFullPath_; }
    // The file beside which the pages' own files are made.
    std::string WorkTarget() const;
    // 1 when this scan takes one page only (append or insert without the
    // all-pages flag), else 0.
    int PageLimit() const;
    // Where the scan's page `number` belongs, for the name of its own file
    // (TempFile::ForScannedPage): a page that a killed process left behind
    // is then recovered into its place. Empty for the end of the document;
    // "i<S>n<N>" for an insert scan that began in front of page S of a
    // document of N pages (its next page goes in front of page S plus the
    // pages the document gained since); "p<P>" for a back that belongs in
    // front of page P.
    std::string PlacementTag(int number) const;

    // The profile's per-page corrections on the page's own file. Touches
    // nothing else: callable from a worker thread. False when a correction
    // failed (the page stays as scanned).
    bool CorrectPage(const std::string& pageFile, int number) const;
    // Puts the page into the document as the mode says, without a window
    // or a message: one thread at a time, any thread, while a scan runs.
    WrittenPage WritePage(const ScannedPage& page);
    // Shows the written page and its message, on the window's thread.
    void ShowPage(const WrittenPage& page);
    // WritePage and ShowPage. Each placement replaces the document in one
    // step, and a placed page's own file (TempFile::ForScannedPage) is removed
    // at once: a page file that outlives its process is a page the document
    // does not hold yet (BatchRecovery.h).
    PageFate PlacePage(const ScannedPage& page);
    // CorrectPage and PlacePage on the calling thread.
    PageFate ReceivePage(const std::string& pageFile, int number);

    // Pages placed into the document in this scan.
    int PlacedPages() const { return placed_; }
    // Scanner numbers of the pages that did not reach the document, and of
    // those kept as scanned.
    const std::vector<int>& LostPages() const { return lost_; }
    const std::vector<int>& UncorrectedPages() const { return uncorrected_; }

    // Ends a scan: a jam, an open cover, an empty feeder or a vanished
    // scanner is shown to the operator; a cancel is not.
    void EndScan(const ScanOutcome& outcome);
    // What follows the scan in the current mode (new document: the
    // document-level corrections and the two-pass duplex prompt).
    AfterScanStep AfterScan();
    // Shows the two-pass duplex prompt without waiting for it; `answered`
    // gets the operator's answer, which BacksAnswered turns into the step
    // that follows (the backs' scan, or the new document done).
    void AskForBacks(std::function<void(MsgResult)> answered);
    AfterScanStep BacksAnswered(MsgResult answer);
    // The document-level corrections of the profile on ImageFullPath.
    // Returns the message shown on failure, empty on success.
    std::string ImagesProcess();
    // The same on another document (the one a scan view shows).
    std::string ImagesProcess(const std::string& document);

  private:
    void Start(ScanMode mode);
    bool PlaceInNewDocument(const std::string& pageFile);
    // Puts the page into target_ in front of page `position` (one past the
    // last appends); the pages it added, 0 when it failed.
    int PlaceInDocument(const std::string& pageFile, int position, bool allPages,
                        WrittenPage& written);
    bool PlaceBack(const std::string& pageFile, WrittenPage& written);
    // Pages of target_, 0 when it is not there yet.
    int TargetPages();
    AfterScanStep AfterNewDocumentScan();

    ScanPageSink& sink_;
    std::optional<ScannerSetting> profile_;
    ScanMode mode_ = ScanMode::None;
    int counter_ = 0;
    int placed_ = 0;
    std::vector<int> lost_, uncorrected_;
    std::string documentId_;
    std::string imageFullPath_;
    DocumentReservation reservation_;
    ImageInstance insert_, control_, count_;
    // Where append, insert and back pages go, fixed when the scan begins:
    // the document, the page the next inserted page goes in front of, and
    // the fronts a two-pass duplex scan weaves its backs between.
    std::string target_;
    int insertAt_ = 0;
    int insertFrom_ = 0;  // where the insert scan began
    int fronts_ = 0;
    bool appendAll_ = false, insertAll_ = false;
    // An append, insert or back-side scan is one undoable step of target_,
    // however many pages it places: kept from just before its first page is
    // written (on the thread that writes the pages, so the copy of a long
    // document stalls no window) until the scan is over.
    std::string stepLabel_;
    std::unique_ptr<RecordedEdit> step_;
};

// The sink for a document file without a viewer: the selected page follows
// the pages placed, as the viewer's would.
class ScanPageFile : public ScanPageSink {
  public:
    explicit ScanPageFile(std::string document = "", int selectedPage = 0);

    bool AppendAllPages = false;
    bool InsertAllPages = false;
    int SelectedPage() const override { return selected_; }

    std::string DocumentFile() const override { return document_; }
    bool IsAppendAllPage() const override { return AppendAllPages; }
    bool IsInsertAllPage() const override { return InsertAllPages; }
    void ShowDocument(const std::string& document, int page, bool scanning) override;
    void ShowPlacedPage(const std::string& document, int page) override;
    void ClearAll() override {}
    // A file has nothing to draw a thumbnail with: no thumbnail, and false.
    bool SaveAsFirstImageThumb(const std::string&) override { return false; }

  private:
    std::string document_;
    int selected_ = 0;
};

}  // namespace quire
