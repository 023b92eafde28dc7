#include "scan/imaging/PdfWriter.h"

#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstring>

#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/PageEncoder.h"

namespace quire::imaging {

namespace {

// A JPEG-in-TIFF strip may leave its tables to the page's JPEGTABLES; a PDF
// wants one stream: the tables without their end marker, then the strip
// without its start marker.
std::vector<std::uint8_t> WholeJpeg(const EncodedPage& page) {
    const auto& strip = page.chunks.front();
    if (page.jpegTables.size() < 4 || strip.size() < 2) return strip;
    std::vector<std::uint8_t> out(page.jpegTables.begin(), page.jpegTables.end() - 2);
    out.insert(out.end(), strip.begin() + 2, strip.end());
    return out;
}

float Resolution(l_int32 value) { return value > 0 ? static_cast<float>(value) : 0.f; }

}  // namespace

std::optional<PdfImage> PdfImageFromPage(const EncodedPage& page) {
    if (page.tiled || page.chunks.size() != 1 || page.planarConfig != PLANARCONFIG_CONTIG ||
        page.orientation != ORIENTATION_TOPLEFT || !page.extraSamples.empty()) {
        return std::nullopt;
    }
    const float toInch = page.resolutionUnit == RESUNIT_CENTIMETER ? 2.54f
                         : page.resolutionUnit == RESUNIT_NONE     ? 0.f
                                                                   : 1.f;
    PdfImage image;
    image.width = static_cast<int>(page.width);
    image.height = static_cast<int>(page.height);
    image.xResolution = page.xResolution * toInch;
    image.yResolution = page.yResolution * toInch;
    if (page.compression == COMPRESSION_CCITTFAX4 && page.bitsPerSample == 1 &&
        page.samplesPerPixel == 1 && page.fillOrder == FILLORDER_MSB2LSB &&
        (page.photometric == PHOTOMETRIC_MINISWHITE ||
         page.photometric == PHOTOMETRIC_MINISBLACK)) {
        image.bitsPerComponent = 1;
        image.filter = "CCITTFaxDecode";
        // The code's runs are white and black; a min-is-black page calls its
        // white runs black.
        image.invert = page.photometric == PHOTOMETRIC_MINISBLACK;
        image.data = page.chunks.front();
        return image;
    }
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
        image.data = WholeJpeg(page);
        return image;
    }
    return std::nullopt;
}

PdfImage PdfImageFromPix(PIX* pix, ImageCompression compression, int luminanceFactor,
                         int chrominanceFactor) {
    const int depth = pixGetDepth(pix);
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
    image.bitsPerComponent = depth == 1 ? 1 : 8;
    image.invert = depth == 1;  // our 1 is ink
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth == 32 ? 3 : 1);
    image.data.resize(rowBytes * static_cast<std::size_t>(image.height));
    PixPtr swapped;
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

struct PdfBuilder::Impl {
    QPDF pdf;
};

PdfBuilder::PdfBuilder(const std::filesystem::path& existing) : impl_(std::make_unique<Impl>()) {
    impl_->pdf.setSuppressWarnings(true);
    if (!existing.empty() && std::filesystem::exists(existing)) {
        impl_->pdf.processFile(existing.c_str());
    } else {
        impl_->pdf.emptyPDF();
    }
}

PdfBuilder::~PdfBuilder() = default;

int PdfBuilder::PageCount() const {
    return static_cast<int>(QPDFPageDocumentHelper(impl_->pdf).getAllPages().size());
}

void PdfBuilder::AddPage(const PdfImage& image) {
    QPDF& pdf = impl_->pdf;
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bitsPerComponent));
    dict.replaceKey("/ColorSpace",
                    QPDFObjectHandle::newName(image.colour ? "/DeviceRGB" : "/DeviceGray"));
    if (image.invert) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0]"));

    auto filter = QPDFObjectHandle::newNull();
    auto parms = QPDFObjectHandle::newNull();
    if (image.filter == "CCITTFaxDecode") {
        filter = QPDFObjectHandle::newName("/CCITTFaxDecode");
        parms = QPDFObjectHandle::parse("<< /K -1 /Columns " + std::to_string(image.width) +
                                        " /Rows " + std::to_string(image.height) + " >>");
    } else if (image.filter == "DCTDecode") {
        filter = QPDFObjectHandle::newName("/DCTDecode");
        if (image.rgbJpeg) parms = QPDFObjectHandle::parse("<< /ColorTransform 0 >>");
    }
    auto xobject = pdf.newStream();
    xobject.replaceDict(dict);
    xobject.replaceStreamData(std::string(image.data.begin(), image.data.end()), filter, parms);

    const double xres = image.xResolution > 0 ? image.xResolution : 72.0;
    const double yres = image.yResolution > 0 ? image.yResolution : 72.0;
    const double width = image.width * 72.0 / xres;
    const double height = image.height * 72.0 / yres;
    char content[160];
    std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q", width, height);
    auto contents = pdf.newStream(std::string(content));

    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", xobject);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

void PdfBuilder::Write(const std::filesystem::path& target) {
    AtomicFile file(target);
    int fd = ::dup(file.fd());
    FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        if (fd >= 0) ::close(fd);
        throw ImagingError(kImagWriteFailed, "cannot write " + file.path().string());
    }
    {
        QPDFWriter writer(impl_->pdf, file.path().c_str(), stream, true);
        // Same pages, same bytes: the document identifier comes from the
        // content.
        writer.setDeterministicID(true);
        writer.write();
    }
    file.Commit();
}

}  // namespace quire::imaging
