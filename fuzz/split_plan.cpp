// The split planner on fuzzed page records and barcode texts. Every page
// lands in exactly one planned document (or is one of the pages the split
// removes), no two documents share an identifier, and no document's file
// leaves the batch folder.
//
// Input: records cut at '\n'. The first record holds the options (byte 0:
// the flags, byte 1: pages per document); every other record is a page
// (byte 0 bit 0: blank, bit 1: an existing document file instead of a page)
// followed by its barcode text.

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "scan/docops/SplitPlan.h"

namespace fs = std::filesystem;
using quire::fuzz::Fail;

namespace {

// A fresh identifier is made from the clock; a barcode text that happens to
// equal one is not looked for here.
std::set<std::string> fresh;

void CheckPlan(const char* split, const std::vector<quire::PlannedDocument>& plan,
               const std::vector<PagePtr>& pages, std::size_t removable,
               const std::set<std::string>& existing) {
    const fs::path batch = "/batch";
    std::set<std::string> ids;
    std::map<const Page*, int> placed;
    for (const auto& document : plan) {
        const std::string& id = document.DocumentID;
        const fs::path file = batch / (id + ".tif");
        if (id.empty() || id.find('\0') != std::string::npos || file.parent_path() != batch ||
            file.lexically_normal().parent_path() != batch) {
            Fail(std::string(split) + " split names a document file outside its folder: " + id);
        }
        if (!ids.insert(id).second && !fresh.count(id))
            Fail(std::string(split) + " split gives " + id + " twice");
        if (existing.count(id)) Fail(std::string(split) + " split reuses the file of " + id);
        for (const auto& page : document.Pages) ++placed[page.get()];
    }
    std::size_t missing = 0;
    for (const auto& page : pages) {
        const auto found = placed.find(page.get());
        if (found == placed.end()) {
            ++missing;
        } else if (found->second != 1) {
            Fail(std::string(split) + " split places a page twice");
        }
    }
    if (missing > removable) Fail(std::string(split) + " split loses pages");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto records = quire::fuzz::SplitInput(data, size, '\n');
    const std::string options = records.front() + std::string(2, '\0');
    const bool removePage = options[0] & 1;
    const bool nameByBarcode = options[0] & 2;
    const int pageNums = static_cast<signed char>(options[1]);
    std::vector<PagePtr> pages;
    std::set<std::string> existing;
    std::size_t blanks = 0, barcodes = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::string& record = records[i];
        const int flags = record.empty() ? 0 : static_cast<unsigned char>(record[0]);
        const std::string text = record.empty() ? "" : record.substr(1);
        if (flags & 2) {
            existing.insert(text);
            continue;
        }
        auto page = std::make_shared<Page>();
        page->PageNo = std::to_string(pages.size() + 1);
        page->IsBlankPage = flags & 1;
        page->BarcodeValue = text;
        blanks += page->IsBlankPage;
        barcodes += !text.empty();
        pages.push_back(page);
    }
    int counter = 0;
    fresh.clear();
    const quire::IdentifierSource newId = [&] {
        std::string id;
        do {
            id = "N" + std::to_string(++counter);
        } while (existing.count(id));
        fresh.insert(id);
        return id;
    };
    const quire::DocumentFileExists fileExists = [&](const std::string& id) {
        return existing.count(id) > 0;
    };
    CheckPlan("blank page", quire::PlanBlankPageSplit(pages, removePage, newId), pages,
              removePage ? blanks : 0, {});
    CheckPlan("page count", quire::PlanPageCountSplit(pages, pageNums, newId), pages, 0, {});
    try {
        CheckPlan("barcode",
                  quire::PlanBarcodeSplit(pages, removePage, nameByBarcode, newId, fileExists),
                  pages, removePage ? barcodes : 0, existing);
    } catch (const std::runtime_error&) {
        // No free name is left for a barcode: the split is refused.
    }
    return 0;
}
