#pragma once
// Printing pages of a document file, one page per sheet, on the system's
// default printer (or wherever SetPrintTarget sends the sheets).

#include <functional>
#include <string>

#include "scan/imaging/PrintPlan.h"

class ImageInstance;
class QWidget;

namespace mdlImageProcess {

// Prints the pages the list names ("2,5"; empty: every page) of sFileName:
// objImage1 loads each page, objImage2 helps count them. A bad list prints
// nothing; a failure stops the job and drops it. Failures are logged
// ("mdlImageProcess-PrintImages:"); only a missing printer is shown to the
// operator. True when every sheet was printed. Runs on the calling thread.
bool PrintImages(ImageInstance& objImage1, ImageInstance& objImage2, const std::string& sFileName,
                 const std::string& sPages);

// The same for a window: starts the job on a worker thread under a
// progress dialog (owned by `parent`) and returns at once, without an event
// loop of its own; `done` runs on this thread when the job is over, true
// when every sheet was printed. The two instances must outlive the job: a
// `parent` that goes first stops and joins it, and `done` does not run.
void StartPrintImages(QWidget* parent, ImageInstance& objImage1, ImageInstance& objImage2,
                      const std::string& sFileName, const std::string& sPages,
                      std::function<void(bool printed)> done);

// Where PrintImages sends its sheets from now on: the default printer (an
// empty PDF file name) or a PDF file, which is replaced only by a complete
// job.
void SetPrintTarget(const quire::imaging::PrintTarget& target);
const quire::imaging::PrintTarget& PrintTarget();

// The message shown when there is no printer.
inline constexpr const char* kNoPrinterMessage = "找不到默认打印机，请先安装打印机后再打印。";

}  // namespace mdlImageProcess
