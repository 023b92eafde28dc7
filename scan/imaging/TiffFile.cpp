/*
 * Wraps libtiff handles opened on a path, a descriptor or a memory buffer, each with a Context
 * that keeps the latest libtiff error and tells reading failures from writing ones. Pages are read
 * as EncodedPage (their tags plus their still-compressed strips or tiles) and written back raw, so
 * copying a page never decodes it; only DecodeCurrentPage decodes, into a 1-, 8- or 32-bit
 * Leptonica picture. Whole files go through an AtomicFile and are committed only after every page
 * is written and Close has flushed. RewriteTiff tries CopyPagesRaw before copying page by page
 * through libtiff, and an append links a single-page memory TIFF onto the end of a classic file in
 * place.
 */
#include "scan/imaging/TiffFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/RawTiff.h"
#include "scan/imaging/RawTiffCopy.h"
#include "scan/store/WriteLog.h"

namespace quire::imaging {

namespace fs = std::filesystem;

// ---- Handles

struct Tiff::Context {
    // Shown in log lines and error texts.
    std::string name;
    // Decides which error Throw raises.
    bool writing = false;
    // Overwritten by each libtiff error, so it holds only the latest one.
    std::string lastError;
    // Memory files only.
    std::vector<std::uint8_t>* buffer = nullptr;
    // Read and write offset into *buffer, moved by MemRead, MemWrite and MemSeek.
    std::uint64_t position = 0;
};

namespace {

// Installed per handle, so errors land in that handle's Context. A message longer than the buffer
// is cut to 1023 characters, and each one is also logged with the handle's name.
int CollectError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* context = static_cast<Tiff::Context*>(user);
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    context->lastError = module && *module ? std::string(module) + ": " + text : text;
    WriteLog("libtiff-" + context->lastError + " (" + context->name + ")", kScanTitle);
    return 1;
}

// Warnings (unknown tags and the like) say nothing about whether a page can
// be used; they are dropped.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The Context pointer goes to libtiff as error user data. The Tiff holds its Context through a
// unique_ptr, so that address stays the same when the Tiff is moved.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> MakeOptions(Tiff::Context* context) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CollectError, context);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
    return options;
}

// Near the end of the buffer this returns fewer bytes than asked, and past the end none. The
// position advances only by what was copied.
tmsize_t MemRead(thandle_t h, void* data, tmsize_t size) {
    auto* c = static_cast<Tiff::Context*>(h);
    const auto available = c->buffer->size() > c->position ? c->buffer->size() - c->position : 0;
    const auto n = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(size));
    std::memcpy(data, c->buffer->data() + c->position, n);
    c->position += n;
    return static_cast<tmsize_t>(n);
}

// Writing past the end grows the buffer. A gap left by seeking beyond the end is zero-filled by
// resize, and the whole size is always reported written.
tmsize_t MemWrite(thandle_t h, void* data, tmsize_t size) {
    auto* c = static_cast<Tiff::Context*>(h);
    const auto end = c->position + static_cast<std::uint64_t>(size);
    if (end > c->buffer->size()) c->buffer->resize(end);
    std::memcpy(c->buffer->data() + c->position, data, static_cast<std::size_t>(size));
    c->position = end;
    return size;
}

// An unknown whence leaves the position unchanged. The new position is returned, as lseek does.
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* c = static_cast<Tiff::Context*>(h);
    switch (whence) {
        case SEEK_SET:
            c->position = offset;
            break;
        case SEEK_CUR:
            c->position += offset;
            break;
        case SEEK_END:
            c->position = c->buffer->size() + offset;
            break;
    }
    return c->position;
}

// The buffer belongs to the caller, so closing frees nothing.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<Tiff::Context*>(h)->buffer->size(); }
// Refusing a mapping makes libtiff read through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

}  // namespace

Tiff::Tiff(TIFF* tif, std::unique_ptr<Context> context) : tif_(tif), context_(std::move(context)) {}

