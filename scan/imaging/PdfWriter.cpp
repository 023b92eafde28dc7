/*
 * Builds PDF documents with one image per page. Each page arrives as a PdfImage made in one of
 * three ways: from TIFF page data held in memory (PdfImageFromPage), from a strip still stored in
 * a file and copied at write time (PdfImageFromStoredPage), or by encoding a picture
 * (PdfImageFromPix). PdfBuilder collects the pages either in NewPdf or in a PdfAppender. NewPdf
 * writes a new file object by object, with an optional invisible text layer and archival metadata.
 * The PdfAppender, taken from the qpdf plugin library, is used when the builder starts from an
 * existing PDF. Write sends either kind to an AtomicFile and commits it only after the whole
 * document is written.
 */
#include "scan/imaging/PdfWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string_view>

#include "barcode/PluginLibrary.h"
#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/PdfAppendPlugin.h"
#include "scan/imaging/RawTiff.h"

namespace quire::imaging {

namespace {

// A JPEG-in-TIFF strip may leave its tables to the page's JPEGTABLES; a PDF
// wants one stream: the tables without their end marker, then the strip
// without its start marker.
bool SplicesTables(const EncodedPage& page, std::uint64_t stripSize) {
    // Tables shorter than 4 bytes cannot hold both markers, and a strip shorter than 2 bytes has
    // no start marker to drop. Either way the strip goes in unchanged.
    return page.jpegTables.size() >= 4 && stripSize >= 2;
}

std::vector<std::uint8_t> TablesHead(const EncodedPage& page) {
    return {page.jpegTables.begin(), page.jpegTables.end() - 2};
}

float Resolution(l_int32 value) { return value > 0 ? static_cast<float>(value) : 0.f; }

// Everything but the data of a page that can go in unchanged, given its
// number of strips or tiles.
std::optional<PdfImage> DescribePage(const EncodedPage& page, std::size_t chunks) {
    // Only a single contiguous strip in top-left orientation, without extra samples, can be handed
    // to a PDF reader as one image stream. Anything else gets no description.
    if (page.tiled || chunks != 1 || page.planarConfig != PLANARCONFIG_CONTIG ||
        page.orientation != ORIENTATION_TOPLEFT || !page.extraSamples.empty()) {
        return std::nullopt;
    }
    // Resolutions become dots per inch. A centimetre value is multiplied by 2.54, so 118.11 per cm
    // gives 300 dpi. No unit gives 0, which LayoutOf treats as 72 dpi. Inch, and any other unit
    // value, is kept as it is.
    const float toInch = page.resolutionUnit == RESUNIT_CENTIMETER ? 2.54f
                         : page.resolutionUnit == RESUNIT_NONE     ? 0.f
                                                                   : 1.f;
    PdfImage image;
    image.width = static_cast<int>(page.width);
    image.height = static_cast<int>(page.height);
    image.xResolution = page.xResolution * toInch;
    image.yResolution = page.yResolution * toInch;
    // Group 4 data goes in as it stands only in MSB-first bit order; every other bit order is
    // refused.
    if (page.compression == COMPRESSION_CCITTFAX4 && page.bitsPerSample == 1 &&
        page.samplesPerPixel == 1 && page.fillOrder == FILLORDER_MSB2LSB &&
        (page.photometric == PHOTOMETRIC_MINISWHITE ||
         page.photometric == PHOTOMETRIC_MINISBLACK)) {
        image.bitsPerComponent = 1;
        image.filter = "CCITTFaxDecode";
        // The code's runs are white and black; a min-is-black page calls its
        // white runs black.
        image.invert = page.photometric == PHOTOMETRIC_MINISBLACK;
        return image;
    }
    // JPEG pages need 8-bit samples. Three-sample YCbCr or RGB pages become colour, and rgbJpeg
    // marks the streams whose channels are not YCbCr. A min-is-white grey page is inverted through
    // /Decode. Any other layout is refused.
    if (page.compression == COMPRESSION_JPEG && page.bitsPerSample == 8) {
        if (page.samplesPerPixel == 3 &&
            (page.photometric == PHOTOMETRIC_YCBCR || page.photometric == PHOTOMETRIC_RGB)) {
            image.colour = true;
            image.rgbJpeg = page.photometric == PHOTOMETRIC_RGB;
        } else if (page.samplesPerPixel == 1 && (page.photometric == PHOTOMETRIC_MINISBLACK ||
                                                 page.photometric == PHOTOMETRIC_MINISWHITE)) {
            image.invert = page.photometric == PHOTOMETRIC_MINISWHITE;
        } else {
            return std::nullopt;
        }
        image.filter = "DCTDecode";
        return image;
    }
    return std::nullopt;
}

}  // namespace

// The TESSDATA_PREFIX directory is used only when it actually holds pdf.ttf. Otherwise the fixed
// path is returned unchecked, and a missing file fails when NewPdf::Write reads it.
std::filesystem::path TextLayerFont() {
    // The glyphless font that Tesseract's library ships for the same use.
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    if (prefix && *prefix && std::filesystem::exists(std::filesystem::path(prefix) / "pdf.ttf")) {
        return std::filesystem::path(prefix) / "pdf.ttf";
    }
    return "/usr/share/tesseract-ocr/5/tessdata/pdf.ttf";
}

std::optional<PdfImage> PdfImageFromPage(const EncodedPage& page) {
    auto image = DescribePage(page, page.chunks.size());
    if (!image) return image;
    // DescribePage accepts only pages of exactly one chunk, so front() is the whole strip.
    const auto& strip = page.chunks.front();
    if (image->filter == "DCTDecode" && SplicesTables(page, strip.size())) {
        image->data = TablesHead(page);
        image->data.insert(image->data.end(), strip.begin() + 2, strip.end());
    } else {
        image->data = strip;
    }
    return image;
}

std::optional<PdfImage> PdfImageFromStoredPage(const EncodedPage& page,
                                               const std::filesystem::path& file) {
    // Only the spliced tables are held in memory. The strip stays in its file and is referenced by
    // offset and size, moved past the 2-byte start marker when it is spliced.
    auto image = DescribePage(page, page.spans.size());
    if (!image) return image;
    const ChunkSpan strip = page.spans.front();
    if (image->filter == "DCTDecode" && SplicesTables(page, strip.size)) {
        image->data = TablesHead(page);
        image->tail = PdfImage::FileBytes{file, strip.offset + 2, strip.size - 2};
    } else {
        image->tail = PdfImage::FileBytes{file, strip.offset, strip.size};
    }
    return image;
}

PdfImage PdfImageFromPix(PIX* pix, ImageCompression compression, int luminanceFactor,
                         int chrominanceFactor) {
    const int depth = pixGetDepth(pix);
    // Factors 0 are passed because Group 4 uses none. If the encoded page cannot be described, and
    // whenever Group 4 is asked of a deeper picture, the branch below JPEG-encodes the page
    // instead.
    if (compression == ImageCompression::Group4 && depth == 1) {
        auto image = PdfImageFromPage(EncodeTiffPage(pix, compression, 0, 0));
        if (image) return *image;
    }
    PdfImage image;
    image.width = pixGetWidth(pix);
    image.height = pixGetHeight(pix);
    image.xResolution = Resolution(pixGetXRes(pix));
    image.yResolution = Resolution(pixGetYRes(pix));
    image.colour = depth == 32;
    if (compression == ImageCompression::Jpeg || (compression == ImageCompression::Group4)) {
        image.filter = "DCTDecode";
        image.data = EncodeJpeg(pix, luminanceFactor, chrominanceFactor);
        return image;
    }
    // Uncompressed samples are packed into rows without padding and deflated only when written.
    // 1-bit pages are inverted because Leptonica's set bit is ink, while in DeviceGray 1 is white.
    image.bitsPerComponent = depth == 1 ? 1 : 8;
    image.invert = depth == 1;  // our 1 is ink
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth == 32 ? 3 : 1);
    image.data.resize(rowBytes * static_cast<std::size_t>(image.height));
    PixPtr swapped;
    // The byte-swapped copy puts each word's bytes in pixel order, as in EncodeTiffPage.
    if (depth == 1) swapped = TakePix(pixEndianByteSwapNew(pix), "out of memory");
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* dst = image.data.data() + static_cast<std::size_t>(y) * rowBytes;
        if (depth == 1) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(pixGetData(swapped.get()) +
                                                                    y * pixGetWpl(swapped.get()));
            std::memcpy(dst, src, rowBytes);
            continue;
        }
        const l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
        for (std::size_t x = 0; x < width; ++x) {
            if (depth == 8) {
                dst[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
            } else {
                dst[3 * x] = static_cast<std::uint8_t>(line[x] >> 24);
                dst[3 * x + 1] = static_cast<std::uint8_t>(line[x] >> 16);
                dst[3 * x + 2] = static_cast<std::uint8_t>(line[x] >> 8);
            }
        }
    }
    return image;
}

