/*
 * Turns a page list into planned documents in one pass, where a separator page or a full page
 * count opens the next document and the first document opens only when its first page arrives.
 * Identifiers come from `newId` in document order. The barcode split with naming first records one
 * sanitised name for each document and then hands the whole list to MakeBarcodeNamesUnique, whose
 * results replace the empty identifiers. An empty page list gives no documents.
 */
#include "scan/docops/SplitPlan.h"

#include <set>
#include <stdexcept>

namespace quire {

std::vector<PlannedDocument> PlanBlankPageSplit(const std::vector<PagePtr>& pages,
                                                bool removeBlankPage,
                                                const IdentifierSource& newId) {
    std::vector<PlannedDocument> result;
    for (const auto& page : pages) {
        if (page->IsBlankPage) {
            // Each blank page opens a document even when the previous one is still empty; for
            // example, [A, blank, B] with removal gives [A] and [B].
            result.push_back({newId(), {}});
            if (!removeBlankPage) result.back().Pages.push_back(page);
            continue;
        }
        if (result.empty()) result.push_back({newId(), {}});
        result.back().Pages.push_back(page);
    }
    return result;
}

std::vector<PlannedDocument> PlanPageCountSplit(const std::vector<PagePtr>& pages, int pageNums,
                                                const IdentifierSource& newId) {
    std::vector<PlannedDocument> result;
    for (const auto& page : pages) {
        // For example, seven pages with pageNums 3 give documents of 3, 3 and 1 pages.
        if (result.empty() ||
            (pageNums >= 1 && static_cast<int>(result.back().Pages.size()) >= pageNums)) {
            result.push_back({newId(), {}});
        }
        result.back().Pages.push_back(page);
    }
    return result;
}

std::vector<PlannedDocument> PlanPatchSplit(const std::vector<PagePtr>& pages,
                                            const std::string& separatorPatches,
                                            bool removePatchPage, const IdentifierSource& newId) {
    std::vector<PlannedDocument> result;
    for (const auto& page : pages) {
        // The code is looked up as a substring of `separatorPatches`, so "2" and "T" both match
        // "T23".
        const bool separator =
            !page->PatchCode.empty() && separatorPatches.find(page->PatchCode) != std::string::npos;
        if (separator) {
            result.push_back({newId(), {}});
            if (!removePatchPage) result.back().Pages.push_back(page);
            continue;
        }
        if (result.empty()) result.push_back({newId(), {}});
        result.back().Pages.push_back(page);
    }
    return result;
}

std::string SanitiseBarcodeName(const std::string& text) {
    std::string safe = text;
    // The string is changed byte by byte, so the bytes of multibyte UTF-8 characters never match
    // these ASCII values and are kept.
    for (char& c : safe) {
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
            case '\0':
                c = '_';
                break;
            default:
                break;
        }
    }
    return safe;
}

std::vector<std::string> MakeBarcodeNamesUnique(const std::vector<std::string>& names,
                                                const DocumentFileExists& fileExists) {
    std::set<std::string> used;
    std::vector<std::string> result;
    auto isFree = [&](const std::string& candidate) {
        return !used.count(candidate) && !fileExists(candidate);
    };
    for (const auto& name : names) {
        if (name.empty()) {
            result.push_back(name);
            continue;
        }
        // A clash with an earlier document of this split and a clash with an existing file are
        // searched differently: only the second one stops at 1000.
        const bool repeated = used.count(name) > 0;
        std::string chosen = name;
        if (repeated || fileExists(name)) {
            chosen.clear();
            // For example, with "A" existing on disk and every name from A_2 to A_1000 existing
            // too, the loop ends with nothing chosen.
            for (int n = 2; repeated || n <= 1000; ++n) {
                const std::string candidate = name + "_" + std::to_string(n);
                if (isFree(candidate)) {
                    chosen = candidate;
                    break;
                }
            }
            if (chosen.empty()) throw std::runtime_error("no free document name for " + name);
        }
        // Each chosen name is recorded, so later names avoid it; ["A_2","A","A"] with no files
        // gives A_2, A, A_3.
        used.insert(chosen);
        result.push_back(chosen);
    }
    return result;
}

std::vector<PlannedDocument> PlanBarcodeSplit(const std::vector<PagePtr>& pages,
                                              bool removeBarcodePage, bool nameByBarcode,
                                              const IdentifierSource& newId,
                                              const DocumentFileExists& fileExists) {
    std::vector<PlannedDocument> result;
    std::vector<std::string> barcodeNames;  // per document; empty: keeps its fresh identifier
    for (const auto& page : pages) {
        if (!page->BarcodeValue.empty()) {
            // A name made from a barcode is never empty, so these documents all take their barcode
            // name below and no fresh identifier is drawn for them.
            result.push_back({nameByBarcode ? std::string() : newId(), {}});
            barcodeNames.push_back(nameByBarcode ? SanitiseBarcodeName(page->BarcodeValue) : "");
            if (!removeBarcodePage) result.back().Pages.push_back(page);
            continue;
        }
        if (result.empty()) {
            result.push_back({newId(), {}});
            barcodeNames.emplace_back();
        }
        result.back().Pages.push_back(page);
    }
    if (nameByBarcode) {
        // `barcodeNames` is filled in step with `result`, so both have the same length.
        const auto unique = MakeBarcodeNamesUnique(barcodeNames, fileExists);
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (!unique[i].empty()) result[i].DocumentID = unique[i];
        }
    }
    return result;
}

}  // namespace quire