// The moved-from Tiff keeps no handle, so its destructor closes nothing.
Tiff::Tiff(Tiff&& other) noexcept
    : tif_(std::exchange(other.tif_, nullptr)), context_(std::move(other.context_)) {}

Tiff& Tiff::operator=(Tiff&& other) noexcept {
    if (this != &other) {
        // This object's own handle is closed first, without the flush check that Close makes.
        if (tif_) TIFFClose(tif_);
        tif_ = std::exchange(other.tif_, nullptr);
        context_ = std::move(other.context_);
    }
    return *this;
}

// Closes without reporting a failed flush. A writer calls Close to learn of one.
Tiff::~Tiff() {
    if (tif_) TIFFClose(tif_);
}

Tiff Tiff::Open(const fs::path& path, const char* mode) {
    auto context = std::make_unique<Context>();
    // Any mode that does not start with 'r' counts as writing.
    context->writing = mode[0] != 'r';
    context->name = path.string();
    auto options = MakeOptions(context.get());
    TIFF* tif = TIFFOpenExt(path.c_str(), mode, options.get());
    if (!tif) {
        // lastError holds whatever libtiff reported while opening, if anything.
        throw TiffError("cannot open TIFF " + path.string() +
                        (context->lastError.empty() ? "" : ": " + context->lastError));
    }
    return Tiff(tif, std::move(context));
}

Tiff Tiff::OpenFd(int fd, const std::string& name, const char* mode) {
    auto context = std::make_unique<Context>();
    context->writing = mode[0] != 'r';
    context->name = name;
    auto options = MakeOptions(context.get());
    TIFF* tif = TIFFFdOpenExt(fd, name.c_str(), mode, options.get());
    if (!tif) {
        ::close(fd);
        throw TiffError("cannot open TIFF " + name + ": " + context->lastError);
    }
    return Tiff(tif, std::move(context));
}

// The buffer must outlive the Tiff, because the callbacks reach it through the Context.
Tiff Tiff::OpenMemory(std::vector<std::uint8_t>& buffer, const char* mode) {
    auto context = std::make_unique<Context>();
    context->writing = mode[0] != 'r';
    context->name = "memory";
    context->buffer = &buffer;
    auto options = MakeOptions(context.get());
    TIFF* tif = TIFFClientOpenExt("memory", mode, context.get(), MemRead, MemWrite, MemSeek,
                                  MemClose, MemSize, MemMap, MemUnmap, options.get());
    if (!tif) throw TiffError("cannot open TIFF in memory: " + context->lastError);
    return Tiff(tif, std::move(context));
}

// Always throws. The text gains the latest libtiff error and the handle's name.
void Tiff::Throw(const std::string& what) const {
    std::string text = what;
    if (context_ && !context_->lastError.empty()) text += ": " + context_->lastError;
    if (context_) text += " (" + context_->name + ")";
    // A failure while writing is the target's (full disk, no permission);
    // while reading it is the file's content.
    if (context_ && context_->writing) throw ImagingError(kImagWriteFailed, text);
    throw TiffError(text);
}

void Tiff::Close() {
    if (!tif_) return;
    // The handle is cleared before any throw, so the destructor does not close it a second time.
    const bool flushed = TIFFFlush(tif_) == 1;
    TIFFClose(tif_);
    tif_ = nullptr;
    if (!flushed) Throw("cannot write TIFF");
}

// ---- Reading

