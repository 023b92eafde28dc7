// Reading pages: counting them, selecting one, copying its compressed data
// and decoding it into a working picture.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/RawTiffCopy.h"
#include "scan/imaging/Resolution.h"
#include "scan/imaging/TiffFile.h"

namespace quire::imaging {

namespace fs = std::filesystem;

// Reads pages out of TIFF files in two forms. One is an EncodedPage, which keeps the stored
// compressed strips or tiles with the tags needed to write them again; the other is a decoded
// Leptonica picture. SelectPage turns the 1-based page numbers callers use into libtiff's 0-based
// directories, and ReadCurrentEncodedPage then collects tags and data spans from that directory,
// with or without reading the bytes. DecodePage rebuilds an EncodedPage as a one-page TIFF in
// memory and hands it to DecodeCurrentPage, which reads 1-bit strip pages row by row and all other
// pages through libtiff's RGBA reader. Page counts and pixel counts are checked against
// kMaxDocumentPages and kMaxPagePixels.
bool LooksLikeTiff(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    if (!in.read(reinterpret_cast<char*>(head), 4)) return false;
    // Checks the byte-order mark, II for little-endian or MM for big-endian, then the 16-bit magic
    // in that byte order: 42 for classic TIFF, 43 for BigTIFF. A file shorter than four bytes, or
    // one that cannot be opened, fails the read and is not taken as a TIFF.
    const bool little =
        head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
    const bool big =
        head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

int CountPages(const fs::path& path) {
    std::uint64_t count = 0;
    // When DirectoryStarts gives a list of directory positions, its length is the count; otherwise
    // libtiff opens the file and walks its directories.
    if (const auto starts = DirectoryStarts(path)) {
        count = starts->size();
    } else {
        Tiff tiff = Tiff::Open(path, "r");
        count = TIFFNumberOfDirectories(tiff.get());
    }
    // Checked in 64 bits before the narrowing to int below, so a count too large for int is
    // refused rather than wrapped.
    if (count > static_cast<std::uint64_t>(kMaxDocumentPages)) {
        throw ImagingError(kImagTooManyPages, path.string() + " has " + std::to_string(count) +
                                                  " pages; a document holds at most " +
                                                  std::to_string(kMaxDocumentPages));
    }
    return static_cast<int>(count);
}

namespace {

void SelectPage(Tiff& tiff, int page) {
    if (page < 1)
        throw ImagingError(kImagBadPage, "page " + std::to_string(page) + " does not exist");
    // Walking on to the next page reads one directory; jumping walks the
    // chain from the first page.
    const tdir_t wanted = static_cast<tdir_t>(page - 1);
    const tdir_t current = TIFFCurrentDirectory(tiff.get());
    if (current == wanted) return;
    if (current + 1 == wanted && TIFFReadDirectory(tiff.get())) return;
    if (!TIFFSetDirectory(tiff.get(), wanted)) {
        throw ImagingError(kImagBadPage, "page " + std::to_string(page) + " does not exist");
    }
}

// True only when the tag is present. T must be the type libtiff gives for that tag, since the
// value is written through &value.
template <class T>
bool Get(TIFF* tif, ttag_t tag, T& value) {
    return TIFFGetField(tif, tag, &value) == 1;
}

// Fills an EncodedPage from the current directory. With withData false only the tags and the file
// span of each strip or tile are filled, which is what LocateEncodedPage gives; otherwise every
// chunk's raw bytes are read as well. Failures go through Tiff::Throw, so a handle opened for
// reading raises TiffError.
EncodedPage ReadCurrentEncodedPage(Tiff& tiff, bool withData) {
    TIFF* tif = tiff.get();
    EncodedPage p;
    if (!Get(tif, TIFFTAG_IMAGEWIDTH, p.width) || !Get(tif, TIFFTAG_IMAGELENGTH, p.height)) {
        tiff.Throw("page without a size");
    }
    // Tags read with defaults fall back to libtiff's default value when absent, so these fields
    // are always set.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &p.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
    // Without a photometric tag, three or more samples are taken as RGB and anything else as
    // min-is-white.
    if (!Get(tif, TIFFTAG_PHOTOMETRIC, p.photometric)) {
        p.photometric = p.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    if (p.compression == COMPRESSION_OJPEG) {
        // Its data leans on tables and streams elsewhere in the file, so it
        // cannot be copied on its own: it travels as a new-style JPEG page
        // made from its pixels. Located only, it offers nothing to copy.
        if (!withData) return p;
        // The page is decoded and re-encoded as JPEG with the default factors, so the returned
        // spans and chunks describe the new encoding, not the file.
        PixPtr pix = DecodeCurrentPage(tiff);
        return EncodeTiffPage(pix.get(), ImageCompression::Jpeg, kDefaultJpegFactor,
                              kDefaultJpegFactor);
    }
    Get(tif, TIFFTAG_PREDICTOR, p.predictor);
    if (p.compression == COMPRESSION_CCITTFAX3) Get(tif, TIFFTAG_GROUP3OPTIONS, p.t4Options);
    if (p.compression == COMPRESSION_CCITTFAX4) Get(tif, TIFFTAG_GROUP4OPTIONS, p.t6Options);
    if (p.photometric == PHOTOMETRIC_YCBCR) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &p.ycbcrSubsampling[0],
                              &p.ycbcrSubsampling[1]);
        Get(tif, TIFFTAG_YCBCRPOSITIONING, p.ycbcrPositioning);
    }
    Get(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
    if (float* rbw = nullptr; TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &rbw) == 1 && rbw) {
        p.referenceBlackWhite.assign(rbw, rbw + 6);
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extra) {
        p.extraSamples.assign(extra, extra + extraCount);
    }
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 1 && red) {
        // Each channel has 2^bitsPerSample entries, for example 256 for 8 bits, stored red, green,
        // blue one after another. WriteEncodedPage splits the vector back into thirds.
        const std::size_t n = std::size_t{1} << p.bitsPerSample;
        p.colormap.insert(p.colormap.end(), red, red + n);
        p.colormap.insert(p.colormap.end(), green, green + n);
        p.colormap.insert(p.colormap.end(), blue, blue + n);
    }
    // Y falls back to X, and the unit is read only when a resolution exists.
    if (Get(tif, TIFFTAG_XRESOLUTION, p.xResolution)) {
        if (!Get(tif, TIFFTAG_YRESOLUTION, p.yResolution)) p.yResolution = p.xResolution;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolutionUnit);
    }
    std::uint32_t tablesSize = 0;
    void* tables = nullptr;
    // Tables are kept only for new-style JPEG pages; PayloadSize counts them together with the
    // chunks.
    if (p.compression == COMPRESSION_JPEG &&
        TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) == 1 && tables) {
        const auto* bytes = static_cast<const std::uint8_t*>(tables);
        p.jpegTables.assign(bytes, bytes + tablesSize);
    }

    p.tiled = TIFFIsTiled(tif);
    std::uint64_t* byteCounts = nullptr;
    std::uint64_t* offsets = nullptr;
    std::uint32_t chunks = 0;
    if (p.tiled) {
        Get(tif, TIFFTAG_TILEWIDTH, p.tileWidth);
        Get(tif, TIFFTAG_TILELENGTH, p.tileLength);
        chunks = TIFFNumberOfTiles(tif);
        if (!Get(tif, TIFFTAG_TILEBYTECOUNTS, byteCounts)) tiff.Throw("page without tile sizes");
        if (!Get(tif, TIFFTAG_TILEOFFSETS, offsets)) tiff.Throw("page without tile offsets");
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        chunks = TIFFNumberOfStrips(tif);
        if (!Get(tif, TIFFTAG_STRIPBYTECOUNTS, byteCounts)) tiff.Throw("page without strip sizes");
        if (!Get(tif, TIFFTAG_STRIPOFFSETS, offsets)) tiff.Throw("page without strip offsets");
    }
    // The data read below is as large as the file claims: a claim past the
    // file's end is refused before it is allocated.
    const std::uint64_t fileSize = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
    p.spans.resize(chunks);
    for (std::uint32_t i = 0; i < chunks; ++i) {
        // Written so that offset plus count cannot overflow. Example: in a 1000-byte file, offset
        // 900 with count 200 fails, because 200 > 100.
        if (offsets[i] > fileSize || byteCounts[i] > fileSize - offsets[i]) {
            tiff.Throw("page data lies outside the file");
        }
        p.spans[i] = {offsets[i], byteCounts[i]};
    }
    if (!withData) return p;
    p.chunks.resize(chunks);
    for (std::uint32_t i = 0; i < chunks; ++i) {
        auto& chunk = p.chunks[i];
        chunk.resize(static_cast<std::size_t>(byteCounts[i]));
        // An empty chunk stays empty and is not read.
        if (chunk.empty()) continue;
        const tmsize_t got =
            p.tiled ? TIFFReadRawTile(tif, i, chunk.data(), static_cast<tmsize_t>(chunk.size()))
                    : TIFFReadRawStrip(tif, i, chunk.data(), static_cast<tmsize_t>(chunk.size()));
        // A short read of the raw data is a failure, not a truncated page.
        if (got != static_cast<tmsize_t>(chunk.size())) tiff.Throw("cannot read page data");
    }
    return p;
}

}  // namespace

