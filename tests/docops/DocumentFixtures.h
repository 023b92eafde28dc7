#pragma once
// Document files for the document control's tests, written and read with
// plain libtiff so the code under test checks neither its own input nor its
// own output. Page k of a made file is told apart by its width.

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

namespace doctest {

enum class PageKind { Content, Blank, Corrupt };

struct PagePlan {
    std::uint32_t width;
    PageKind kind = PageKind::Content;
};

// A Group 4 bitonal TIFF at 200 dpi, 300 pixels high. Content pages carry a
// few black bars, blank pages none; corrupt pages claim Group 4 but hold
// bytes that do not decode.
void WriteDocument(const std::filesystem::path& path, const std::vector<PagePlan>& pages);

// Pages whose widths are 100 + k for k = 1..count.
void WriteNumbered(const std::filesystem::path& path, int count, std::uint32_t base = 100);

// A4 pages at 200 dpi with lines of text-like marks, Group 4; the pages
// whose number is in `barcodes` carry a Code 128 symbol reading
// "P-<number>" near their top right corner.
void WriteBarcodeDocument(const std::filesystem::path& path, int pages,
                          const std::set<int>& barcodes);

// Widths of every page, in file order; empty when the file does not open.
std::vector<std::uint32_t> PageWidths(const std::filesystem::path& path);

}  // namespace doctest
