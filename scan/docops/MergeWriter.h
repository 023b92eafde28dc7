#pragma once
// Writing a merged document. The pages are gathered in a temporary file
// beside the new document, which takes the new name only when every page
// is in; the source documents are only read, so a merge that fails
// part-way leaves all of them whole and no new file behind.

#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"

namespace quire {

// The pages of the first source as they stand, then every page of each
// further source as a compressed save writes it, in order. Throws
// std::runtime_error.
void WriteSequentialMerge(ImageInstance& image, ImageInstance& counter,
                          const std::vector<std::string>& sources, const std::string& target);

// The front sides of `oddFile` interleaved with the back sides of
// `evenFile` (see OddEvenOrder). Pages are copied with the encoding they
// have. Throws std::runtime_error.
void WriteOddEvenMerge(ImageInstance& image, ImageInstance& counter, const std::string& oddFile,
                       const std::string& evenFile, bool backward, const std::string& target);

}  // namespace quire
