#pragma once
// Rewriting a classic TIFF without libtiff: every kept page's directory,
// values and strips are copied as the file holds them, with only the data
// offsets and the directory links changed. New pages are laid out the same
// way from a one-page TIFF made in memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/TiffFile.h"

namespace quire::imaging {

// Where each directory of the file starts, in chain order, walked with a
// few small reads per page (classic TIFF and BigTIFF). nullopt where
// anything is unusual (no pages, a link out of the file, a chain that runs
// backwards or loops, a foreign header): that is left to libtiff to judge.
// Throws ImagingError kImagTooManyPages as soon as the chain passes
// kMaxDocumentPages, without walking the rest.
std::optional<std::vector<std::uint64_t>> DirectoryStarts(const std::filesystem::path& path);

// Writes the pages, in order, into `out`, which must be empty. Returns false,
// having written nothing, when a page has a structure this copy leaves to
// libtiff (BigTIFF, directories pointing at further directories, a result
// past 4 GB). Throws when the file cannot be read or `out` written.
bool CopyPagesRaw(const std::filesystem::path& path, const std::vector<PageSource>& pages,
                  AtomicFile& out);

}  // namespace quire::imaging
