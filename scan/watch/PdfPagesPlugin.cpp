// libquirepdfpages.so: the pages of a PDF file as images, through qpdf (the
// file's structure and its images' encoded bytes) and poppler (drawing the
// pages that are more than one image).

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "scan/watch/PdfPages.h"

namespace quire::watch {
namespace {

// Fallback drawing resolution, used when a page has no images, a media box of zero width, or a
// largest image whose resolution falls outside 50 to 1200.
constexpr double kDefaultDpi = 200;

// The one filter of a stream, or empty when it has none or a chain.
std::string OnlyFilter(QPDFObjectHandle dict) {
    // A name, or a one-item array holding a name, gives that name. A chain of two or more filters
    // gives the empty string, which EncodedImage then turns away like any other filter it does not
    // handle.
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    return filter.isName() ? filter.getName() : std::string();
}

// Unwraps a one-item /DecodeParms array the same way as OnlyFilter. The result may be null or not
// a dictionary; IntOf and BoolOf then fall back.
QPDFObjectHandle OnlyParms(QPDFObjectHandle dict) {
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
    return parms;
}

// A handle that is not a dictionary, such as the null from a missing /DecodeParms, gives
// `fallback`, and so does a value that is present but not an integer.
int IntOf(QPDFObjectHandle dict, const char* key, int fallback) {
    QPDFObjectHandle v = dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
    return v.isInteger() ? v.getIntValueAsInt() : fallback;
}

// An absent key, a non-dictionary handle or a value that is not a boolean all count as false.
bool BoolOf(QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle v = dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
    return v.isBool() && v.getBoolValue();
}

// A /Decode array that swaps the two values of a one-component image.
bool InvertedDecode(QPDFObjectHandle dict) {
    // Only the first pair is compared: [1 0] gives true and [0 1] gives false. An array with fewer
    // than two items does not count as swapped.
    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (!decode.isArray() || decode.getArrayNItems() < 2) return false;
    return decode.getArrayItem(0).getNumericValue() > decode.getArrayItem(1).getNumericValue();
}

// What a JPEG stream's frame header says, read from its markers.
struct JpegFrame {
    int width = 0, height = 0, components = 0;
    int hSampling[3] = {}, vSampling[3] = {};
    bool adobeRgb = false;
};

// Walks the segments from SOI and stops at the first SOF0, SOF1 or SOF2 header. It gives up when a
// byte sits where a marker should, a segment runs past the buffer, the precision is not 8, the
// component count is not 1 or 3, a lossless or arithmetic frame appears, or the data ends before
// any frame.
std::optional<JpegFrame> ReadJpegFrame(const unsigned char* p, std::size_t n) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
    JpegFrame f;
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF) return std::nullopt;
        const unsigned marker = p[at + 1];
        // A 0xFF fill byte before a marker: move on by one byte and read the marker again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Markers that stand alone, without a length (some writers repeat
        // the start marker).
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // Big-endian length that counts its own two bytes. For example, bytes 0x00 0x11 give 17,
        // so the next marker is at at + 19.
        const std::size_t length = static_cast<std::size_t>(p[at + 2] << 8 | p[at + 3]);
        // Checking here that the whole segment fits keeps every seg[...] read below inside the
        // buffer.
        if (length < 2 || at + 2 + length > n) return std::nullopt;
        const unsigned char* seg = p + at + 4;
        // length >= 14 leaves 12 data bytes, so seg[11], the transform flag, is in range. A flag
        // of 0 means the three components are stored untransformed.
        if (marker == 0xEE && length >= 14 && std::string(seg, seg + 5) == "Adobe") {
            f.adobeRgb = seg[11] == 0;
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Frame header layout: seg[0] is the precision, seg[1..2] the height, seg[3..4] the
            // width, seg[5] the component count. Each component then takes 3 bytes from seg[6],
            // with its sampling byte second.
            if (length < 8 || seg[0] != 8) return std::nullopt;
            f.height = seg[1] << 8 | seg[2];
            f.width = seg[3] << 8 | seg[4];
            f.components = seg[5];
            if (f.components != 1 && f.components != 3) return std::nullopt;
            // The length counts 2 length bytes, 6 header bytes and 3 bytes per component, so three
            // components need 17.
            if (length < 8 + 3u * static_cast<unsigned>(f.components)) return std::nullopt;
            for (int c = 0; c < f.components; ++c) {
                // High nibble is horizontal and low nibble vertical: 0x21 gives 2 across and 1
                // down.
                f.hSampling[c] = seg[7 + 3 * c] >> 4;
                f.vSampling[c] = seg[7 + 3 * c] & 15;
            }
            // Returning at the frame header means the scan data after it is never walked.
            return f;
        } else if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            return std::nullopt;  // lossless or arithmetic coding
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// The page's one image as the scanner encoded it, when it can travel as a
// TIFF page unchanged.
std::optional<PdfSourcePage> EncodedImage(QPDFPageObjectHelper& page) {
    // Any /Rotate that is a multiple of 360, including 0, -360 and 720, keeps the image upright.
    // Other values send the page to drawing.
    if (page.getAttribute("/Rotate", false).isInteger() &&
        page.getAttribute("/Rotate", false).getIntValueAsInt() % 360 != 0)
        return std::nullopt;
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    // A page whose resources name any font may show text beside the image, and the image bytes
    // alone would lose it, so such a page is drawn instead.
    if (resources.isDictionary() && resources.getKey("/Font").isDictionary() &&
        !resources.getKey("/Font").getKeys().empty())
        return std::nullopt;
    if (!page.getFormXObjects().empty()) return std::nullopt;
    // The image must be the only one in the page's resources; two or more, or none, mean drawing.
    auto images = page.getImages();
    if (images.size() != 1) return std::nullopt;
    QPDFObjectHandle image = images.begin()->second;
    QPDFObjectHandle dict = image.getDict();
    const int width = IntOf(dict, "/Width", 0);
    const int height = IntOf(dict, "/Height", 0);
    // A soft mask, a stencil mask or a colour-key mask array would be lost if only the image's
    // bytes travel, so these pages are drawn.
    if (width <= 0 || height <= 0 || dict.getKey("/SMask").isStream() ||
        dict.getKey("/Mask").isStream() || dict.getKey("/Mask").isArray())
        return std::nullopt;
    const std::string filter = OnlyFilter(dict);
    PdfSourcePage out;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    if (filter == "/CCITTFaxDecode") {
        QPDFObjectHandle parms = OnlyParms(dict);
        const bool mask = BoolOf(dict, "/ImageMask");
        // A stencil mask (/ImageMask true) is taken as 1-bit without checking /BitsPerComponent.
        if (!mask && IntOf(dict, "/BitsPerComponent", 0) != 1) return std::nullopt;
        // Only pure two-dimensional coding (K < 0), without byte alignment and with /Columns equal
        // to the width, passes. With no /Columns key the fallback is 1728, so a 2480-pixel-wide
        // scan without the key is drawn.
        if (IntOf(parms, "/K", 0) >= 0 || BoolOf(parms, "/EncodedByteAlign") ||
            IntOf(parms, "/Columns", 1728) != width)
            return std::nullopt;
        out.kind = PdfSourcePage::Kind::Group4;
        // A black run decodes to 0 unless BlackIs1, and a 0 shows black
        // unless /Decode swaps the values (for a mask too: 0 is painted).
        // TIFF's min-is-white shows the code's black runs black.
        const bool blackRunIsZero = !BoolOf(parms, "/BlackIs1");
        const bool zeroShowsBlack = !InvertedDecode(dict);
        // With default parameters and no /Decode, both flags are true, so zeroIsBlack is false and
        // min-is-white shows the image right. With /Decode [1 0] only one flag is true, so
        // zeroIsBlack becomes true.
        out.zeroIsBlack = blackRunIsZero != zeroShowsBlack;
    } else if (filter == "/DCTDecode") {
        // An inverting /Decode cannot be carried inside unchanged JPEG bytes, so such images are
        // drawn.
        if (IntOf(dict, "/BitsPerComponent", 0) != 8 || InvertedDecode(dict)) return std::nullopt;
        out.kind = PdfSourcePage::Kind::Jpeg;
    } else {
        return std::nullopt;
    }
    // The raw stream data is still in the filter's encoding, which is what the caller receives as
    // the page.
    std::shared_ptr<Buffer> raw = image.getRawStreamData();
    out.data.assign(raw->getBuffer(), raw->getBuffer() + raw->getSize());
    if (out.kind == PdfSourcePage::Kind::Jpeg) {
        const auto frame = ReadJpegFrame(out.data.data(), out.data.size());
        // The frame header must agree with /Width and /Height; an unreadable or disagreeing header
        // sends the page to drawing.
        if (!frame || frame->width != width || frame->height != height) return std::nullopt;
        out.components = static_cast<std::uint16_t>(frame->components);
        // Three components count as RGB only when an Adobe segment gave transform 0; otherwise
        // rgbJpeg stays false.
        out.rgbJpeg = frame->components == 3 && frame->adobeRgb;
        if (frame->components == 3) {
            // Subsampling is expressed as the luma factors over the shared chroma factor. Y at 2x2
            // with Cb and Cr at 1x1 gives 2,2, and Y at 2x1 gives 2,1. Chroma sampled finer than
            // luma (Y 1x1, chroma 2x2) fails the modulo test, as do unequal Cb and Cr factors.
            const int h = frame->hSampling[1], v = frame->vSampling[1];
            if (h <= 0 || v <= 0 || frame->hSampling[0] % h || frame->vSampling[0] % v ||
                frame->hSampling[2] != h || frame->vSampling[2] != v)
                return std::nullopt;
            out.subsampling[0] = static_cast<std::uint16_t>(frame->hSampling[0] / h);
            out.subsampling[1] = static_cast<std::uint16_t>(frame->vSampling[0] / v);
        }
    }
    return out;
}

// Pixels per inch of an image filling the page's media box.
void SetResolution(QPDFPageObjectHelper& page, PdfSourcePage& out) {
    // Worked example: 2480 pixels across an A4 box of 595.276 pt gives round(2480 * 72 / 595.276)
    // = 300. A box with zero width or height leaves both resolutions as PdfSourcePage sets them by
    // default.
    const auto box = page.getMediaBox(false).getArrayAsRectangle();
    const double w = std::fabs(box.urx - box.llx), h = std::fabs(box.ury - box.lly);
    if (w > 0 && h > 0) {
        out.xResolution = static_cast<float>(std::round(out.width * 72.0 / w));
        out.yResolution = static_cast<float>(std::round(out.height * 72.0 / h));
    }
}

// The resolution a page is drawn at: its largest image's over the page.
double DrawingDpi(QPDFPageObjectHelper& page) {
    // Only widths are used, and an image without /Width counts as 0. For example, 1654 pixels over
    // 595 pt gives round(200.15) = 200. A result of 30 or 1500, or 0 from an imageless page, falls
    // back to kDefaultDpi.
    const auto box = page.getMediaBox(false).getArrayAsRectangle();
    const double w = std::fabs(box.urx - box.llx);
    double dpi = 0;
    for (auto& [name, image] : page.getImages()) {
        const int width = IntOf(image.getDict(), "/Width", 0);
        if (w > 0) dpi = std::max(dpi, width * 72.0 / w);
    }
    return dpi >= 50 && dpi <= 1200 ? std::round(dpi) : kDefaultDpi;
}

// `index` is 0-based, while the error messages give it 1-based. The page is rendered at the same
// resolution across and down, then packed into RGB rows.
PdfSourcePage Drawn(poppler::document& doc, int index, double dpi) {
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) throw std::runtime_error("page " + std::to_string(index + 1) + " cannot be read");
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // In ARGB32 each pixel is a 32-bit word 0xAARRGGBB, which is why the shifts below by 16, 8 and
    // 0 give red, green and blue, with alpha dropped.
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    if (!image.is_valid() || image.format() != poppler::image::format_argb32)
        throw std::runtime_error("page " + std::to_string(index + 1) + " cannot be drawn");
    PdfSourcePage out;
    out.kind = PdfSourcePage::Kind::Pixels;
    out.width = static_cast<std::uint32_t>(image.width());
    out.height = static_cast<std::uint32_t>(image.height());
    out.components = 3;
    out.xResolution = out.yResolution = static_cast<float>(dpi);
    // Output rows are packed at width * 3 bytes with no padding, while source rows are stepped by
    // bytes_per_row.
    out.data.resize(std::size_t{out.width} * out.height * 3);
    const char* rows = image.const_data();
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(rows + y * image.bytes_per_row());
        std::uint8_t* to = out.data.data() + std::size_t{y} * out.width * 3;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            to[3 * x] = static_cast<std::uint8_t>(row[x] >> 16);
            to[3 * x + 1] = static_cast<std::uint8_t>(row[x] >> 8);
            to[3 * x + 2] = static_cast<std::uint8_t>(row[x]);
        }
    }
    return out;
}

