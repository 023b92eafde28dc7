#pragma once
// Multi-page TIFF fixtures whose pages can be told apart after they were
// split, merged or exported: page i is 400 + 8 * tags[i] pixels wide, so
// reading the widths back gives the tags in page order.

#include <filesystem>
#include <vector>

namespace quire::test {

enum class PageKind { Bitonal, Colour, Blank };

// Writes the pages with the given tags: bitonal pages as Group 4 with
// bands of ink, colour pages as JPEG, blank pages as white Group 4. Pages
// tagged in `brokenTags` point to data past the end of the file, so they
// can be neither copied nor decoded.
void WriteTaggedTiff(const std::filesystem::path& path, const std::vector<int>& tags,
                     PageKind kind = PageKind::Bitonal, const std::vector<int>& blankTags = {},
                     const std::vector<int>& brokenTags = {});

// The tags of a TIFF file's pages; empty when it cannot be read.
std::vector<int> ReadTags(const std::filesystem::path& path);

// The width a tag gives a page.
int TagWidth(int tag);

}  // namespace quire::test
