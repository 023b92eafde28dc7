#pragma once
// The sheets of a print job on Qt's printing: the system's default printer
// (CUPS), or a PDF file through the same printer object and painting. Each
// page fills one sheet, scaled to fit inside the sheet margin. A bitonal
// page is scaled to the printer's own dots without smoothing and sent
// losslessly, so its text prints as sharp as the printer can.

#include <QPainter>
#include <QPrinter>
#include <memory>

#include "scan/imaging/PrintPlan.h"

class SheetPrinter final : public quire::imaging::SheetSink {
  public:
    // Throws NoPrinterError without a default printer, std::runtime_error
    // when the job cannot start.
    explicit SheetPrinter(const quire::imaging::PrintTarget& target);
    ~SheetPrinter() override;

    void PrintPage(const DibRecord& page) override;
    void Finish() override;

  private:
    QPrinter printer_;
    QPainter painter_;
    int sheets_ = 0;
};
