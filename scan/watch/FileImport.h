#pragma once
// One image file becoming one new document of a batch: TIFF pages keep
// their encoded data, JPEG and PNG pictures are encoded as document pages,
// and PDF pages that hold one Group 4 or JPEG image keep the scanner's
// bytes. The new document appears under a fresh identifier only when
// whole; on any failure the batch is left as it was.

#include <filesystem>
#include <string>

#include "scan/imaging/ScanPageCorrections.h"

namespace quire::watch {

enum class SourceKind { None, Tiff, Jpeg, Png, Pdf };

// By the file name's extension (any case); None for every other file.
SourceKind KindOf(const std::filesystem::path& file);

// Whether the file is whole by its own format: a TIFF whose every page and
// strip is there, a JPEG ending in its end marker, a PNG ending in its end
// chunk, a PDF ending in its end-of-file mark. A copy still arriving fails
// this; a file that passes may still turn out unreadable.
bool LooksComplete(const std::filesystem::path& file, SourceKind kind);

// Imports `source` as a new document of `batchFolder`, with the page
// corrections when given (a page whose corrections fail is kept as it was
// and logged). Returns the new document's identifier. Throws
// std::runtime_error saying why when the file cannot be read as a whole;
// nothing is then left in the batch.
std::string ImportAsDocument(const std::filesystem::path& source,
                             const std::filesystem::path& batchFolder,
                             const ScanPageCorrections* corrections = nullptr);

}  // namespace quire::watch
