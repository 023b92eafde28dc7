/*
 * Turns one TIFF, JPEG, PNG or PDF file into one multi-page TIFF document in a batch folder.
 * SourcePages picks a reader by kind and returns encoded pages. ImportAsDocument then decodes
 * every page, or runs the corrections on it, and writes all the pages to a dot-named work file in
 * the batch. Publish then renames that file to a fresh identifier. LooksComplete lets a caller
 * test first whether a file is whole: it uses cheap checks of the file's start and end, or, for
 * TIFF, a full read of every page.
 */
#include "scan/watch/FileImport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/PixPtr.h"
#include "scan/imaging/TiffFile.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/TempFile.h"
#include "scan/store/Utility.h"
#include "scan/store/WriteLog.h"
#include "scan/watch/PdfPages.h"

namespace fs = std::filesystem;
using namespace quire::imaging;

namespace quire::watch {
namespace {

// The last `n` bytes of the file (fewer when it is shorter).
std::string Tail(const fs::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    const std::size_t take = std::min(size, n);
    // For a 40-byte file and n = 64, take is 40 and reading starts at offset 0.
    in.seekg(static_cast<std::streamoff>(size - take));
    std::string bytes(take, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(take));
    // A file that cannot be opened, or a failed read, yields an empty string, which matches no
    // marker.
    return in ? bytes : std::string();
}

std::string Head(const fs::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    // A file shorter than n gives fewer bytes, and one that cannot be opened gives none.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Whether the chain of page directories of a classic TIFF stays inside the
// file: a copy cut short links on past its end, although the pages before
// may read well. BigTIFF is left to libtiff.
bool ChainInsideFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    unsigned char b[12];
    // Reads n bytes at offset `at` into b and refuses any range that reaches past the end; u16 and
    // u32 below decode from b.
    auto read = [&](std::uint64_t at, std::size_t n) {
        if (at + n > size) return false;
        in.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(
            in.read(reinterpret_cast<char*>(b), static_cast<std::streamsize>(n)));
    };
    if (!read(0, 8)) return false;
    // The byte order comes from the header's first byte: 'M' is big-endian, and anything else is
    // read as little-endian.
    const bool big = b[0] == 'M';
    auto u16 = [&](int at) { return big ? b[at] << 8 | b[at + 1] : b[at + 1] << 8 | b[at]; };
    auto u32 = [&](int at) {
        return big ? std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]
                   : std::uint32_t(b[at + 3]) << 24 | b[at + 2] << 16 | b[at + 1] << 8 | b[at];
    };
    // Version 43 marks BigTIFF, whose 64-bit offsets this walk does not read.
    if (u16(2) == 43) return true;
    std::uint64_t next = u32(4);
    // Each directory holds a 2-byte entry count, 12 bytes per entry, and then the 4-byte offset of
    // the next directory. For example, a directory at offset 8 with 10 entries needs its next
    // offset at bytes 130 to 133, so a 132-byte file fails. The page limit also ends a chain that
    // loops back on itself.
    for (int pages = 0; next != 0; ++pages) {
        if (pages > kMaxDocumentPages || !read(next, 2)) return false;
        const std::uint64_t entries = static_cast<std::uint64_t>(u16(0));
        if (!read(next + 2 + 12 * entries, 4)) return false;
        next = u32(0);
    }
    return true;
}

std::vector<EncodedPage> TiffPages(const fs::path& source) {
    if (!ChainInsideFile(source))
        throw std::runtime_error("the TIFF file ends before its last page");
    Tiff tiff = Tiff::Open(source, "r");
    // Page numbers run from 1 to count, and a file with no pages is refused.
    const int count = CountPages(source);
    if (count < 1) throw std::runtime_error("the TIFF file has no pages");
    std::vector<EncodedPage> pages;
    for (int i = 1; i <= count; ++i) pages.push_back(ReadEncodedPage(tiff, i));
    return pages;
}

EncodedPage PageOf(PixPtr pix) {
    // Normalizing first lets the compression follow the depth the page ends up with.
    pix = NormalizePix(std::move(pix));
    return EncodeTiffPage(pix.get(), CompressionForDepth(pixGetDepth(pix.get())),
                          kDefaultJpegFactor, kDefaultJpegFactor);
}

EncodedPage PictureFilePage(const fs::path& source, SourceKind kind) {
    // A damaged JPEG is refused rather than filled out with grey.
    l_int32 warnings = 0;
    PixPtr pix(kind == SourceKind::Jpeg ? pixReadJpeg(source.c_str(), 0, 1, &warnings, 0)
                                        : pixRead(source.c_str()));
    // Any warning from the JPEG decoder counts as a failure, just as a null image does; PNG goes
    // through the generic reader.
    if (!pix || warnings > 0) throw std::runtime_error("the picture cannot be read");
    return PageOf(std::move(pix));
}

EncodedPage PdfPage(PdfSourcePage& source) {
    EncodedPage page;
    page.width = source.width;
    page.height = source.height;
    page.xResolution = source.xResolution;
    page.yResolution = source.yResolution;
    // One strip holds the whole page, because the scanner's bytes are copied in as a single chunk.
    page.rowsPerStrip = source.height;
    switch (source.kind) {
        case PdfSourcePage::Kind::Group4:
            page.compression = COMPRESSION_CCITTFAX4;
            // The PDF's polarity flag decides which photometric the kept Group 4 bytes are tagged
            // with, so no bits are inverted.
            page.photometric = source.zeroIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
            // The bytes are moved out, which leaves the source page without its data.
            page.chunks.push_back(std::move(source.data));
            return page;
        case PdfSourcePage::Kind::Jpeg:
            page.compression = COMPRESSION_JPEG;
            page.bitsPerSample = 8;
            page.samplesPerPixel = source.components;
            // One component is grey. Three components are RGB when the JPEG skipped the colour
            // transform, and YCbCr otherwise, with the sampling the source reports.
            page.photometric = source.components == 1
                                   ? PHOTOMETRIC_MINISBLACK
                                   : (source.rgbJpeg ? PHOTOMETRIC_RGB : PHOTOMETRIC_YCBCR);
            page.ycbcrSubsampling[0] = source.subsampling[0];
            page.ycbcrSubsampling[1] = source.subsampling[1];
            page.chunks.push_back(std::move(source.data));
            return page;
        case PdfSourcePage::Kind::Pixels:
            break;
    }
    // Other pages arrive as packed RGB rows of 3 bytes per pixel, which are copied into a 32-bit
    // pix row by row using its words-per-line stride.
    PixPtr pix = TakePix(
        pixCreate(static_cast<l_int32>(source.width), static_cast<l_int32>(source.height), 32),
        "no memory for the page");
    pixSetResolution(pix.get(), static_cast<l_int32>(source.xResolution),
                     static_cast<l_int32>(source.yResolution));
    const std::uint8_t* from = source.data.data();
    for (std::uint32_t y = 0; y < source.height; ++y) {
        l_uint32* line =
            pixGetData(pix.get()) + y * static_cast<std::uint32_t>(pixGetWpl(pix.get()));
        for (std::uint32_t x = 0; x < source.width; ++x, from += 3)
            composeRGBPixel(from[0], from[1], from[2], line + x);
    }
    // From here on, the page is encoded just like a JPEG or PNG picture.
    return PageOf(std::move(pix));
}

// JPEG and PNG always yield one page, while TIFF and PDF yield one page per page of the file; a
// file of kind None is refused with the message below.
std::vector<EncodedPage> SourcePages(const fs::path& source, SourceKind kind) {
    switch (kind) {
        case SourceKind::Tiff:
            return TiffPages(source);
        case SourceKind::Jpeg:
        case SourceKind::Png: {
            std::vector<EncodedPage> pages;
            pages.push_back(PictureFilePage(source, kind));
            return pages;
        }
        case SourceKind::Pdf: {
            std::vector<PdfSourcePage> read = ReadPdfPages(source.c_str());
            std::vector<EncodedPage> pages;
            for (auto& p : read) pages.push_back(PdfPage(p));
            return pages;
        }
        case SourceKind::None:
            break;
    }
    throw std::runtime_error("not an image file this folder takes");
}

// Runs the corrections on the page through a one-page work file, as a
// scanned page gets them; a page whose corrections fail stays as it was.
void Correct(EncodedPage& page, int number, const ScanPageCorrections& corrections,
             const fs::path& workBeside) {
    // The correction works on a file path, so the page is decoded and written to this work file as
    // an uncompressed one-page TIFF.
    const TempFile work(workBeside, ".tif");
    PixPtr pix = DecodePage(page);
    const EncodedPage plain = EncodeTiffPage(pix.get(), ImageCompression::None, 0, 0);
    const std::vector<std::uint8_t> bytes = SinglePageTiff(plain);
    {
        std::ofstream out(work.path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // A failed write aborts the whole import rather than keeping the page uncorrected.
        if (!out) throw std::runtime_error("the page cannot be corrected: no work file");
    }
    ImageInstance image;
    if (mdlImageProcess::ScanImageProcess(image, work.path().string(), number, &corrections)) {
        // The corrected page replaces the original; it is read back as page 1 of the work file.
        page = ReadEncodedPage(work.path(), 1);
    } else {
        WriteLog("WatchFolder: page " + std::to_string(number) +
                     " kept as it was: its corrections failed",
                 "QuireWatch");
    }
}

// Gives the finished file a fresh identifier in the batch: the rename never
// replaces a document another writer made in the meantime.
std::string Publish(const fs::path& finished, const fs::path& batch) {
    // Up to 2000 identifiers are tried. An identifier whose .tif.db file already exists is
    // skipped, and a rename that finds the .tif taken (EEXIST) moves on to the next identifier;
    // any other rename error stops at once.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const std::string id = CreateDocumentID();
        const fs::path target = batch / (id + ".tif");
        if (fs::exists(batch / (id + ".tif.db"))) continue;
        if (::renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0)
            return id;
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot create " + target.string());
    }
    throw std::runtime_error("无法生成新的文档标识");
}

// Removes the work file the document was gathered in unless it was
// published.
struct WorkFile {
    // Cleared once the file is published, so the destructor then removes nothing; errors while
    // removing are ignored.
    fs::path path;
    ~WorkFile() {
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
};

}  // namespace

SourceKind KindOf(const fs::path& file) {
    // The extension is lowered first, so Scan.TIFF and scan.tif are both TIFF.
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".tif" || ext == ".tiff") return SourceKind::Tiff;
    if (ext == ".jpg" || ext == ".jpeg") return SourceKind::Jpeg;
    if (ext == ".png") return SourceKind::Png;
    if (ext == ".pdf") return SourceKind::Pdf;
    return SourceKind::None;
}

