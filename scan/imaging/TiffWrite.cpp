// Writing pages: one page as the next directory of a TIFF being written,
// and whole new files made of pages, which replace their target atomically.

#include <unistd.h>

#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/RawTiffCopy.h"
#include "scan/imaging/TiffFile.h"

namespace quire::imaging {

namespace fs = std::filesystem;

// Writes EncodedPage values back out through libtiff without decoding them. Tags are set from the
// page, the stored strips or tiles are written raw, and each call ends one directory, so the next
// call starts a new page. SinglePageTiff uses this to build a one-page TIFF in memory for
// DecodePage. WriteTiffFile and RewriteTiff write to an AtomicFile through a duplicated
// descriptor, choose classic TIFF or BigTIFF from the expected size, and commit only after the
// Tiff has been closed and flushed. RewriteTiff first tries CopyPagesRaw and otherwise reads and
// writes each page in turn.
void WriteEncodedPage(Tiff& out, const EncodedPage& p) {
    TIFF* tif = out.get();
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
    // Fill order and orientation are written only when they differ from the TIFF default, so pages
    // that lack them gain no extra tags.
    if (p.fillOrder != FILLORDER_MSB2LSB) TIFFSetField(tif, TIFFTAG_FILLORDER, p.fillOrder);
    if (p.orientation != ORIENTATION_TOPLEFT) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    if (p.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileLength);
    } else {
        // Zero rows per strip means one strip holding the whole page.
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
        // The three channel arrays are the thirds of the flat colormap, in the red, green, blue
        // order that ReadCurrentEncodedPage stores.
        TIFFSetField(tif, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n,
                     p.colormap.data() + 2 * n);
    }
    if (p.sampleFormat) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);

    // Chunk i is written raw as strip or tile i, so the chunks must match, in order and count, the
    // layout set above.
    for (std::size_t i = 0; i < p.chunks.size(); ++i) {
        auto* data = const_cast<std::uint8_t*>(p.chunks[i].data());
        const auto size = static_cast<tmsize_t>(p.chunks[i].size());
        const tmsize_t written =
            p.tiled ? TIFFWriteRawTile(tif, static_cast<std::uint32_t>(i), data, size)
                    : TIFFWriteRawStrip(tif, static_cast<std::uint32_t>(i), data, size);
        if (written != size) out.Throw("cannot write page data");
    }
    // Ends this page's directory; the next call's tags go into a fresh one.
    if (!TIFFWriteDirectory(tif)) out.Throw("cannot write page");
}

std::vector<std::uint8_t> SinglePageTiff(const EncodedPage& page, bool bigEndian) {
    std::vector<std::uint8_t> buffer;
    // Mode wb writes a big-endian file, wl a little-endian one.
    Tiff out = Tiff::OpenMemory(buffer, bigEndian ? "wb" : "wl");
    WriteEncodedPage(out, page);
    // Closed before returning, so the buffer holds the finished file and a failed flush throws
    // ImagingError, since the handle is writing.
    out.Close();
    return buffer;
}

namespace {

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
    // Mode w8 asks libtiff for BigTIFF. It is used above 0xE0000000 bytes (3.5 GiB) of expected
    // data; below that the file is classic TIFF.
    return Tiff::OpenFd(fd, file.path().string(), expectedSize > 0xE0000000ull ? "w8" : "w");
}

std::uint64_t FileSize(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Zero when the size cannot be read, which leads to a classic TIFF.
    return ec ? 0 : size;
}

}  // namespace

void WriteTiffFile(const fs::path& target, const std::vector<const EncodedPage*>& pages) {
    // The expected size is the sum of all chunk and JPEG table bytes.
    std::uint64_t size = 0;
    for (const auto* page : pages) size += PayloadSize(*page);
    AtomicFile file(target);
    Tiff out = OpenWriter(file, size);
    for (const auto* page : pages) WriteEncodedPage(out, *page);
    // Closing first means a failed flush throws before Commit, so the target is replaced only by a
    // fully written file.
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
    // The existing file is read while the new one is written. Pages whose sourcePage is above zero
    // are copied from it; the rest come from the caller's EncodedPage.
    Tiff in = Tiff::Open(path, "r");
    AtomicFile file(path);
    // The current file's size is the expected size that decides between classic TIFF and BigTIFF.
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
}  // namespace quire::imaging