namespace {

// A number as a PDF writes it: at most four decimals, no trailing zeros.
std::string Number(double value) {
    // 2.5 prints as "2.5000" and becomes "2.5". 3 becomes "3." and then "3". Rounding -0.00001
    // gives "-0.0000", which becomes "-0" and is then written "0".
    char text[48];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string number = text;
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
    if (number == "-0") number = "0";
    return number;
}

// The open files that stored pages are copied from, each opened once.
class SourceFiles {
  public:
    SourceFiles() = default;
    // Copying is deleted, because each descriptor must be closed exactly once, by the destructor.
    SourceFiles(const SourceFiles&) = delete;
    SourceFiles& operator=(const SourceFiles&) = delete;
    ~SourceFiles() {
        for (const auto& [path, fd] : open_) ::close(fd);
    }

    int Open(const std::filesystem::path& file) {
        if (auto found = open_.find(file); found != open_.end()) return found->second;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw ImagingError(kImagBadFile,
                               "cannot open " + file.string() + ": " + std::strerror(errno));
        }
        open_.emplace(file, fd);
        return fd;
    }

  private:
    std::map<std::filesystem::path, int> open_;
};

// The document file being written: text and small data gathered in a
// buffer, page data copied from its source file by the kernel.
class PdfOutput {
  public:
    explicit PdfOutput(AtomicFile& file) : file_(file) { buffer_.reserve(kBuffer); }