bool LooksComplete(const fs::path& file, SourceKind kind) {
    switch (kind) {
        case SourceKind::Tiff:
            try {
                // A TIFF counts as complete only when every page reads, which is the same work the
                // import later repeats.
                TiffPages(file);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        case SourceKind::Jpeg: {
            // Some writers pad after the end marker.
            const std::string tail = Tail(file, 64);
            // The end marker may sit anywhere in the last 64 bytes, not only at the very end.
            return Head(file, 2) == "\xFF\xD8" && tail.find("\xFF\xD9") != std::string::npos;
        }
        case SourceKind::Png: {
            static const std::string kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
            // These 12 bytes must be exactly the file's last, so any padding after them fails the
            // check.
            return Tail(file, 12) == kEnd;
        }
        case SourceKind::Pdf:
            // Bytes may follow %%EOF, so the mark is searched for anywhere in the last 1024 bytes.
            return Head(file, 5) == "%PDF-" && Tail(file, 1024).find("%%EOF") != std::string::npos;
        case SourceKind::None:
            break;
    }
    return false;
}

std::string ImportAsDocument(const fs::path& source, const fs::path& batchFolder,
                             const ScanPageCorrections* corrections) {
    const SourceKind kind = KindOf(source);
    std::vector<EncodedPage> pages = SourcePages(source, kind);
    // The page limit is checked before any page is decoded.
    if (static_cast<int>(pages.size()) > kMaxDocumentPages)
        throw std::runtime_error("more pages than a document holds");
    // Every page must decode: a scanner's damaged data is refused here, not
    // found later in the viewer.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // With corrections, each page's decode happens inside Correct; pages are numbered from 1
        // both for the correction and in the log.
        if (corrections)
            Correct(pages[i], static_cast<int>(i + 1), *corrections, batchFolder / ".watch");
        else
            DecodePage(pages[i]);
    }
    // The process id, together with a counter shared by all threads, gives each import its own
    // work-file name.
    static std::atomic<int> counter{0};
    WorkFile work{batchFolder / (".watch-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++counter) + ".part")};
    std::vector<const EncodedPage*> refs;
    for (const auto& p : pages) refs.push_back(&p);
    // If writing or publishing throws, WorkFile's destructor removes the part file, so the batch
    // keeps no trace.
    WriteTiffFile(work.path, refs);
    const std::string id = Publish(work.path, batchFolder);
    // From here on, the file belongs to the batch under its new name, so the destructor must not
    // remove it.
    work.path.clear();
    return id;
}

}  // namespace quire::watch