// Whether the file's last kilobyte holds the end-of-file mark: a copy cut
// short has none.
bool EndsWithEofMark(const char* path) {
    // The deleter closes the file on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    // A file shorter than a kilobyte is read whole; an empty file gives an empty tail and so
    // false.
    const long take = std::min(size, 1024L);
    std::string tail(static_cast<std::size_t>(take), '\0');
    std::fseek(f.get(), size - take, SEEK_SET);
    if (std::fread(tail.data(), 1, tail.size(), f.get()) != tail.size()) return false;
    // The mark may sit anywhere in the tail, so bytes written after it still pass.
    return tail.find("%%EOF") != std::string::npos;
}

// Appends one entry per page, in page order, after whatever `pages` already holds. Poppler opens
// the file a second time only when the first page that cannot pass through unchanged is reached.
// On a throw, the pages appended before the failure stay in `pages`.
void ReadPages(const char* path, std::vector<PdfSourcePage>& pages) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // A copy still arriving is refused rather than pieced together by
    // guesswork. A whole file whose cross-reference table is off (some
    // writers get its offsets wrong) is read as qpdf repairs it.
    pdf.setAttemptRecovery(false);
    try {
        pdf.processFile(path);
    } catch (const std::exception&) {
        // Without the mark, the original qpdf error is rethrown. With it, the file is read again
        // with recovery, and a second failure propagates.
        if (!EndsWithEofMark(path)) throw;
        pdf.setAttemptRecovery(true);
        pdf.processFile(path);
    }
    // Both qpdf's list and poppler count pages in document order, so index i names the same page
    // to both.
    auto all = QPDFPageDocumentHelper(pdf).getAllPages();
    if (all.empty()) throw std::runtime_error("the PDF file has no pages");
    std::unique_ptr<poppler::document> doc;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (auto encoded = EncodedImage(all[i])) {
            SetResolution(all[i], *encoded);
            pages.push_back(std::move(*encoded));
            continue;
        }
        if (!doc) {
            doc.reset(poppler::document::load_from_file(path));
            // A locked (password-protected) document cannot be rendered, so it fails like one
            // poppler cannot open.
            if (!doc || doc->is_locked()) throw std::runtime_error("the PDF file cannot be drawn");
        }
        // The drawing resolution is chosen per page from that page's own images.
        pages.push_back(Drawn(*doc, static_cast<int>(i), DrawingDpi(all[i])));
    }
}

}  // namespace
}  // namespace quire::watch

// C linkage and default visibility let a loader find the entry point by its unmangled name. The
// parameter is still a std::vector, so caller and plugin must agree on the C++ library and on
// PdfSourcePage's layout. Exceptions from ReadPages pass straight out to the caller.
extern "C" __attribute__((visibility("default"))) void quire_read_pdf_pages_v1(
    const char* path, std::vector<quire::watch::PdfSourcePage>& pages) {
    quire::watch::ReadPages(path, pages);
}
