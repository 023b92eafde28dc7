/*
 * Turns a page list into page numbers and wraps a PDF target, so its printer writes a temporary
 * file that replaces the target only on Finish. It also runs a print: it counts the file's pages,
 * checks the list, and only then opens the job. It then loads and prints each page, reports
 * progress after every sheet, and finishes. A throw or a cancel leaves the job unfinished and
 * destroys its sink.
 */
#include "scan/imaging/PrintPlan.h"

#include <algorithm>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/TempFile.h"

namespace quire::imaging {

namespace {

// Strips spaces and tabs only; an all-blank text gives an empty string.
std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

class PdfJob final : public SheetSink {
  public:
    // The printer is opened on a copy of the target that points at the temporary path; other
    // settings, such as the resolution, pass through.
    PdfJob(const PrintTarget& target, const OpenPrinter& openPrinter)
        : file_(target.pdfFile), temp_(target.pdfFile) {
        PrintTarget into = target;
        into.pdfFile = temp_.path().string();
        sheets_ = openPrinter(into);
    }
    void PrintPage(const DibRecord& page) override { sheets_->PrintPage(page); }
    // The sink finishes and is released before the temporary file is closed and renamed, so the
    // rename sees a complete file.
    void Finish() override {
        sheets_->Finish();
        sheets_.reset();
        temp_.Close();
        temp_.RenameOver(file_);
    }

  private:
    std::string file_;
    TempFile temp_;
    // Ends before the temporary file goes.
    std::unique_ptr<SheetSink> sheets_;
};

// Frees the page's DIB when each loop pass ends, including by a throw.
struct DibGuard {
    DibHandle handle;
    ~DibGuard() { DibFree(handle); }
};

}  // namespace

std::vector<int> ParsePageList(const std::string& text, int pageCount) {
    std::vector<int> pages;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // When no comma follows, comma - start runs past the end and substr takes the rest of the
        // text. An empty entry, as in "1,,2" or a trailing comma, throws.
        const std::string entry = TrimBlanks(text.substr(start, comma - start));
        if (entry.empty() ||
            !std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw std::invalid_argument("\"" + entry + "\" in the page list \"" + text +
                                        "\" is no page number");
        }
        // Past nine digits no document has the page; this also keeps the
        // conversion in range.
        const int page = entry.size() > 9 ? -1 : std::stoi(entry);
        // Leading zeros are accepted, so "003" is page 3. Example: "1, 3,3" of 5 pages gives {1,
        // 3, 3}, while "2,7" throws at 7.
        if (page < 1 || page > pageCount) {
            throw std::invalid_argument("page " + entry + " is not in the document's " +
                                        std::to_string(pageCount) + " pages");
        }
        pages.push_back(page);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return pages;
}

std::vector<int> PagesToPrint(const std::string& text, int pageCount) {
    // Only a truly empty text means every page; a text of blanks alone goes to the parser and
    // throws.
    if (!text.empty()) return ParsePageList(text, pageCount);
    std::vector<int> pages;
    for (int page = 1; page <= pageCount; ++page) pages.push_back(page);
    return pages;
}

std::unique_ptr<SheetSink> OpenPrintJob(const PrintTarget& target, const OpenPrinter& openPrinter) {
    if (target.pdfFile.empty()) return openPrinter(target);
    return std::make_unique<PdfJob>(target, openPrinter);
}

int PrintPages(ImageInstance& control, ImageInstance& counter, const std::string& file,
               const std::string& pages, const std::function<std::unique_ptr<SheetSink>()>& open,
               const PrintProgress& progress) {
    for (ImageInstance* image : {&control, &counter}) {
        // An instance left in an error state is released before it is reused.
        if (image->ImagError() != 0) image->Release();
    }
    const int count = mdlImageProcess::TifPagesCount(control, counter, file);
    if (count < 1) throw std::runtime_error("cannot count the pages of " + file);
    const std::vector<int> list = PagesToPrint(pages, count);
    if (list.empty()) return 0;
    // The job opens only after the list is checked, so a bad list prints nothing.
    auto sheets = open();
    int printed = 0;
    for (int page : list) {
        if (!control.LoadPage(file, page)) {
            throw std::runtime_error("page " + std::to_string(page) + " of " + file + ": " +
                                     control.ErrorDescription());
        }
        DibGuard dib{control.GetDib()};
        const DibRecord* record = DibGet(dib.handle);
        if (!record) throw std::runtime_error("page " + std::to_string(page) + " has no image");
        sheets->PrintPage(*record);
        ++printed;
        // On a cancel, the exception drops the job without calling Finish.
        if (progress && !progress(printed, static_cast<int>(list.size())))
            throw std::runtime_error("printing was cancelled after " + std::to_string(printed) +
                                     " sheets; the job was dropped");
    }
    sheets->Finish();
    // Both instances are released only after a finished run; on a throw they keep their state.
    control.Release();
    counter.Release();
    return printed;
}

}  // namespace quire::imaging