    // Every object's offset in the cross-reference table comes from here, so every byte of the
    // document must pass through Put or Copy.
    std::uint64_t Offset() const { return written_ + buffer_.size(); }

    void Put(std::string_view text) { Put(text.data(), text.size()); }
    void Put(const void* data, std::size_t size) {
        // Say 200 KiB is buffered and 100 KiB is put: 300 exceeds 256, so the buffer is flushed
        // first and the 100 KiB is then buffered. A piece of 256 KiB or more is written directly.
        if (buffer_.size() + size > kBuffer) Flush();
        if (size >= kBuffer) {
            file_.Write(data, size);
            written_ += size;
            return;
        }
        buffer_.append(static_cast<const char*>(data), size);
    }

    // `size` bytes from `offset` of the open file `from`.
    void Copy(int from, std::uint64_t offset, std::uint64_t size,
              const std::filesystem::path& name) {
        // Flushing first keeps the copied bytes after the text already buffered, in file order.
        Flush();
        auto at = static_cast<off_t>(offset);
        std::uint64_t left = size;
        // copy_file_range advances `at` itself and writes at the target's current position. Once
        // it fails with one of the errors listed below, copyInKernel_ stays false for the rest of
        // the document. The remaining bytes then go through pread, starting where the kernel
        // stopped.
        while (left > 0 && copyInKernel_) {
            const ssize_t n = ::copy_file_range(from, &at, file_.fd(), nullptr,
                                                static_cast<std::size_t>(left), 0);
            if (n > 0) {
                left -= static_cast<std::uint64_t>(n);
                continue;
            }
            // 0 before `size` bytes have been copied means the source file is shorter than its
            // stored span.
            if (n == 0) EndsEarly(name);
            if (errno == EINTR) continue;
            // Files on different file systems, or a kernel or file system
            // without the call: the bytes pass through this process.
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
                throw ImagingError(kImagWriteFailed, "cannot copy " + name.string() + " into " +
                                                         file_.path().string() + ": " +
                                                         std::strerror(errno));
            }
            copyInKernel_ = false;
        }
        std::vector<char> block;
        while (left > 0) {
            block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kBuffer)));
            const ssize_t n = ::pread(from, block.data(), block.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                throw ImagingError(kImagBadFile,
                                   "cannot read " + name.string() + ": " + std::strerror(errno));
            }
            if (n == 0) EndsEarly(name);
            file_.Write(block.data(), static_cast<std::size_t>(n));
            at += n;
            left -= static_cast<std::uint64_t>(n);
        }
        // The bytes bypassed the buffer, so written_ counts them here, whichever path moved them.
        written_ += size;
    }

    void Flush() {
        if (buffer_.empty()) return;
        file_.Write(buffer_.data(), buffer_.size());
        written_ += buffer_.size();
        buffer_.clear();
    }

  private:
    static constexpr std::size_t kBuffer = 256 << 10;

    [[noreturn]] static void EndsEarly(const std::filesystem::path& name) {
        throw ImagingError(kImagBadFile, "cannot read " + name.string() + ": the file ends early");
    }

    AtomicFile& file_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    bool copyInKernel_ = true;
};