// Reads the page with its data; LocateEncodedPage below gives the same page without reading the
// chunks.
EncodedPage ReadEncodedPage(Tiff& tiff, int page) {
    SelectPage(tiff, page);
    return ReadCurrentEncodedPage(tiff, true);
}

EncodedPage LocateEncodedPage(Tiff& tiff, int page) {
    SelectPage(tiff, page);
    return ReadCurrentEncodedPage(tiff, false);
}

// Opens the file for this one page only. Reading several pages through one Tiff lets SelectPage
// step from page to page.
EncodedPage ReadEncodedPage(const fs::path& path, int page) {
    Tiff tiff = Tiff::Open(path, "r");
    return ReadEncodedPage(tiff, page);
}

namespace {

// Only stripped, 1-bit, single-sample grey pages count as bitonal, because the bitonal decoder
// reads strips. A tiled 1-bit page goes through the RGBA path and becomes 8-bit grey.
bool IsBitonal(std::uint16_t bps, std::uint16_t spp, std::uint16_t photometric, bool tiled) {
    return bps == 1 && spp == 1 &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
           !tiled;
}

bool IsGrey(std::uint16_t spp, std::uint16_t photometric) {
    return spp == 1 &&
           (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
}

}  // namespace

// Gives the depth that DecodeCurrentPage produces for this page: 1, 8 or 32.
int DecodedDepth(const EncodedPage& p) {
    if (IsBitonal(p.bitsPerSample, p.samplesPerPixel, p.photometric, p.tiled)) return 1;
    return IsGrey(p.samplesPerPixel, p.photometric) ? 8 : 32;
}

void CheckDecodableSize(std::uint32_t width, std::uint32_t height, const std::string& file) {
    // The product is taken in 64 bits, so 70000 × 70000, for example, cannot wrap around 32 bits
    // and slip under the limit.
    if (std::uint64_t{width} * height > kMaxPagePixels) {
        throw TiffError("page of " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels is larger than the " + std::to_string(kMaxPagePixels) +
                        " pixels a page may have (" + file + ")");
    }
}

PixPtr DecodePage(const EncodedPage& page) {
    // The buffer is declared before the handle and so outlives it; the memory callbacks read from
    // it until the Tiff is destroyed.
    auto buffer = SinglePageTiff(page);
    Tiff tiff = Tiff::OpenMemory(buffer, "r");
    return DecodeCurrentPage(tiff);
}

PixPtr DecodeCurrentPage(Tiff& tiff) {
    TIFF* tif = tiff.get();
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!Get(tif, TIFFTAG_IMAGEWIDTH, width) || !Get(tif, TIFFTAG_IMAGELENGTH, height) ||
        width == 0 || height == 0) {
        tiff.Throw("page without a size");
    }
    // Checked before the RGBA raster of width × height words is allocated.
    CheckDecodableSize(width, height, TIFFFileName(tif));
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    if (!Get(tif, TIFFTAG_PHOTOMETRIC, photometric)) {
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    Get(tif, TIFFTAG_XRESOLUTION, xres);
    if (!Get(tif, TIFFTAG_YRESOLUTION, yres)) yres = xres;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // With unit none the values are only a ratio, so the check further down sets no resolution on
    // the picture.
    const float toInch = unit == RESUNIT_CENTIMETER ? 2.54f : (unit == RESUNIT_NONE ? 0.f : 1.f);

    PixPtr pix;
    const bool bitonal = IsBitonal(bps, spp, photometric, TIFFIsTiled(tif));
    if (bitonal) {
        pix = TakePix(pixCreate(static_cast<int>(width), static_cast<int>(height), 1),
                      "out of memory");
        // The strip buffer holds one full decoded strip.
        const tmsize_t stripSize = TIFFStripSize(tif);
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripSize));
        std::uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::min(rowsPerStrip, height);
        // Each row is packed into whole bytes, for example width 2550 gives 319 bytes, and copied
        // to the start of a picture row of wpl 32-bit words.
        const std::size_t rowBytes = (width + 7) / 8;
        auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(pix.get()));
        const std::size_t wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
        const std::uint32_t strips = TIFFNumberOfStrips(tif);
        for (std::uint32_t s = 0; s < strips; ++s) {
            if (TIFFReadEncodedStrip(tif, s, strip.data(), stripSize) < 0) {
                tiff.Throw("cannot decode page");
            }
            const std::uint32_t first = s * rowsPerStrip;
            // The last strip may hold fewer rows: height 100 with 32 rows per strip gives four
            // strips, the last with 4 rows.
            const std::uint32_t rows = std::min(rowsPerStrip, height - first);
            for (std::uint32_t r = 0; r < rows; ++r) {
                std::memcpy(data + (first + r) * wpl * 4, strip.data() + r * rowBytes, rowBytes);
            }
        }
        // Leptonica reads the bytes of each 32-bit word in big-endian order; the swap turns rows
        // copied in file order into that layout on little-endian hosts.
        pixEndianByteSwap(pix.get());
        // Leptonica's 1 is ink, like a min-is-white TIFF.
        if (photometric == PHOTOMETRIC_MINISBLACK) pixInvert(pix.get(), pix.get());
    } else {
        std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
        // ORIENTATION_TOPLEFT returns row 0 at the top, whatever the file's orientation tag says.
        if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            tiff.Throw("cannot decode page");
        }
        // The RGBA reader gives grey as equal components, so only the red one is kept for grey
        // pages.
        const bool grey = IsGrey(spp, photometric);
        pix = TakePix(pixCreate(static_cast<int>(width), static_cast<int>(height), grey ? 8 : 32),
                      "out of memory");
        for (std::uint32_t y = 0; y < height; ++y) {
            l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
            const std::uint32_t* src = raster.data() + static_cast<std::size_t>(y) * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t v = src[x];
                if (grey) {
                    SET_DATA_BYTE(line, x, TIFFGetR(v));
                } else {
                    // Leptonica's 32-bit pixels are laid out as 0xRRGGBBAA; alpha is left at zero.
                    line[x] = (TIFFGetR(v) << 24) | (TIFFGetG(v) << 16) | (TIFFGetB(v) << 8);
                }
            }
        }
    }
    if (toInch > 0 && xres > 0) {
        pixSetResolution(pix.get(), DotsPerInch(xres, unit), DotsPerInch(yres, unit));
    }
    return pix;
}

// Rounds to the nearest whole value: 118.11 per centimetre × 2.54 + 0.5 gives 300. Unit none, and
// results below 1 or too large for int, give 0.
int DotsPerInch(float value, std::uint16_t unit) {
    if (unit == RESUNIT_NONE) return 0;
    const double dpi = static_cast<double>(value) * (unit == RESUNIT_CENTIMETER ? 2.54 : 1.0) + 0.5;
    return dpi >= 1 && dpi < std::numeric_limits<int>::max() ? static_cast<int>(dpi) : 0;
}

// Short names for log text. Both deflate codes share one name, and any other value gives "code"
// followed by its number.
std::string CompressionName(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return "none";
        case COMPRESSION_CCITTRLE:
            return "ccittrle";
        case COMPRESSION_CCITTFAX3:
            return "g3";
        case COMPRESSION_CCITTFAX4:
            return "g4";
        case COMPRESSION_LZW:
            return "lzw";
        case COMPRESSION_OJPEG:
            return "ojpeg";
        case COMPRESSION_JPEG:
            return "jpeg";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return "deflate";
        case COMPRESSION_PACKBITS:
            return "packbits";
        default:
            return "code" + std::to_string(compression);
    }
}
}  // namespace quire::imaging