bool LooksLikeTiff(const fs::path& path) {
    // Reads only the four-byte header: II or MM, then 42 (classic) or 43 (BigTIFF) in that byte
    // order. A file shorter than four bytes is not a TIFF.
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    if (!in.read(reinterpret_cast<char*>(head), 4)) return false;
    const bool little =
        head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
    const bool big =
        head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

int CountPages(const fs::path& path) {
    // When DirectoryStarts gives a list, its length answers without libtiff; otherwise libtiff
    // counts the directories.
    if (const auto starts = DirectoryStarts(path)) return static_cast<int>(starts->size());
    Tiff tiff = Tiff::Open(path, "r");
    return TIFFNumberOfDirectories(tiff.get());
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
    // Example: asking for page 3 right after page 2 (directory 1) reads just one more directory.
    // If that step fails, the jump below is tried.
    if (current + 1 == wanted && TIFFReadDirectory(tiff.get())) return;
    if (!TIFFSetDirectory(tiff.get(), wanted)) {
        throw ImagingError(kImagBadPage, "page " + std::to_string(page) + " does not exist");
    }
}

template <class T>
bool Get(TIFF* tif, ttag_t tag, T& value) {
    return TIFFGetField(tif, tag, &value) == 1;
}

// Collects every tag WriteEncodedPage needs to write the page again unchanged; withData adds the
// compressed chunks themselves.
EncodedPage ReadCurrentEncodedPage(Tiff& tiff, bool withData) {
    TIFF* tif = tiff.get();
    EncodedPage p;
    if (!Get(tif, TIFFTAG_IMAGEWIDTH, p.width) || !Get(tif, TIFFTAG_IMAGELENGTH, p.height)) {
        tiff.Throw("page without a size");
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &p.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
    if (!Get(tif, TIFFTAG_PHOTOMETRIC, p.photometric)) {
        // Without a photometric tag, a page with three or more samples is taken as RGB, and any
        // other as min-is-white.
        p.photometric = p.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    // Old-style JPEG pages are refused here, before any of their data is collected.
    if (p.compression == COMPRESSION_OJPEG) {
        throw TiffError("old-style JPEG pages cannot be copied (" + std::to_string(p.width) + "x" +
                        std::to_string(p.height) + ")");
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
        // The map holds 2^bitsPerSample entries per channel, stored red, then green, then blue: 8
        // bits give 768 values. WriteEncodedPage splits them back into thirds.
        const std::size_t n = std::size_t{1} << p.bitsPerSample;
        p.colormap.insert(p.colormap.end(), red, red + n);
        p.colormap.insert(p.colormap.end(), green, green + n);
        p.colormap.insert(p.colormap.end(), blue, blue + n);
    }
    // The unit is read only when a resolution is present, and a missing y resolution takes the x
    // value.
    if (Get(tif, TIFFTAG_XRESOLUTION, p.xResolution)) {
        if (!Get(tif, TIFFTAG_YRESOLUTION, p.yResolution)) p.yResolution = p.xResolution;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolutionUnit);
    }
    std::uint32_t tablesSize = 0;
    void* tables = nullptr;
    // The shared JPEG tables travel with the page, because the raw chunks are written back as they
    // are.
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
    p.spans.resize(chunks);
    // Spans record where each chunk lies in the source file. They are kept even without data,
    // which is what LocateEncodedPage returns.
    for (std::uint32_t i = 0; i < chunks; ++i) p.spans[i] = {offsets[i], byteCounts[i]};
    if (!withData) return p;
    p.chunks.resize(chunks);
    for (std::uint32_t i = 0; i < chunks; ++i) {
        auto& chunk = p.chunks[i];
        chunk.resize(static_cast<std::size_t>(byteCounts[i]));
        // A zero-length chunk stays empty and is not read.
        if (chunk.empty()) continue;
        const tmsize_t got =
            p.tiled ? TIFFReadRawTile(tif, i, chunk.data(), static_cast<tmsize_t>(chunk.size()))
                    : TIFFReadRawStrip(tif, i, chunk.data(), static_cast<tmsize_t>(chunk.size()));
        if (got != static_cast<tmsize_t>(chunk.size())) tiff.Throw("cannot read page data");
    }
    return p;
}

}  // namespace

EncodedPage ReadEncodedPage(Tiff& tiff, int page) {
    SelectPage(tiff, page);
    return ReadCurrentEncodedPage(tiff, true);
}

EncodedPage LocateEncodedPage(Tiff& tiff, int page) {
    SelectPage(tiff, page);
    return ReadCurrentEncodedPage(tiff, false);
}

EncodedPage ReadEncodedPage(const fs::path& path, int page) {
    Tiff tiff = Tiff::Open(path, "r");
    return ReadEncodedPage(tiff, page);
}

namespace {

// A tiled 1-bit page does not count as bitonal, because the bitonal decoding path reads only
// strips. Such pages go through the RGBA path instead.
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

// Follows DecodeCurrentPage's choice of depth: a tiled 1-bit page passes IsGrey and so gets 8.
int DecodedDepth(const EncodedPage& p) {
    if (IsBitonal(p.bitsPerSample, p.samplesPerPixel, p.photometric, p.tiled)) return 1;
    return IsGrey(p.samplesPerPixel, p.photometric) ? 8 : 32;
}

PixPtr DecodePage(const EncodedPage& page) {
    // The page is rebuilt as a one-page memory TIFF so that libtiff's decoders can read it. buffer
    // is declared before tiff, so it outlives the handle.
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
    // Factor to pixels per inch: centimetres are multiplied by 2.54, so 118.11 per cm gives 300
    // dpi. A unitless resolution gives 0, and no resolution is set.
    const float toInch = unit == RESUNIT_CENTIMETER ? 2.54f : (unit == RESUNIT_NONE ? 0.f : 1.f);

    PixPtr pix;
    const bool bitonal = IsBitonal(bps, spp, photometric, TIFFIsTiled(tif));
    if (bitonal) {
        pix = TakePix(pixCreate(static_cast<int>(width), static_cast<int>(height), 1),
                      "out of memory");
        // One buffer, sized for a full strip, is reused for every strip.
        const tmsize_t stripSize = TIFFStripSize(tif);
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(stripSize));
        std::uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // Clamped to the height, so a rows-per-strip larger than the image still gives the right
        // row count for a single strip.
        rowsPerStrip = std::min(rowsPerStrip, height);
        const std::size_t rowBytes = (width + 7) / 8;
        auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(pix.get()));
        const std::size_t wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
        const std::uint32_t strips = TIFFNumberOfStrips(tif);
        for (std::uint32_t s = 0; s < strips; ++s) {
            if (TIFFReadEncodedStrip(tif, s, strip.data(), stripSize) < 0) {
                tiff.Throw("cannot decode page");
            }
            const std::uint32_t first = s * rowsPerStrip;
            // The last strip may be short: a height of 100 with 64 rows per strip leaves 36 rows
            // for the second one.
            const std::uint32_t rows = std::min(rowsPerStrip, height - first);
            for (std::uint32_t r = 0; r < rows; ++r) {
                // TIFF rows are packed bytes. Each goes to the start of its picture row, whose
                // stride is wpl words of 4 bytes; the rest of the row is padding.
                std::memcpy(data + (first + r) * wpl * 4, strip.data() + r * rowBytes, rowBytes);
            }
        }
        // Leptonica keeps 1-bit rows in 32-bit words. The bytes copied in file order are swapped
        // into that word order on little-endian hosts.
        pixEndianByteSwap(pix.get());
        // Leptonica's 1 is ink, like a min-is-white TIFF.
        if (photometric == PHOTOMETRIC_MINISBLACK) pixInvert(pix.get(), pix.get());
    } else {
        // width * height 32-bit pixels, all held at once.
        std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
        // libtiff turns every other layout into RGBA rows, flipped to top-left where needed.
        if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            tiff.Throw("cannot decode page");
        }
        const bool grey = IsGrey(spp, photometric);
        pix = TakePix(pixCreate(static_cast<int>(width), static_cast<int>(height), grey ? 8 : 32),
                      "out of memory");
        for (std::uint32_t y = 0; y < height; ++y) {
            l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
            const std::uint32_t* src = raster.data() + static_cast<std::size_t>(y) * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t v = src[x];
                if (grey) {
                    // A grey page has equal red, green and blue, so red alone is the grey value.
                    SET_DATA_BYTE(line, x, TIFFGetR(v));
                } else {
                    // A Leptonica 32-bit pixel holds red, green and blue from the high byte down.
                    // Alpha is dropped.
                    line[x] = (TIFFGetR(v) << 24) | (TIFFGetG(v) << 16) | (TIFFGetB(v) << 8);
                }
            }
        }
    }
    if (toInch > 0 && xres > 0) {
        // Adding 0.5 rounds to the nearest whole dpi.
        pixSetResolution(pix.get(), static_cast<l_int32>(xres * toInch + 0.5f),
                         static_cast<l_int32>(yres * toInch + 0.5f));
    }
    return pix;
}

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
        // Both deflate codes give one name.
        case COMPRESSION_DEFLATE:
            return "deflate";
        case COMPRESSION_PACKBITS:
            return "packbits";
        default:
            // An unknown code keeps its number after the word code.
            return "code" + std::to_string(compression);
    }
}

