#pragma once
// Writing one planned document: its pages copied out of the source image
// file into a new multi-page TIFF.

#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/store/Page.h"

namespace quire {

// Copies the source pages named by the pages' PageNo, in order, into
// `target`. The pages are gathered in a temporary file beside the target
// that replaces it only when every page was written, so a failure leaves
// any earlier file of that name as it was and no partial file. On success
// the pages are renumbered 1, 2, ... as the new file holds them. Throws
// std::runtime_error (a document without pages, a page number that is no
// number or names no page of the source, a failed write).
void WriteDocumentImage(ImageInstance& image, const std::string& sourceFile,
                        const std::vector<PagePtr>& pages, const std::string& target);

// The page number a PageNo text names: decimal digits only, 1 to 32767.
// Throws std::runtime_error otherwise.
int ParsePageNo(const std::string& pageNo);

}  // namespace quire
