#pragma once
// Printing without the printer: which pages a page list names, where a page
// goes on a sheet, and the run that loads each page and hands it to a sheet
// printer. The printer itself (Qt's printing, in scan/viewing) is behind
// SheetSink, so the command line and the viewer print through the same run.

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "barcode/DibHandle.h"

class ImageInstance;

namespace quire::imaging {

// The pages a list such as "1,3,5" names, in the order written; a number
// written twice is printed twice and blanks around a number are accepted.
// Every entry must be a decimal page number from 1 to pageCount. Throws
// std::invalid_argument naming the first entry that is not.
std::vector<int> ParsePageList(const std::string& text, int pageCount);

// The pages a print command prints: the list, or every page for an empty
// one.
std::vector<int> PagesToPrint(const std::string& text, int pageCount);

struct PrintArea {
    double left = 0, top = 0, width = 0, height = 0;
};

// Where a page of imageWidth x imageHeight pixels goes on a sheet of
// sheetWidth x sheetHeight units: scaled to the width or the height,
// whichever limits first, `margin` in from the top-left corner and
// 2 x margin smaller on each axis.
// Inline: the print library computes it without the core.
inline PrintArea FitOnSheet(double sheetWidth, double sheetHeight, int imageWidth, int imageHeight,
                            double margin) {
    const double ratio = static_cast<double>(imageWidth) / imageHeight;
    PrintArea area;
    area.left = margin;
    area.top = margin;
    area.width = std::min(sheetWidth, sheetHeight * ratio) - 2 * margin;
    area.height = std::min(sheetHeight, sheetWidth / ratio) - 2 * margin;
    return area;
}

// The sheet margin: 100 twips.
inline constexpr double kSheetMarginInches = 100.0 / 1440.0;

// Where the sheets go: the system's default printer, or a PDF file.
struct PrintTarget {
    std::string pdfFile;      // empty: the default printer
    int pdfResolution = 300;  // dots per inch of a PDF target's sheets
};

// Thrown when there is no printer to print on.
struct NoPrinterError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One print job: a page per sheet.
class SheetSink {
  public:
    virtual ~SheetSink() = default;
    virtual void PrintPage(const DibRecord& page) = 0;
    // Ends the job; throws when the job failed.
    virtual void Finish() = 0;
};

using OpenPrinter = std::function<std::unique_ptr<SheetSink>(const PrintTarget&)>;
// A job on `target` from `openPrinter`. A PDF target is written to a unique
// temporary file beside it and renamed over it when the job finishes, so a
// failed job leaves the target as it was.
std::unique_ptr<SheetSink> OpenPrintJob(const PrintTarget& target, const OpenPrinter& openPrinter);

// After each sheet: the sheets printed and the sheets to print; false
// cancels the job.
using PrintProgress = std::function<bool(int printed, int total)>;

// Loads each page of `pages` of `file` into `control` and prints it on a
// sheet of the job `open` starts (only once there is a page to print).
// `counter` counts the file's pages. Throws std::exception at the first
// failure or a cancel, and the job is dropped; with a bad page list nothing
// is printed. Returns the sheets printed.
int PrintPages(ImageInstance& control, ImageInstance& counter, const std::string& file,
               const std::string& pages, const std::function<std::unique_ptr<SheetSink>()>& open,
               const PrintProgress& progress = {});

}  // namespace quire::imaging