// ---- Writing

void WriteEncodedPage(Tiff& out, const EncodedPage& p) {
    TIFF* tif = out.get();
    // All tags are set before any data is written, because the raw writes below depend on the size
    // and layout already being known.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.planarConfig);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    // The compression goes first: it decides which codec tags exist.
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression)) {
        out.Throw("compression " + std::to_string(p.compression) + " is not supported");
    }
    // Fill order and orientation are written only when they differ from the defaults.
    if (p.fillOrder != FILLORDER_MSB2LSB) TIFFSetField(tif, TIFFTAG_FILLORDER, p.fillOrder);
    if (p.orientation != ORIENTATION_TOPLEFT) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    if (p.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileLength);
    } else {
        // A rows-per-strip of 0 is written as the image height: one strip for the whole image.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.height);
    }
    if (p.xResolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yResolution > 0 ? p.yResolution : p.xResolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
    }
    if (p.predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
    if (p.compression == COMPRESSION_CCITTFAX3 && p.t4Options) {
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, p.t4Options);
    }
    if (p.compression == COMPRESSION_CCITTFAX4 && p.t6Options) {
        TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, p.t6Options);
    }
    if (!p.jpegTables.empty()) {
        TIFFSetField(tif, TIFFTAG_JPEGTABLES, static_cast<std::uint32_t>(p.jpegTables.size()),
                     p.jpegTables.data());
    }
    if (p.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, p.ycbcrSubsampling[0], p.ycbcrSubsampling[1]);
        if (p.ycbcrPositioning) TIFFSetField(tif, TIFFTAG_YCBCRPOSITIONING, p.ycbcrPositioning);
    }
    if (p.referenceBlackWhite.size() == 6) {
        TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, p.referenceBlackWhite.data());
    }
    if (!p.extraSamples.empty()) {
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(p.extraSamples.size()),
                     p.extraSamples.data());
    }
    if (!p.colormap.empty()) {
        const std::size_t n = p.colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n,
                     p.colormap.data() + 2 * n);
    }
    if (p.sampleFormat) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);

    // Chunks go in index order at their stored, already compressed size, and libtiff writes them
    // without re-encoding. A short write throws.
    for (std::size_t i = 0; i < p.chunks.size(); ++i) {
        auto* data = const_cast<std::uint8_t*>(p.chunks[i].data());
        const auto size = static_cast<tmsize_t>(p.chunks[i].size());
        const tmsize_t written =
            p.tiled ? TIFFWriteRawTile(tif, static_cast<std::uint32_t>(i), data, size)
                    : TIFFWriteRawStrip(tif, static_cast<std::uint32_t>(i), data, size);
        if (written != size) out.Throw("cannot write page data");
    }
    // Ends this page's directory, so the next WriteEncodedPage on the same handle starts a new
    // page.
    if (!TIFFWriteDirectory(tif)) out.Throw("cannot write page");
}

