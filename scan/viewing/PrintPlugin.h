#pragma once
// Printing needs Qt, which the command line does not load: libquireprint.so
// carries the sheet printer for it and is opened only by `quire print`.

#include "scan/imaging/PrintPlan.h"

namespace quire::imaging {

inline constexpr const char* kPrintLibrary = "libquireprint.so";
// SheetSink* (const PrintTarget&): a print job on the target, ready for its
// first page. Throws NoPrinterError or std::runtime_error.
inline constexpr const char* kOpenSheetPrinter = "quire_open_sheet_printer_v1";
using OpenSheetPrinterFunction = SheetSink*(const PrintTarget& target);

}  // namespace quire::imaging
