#pragma once
// Reading the pages of a document file through one open handle, as the
// compressed data the file holds, so that many pages are copied out without
// decoding them and without walking the file again for every page.

#include <optional>
#include <string>

#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PixPtr.h"
#include "scan/imaging/TiffFile.h"

namespace quire {

// The message for a file of more pages than a document holds, which every
// document operation refuses whole.
std::string TooLong(const std::string& file);

class SourcePages {
  public:
    // Throws when the file is no TIFF libtiff can open or holds more pages
    // than a document.
    explicit SourcePages(const std::string& path);

    // Whether the file is a TIFF this reader takes.
    static bool Takes(const std::string& path);

    // Page `page` (from 1) as the file holds it. Throws.
    imaging::EncodedPage Read(int page);
    // Its tags and where its data sits, without the data. Throws.
    imaging::EncodedPage Locate(int page);
    // Page `page` as a picture. Throws.
    imaging::PixPtr Decode(int page);

  private:
    imaging::Tiff tiff_;
};

// Whether a compressed save with these options would keep the page's data
// as it stands: Group 4 for a bitonal page, JPEG for grey and colour pages
// while the JPEG factors are the default ones.
bool KeepsEncoding(const imaging::EncodedPage& page, const ImageSaveOptions& options);

// Page `page` as a save would write it: compressed, Group 4 for a bitonal
// page and JPEG (with the options' factors) for the others, the data kept
// as it stands where it already is so; uncompressed otherwise. Throws.
imaging::EncodedPage PageForSave(SourcePages& source, int page, bool compress,
                                 const ImageSaveOptions& options);

// A new multi-page TIFF gathered in a work file of its own beside its target
// (unique to the call, so that two writers never share it), which replaces
// the target only on Commit; dropped without a trace otherwise. A target
// that already exists (a reserved document name, an earlier export) is
// flushed to disk before it is replaced.
class TiffAssembler {
  public:
    explicit TiffAssembler(const std::string& target);
    ~TiffAssembler();
    TiffAssembler(const TiffAssembler&) = delete;
    TiffAssembler& operator=(const TiffAssembler&) = delete;

    void Add(const imaging::EncodedPage& page);
    // Flushes the work file and renames it over the target. Throws.
    void Commit();

  private:
    std::string target_;
    // Declared before the TIFF handle so that the handle closes before the file goes.
    imaging::AtomicFile file_;
    std::optional<imaging::Tiff> out_;
    int pages_ = 0;
};

}  // namespace quire