std::vector<std::uint8_t> SinglePageTiff(const EncodedPage& page, bool bigEndian) {
    std::vector<std::uint8_t> buffer;
    // The 'b' or 'l' in the mode fixes the byte order, so an append can copy the page into a file
    // of either order.
    Tiff out = Tiff::OpenMemory(buffer, bigEndian ? "wb" : "wl");
    WriteEncodedPage(out, page);
    // Close flushes the directory into buffer; the buffer is complete only after this.
    out.Close();
    return buffer;
}

namespace {

// Counts only compressed data and JPEG tables; tags and directories are not included.
std::uint64_t PayloadSize(const EncodedPage& page) {
    std::uint64_t size = page.jpegTables.size();
    for (const auto& c : page.chunks) size += c.size();
    return size;
}

// Opens a TIFF writer on the AtomicFile: classic TIFF unless the data will
// not fit under its 4 GB offsets. libtiff owns and closes a duplicate
// descriptor; the AtomicFile flushes and closes its own.
Tiff OpenWriter(AtomicFile& file, std::uint64_t expectedSize) {
    int fd = ::dup(file.fd());
    if (fd < 0) throw ImagingError(kImagWriteFailed, "cannot write " + file.path().string());
    // Above the threshold, which lies below the 4 GB classic offset limit, the file is written as
    // BigTIFF ('w8').
    return Tiff::OpenFd(fd, file.path().string(), expectedSize > 0xE0000000ull ? "w8" : "w");
}

std::uint64_t FileSize(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // 0 when the size cannot be read.
    return ec ? 0 : size;
}

}  // namespace

