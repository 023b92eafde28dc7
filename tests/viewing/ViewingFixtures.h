#pragma once
// Documents for the viewer tests: small bitonal TIFFs whose pages differ in
// width (page p is 60 + 10 * p pixels wide), a ruled page of 1-pixel lines,
// and a colour JPEG.

#include <filesystem>
#include <vector>

#include "scan/imaging/PixPtr.h"

namespace viewing::test {

// Group 4 pages, 120 pixels high, page p 60 + 10 * p wide.
void WriteDocument(const std::filesystem::path& path, int pages);
int PageWidth(int page);

// A white bitonal picture with 1-pixel horizontal lines at the rows and
// vertical lines at the columns given.
quire::imaging::PixPtr RuledPix(int width, int height, const std::vector<int>& rows,
                                const std::vector<int>& columns);
// Every `step` pixels from `step` on, below `limit`.
std::vector<int> Every(int step, int limit);

// A colour JPEG file of the given size.
void WriteColourJpeg(const std::filesystem::path& path, int width, int height);

}  // namespace viewing::test
