#pragma once
// Documents whose pages are told apart by their width: the scan tests give
// every scanned sheet its own frame width and read the order of the pages
// back from the widths.

#include <filesystem>
#include <string>
#include <vector>

namespace quire::test {

// Page widths of a document file in pixels, rounded to tens.
std::vector<int> Widths(const std::string& file);

// A grey 100-dpi document whose pages are `widths` pixels wide and 50 high.
void WriteDocument(const std::filesystem::path& file, const std::vector<int>& widths);

}  // namespace quire::test