void WriteTiffFile(const fs::path& target, const std::vector<const EncodedPage*>& pages) {
    std::uint64_t size = 0;
    for (const auto* page : pages) size += PayloadSize(*page);
    // Commit is reached only after every page is written and Close has flushed; a throw on the way
    // skips it.
    AtomicFile file(target);
    Tiff out = OpenWriter(file, size);
    for (const auto* page : pages) WriteEncodedPage(out, *page);
    out.Close();
    file.Commit();
}

void RewriteTiff(const fs::path& path, const std::vector<PageSource>& pages) {
    {
        AtomicFile file(path);
        if (CopyPagesRaw(path, pages, file)) {
            file.Commit();
            return;
        }
    }
    // The original is read while the new file is built beside it. A sourcePage above 0 numbers a
    // page of the original; 0 takes the supplied page.
    Tiff in = Tiff::Open(path, "r");
    AtomicFile file(path);
    // The current file's size decides between classic TIFF and BigTIFF.
    Tiff out = OpenWriter(file, FileSize(path));
    for (const auto& source : pages) {
        if (source.sourcePage > 0) {
            WriteEncodedPage(out, ReadEncodedPage(in, source.sourcePage));
        } else {
            WriteEncodedPage(out, *source.page);
        }
    }
    out.Close();
    file.Commit();
}

namespace {

// Moves the single page of a memory TIFF so that its bytes from offset 8 on
// can be written at `delta` + 8 of another file: every offset inside it is
// shifted by `delta`.
void Relocate(std::vector<std::uint8_t>& image, bool bigEndian, std::uint32_t delta) {
    // The header's offset in bytes 4 to 7 leads to the image's one directory; each entry is 12
    // bytes after a two-byte count.
    RawTiff raw(image.data(), bigEndian);
    const std::uint32_t ifd = raw.U32(4);
    const std::uint16_t entries = raw.U16(ifd);
    for (std::uint16_t e = 0; e < entries; ++e) {
        const std::uint64_t at = ifd + 2 + 12u * e;
        const std::uint16_t tag = raw.U16(at);
        const std::uint16_t type = raw.U16(at + 2);
        const std::uint32_t count = raw.U32(at + 4);
        const bool inlineValue = static_cast<std::uint64_t>(TypeSize(type)) * count <= 4;
        if (tag == TIFFTAG_SUBIFD || tag == TIFFTAG_EXIFIFD || tag == TIFFTAG_GPSIFD) {
            throw TiffError("page with sub-directories cannot be appended in place");
        }
        if (tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS) {
            if (type != TIFF_LONG) throw TiffError("unexpected offset type");
            // The offset array is found through the pointer as it stands in the memory image,
            // before the shift below moves that pointer.
            const std::uint64_t values = inlineValue ? at + 8 : raw.U32(at + 8);
            for (std::uint32_t i = 0; i < count; ++i) {
                raw.PutU32(values + 4u * i, raw.U32(values + 4u * i) + delta);
            }
        }
        // Every out-of-line value pointer moves with the page: with delta 994, a value at 200 is
        // found at 1194.
        if (!inlineValue) raw.PutU32(at + 8, raw.U32(at + 8) + delta);
    }
}

void WriteExactly(int fd, const void* data, std::size_t size, std::uint64_t at,
                  const fs::path& path) {
    const auto* bytes = static_cast<const char*>(data);
    // Short writes and signal interruptions continue from where they stopped; pwrite leaves the
    // descriptor's file offset alone.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ImagingError(kImagWriteFailed,
                               "cannot write " + path.string() + ": " + std::strerror(errno));
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
}