// A stored tail is read into memory after the held bytes, and both are compressed in one compress2
// call. compressBound leaves room for the worst case, and the vector is cut to the size zlib
// reports.
std::vector<std::uint8_t> Deflated(const PdfImage& image, SourceFiles& files) {
    std::vector<std::uint8_t> joined;
    if (image.tail) {
        joined = image.data;
        const std::size_t at = joined.size();
        joined.resize(at + image.tail->size);
        ReadExactly(files.Open(image.tail->file), joined.data() + at, image.tail->size,
                    image.tail->offset, image.tail->file);
    }
    const std::vector<std::uint8_t>& plain = image.tail ? joined : image.data;
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw ImagingError(kImagInternal, "cannot deflate a page's samples");
    }
    packed.resize(size);
    return packed;
}

// The image's dictionary, without its length.
std::string ImageDictionary(const PdfImage& image) {
    // The caller appends /Length and the closing ">>". The keys match those the appender sets.
    const std::string width = std::to_string(image.width);
    const std::string height = std::to_string(image.height);
    std::string dict = "<< /Type /XObject /Subtype /Image /Width " + width + " /Height " + height +
                       " /BitsPerComponent " + std::to_string(image.bitsPerComponent) +
                       (image.colour ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray");
    if (image.invert) dict += " /Decode [ 1 0 ]";
    if (image.filter == "CCITTFaxDecode") {
        dict += " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + width + " /Rows " +
                height + " >>";
    } else if (image.filter == "DCTDecode") {
        dict += " /Filter /DCTDecode";
        if (image.rgbJpeg) dict += " /DecodeParms << /ColorTransform 0 >>";
    } else {
        dict += " /Filter /FlateDecode";
    }
    return dict;
}

// A new document's file identifier: any sixteen bytes that another
// document is unlikely to have.
std::string FileIdentifier() {
    std::random_device random;
    std::string hex;
    // Four random 32-bit words of 8 hex digits each make 32 digits, which is sixteen bytes.
    for (int k = 0; k < 4; ++k) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
        hex += word;
    }
    return "<" + hex + ">";
}

std::vector<std::uint8_t> Deflate(const void* data, std::size_t size) {
    // The same compressBound and resize steps as Deflated, for data already in memory.
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, static_cast<const Bytef*>(data),
                  static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw ImagingError(kImagInternal, "cannot deflate a stream");
    }
    packed.resize(packedSize);
    return packed;
}

std::string ReadWholeFile(const std::filesystem::path& path, const char* what) {
    // Reads to the end in 16 KiB blocks, so an empty file yields an empty string. errno is saved
    // before close because close may change it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ImagingError(kImagBadFile, std::string("cannot open ") + what + " " + path.string() +
                                             ": " + std::strerror(errno));
    }
    std::string bytes;
    char block[16384];
    while (true) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            if (n < 0) {
                throw ImagingError(kImagBadFile, std::string("cannot read ") + what + " " +
                                                     path.string() + ": " + std::strerror(error));
            }
            return bytes;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

// The code units of the text in UTF-16, each as four hexadecimal digits: the
// text layer's codes, which its font maps one to one to Unicode. Characters
// beyond the basic plane and malformed bytes are left out.
std::string Utf16Hex(std::string_view utf8) {
    std::string hex;
    std::size_t k = 0;
    while (k < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[k]);
        // "é" (C3 A9) has a lead byte of length 2. The lead keeps 0x7f >> 2 = 0x1f of its bits,
        // giving 0x03, and (0x03 << 6) | 0x29 = 0xE9 is written as "00E9". A byte that starts no
        // sequence, or a sequence cut short by the end of the text, is skipped one byte at a time.
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || k + static_cast<std::size_t>(length) > utf8.size()) {
            ++k;
            continue;
        }
        std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
        bool valid = true;
        for (int n = 1; n < length; ++n) {
            const auto next = static_cast<unsigned char>(utf8[k + static_cast<std::size_t>(n)]);
            valid = valid && (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        // A bad continuation byte advances by one, so the byte after the lead is tried as a new
        // lead. Four-byte characters are decoded in full and then dropped, as are surrogates and
        // control codes below 0x20.
        k += valid ? static_cast<std::size_t>(length) : 1;
        if (!valid || code > 0xffff || (code >= 0xd800 && code <= 0xdfff) || code < 0x20) continue;
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(code));
        hex += unit;
    }
    return hex;
}

