/*
 * Prints a document's pages through quire::imaging::PrintPages, either on the calling thread or as
 * a job under a progress dialog, to a print target held in one function-local static. Both entry
 * points share PrintWork for the job itself. Both share Failed for what follows a failure: the two
 * instances released, the log line and, for a missing printer, a message to the operator.
 */
#include "scan/viewing/PrintImages.h"

#include "barcode/BarcodeGuard.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/store/Host.h"
#include "scan/store/WriteLog.h"
#include "scan/viewing/ProgressJob.h"
#include "scan/viewing/SheetPrinter.h"

namespace mdlImageProcess {

namespace {

quire::imaging::PrintTarget& Target() {
    // Built on first use and overwritten in place by SetPrintTarget.
    static quire::imaging::PrintTarget target;
    return target;
}

}  // namespace

void SetPrintTarget(const quire::imaging::PrintTarget& target) { Target() = target; }
const quire::imaging::PrintTarget& PrintTarget() { return Target(); }

namespace {

// The job: every sheet of the list, reported and cancellable through
// `progress`, on whatever thread runs it.
void PrintWork(ImageInstance& objImage1, ImageInstance& objImage2, const std::string& sFileName,
               const std::string& sPages, const quire::imaging::PrintTarget& target,
               JobProgress& progress) {
    // Each sheet is reported to progress, and the callback's result decides whether printing goes
    // on: false once the job is cancelled.
    quire::imaging::PrintPages(
        objImage1, objImage2, sFileName, sPages,
        [&] {
            // Opens the job on the given target with a factory that makes the SheetPrinter for it.
            return quire::imaging::OpenPrintJob(
                target, [](const auto& into) { return std::make_unique<SheetPrinter>(into); });
        },
        [&](int printed, int total) {
            progress.Report(printed, total);
            return !progress.Cancelled();
        });
}

// A job that failed: the instances let go, the log line, and a missing
// printer told to the operator, without a box's own loop when `later`.
bool Failed(ImageInstance& objImage1, ImageInstance& objImage2, std::exception_ptr failure,
            bool later) {
    objImage1.Release();
    objImage2.Release();
    // Rethrown only to tell the kinds apart. Every kind is logged, and Failed returns false in
    // each case so callers can return its result directly.
    try {
        std::rethrow_exception(failure);
    } catch (const quire::imaging::NoPrinterError& e) {
        // The later form runs no loop of its own, which matters when Failed is reached from the
        // job's completion callback.
        if (later)
            quire::MsgBoxLater(kNoPrinterMessage, "提醒", quire::MsgIcon::Information);
        else
            quire::MsgBox(kNoPrinterMessage, "提醒", quire::MsgIcon::Information);
        WriteLog(std::string("mdlImageProcess-PrintImages:") + e.what(), quire::kScanTitle);
    } catch (const std::exception& e) {
        WriteLog(std::string("mdlImageProcess-PrintImages:") + e.what(), quire::kScanTitle);
    } catch (...) {
        WriteLog("mdlImageProcess-PrintImages:" + quire::DescribeCurrentException(),
                 quire::kScanTitle);
    }
    return false;
}

}  // namespace

bool PrintImages(ImageInstance& objImage1, ImageInstance& objImage2, const std::string& sFileName,
                 const std::string& sPages) {
    try {
        // The busy pointer lasts for the whole job and is put back when this scope ends, on an
        // exception too.
        quire::BusyPointer busy;
        // On the calling thread: a window prints through StartPrintImages.
        JobProgress progress;
        PrintWork(objImage1, objImage2, sFileName, sPages, Target(), progress);
        return true;
    } catch (const std::exception&) {
        return Failed(objImage1, objImage2, std::current_exception(), false);
    }
}

void StartPrintImages(QWidget* parent, ImageInstance& objImage1, ImageInstance& objImage2,
                      const std::string& sFileName, const std::string& sPages,
                      std::function<void(bool printed)> done) {
    // Copied now, so a SetPrintTarget during the job does not change where its sheets go. The file
    // name and list are copied into the job too; the instances are only referenced.
    const auto target = Target();
    StartWithProgress(
        parent, QStringLiteral("正在打印..."),
        [&objImage1, &objImage2, sFileName, sPages, target](JobProgress& progress) {
            PrintWork(objImage1, objImage2, sFileName, sPages, target, progress);
        },
        [&objImage1, &objImage2, done = std::move(done)](std::exception_ptr failure) {
            // No failure means printed; otherwise Failed logs it and gives false.
            const bool printed = !failure || Failed(objImage1, objImage2, failure, true);
            if (done) done(printed);
        });
}

}  // namespace mdlImageProcess