struct FdCloser {
    int fd;
    // Runs on every exit from the scope, including a throw.
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Where the last directory's link to the next one sits, in a classic TIFF.
// nullopt for files this append cannot handle (BigTIFF).
std::optional<std::uint64_t> LastLinkPosition(int fd, std::uint64_t size, bool& bigEndian,
                                              const fs::path& path) {
    std::uint8_t head[8];
    if (size < 8) throw TiffError("file too short for a TIFF");
    ReadExactly(fd, head, 8, 0, path);
    bigEndian = head[0] == 'M';
    RawTiff header(head, bigEndian);
    // Only classic TIFF (42) gets a position. For BigTIFF, whose links are 8 bytes, the function
    // returns nullopt and the caller rewrites.
    if (header.U16(2) != 42) return std::nullopt;
    std::uint64_t link = 4;
    std::uint32_t ifd = header.U32(4);
    // The hop cap and the rising offsets both end the walk. Here a chain that runs backwards
    // throws instead of falling back to a rewrite.
    for (std::uint64_t hops = 0; ifd != 0; ++hops) {
        if (ifd + 2ull > size || hops > 1000000) throw TiffError("broken directory chain");
        std::uint8_t countBytes[2];
        ReadExactly(fd, countBytes, 2, ifd, path);
        const std::uint16_t count = RawTiff(countBytes, bigEndian).U16(0);
        // Example: 20 entries at 8 put the link at 8 + 2 + 240 = 250.
        link = ifd + 2ull + 12ull * count;
        if (link + 4 > size) throw TiffError("broken directory chain");
        std::uint8_t next[4];
        ReadExactly(fd, next, 4, link, path);
        const std::uint32_t nextIfd = RawTiff(next, bigEndian).U32(0);
        if (nextIfd != 0 && nextIfd <= ifd) throw TiffError("directory chain runs backwards");
        ifd = nextIfd;
    }
    // Still 4, the header's first-directory field, when the chain is empty.
    return link;
}

std::vector<int> PageRange(int count) {
    std::vector<int> pages(static_cast<std::size_t>(count));
    std::iota(pages.begin(), pages.end(), 1);
    return pages;
}

void RewriteInOrder(const fs::path& path, const std::vector<int>& order) {
    std::vector<PageSource> sources;
    sources.reserve(order.size());
    for (int page : order) sources.push_back({page, nullptr});
    RewriteTiff(path, sources);
}

[[noreturn]] void ThrowBadPage(int page, int count) {
    throw ImagingError(kImagBadPage,
                       "page " + std::to_string(page) + " is outside 1.." + std::to_string(count));
}

}  // namespace

