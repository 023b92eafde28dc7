#pragma once
// The TIFF container: page counts, pages as compressed data, and whole-file
// edits that copy compressed page data as it stands. libtiff runs behind
// RAII handles whose errors are collected per handle, thrown as TiffError
// and written to the log.
//
// A change to an existing file never tears it: a rewrite goes to a temporary
// file beside it that is flushed and renamed over it; an append writes the
// new page after the end of the file, flushes, and only then links it in.

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/imaging/ImagingError.h"
#include "scan/imaging/PixPtr.h"

namespace quire::imaging {

struct TiffError : ImagingError {
    explicit TiffError(const std::string& what) : ImagingError(kImagBadFile, what) {}
};

// The most pages a document holds: page numbers are 16-bit. A longer file
// is refused whole rather than read, edited or copied in part.
inline constexpr int kMaxDocumentPages = 32767;

// The most pixels of a page this program decodes: an A0 sheet at 300 dpi
// fits. A file claiming more is refused before its pixels are allocated.
inline constexpr std::uint64_t kMaxPagePixels = std::uint64_t{1} << 28;
// The largest single allocation libtiff may make for one handle.
inline constexpr std::int64_t kMaxTiffAllocation = std::int64_t{1} << 30;

// Where one strip or tile of a page sits in the file it was read from.
struct ChunkSpan {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// One page as the file holds it: its tags and its compressed strips or
// tiles, copied byte for byte.
struct EncodedPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t planarConfig = PLANARCONFIG_CONTIG;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t predictor = 0;  // 0: not set
    std::uint32_t t4Options = 0;  // Group 3 only
    std::uint32_t t6Options = 0;  // Group 4 only
    std::uint16_t ycbcrSubsampling[2] = {2, 2};
    std::uint16_t ycbcrPositioning = 0;  // 0: not set
    std::uint16_t sampleFormat = 0;      // 0: not set
    std::vector<float> referenceBlackWhite;
    std::vector<std::uint16_t> extraSamples;
    std::vector<std::uint16_t> colormap;  // r, g, b runs of 1 << bitsPerSample each
    float xResolution = 0;                // 0: not set
    float yResolution = 0;
    std::uint16_t resolutionUnit = RESUNIT_INCH;
    bool tiled = false;
    std::uint32_t rowsPerStrip = 0;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    std::vector<std::uint8_t> jpegTables;
    std::vector<std::vector<std::uint8_t>> chunks;  // strips or tiles, in order
    std::vector<ChunkSpan> spans;  // their places in the file read, when read from one
};

// A libtiff handle that owns its error messages.
class Tiff {
  public:
    // mode as TIFFOpen's ("r", "w", ...). Throws TiffError when libtiff
    // refuses the file.
    static Tiff Open(const std::filesystem::path& path, const char* mode);
    // On an open descriptor, which the handle then owns.
    static Tiff OpenFd(int fd, const std::string& name, const char* mode);
    // A TIFF in memory; `buffer` must outlive the handle.
    static Tiff OpenMemory(std::vector<std::uint8_t>& buffer, const char* mode);

    Tiff(Tiff&&) noexcept;
    Tiff& operator=(Tiff&&) noexcept;
    ~Tiff();

    TIFF* get() const { return tif_; }
    // Throws TiffError naming `what`, libtiff's last message and the file.
    [[noreturn]] void Throw(const std::string& what) const;
    // Flushes and closes; throws when the flush fails.
    void Close();

    struct Context;

  private:
    Tiff(TIFF* tif, std::unique_ptr<Context> context);
    TIFF* tif_ = nullptr;
    std::unique_ptr<Context> context_;
};

// True when the file starts like a TIFF (either byte order, classic or big).
bool LooksLikeTiff(const std::filesystem::path& path);

// Throws ImagingError kImagTooManyPages for a file of more than
// kMaxDocumentPages pages.
int CountPages(const std::filesystem::path& path);

// Page `page` (from 1) of an open TIFF: selects it and reads it. An
// old-style JPEG page, whose data cannot be copied on its own, comes back
// decoded and encoded again as a JPEG page.
EncodedPage ReadEncodedPage(Tiff& tiff, int page);
// Page `page` with its tags and `spans` only, `chunks` left empty: for
// readers that copy the data straight out of the file later.
EncodedPage LocateEncodedPage(Tiff& tiff, int page);
EncodedPage ReadEncodedPage(const std::filesystem::path& path, int page);
// Decodes the current directory of an open TIFF into a working picture.
PixPtr DecodeCurrentPage(Tiff& tiff);
// The depth DecodeCurrentPage gives a page: 1, 8 or 32.
int DecodedDepth(const EncodedPage& page);
// Throws TiffError for a page of more than kMaxPagePixels pixels, before
// anything is allocated for its pixels.
void CheckDecodableSize(std::uint32_t width, std::uint32_t height, const std::string& file);
// Decodes a page held as compressed data.
PixPtr DecodePage(const EncodedPage& page);
// Name of a TIFF compression code as `quire info` prints it.
std::string CompressionName(std::uint16_t compression);

// Writes one page as the next directory of an open TIFF being written.
void WriteEncodedPage(Tiff& out, const EncodedPage& page);
// A single-page TIFF file image in memory.
std::vector<std::uint8_t> SinglePageTiff(const EncodedPage& page, bool bigEndian = false);

// Writes a new file holding the pages, replacing `target` atomically.
void WriteTiffFile(const std::filesystem::path& target,
                   const std::vector<const EncodedPage*>& pages);

// A page of the new file: page `sourcePage` (from 1) of the existing file,
// or `page` when sourcePage is 0.
struct PageSource {
    int sourcePage = 0;
    const EncodedPage* page = nullptr;
};
// Rewrites `path` with the pages in the given order, copying the existing
// ones raw; replaces the file atomically.
void RewriteTiff(const std::filesystem::path& path, const std::vector<PageSource>& pages);

// Adds the page after the last page of an existing TIFF without touching its
// other bytes until the page is safely written.
void AppendTiffPage(const std::filesystem::path& path, const EncodedPage& page);

// The page becomes page `position` of `path` (count + 1 appends; a missing
// file is created with it).
void InsertTiffPage(const std::filesystem::path& path, const EncodedPage& page, int position);
// The pages, in order, from position `position` on, in one replacement of
// the file.
void InsertTiffPages(const std::filesystem::path& path, const std::vector<EncodedPage>& pages,
                     int position);
// Removes page `page`; removing the only page removes the file.
void DeleteTiffPage(const std::filesystem::path& path, int page);
// Moves page `from` before the page now numbered `to` (count + 1: to the end).
void MoveTiffPage(const std::filesystem::path& path, int from, int to);
// Rewrites the file once with its pages in `order` (element i: the page
// that becomes page i + 1), which must name every page once.
void ReorderTiffPages(const std::filesystem::path& path, const std::vector<int>& order);

}  // namespace quire::imaging
