/*
 * Turns one document page into a small picture in two steps. ReadThumbPage reads a TIFF page's
 * encoded data without decoding it and hashes its tags and data into a digest, reusing a
 * per-thread open TIFF; for other files it only checks that the file exists. RenderThumbPage then
 * decodes. JPEG-compressed TIFF pages and JPEG files go through libjpeg at a reduced scale, chunk
 * by chunk, into one canvas. Anything else, or a JPEG that fails there, is fully decoded by the
 * imaging library and reduced before being copied into a QImage.
 */
#include "scan/viewing/ThumbPicture.h"

#include <jpeglib.h>

#include <QCryptographicHash>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "scan/imaging/ImagingError.h"
#include "scan/imaging/ScreenImage.h"

namespace quire::viewing {
namespace {

namespace fs = std::filesystem;
using imaging::ImagingError;
using imaging::PixPtr;

// ---- libjpeg, kept free of C++ objects with destructors between setjmp
// and longjmp.

struct JpegError {
    // manager must stay the first member: libjpeg hands back only the jpeg_error_mgr pointer, and
    // OnJpegError casts it to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit. It formats the message into the JpegError and jumps back
// to RunJpeg's setjmp, which destroys the decompressor and returns false.
void OnJpegError(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings and trace messages are dropped; only fatal errors stop decoding.
void IgnoreJpegMessage(j_common_ptr, int) {}

// Where decoded rows go: a picture of `components` bytes a pixel, the
// stream's first row and column landing at (x0, y0); rows and columns
// outside the picture are dropped.
struct JpegSink {
    std::uint8_t* bits;
    std::ptrdiff_t stride;
    int width;
    int height;
    int components;
    // x0 and y0 are already divided by the scale denominator, so they are in canvas pixels.
    int x0;
    int y0;
};

struct JpegSize {
    int width = 0;
    int height = 0;
    int components = 0;
};

// Reads the stream's header into `size` and, with a sink, decodes it at
// 1/denom of its size. `tables` (may be empty) is an abbreviated stream of
// tables read first. False with the message in `error` on failure.
bool RunJpeg(const std::uint8_t* tables, std::size_t tablesSize, const std::uint8_t* data,
             std::size_t dataSize, int denom, J_COLOR_SPACE coded, const JpegSink* sink,
             JpegSize* size, JpegError* error) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&error->manager);
    error->manager.error_exit = OnJpegError;
    error->manager.emit_message = IgnoreJpegMessage;
    // setjmp returns nonzero only when OnJpegError has jumped back from a libjpeg call further
    // down.
    if (setjmp(error->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The tables stream is read with require_image FALSE, so the tables it defines stay in cinfo
    // for the page data that follows.
    if (tablesSize > 0) {
        jpeg_mem_src(&cinfo, tables, static_cast<unsigned long>(tablesSize));
        jpeg_read_header(&cinfo, FALSE);
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(dataSize));
    jpeg_read_header(&cinfo, TRUE);
    size->width = static_cast<int>(cinfo.image_width);
    size->height = static_cast<int>(cinfo.image_height);
    size->components = cinfo.num_components;
    // Without a sink only the header is wanted, as ThumbFromJpegFile uses it to learn the size and
    // the component count.
    if (!sink) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // The TIFF's photometric value overrides the coded colour space that libjpeg would otherwise
    // guess from markers and the component count.
    if (coded != JCS_UNKNOWN) cinfo.jpeg_color_space = coded;
    cinfo.out_color_space = sink->components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denom);
    // The fast integer DCT and plain upsampling give up a little quality for speed, which a
    // thumbnail can afford.
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    // The canvas rows hold sink->components bytes a pixel, so a stream that decodes to another
    // count, such as four components where three were expected, is refused before any row is
    // copied.
    if (cinfo.output_components != sink->components) {
        std::snprintf(error->message, sizeof error->message, "unexpected JPEG colour layout");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The row buffer lives in libjpeg's image pool and goes away with jpeg_destroy_decompress, on
    // the longjmp path as well.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
        cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
    // Columns past the canvas's right edge are cut off. For example, canvas width 100, x0 96 and
    // output width 8 copy 4 columns.
    const int columns = std::min(static_cast<int>(cinfo.output_width), sink->width - sink->x0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // y is taken before jpeg_read_scanlines advances output_scanline.
        const int y = sink->y0 + static_cast<int>(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, row, 1);
        // Rows outside the canvas are still read from the stream and then dropped.
        if (y < 0 || y >= sink->height || columns <= 0) continue;
        std::memcpy(sink->bits + y * sink->stride + sink->x0 * sink->components, row[0],
                    static_cast<std::size_t>(columns * sink->components));
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The smallest of libjpeg's scales that keeps at least `side` pixels on the
// longer side.
int ScaleDenominator(int width, int height, int side) {
    // Example: a 2480 by 3508 page with side 200 gets 8, because 3508/8 rounds up to 439. With
    // side 500, 8 gives 439, which is too few, so 4 is taken (877).
    const int longer = std::max(width, height);
    for (int denom : {8, 4, 2}) {
        if ((longer + denom - 1) / denom >= side) return denom;
    }
    return 1;
}

QImage FitInto(const QImage& picture, int side) {
    // A picture already within side comes back unchanged; otherwise its longer side becomes
    // exactly side.
    if (picture.width() <= side && picture.height() <= side) return picture;
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

struct JpegChunk {
    const std::uint8_t* data;
    std::size_t size;
    int x0;  // in page pixels
    int y0;
};

// Decodes the chunks of one picture of width x height into one reduced
// picture. Throws ImagingError.
QImage DecodeJpegChunks(const std::vector<std::uint8_t>& tables,
                        const std::vector<JpegChunk>& chunks, int width, int height, int components,
                        J_COLOR_SPACE coded, int side) {
    const int denom = ScaleDenominator(width, height, side);
    // The canvas is the whole page at 1/denom, rounded up, the same rounding libjpeg uses for each
    // chunk's output size.
    QImage canvas((width + denom - 1) / denom, (height + denom - 1) / denom,
                  components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (canvas.isNull()) throw ImagingError(kImagBadFile, "out of memory");
    // White shows wherever no chunk lands.
    canvas.fill(Qt::white);
    for (const JpegChunk& chunk : chunks) {
        const JpegSink sink{canvas.bits(), canvas.bytesPerLine(), canvas.width(),  canvas.height(),
                            components,    chunk.x0 / denom,      chunk.y0 / denom};
        JpegSize size;
        JpegError error;
        if (!RunJpeg(tables.data(), tables.size(), chunk.data, chunk.size, denom, coded, &sink,
                     &size, &error)) {
            // One bad chunk fails the whole picture, which sends RenderThumbPage on to the general
            // decoder.
            throw ImagingError(kImagBadFile, std::string("JPEG data: ") + error.message);
        }
    }
    return FitInto(canvas, side);
}

QImage ThumbFromTiffJpeg(const imaging::EncodedPage& page, int side) {
    const int width = static_cast<int>(page.width);
    const int height = static_cast<int>(page.height);
    J_COLOR_SPACE coded = JCS_UNKNOWN;
    // Photometric values other than YCbCr and RGB are decoded as grey.
    switch (page.photometric) {
        case PHOTOMETRIC_YCBCR:
            coded = JCS_YCbCr;
            break;
        case PHOTOMETRIC_RGB:
            coded = JCS_RGB;
            break;
        default:
            coded = JCS_GRAYSCALE;
            break;
    }
    std::vector<JpegChunk> chunks;
    chunks.reserve(page.chunks.size());
    // Tiles are numbered row by row. A 2500-pixel-wide page with 512-pixel tiles has 5 across, so
    // chunk 7 sits at x0 1024 in the second row of tiles.
    const int across =
        page.tiled ? static_cast<int>((page.width + page.tileWidth - 1) / page.tileWidth) : 1;
    for (std::size_t i = 0; i < page.chunks.size(); ++i) {
        const int n = static_cast<int>(i);
        JpegChunk chunk{page.chunks[i].data(), page.chunks[i].size(), 0, 0};
        if (page.tiled) {
            chunk.x0 = (n % across) * static_cast<int>(page.tileWidth);
            chunk.y0 = (n / across) * static_cast<int>(page.tileLength);
        } else {
            // Strip n starts n strips down; with 64 rows a strip, strip 3 starts at row 192.
            chunk.y0 = n * static_cast<int>(std::min(page.rowsPerStrip, page.height));
        }
        chunks.push_back(chunk);
    }
    return DecodeJpegChunks(page.jpegTables, chunks, width, height, page.samplesPerPixel, coded,
                            side);
}

QImage ThumbFromJpegFile(const std::vector<std::uint8_t>& bytes, int side) {
    JpegSize size;
    JpegError error;
    // This first pass reads only the header, for the size and component count that the canvas
    // needs.
    if (!RunJpeg(nullptr, 0, bytes.data(), bytes.size(), 1, JCS_UNKNOWN, nullptr, &size, &error)) {
        throw ImagingError(kImagBadFile, std::string("JPEG data: ") + error.message);
    }
    // Only one- and three-component streams fit the grey and RGB canvases; other streams fail here
    // so that the caller can fall back.
    if (size.components != 1 && size.components != 3) {
        throw ImagingError(kImagBadFile, "JPEG colour layout not shown reduced");
    }
    const std::vector<JpegChunk> whole{{bytes.data(), bytes.size(), 0, 0}};
    return DecodeJpegChunks({}, whole, size.width, size.height, size.components, JCS_UNKNOWN, side);
}

// A working picture (1, 8 or 32 bits) reduced to fit `side` and copied out.
QImage ThumbFromPix(PixPtr pix, int side) {
    // The page is reduced only when it is larger than side; a smaller page keeps its size.
    const int longer = std::max(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
    if (longer > side) {
        pix = imaging::ReduceForScreen(pix.get(), static_cast<double>(side) / longer);
    }
    // Every depth other than 8 and 32 becomes 8-bit grey, so the copy below deals with just those
    // two.
    if (pixGetDepth(pix.get()) != 8 && pixGetDepth(pix.get()) != 32) {
        pix = imaging::TakePix(pixConvertTo8(pix.get(), 0), "cannot convert to grey");
    }
    const int width = pixGetWidth(pix.get());
    const int height = pixGetHeight(pix.get());
    const int wpl = pixGetWpl(pix.get());
    const bool grey = pixGetDepth(pix.get()) == 8;
    QImage out(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Each Leptonica line is wpl 32-bit words. GET_DATA_BYTE picks byte x in Leptonica's word
        // order, and the shifts take red, green and blue out of each 32-bit pixel.
        const l_uint32* line = pixGetData(pix.get()) + y * wpl;
        uchar* row = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (grey) {
                row[x] = static_cast<uchar>(GET_DATA_BYTE(line, x));
            } else {
                const l_uint32 pixel = line[x];
                row[3 * x] = static_cast<uchar>(pixel >> L_RED_SHIFT);
                row[3 * x + 1] = static_cast<uchar>(pixel >> L_GREEN_SHIFT);
                row[3 * x + 2] = static_cast<uchar>(pixel >> L_BLUE_SHIFT);
            }
        }
    }
    return out;
}

// The digest covers every tag that affects decoding, then the JPEG tables and the colour map, then
// each chunk with its size in front of it. The same bytes split into chunks differently therefore
// give different digests. The result is the raw SHA-1, not hex.
std::string Digest(const imaging::EncodedPage& e) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto add = [&hash](const void* data, std::size_t size) {
        hash.addData(QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    };
    const std::uint32_t tags[] = {e.width,
                                  e.height,
                                  e.bitsPerSample,
                                  e.samplesPerPixel,
                                  e.photometric,
                                  e.compression,
                                  e.planarConfig,
                                  e.fillOrder,
                                  e.orientation,
                                  e.predictor,
                                  e.t4Options,
                                  e.t6Options,
                                  e.tiled,
                                  e.rowsPerStrip,
                                  e.tileWidth,
                                  e.tileLength,
                                  e.ycbcrSubsampling[0],
                                  e.ycbcrSubsampling[1]};
    add(tags, sizeof tags);
    add(e.jpegTables.data(), e.jpegTables.size());
    add(e.colormap.data(), e.colormap.size() * sizeof(std::uint16_t));
    for (const auto& chunk : e.chunks) {
        const std::uint64_t size = chunk.size();
        add(&size, sizeof size);
        add(chunk.data(), chunk.size());
    }
    return hash.result().toStdString();
}

// The last TIFF a worker thread read, kept open while its file is unchanged:
// libtiff finds a page of an open file without walking its whole chain of
// pages again.
struct OpenTiff {
    std::string path;
    FileStamp stamp;
    std::optional<imaging::Tiff> tiff;
};

// There is one OpenTiff per thread, so pool workers never share a libtiff handle. The file is
// reopened whenever the path or the stamp differs from the last call. If Open throws, tiff is left
// empty and the next call opens the file again.
imaging::Tiff& TiffFor(const std::string& path, const FileStamp& stamp) {
    thread_local OpenTiff open;
    if (!open.tiff || open.path != path || !(open.stamp == stamp)) {
        open.tiff.reset();
        open.tiff.emplace(imaging::Tiff::Open(path, "r"));
        open.path = path;
        open.stamp = stamp;
    }
    return *open.tiff;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ThumbFileError("cannot open " + path);
    // The extra parentheses keep this line from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) throw ThumbFileError("cannot read " + path);
    return bytes;
}

}  // namespace

// Each part stays zero when it cannot be read, so a missing file stamps as {0, 0}. The time is a
// count of the file clock's own ticks and is only compared for equality.
FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    std::error_code ec;
    const auto changed = fs::last_write_time(path, ec);
    if (!ec) stamp.changed = changed.time_since_epoch().count();
    const auto size = fs::file_size(path, ec);
    if (!ec) stamp.size = size;
    return stamp;
}

ThumbPage ReadThumbPage(const std::string& path, int page) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        throw ThumbFileError("file not found: " + path);
    }
    ThumbPage result;
    result.path = path;
    result.page = page;
    // A non-TIFF file has page 1 only and is not opened here; RenderThumbPage reads it whole. Its
    // digest stays empty, so it is never found by content.
    if (!imaging::LooksLikeTiff(path)) {
        if (page != 1) {
            throw ImagingError(kImagBadPage,
                               "page " + std::to_string(page) + " does not exist in " + path);
        }
        return result;
    }
    result.tiff = true;
    imaging::Tiff* tiff = nullptr;
    // Failing to open the file becomes ThumbFileError; errors from ReadEncodedPage pass through
    // unchanged.
    try {
        tiff = &TiffFor(path, StampOf(path));
    } catch (const ImagingError& e) {
        throw ThumbFileError(e.what());
    }
    result.encoded = imaging::ReadEncodedPage(*tiff, page);
    result.digest = Digest(result.encoded);
    return result;
}

QImage RenderThumbPage(const ThumbPage& page, int side) {
    if (page.tiff) {
        const imaging::EncodedPage& e = page.encoded;
        // Only 8-bit, interleaved pages with one or three samples take the libjpeg path, matching
        // the grey and RGB canvases it writes.
        if (e.compression == COMPRESSION_JPEG && e.bitsPerSample == 8 &&
            e.planarConfig == PLANARCONFIG_CONTIG &&
            (e.samplesPerPixel == 1 || e.samplesPerPixel == 3)) {
            try {
                return ThumbFromTiffJpeg(e, side);
            } catch (const ImagingError&) {
                // libtiff's own JPEG decoding below may still read it.
            }
        }
        return ThumbFromPix(imaging::DecodePage(e), side);
    }
    const std::vector<std::uint8_t> bytes = ReadWholeFile(page.path);
    // A file that starts with the JPEG start-of-image marker followed by another marker byte is
    // tried at reduced scale first.
    if (bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        try {
            return ThumbFromJpegFile(bytes, side);
        } catch (const ImagingError&) {
            // The general reader below may still read it (CMYK, for one).
        }
    }
    try {
        // This file has only one page, so any failure of the general reader is reported as a file
        // error.
        return ThumbFromPix(imaging::DecodePageForScreen(page.path, 1), side);
    } catch (const ImagingError& e) {
        throw ThumbFileError(e.what());
    }
}

}  // namespace quire::viewing
