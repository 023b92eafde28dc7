#include "scan/viewing/PrintImages.h"

#include "scan/imaging/ImageInstance.h"
#include "scan/store/Host.h"
#include "scan/store/WriteLog.h"
#include "scan/viewing/ProgressJob.h"
#include "scan/viewing/SheetPrinter.h"

namespace mdlImageProcess {

namespace {

quire::imaging::PrintTarget& Target() {
    static quire::imaging::PrintTarget target;
    return target;
}

}  // namespace

void SetPrintTarget(const quire::imaging::PrintTarget& target) { Target() = target; }
const quire::imaging::PrintTarget& PrintTarget() { return Target(); }

bool PrintImages(ImageInstance& objImage1, ImageInstance& objImage2, const std::string& sFileName,
                 const std::string& sPages) {
    try {
        quire::BusyPointer busy;
        const auto target = Target();
        // The sheets are made on a worker thread under a progress dialog.
        RunWithProgress(nullptr, QStringLiteral("正在打印..."), [&](JobProgress& progress) {
            quire::imaging::PrintPages(
                objImage1, objImage2, sFileName, sPages,
                [&] {
                    return quire::imaging::OpenPrintJob(target, [](const auto& into) {
                        return std::make_unique<SheetPrinter>(into);
                    });
                },
                [&](int printed, int total) {
                    progress.Report(printed, total);
                    return !progress.Cancelled();
                });
        });
        return true;
    } catch (const quire::imaging::NoPrinterError& e) {
        objImage1.Release();
        objImage2.Release();
        quire::MsgBox(kNoPrinterMessage, "提醒", quire::MsgIcon::Information);
        WriteLog(std::string("mdlImageProcess-PrintImages:") + e.what(), quire::kScanTitle);
        return false;
    } catch (const std::exception& e) {
        objImage1.Release();
        objImage2.Release();
        WriteLog(std::string("mdlImageProcess-PrintImages:") + e.what(), quire::kScanTitle);
        return false;
    }
}

}  // namespace mdlImageProcess