// The content that sets a page's words invisibly (render mode 3) over the
// page, each word stretched across its box: its height is the font size,
// its baseline the box's bottom, and the glyphless font's advance (half the
// size) scaled to fill the box's width.
std::string TextLayerContent(const PdfImage& image, const PdfPageLayout& layout) {
    // These are points per pixel. A 200 × 40 pixel word box at 300 dpi is 48 × 9.6 points. With 5
    // characters the font's natural width is 5 × 0.5 × 9.6 = 24 points, so Tz stretches it to 200
    // percent. The baseline y is measured from the page's bottom edge, because PDF's origin is at
    // the bottom left.
    const double sx = layout.width / image.width;
    const double sy = layout.height / image.height;
    std::string content = "BT 3 Tr\n";
    bool any = false;
    for (const PdfWord& word : image.words) {
        const std::string hex = Utf16Hex(word.text);
        const double width = (word.right - word.left) * sx;
        const double size = (word.bottom - word.top) * sy;
        if (hex.empty() || width <= 0 || size <= 0) continue;
        const double glyphs = static_cast<double>(hex.size() / 4);
        const double scale = 100.0 * width / (glyphs * 0.5 * size);
        content += "/F0 " + Number(size) + " Tf " + Number(scale) + " Tz 1 0 0 1 " +
                   Number(word.left * sx) + " " + Number(layout.height - word.bottom * sy) +
                   " Tm <" + hex + "> Tj\n";
        any = true;
    }
    // An empty result means the page gets no text stream. Write numbers and links text objects
    // only for pages whose result is not empty.
    if (!any) return {};
    return content + "ET";
}

// The identity map of two-byte codes to Unicode, in ranges that differ only
// in their last byte.
std::string IdentityToUnicode() {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::string> ranges;
    // 256 high bytes minus the 8 surrogate ones (D8..DF) give 248 ranges, written in blocks of
    // 100, 100 and 48.
    for (unsigned high = 0; high < 256; ++high) {
        if (high >= 0xd8 && high <= 0xdf) continue;
        char line[40];
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
        ranges.push_back(line);
    }
    // At most a hundred ranges a block.
    for (std::size_t k = 0; k < ranges.size(); k += 100) {
        const std::size_t n = std::min<std::size_t>(100, ranges.size() - k);
        cmap += std::to_string(n) + " beginbfrange\n";
        for (std::size_t r = k; r < k + n; ++r) cmap += ranges[r];
        cmap += "endbfrange\n";
    }
    return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
}

// A date as the document information and as the metadata write it.
struct Dates {
    std::string info;  // D:20261215230000Z
    std::string xmp;   // 2026-12-15T23:00:00Z
};