void AppendTiffPage(const fs::path& path, const EncodedPage& page) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) {
        throw ImagingError(kImagWriteFailed,
                           "cannot open " + path.string() + ": " + std::strerror(errno));
    }
    FdCloser closer{fd};
    // A size that cannot be read comes back 0, which LastLinkPosition refuses as too short for a
    // TIFF.
    const std::uint64_t size = FileSize(path);
    bool bigEndian = false;
    const auto link = LastLinkPosition(fd, size, bigEndian, path);
    // Rounded up to an even offset: 1001 becomes 1002.
    const std::uint64_t start = (size + 1) & ~std::uint64_t{1};
    std::vector<std::uint8_t> image;
    if (link) image = SinglePageTiff(page, bigEndian);
    // For BigTIFF, or when the page would pass the 32-bit offset limit, the page is added by
    // rewriting every page.
    if (!link || start + image.size() > 0xFFFFFFF0ull) {
        std::vector<PageSource> sources;
        for (int p : PageRange(CountPages(path))) sources.push_back({p, nullptr});
        sources.push_back({0, &page});
        RewriteTiff(path, sources);
        return;
    }
    // Moves every offset in the image so that its byte 8 lands at start.
    const auto delta = static_cast<std::uint32_t>(start - 8);
    Relocate(image, bigEndian, delta);
    // The new page is written and flushed past the end of the file first;
    // only then is it linked in. Until that four-byte link lands the file
    // reads as before; a failure cuts the file back to its old length.
    try {
        // Padding, then the image without its 8-byte header, written from the old end of the file.
        std::vector<std::uint8_t> tail(start - size, 0);
        tail.insert(tail.end(), image.begin() + 8, image.end());
        WriteExactly(fd, tail.data(), tail.size(), size, path);
        if (::fsync(fd) != 0) {
            throw ImagingError(kImagWriteFailed, "cannot flush " + path.string());
        }
        std::uint8_t linkBytes[4];
        // The new link value is the image's directory offset plus delta.
        RawTiff(linkBytes, bigEndian).PutU32(0, RawTiff(image.data(), bigEndian).U32(4) + delta);
        WriteExactly(fd, linkBytes, 4, *link, path);
        if (::fsync(fd) != 0) {
            throw ImagingError(kImagWriteFailed, "cannot flush " + path.string());
        }
    } catch (...) {
        // Cuts off the bytes written past the old end. The link is the last write, so until it
        // lands the old chain still ends where it did.
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            WriteLog("TiffFile-AppendTiffPage-cannot cut back " + path.string(), kScanTitle);
        }
        throw;
    }
}

void InsertTiffPage(const fs::path& path, const EncodedPage& page, int position) {
    // A missing file is created holding this one page, and only at position 1.
    if (!fs::exists(path)) {
        if (position != 1) ThrowBadPage(position, 1);
        WriteTiffFile(path, {&page});
        return;
    }
    const int count = CountPages(path);
    if (position < 1 || position > count + 1) ThrowBadPage(position, count + 1);
    // Adding after the last page is done in place.
    if (position == count + 1) {
        AppendTiffPage(path, page);
        return;
    }
    std::vector<PageSource> sources;
    for (int p = 1; p <= count; ++p) {
        // The new page goes before page `position`: count 3, position 1 gives new, 1, 2, 3.
        if (p == position) sources.push_back({0, &page});
        sources.push_back({p, nullptr});
    }
    RewriteTiff(path, sources);
}

void DeleteTiffPage(const fs::path& path, int page) {
    const int count = CountPages(path);
    if (page < 1 || page > count) ThrowBadPage(page, count);
    // Deleting the only page removes the file.
    if (count == 1) {
        if (!fs::remove(path))
            throw ImagingError(kImagWriteFailed, "cannot remove " + path.string());
        return;
    }
    auto order = PageRange(count);
    // Example: count 3, page 3 leaves 1, 2.
    order.erase(order.begin() + (page - 1));
    RewriteInOrder(path, order);
}

void MoveTiffPage(const fs::path& path, int from, int to) {
    const int count = CountPages(path);
    if (from < 1 || from > count) ThrowBadPage(from, count);
    if (to < 1 || to > count + 1) ThrowBadPage(to, count + 1);
    auto order = PageRange(count);
    order.erase(order.begin() + (from - 1));
    // `to` numbers the pages before the move: past `from` they moved up one.
    const int index = to > from ? to - 2 : to - 1;
    order.insert(order.begin() + index, from);
    // An unchanged order writes nothing.
    if (order == PageRange(count)) return;
    RewriteInOrder(path, order);
}

}  // namespace quire::imaging
