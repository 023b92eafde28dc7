/*
 * Sends a print job's pages to the system's default printer or to a PDF file. The constructor
 * prepares the QPrinter and opens one QPainter on it. Each PrintPage call adds one sheet and draws
 * one page on it, and Finish ends the painter and reports a failed job. The painter stays active
 * from construction until Finish, so PrintPage belongs between the two; a printer destroyed while
 * the painter is still active has its job aborted. sheets_ counts the sheets started, so the first
 * page uses the sheet that begin opened.
 */
#include "scan/viewing/SheetPrinter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>
#include <cmath>
#include <stdexcept>

#include "scan/viewing/DibImage.h"

using quire::imaging::FitOnSheet;
using quire::imaging::kSheetMarginInches;
using quire::imaging::NoPrinterError;

SheetPrinter::SheetPrinter(const quire::imaging::PrintTarget& target)
    : printer_(QPrinter::HighResolution) {
    // An empty pdfFile means paper: the job goes to the printer the system names as default, and
    // NoPrinterError tells the caller when there is none.
    if (target.pdfFile.empty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) throw NoPrinterError("no default printer is set up");
        printer_.setPrinterName(info.printerName());
    } else {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(QString::fromStdString(target.pdfFile));
        // The PDF's dots per inch come from the target; on paper the printer keeps its own
        // resolution, and PrintPage's margin is worked out from whichever applies.
        printer_.setResolution(target.pdfResolution);
        printer_.setPageSize(QPageSize(QPageSize::A4));
        // A PDF sheet has no edge a printer cannot reach.
        printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    // Pages are turned to fit by their own shape, never by the sheet's.
    printer_.setPageOrientation(QPageLayout::Portrait);
    printer_.setCopyCount(1);
    // All settings are made before begin, which opens the job; the failure message names the
    // printer or the PDF file.
    if (!painter_.begin(&printer_)) {
        throw std::runtime_error(
            "cannot start printing on " +
            (target.pdfFile.empty() ? printer_.printerName().toStdString() : target.pdfFile));
    }
}

SheetPrinter::~SheetPrinter() {
    // Only an active painter means the job is still open; after Finish has ended it there is
    // nothing to abort.
    if (painter_.isActive()) {
        // An unfinished job is dropped, not sent.
        printer_.abort();
        painter_.end();
    }
}

void SheetPrinter::PrintPage(const DibRecord& page) {
    if (page.width <= 0 || page.height <= 0) throw std::runtime_error("the page has no pixels");
    // The first sheet exists once begin has succeeded, so newPage is called only from the second
    // page on; three pages call it twice.
    if (sheets_ > 0 && !printer_.newPage()) throw std::runtime_error("cannot start a new sheet");
    ++sheets_;
    const QImage image = DibToQImage(page);
    if (image.isNull()) throw std::runtime_error("not enough memory for the page");
    // The painter's units are the printer's dots over its printable area.
    const double margin = kSheetMarginInches * printer_.resolution();
    const auto area =
        FitOnSheet(printer_.width(), printer_.height(), image.width(), image.height(), margin);
    // FitOnSheet works in fractional dots; each edge is rounded to whole dots for the rectangle
    // the page is drawn into.
    const QRect target(
        static_cast<int>(std::lround(area.left)), static_cast<int>(std::lround(area.top)),
        static_cast<int>(std::lround(area.width)), static_cast<int>(std::lround(area.height)));
    if (target.width() <= 0 || target.height() <= 0)
        throw std::runtime_error("the sheet is too small for the margin");
    // save and restore keep one page's render hints from carrying over to the next page.
    painter_.save();
    // A one-bit page is scaled to exactly the target's size by nearest-pixel choice and then drawn
    // at its natural size, so the painter adds no resampling of its own.
    if (image.format() == QImage::Format_Mono) {
        // One page dot per printer dot, chosen, never blended.
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter_.setRenderHint(QPainter::LosslessImageRendering, true);
        const QImage dots =
            image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (dots.isNull()) throw std::runtime_error("not enough memory for the page");
        painter_.drawImage(target.topLeft(), dots);
    } else {
        // Grey and colour pages are scaled by the painter itself, with smoothing.
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter_.drawImage(target, image);
    }
    painter_.restore();
}

void SheetPrinter::Finish() {
    // end finishes the last sheet and the job; the printer's state also catches an error that end
    // itself did not report.
    if (!painter_.end()) throw std::runtime_error("the print job failed");
    if (printer_.printerState() == QPrinter::Error)
        throw std::runtime_error("the print job failed");
}
