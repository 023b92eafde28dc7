/*
 * Finds the PDF reader's entry point in the plugin library by name and returns the pages it fills.
 */
#include "scan/watch/PdfPages.h"

#include "barcode/PluginLibrary.h"

namespace quire::watch {

std::vector<PdfSourcePage> ReadPdfPages(const char* path) {
    auto* read =
        reinterpret_cast<ReadPdfPagesFunction*>(PluginEntry(kPdfPagesLibrary, kReadPdfPages));
    std::vector<PdfSourcePage> pages;
    read(path, pages);
    return pages;
}

}  // namespace quire::watch