Dates Now() {
    // Both strings come from one UTC instant, so the information and the metadata carry the same
    // time.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char info[32], xmp[32];
    std::strftime(info, sizeof info, "D:%Y%m%d%H%M%S+00'00'", &utc);
    std::strftime(xmp, sizeof xmp, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return {info, xmp};
}

std::string XmlEscaped(const std::string& text) {
    // Escapes the characters that would end element text or a quoted attribute in the metadata.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Text as a PDF text string: UTF-16 with its byte order mark.
std::string PdfTextString(const std::string& utf8) { return "<FEFF" + Utf16Hex(utf8) + ">"; }

constexpr const char* kProducer = "Folioria";

// The pdfaid entries declare the file PDF/A-2B. The title is XML-escaped, and creation and
// modification share one date.
std::string ArchivalMetadata(const std::string& title, const Dates& dates) {
    return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n") +
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\"\n"
           " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
           " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
           "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           XmlEscaped(title) +
           "</rdf:li></rdf:Alt></dc:title>\n"
           "<xmp:CreatorTool>" +
           kProducer + "</xmp:CreatorTool>\n<xmp:CreateDate>" + dates.xmp +
           "</xmp:CreateDate>\n<xmp:ModifyDate>" + dates.xmp + "</xmp:ModifyDate>\n" +
           "<pdf:Producer>" + kProducer + "</pdf:Producer>\n" +
           "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// A new document, written straight from its pages: the catalog, one page
// tree, and per page its image, its page object and (shared by pages of
// one size) the content that draws the image. Stored page data is copied
// from its file as it stands.
// The text of the title as the document information keeps it (Utf16Hex),
// so that the metadata says the same.
std::string KeptText(const std::string& utf8) {
    // Round-tripping through Utf16Hex drops whatever the information string drops, such as a
    // character beyond the basic plane. The title in the metadata then reads the same as the
    // /Title entry.
    const std::string hex = Utf16Hex(utf8);
    std::string out;
    for (std::size_t k = 0; k + 4 <= hex.size(); k += 4) {
        const auto code = static_cast<std::uint32_t>(std::stoul(hex.substr(k, 4), nullptr, 16));
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return out;
}

// Pages are held until Write. The words are attached to the most recent page, and words given
// before the first page are dropped.
class NewPdf {
  public:
    void AddPage(PdfImage image) { pages_.push_back(std::move(image)); }
    void AddWords(std::vector<PdfWord> words) {
        // Words replace any given earlier for the same page.
        if (!pages_.empty()) pages_.back().words = std::move(words);
    }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    void SetArchival(const std::string& title) {
        archival_ = true;
        title_ = KeptText(title);
    }
    void Write(AtomicFile& file);

  private:
    std::vector<PdfImage> pages_;
    bool archival_ = false;
    std::string title_;
};

void NewPdf::Write(AtomicFile& file) {
    // Object numbers in file order: 1 the catalog, 2 the page tree, then
    // page after page its content (where the first of its size), its image,
    // its text (where it has words) and the page itself; then the text
    // layer's font and the archival document's information, metadata and
    // colour profile.
    struct Numbers {
        int content, image, text, page;
        bool firstOfContent;
    };
    std::vector<PdfPageLayout> layouts;
    std::vector<std::string> texts;
    std::vector<Numbers> numbers;
    layouts.reserve(pages_.size());
    texts.reserve(pages_.size());
    numbers.reserve(pages_.size());
    std::map<std::string, int> contents;
    // For example, take two pages of one size without words. Page 1 gets content 3, image 4 and
    // page 5. Page 2 reuses content 3 and gets image 6 and page 7. next ends at 8, which becomes
    // the trailer's /Size. A page with words takes one more number, for its text, between its
    // image and its page.
    int next = 3;
    for (const PdfImage& image : pages_) {
        layouts.push_back(LayoutOf(image));
        texts.push_back(TextLayerContent(image, layouts.back()));
        auto [shared, added] = contents.try_emplace(layouts.back().content, next);
        if (added) ++next;
        const int text = texts.back().empty() ? 0 : next + 1;
        numbers.push_back({shared->second, next, text, text ? next + 2 : next + 1, added});
        next += text ? 3 : 2;
    }
    const bool anyText =
        std::any_of(texts.begin(), texts.end(), [](const auto& t) { return !t.empty(); });
    // Type0 font, its CID font, descriptor, font file, CID to glyph map and
    // Unicode map.
    const int font = anyText ? next : 0;
    if (anyText) next += 6;
    const int info = archival_ ? next : 0;
    const int metadata = archival_ ? next + 1 : 0;
    const int profile = archival_ ? next + 2 : 0;
    if (archival_) next += 3;
    // Read before anything is written: a missing file fails the export at
    // once.
    const std::string fontFile = anyText ? ReadWholeFile(TextLayerFont(), "the font") : "";
    const std::string iccProfile =
        archival_ ? ReadWholeFile(kSrgbProfile, "the colour profile") : "";

    SourceFiles files;
    PdfOutput out(file);
    // Indexed by object number. Entry 0 stays unused because object 0 is the free head of the
    // table.
    std::vector<std::uint64_t> offsets(static_cast<std::size_t>(next), 0);
    auto begin = [&](int number) {
        offsets[static_cast<std::size_t>(number)] = out.Offset();
        out.Put(std::to_string(number) + " 0 obj\n");
    };
    // Writes an object whose stream data is exactly `data`, with the dictionary's /Length set from
    // the data's size.
    auto stream = [&](int number, const std::string& dict, const std::vector<std::uint8_t>& data) {
        begin(number);
        out.Put("<< " + dict + (dict.empty() ? "" : " ") + "/Length " +
                std::to_string(data.size()) + " >>\nstream\n");
        out.Put(data.data(), data.size());
        out.Put("\nendstream\nendobj\n");
    };
    auto deflated = [&](int number, const std::string& dict, const std::string& data) {
        stream(number, dict + (dict.empty() ? "" : " ") + "/Filter /FlateDecode",
               Deflate(data.data(), data.size()));
    };
    // Archival documents declare version 1.7, and others 1.3.
    out.Put(archival_ ? "%PDF-1.7\n%\xbf\xf7\xa2\xfe\n" : "%PDF-1.3\n%\xbf\xf7\xa2\xfe\n");
    begin(1);
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (archival_) {
        // The output intent points at the profile stream, and /Metadata at the XMP stream; both
        // are written near the end under the numbers reserved above.
        catalog += " /Metadata " + std::to_string(metadata) +
                   " 0 R /OutputIntents [ << /Type /OutputIntent /S /GTS_PDFA1"
                   " /OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1)"
                   " /DestOutputProfile " +
                   std::to_string(profile) + " 0 R >> ]";
    }
    out.Put(catalog + " >>\nendobj\n");
    begin(2);
    std::string kids = "<< /Type /Pages /Count " + std::to_string(pages_.size()) + " /Kids [";
    for (const Numbers& n : numbers) kids += " " + std::to_string(n.page) + " 0 R";
    out.Put(kids + " ] >>\nendobj\n");

    for (std::size_t k = 0; k < pages_.size(); ++k) {
        const PdfImage& image = pages_[k];
        const Numbers& n = numbers[k];
        const PdfPageLayout& layout = layouts[k];
        // Only the first page of each size writes the shared content stream; the others refer to
        // its number.
        if (n.firstOfContent) {
            begin(n.content);
            out.Put("<< /Length " + std::to_string(layout.content.size()) + " >>\nstream\n" +
                    layout.content + "\nendstream\nendobj\n");
        }
        begin(n.image);
        // Plain samples must be deflated before their /Length is known. A filtered stream's length
        // is the held bytes plus the tail's size, so its tail can be copied straight from the file
        // after the dictionary.
        if (image.filter.empty()) {
            const std::vector<std::uint8_t> packed = Deflated(image, files);
            out.Put(ImageDictionary(image) + " /Length " + std::to_string(packed.size()) +
                    " >>\nstream\n");
            out.Put(packed.data(), packed.size());
        } else {
            const std::uint64_t length = image.data.size() + (image.tail ? image.tail->size : 0);
            out.Put(ImageDictionary(image) + " /Length " + std::to_string(length) +
                    " >>\nstream\n");
            out.Put(image.data.data(), image.data.size());
            if (image.tail) {
                out.Copy(files.Open(image.tail->file), image.tail->offset, image.tail->size,
                         image.tail->file);
            }
        }
        out.Put("\nendstream\nendobj\n");
        // Written between the image and the page, matching the numbering order.
        if (n.text) deflated(n.text, "", texts[k]);
        begin(n.page);
        std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + Number(layout.width) +
                           " " + Number(layout.height) + " ] /Resources << /XObject << /Im0 " +
                           std::to_string(n.image) + " 0 R >>";
        // A page with words draws the image content first and its text second, and names the
        // shared font as /F0.
        if (n.text) {
            page += " /Font << /F0 " + std::to_string(font) + " 0 R >> >> /Contents [ " +
                    std::to_string(n.content) + " 0 R " + std::to_string(n.text) + " 0 R ]";
        } else {
            page += " >> /Contents " + std::to_string(n.content) + " 0 R";
        }
        out.Put(page + " >>\nendobj\n");
    }

    if (anyText) {
        const std::string ref = " 0 R";
        begin(font);
        out.Put(
            "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H"
            " /DescendantFonts [ " +
            std::to_string(font + 1) + ref + " ] /ToUnicode " + std::to_string(font + 5) + ref +
            " >>\nendobj\n");
        // Every code draws the font's one empty glyph, half an em wide.
        begin(font + 1);
        out.Put(
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont"
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /FontDescriptor " +
            std::to_string(font + 2) + ref + " /DW 500 /CIDToGIDMap " + std::to_string(font + 4) +
            ref + " >>\nendobj\n");
        begin(font + 2);
        out.Put(
            "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5"
            " /FontBBox [ 0 0 500 1000 ] /ItalicAngle 0 /Ascent 1000 /Descent 0"
            " /CapHeight 1000 /StemV 80 /FontFile2 " +
            std::to_string(font + 3) + ref + " >>\nendobj\n");
        // /Length1 is the font file's size before deflating.
        deflated(font + 3, "/Length1 " + std::to_string(fontFile.size()), fontFile);
        // The map takes two big-endian bytes per code for 65536 codes. Setting every odd byte to 1
        // maps every code to glyph 1.
        std::string glyphs(2 * 65536, '\0');
        for (std::size_t k = 1; k < glyphs.size(); k += 2) glyphs[k] = 1;
        deflated(font + 4, "", glyphs);
        deflated(font + 5, "", IdentityToUnicode());
    }
    if (archival_) {
        const Dates dates = Now();
        begin(info);
        out.Put("<< /Title " + PdfTextString(title_) + " /Creator (" + kProducer + ") /Producer (" +
                kProducer + ") /CreationDate (" + dates.info + ") /ModDate (" + dates.info +
                ") >>\nendobj\n");
        const std::string xmp = ArchivalMetadata(title_, dates);
        stream(metadata, "/Type /Metadata /Subtype /XML",
               std::vector<std::uint8_t>(xmp.begin(), xmp.end()));
        // /N 3 declares a three-component (RGB) profile.
        deflated(profile, "/N 3", iccProfile);
    }

    // The xref offset is taken before the table is put, so startxref points at the word "xref".
    // Each entry is exactly 20 bytes, the trailing space and newline included.
    const std::uint64_t xref = out.Offset();
    std::string table = "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
    char entry[32];
    for (int number = 1; number < next; ++number) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offsets[static_cast<std::size_t>(number)]));
        table += entry;
    }
    // A new document uses the same identifier for both halves of /ID.
    const std::string id = FileIdentifier();
    table += "trailer << /Size " + std::to_string(next) + " /Root 1 0 R" +
             (archival_ ? " /Info " + std::to_string(info) + " 0 R" : std::string()) + " /ID [ " +
             id + " " + id + " ] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    out.Put(table);
    out.Flush();
}

}  // namespace

