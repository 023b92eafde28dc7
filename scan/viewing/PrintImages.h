#pragma once
// Printing pages of a document file, one page per sheet, on the system's
// default printer (or wherever SetPrintTarget sends the sheets).

#include <string>

#include "scan/imaging/PrintPlan.h"

class ImageInstance;

namespace mdlImageProcess {

// Prints the pages the list names ("2,5"; empty: every page) of sFileName:
// objImage1 loads each page, objImage2 helps count them. A bad list prints
// nothing; a failure stops the job and drops it. Failures are logged
// ("mdlImageProcess-PrintImages:"); only a missing printer is shown to the
// operator. True when every sheet was printed.
bool PrintImages(ImageInstance& objImage1, ImageInstance& objImage2, const std::string& sFileName,
                 const std::string& sPages);

// Where PrintImages sends its sheets from now on: the default printer (an
// empty PDF file name) or a PDF file, which is replaced only by a complete
// job.
void SetPrintTarget(const quire::imaging::PrintTarget& target);
const quire::imaging::PrintTarget& PrintTarget();

// The message shown when there is no printer.
inline constexpr const char* kNoPrinterMessage = "找不到默认打印机，请先安装打印机后再打印。";

}  // namespace mdlImageProcess
