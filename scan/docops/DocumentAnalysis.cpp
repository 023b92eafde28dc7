/*
 * Builds a Document from an image file by analysing each page, either on the calling thread or,
 * for longer files, on several threads. AnalysePages hands out page indices through an atomic
 * counter, and each thread uses its own ImageInstance. Each page's log lines are captured
 * separately and replayed in page order after every thread has joined, so the log matches a serial
 * run. CreateDocumentForImage checks that the file reads as an image, counts its pages, analyses
 * them, restores operator blank verdicts and adds the pages in order.
 */
#include "scan/docops/DocumentAnalysis.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "scan/docops/BlankReview.h"
#include "scan/docops/SourcePages.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/LogCapture.h"
#include "scan/store/Utility.h"

namespace quire {
namespace {

constexpr int kMaxWorkers = 8;

int DefaultWorkers(int count) {
    if (count < kParallelAnalysisMinPages) return 1;
    // hardware_concurrency may report 0, hence the floor of 1. For example, 20 pages on 4 cores
    // give min(4, 20, 8) = 4 workers.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min({cores, count, kMaxWorkers});
}

PagePtr PageInfo(ImageInstance& instance, const std::string& file, int pageNo, bool blank,
                 bool barcode, bool patch) {
    PagePtr page =
        mdlImageProcess::GetPageInfoFromFile(instance, file, pageNo, blank, barcode, patch);
    // A page that yields no information still gets an empty Page, so the result never holds null
    // and keeps one entry per page number.
    if (!page) page = std::make_shared<Page>();
    page->PageNo = std::to_string(pageNo);
    return page;
}

}  // namespace

std::vector<PagePtr> AnalysePages(const std::string& sFileName, int count, bool bAnalyseBlankPage,
                                  bool bAnalysBarcode, int workers, bool bAnalysePatch) {
    std::vector<PagePtr> pages(static_cast<std::size_t>(std::max(count, 0)));
    if (workers <= 0) workers = DefaultWorkers(count);
    // There are never more workers than pages. A count of 0 or less still leaves one worker, whose
    // loop then does nothing.
    workers = std::min(workers, std::max(count, 1));
    if (workers <= 1) {
        ImageInstance instance;
        for (int i = 0; i < count; ++i) {
            pages[i] = PageInfo(instance, sFileName, i + 1, bAnalyseBlankPage, bAnalysBarcode,
                                bAnalysePatch);
        }
        return pages;
    }

    // Each worker takes the next page not yet taken and keeps that page's
    // log entries; they are written afterwards in page order.
    std::vector<std::vector<LogCapture::Entry>> logs(pages.size());
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&](bool worker) {
        try {
            std::optional<WorkerThreadScope> scope;
            if (worker) scope.emplace();
            ImageInstance instance;
            // next++ is atomic, so each index is taken by exactly one thread. After a failure, the
            // other threads stop before their next page.
            for (int i = next++; i < count && !failed; i = next++) {
                LogCapture capture;
                pages[i] = PageInfo(instance, sFileName, i + 1, bAnalyseBlankPage, bAnalysBarcode,
                                    bAnalysePatch);
                logs[i] = capture.Take();
            }
        } catch (...) {
            // exchange lets only the first failing thread store its exception; later failures are
            // dropped.
            if (!failed.exchange(true)) failure = std::current_exception();
        }
    };
    {
        BusyPointer busy;
        std::vector<std::jthread> threads;
        // The calling thread works as the last worker, so only workers - 1 threads are created
        // here. The jthreads join when the block ends, before the logs are read.
        for (int w = 1; w < workers; ++w) threads.emplace_back(work, true);
        work(false);
    }
    // Logs are replayed even when a worker failed, and only then is the first failure rethrown.
    for (const auto& entries : logs) LogCapture::Replay(entries);
    if (failure) std::rethrow_exception(failure);
    return pages;
}

DocumentPtr CreateDocumentForImage(const std::string& sFileName, bool bNewDocumentID,
                                   bool bAnalyseBlankPage, bool bAnalysBarcode,
                                   bool bAnalysePatch) {
    return Guarded("DocumentHelper-CreateDocumentForImage-Err:", DocumentPtr(), [&] {
        auto document = std::make_shared<Document>();
        const std::string baseName = GetFileNameNoExt(sFileName);
        document->DocumentID = bNewDocumentID ? CreateDocumentID() : baseName;
        document->Title = baseName;
        document->DocType = GetFileExtName(sFileName);
        ImageInstance first;
        ImageInstance second;
        // A file that cannot be read as an image is no document, not a
        // document of one page.
        if (first.PageCount(sFileName) < 1) {
            throw std::runtime_error("cannot read " + sFileName +
                                     " as an image: " + first.ErrorDescription());
        }
        first.Release();
        const int count = mdlImageProcess::TifPagesCount(first, second, sFileName);
        // A count below 1 at this stage is reported with the message built by TooLong.
        if (count < 1) throw std::runtime_error(TooLong(sFileName));
        std::vector<PagePtr> pages =
            AnalysePages(sFileName, count, bAnalyseBlankPage, bAnalysBarcode, 0, bAnalysePatch);
        // Operator verdicts from the side index are applied only when blank analysis ran, and they
        // replace the fresh blank result page by page.
        if (bAnalyseBlankPage) KeepReviewedBlankPages(sFileName, pages);
        for (PagePtr& page : pages) {
            // A page AddPage refuses aborts the whole document; Guarded then logs the failure and
            // returns null.
            if (!document->AddPage(page)) {
                throw std::runtime_error("cannot add page " + page->PageNo);
            }
        }
        return document;
    });
}

}  // namespace quire
