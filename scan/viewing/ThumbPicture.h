#pragma once
// Small pictures of document pages for the thumbnail strip. A page is read
// as the file holds it first, so that a page whose bytes are already known
// (moved within its document, or its file rewritten around it) is
// recognised without decoding. JPEG data, in a JPEG file or in a TIFF page,
// is decoded at a reduced scale straight away; bitonal pages are decoded
// and area-averaged into grey so that thin strokes stay visible.

#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "scan/imaging/TiffFile.h"

namespace quire::viewing {

// A file as it stood at one moment: its time of last change and its size.
// Zero for a file that cannot be read.
struct FileStamp {
    std::int64_t changed = 0;
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// The file itself cannot be opened or is no picture file at all (as opposed
// to one page of it that cannot be shown).
struct ThumbFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One page as read from its file, not yet decoded.
struct ThumbPage {
    std::string path;
    int page = 0;
    bool tiff = false;
    imaging::EncodedPage encoded;  // a TIFF page
    std::string digest;            // of a TIFF page's tags and data; empty otherwise
};

// Reads page `page` (from 1) of a TIFF; a single-image file has page 1
// only, which is left for RenderThumbPage to read. Throws ThumbFileError
// when the file cannot be opened and ImagingError for a page it lacks.
// Open TIFF handles are kept per thread while their file is unchanged.
ThumbPage ReadThumbPage(const std::string& path, int page);

// The page's picture, at most `side` pixels each way, in its proportions:
// 8-bit grey for bitonal and grey pages, RGB for colour. Throws
// ImagingError or ThumbFileError when it cannot be decoded.
QImage RenderThumbPage(const ThumbPage& page, int side);

}  // namespace quire::viewing