struct PdfBuilder::Impl {
    NewPdf fresh;
    std::unique_ptr<PdfAppender> appender;  // set when starting from a file
};

PdfBuilder::PdfBuilder(const std::filesystem::path& existing) : impl_(std::make_unique<Impl>()) {
    // An empty or absent path starts a new document. An existing file loads the plugin library and
    // opens the file through its entry point, which throws when the file is no PDF.
    if (existing.empty() || !std::filesystem::exists(existing)) return;
    auto* open = reinterpret_cast<OpenPdfAppenderFunction*>(
        PluginEntry(kPdfAppendLibrary, kOpenPdfAppender));
    impl_->appender.reset(open(existing.c_str()));
}

PdfBuilder::~PdfBuilder() = default;

int PdfBuilder::PageCount() const {
    return impl_->appender ? impl_->appender->PageCount() : impl_->fresh.PageCount();
}

void PdfBuilder::SetArchival(const std::string& title) {
    if (impl_->appender) {
        throw ImagingError(kImagInternal, "pages added to an existing PDF cannot make it archival");
    }
    impl_->fresh.SetArchival(title);
}

void PdfBuilder::AddWords(std::vector<PdfWord> words) {
    // With an appender the words are dropped, and pages added to an existing PDF get no text
    // layer.
    if (!impl_->appender) impl_->fresh.AddWords(std::move(words));
}

void PdfBuilder::AddPage(PdfImage image) {
    if (impl_->appender) {
        impl_->appender->AddPage(std::move(image));
    } else {
        impl_->fresh.AddPage(std::move(image));
    }
}

void PdfBuilder::Write(const std::filesystem::path& target) {
    // A PDF is always made from documents, which stay as they are.
    AtomicFile file(target, AtomicFile::Flush::WhenReplacing);
    try {
        if (impl_->appender) {
            impl_->appender->Write(file.fd(), file.path().string());
        } else {
            impl_->fresh.Write(file);
        }
    } catch (const ImagingError&) {
        throw;
    } catch (const std::exception& e) {
        // What a page's data reader threw, wrapped by qpdf, or qpdf's own
        // failure.
        throw ImagingError(kImagWriteFailed, "cannot write " + target.string() + ": " + e.what());
    }
    // Reached only when the whole document was written without an exception.
    file.Commit();
}

}  // namespace quire::imaging
