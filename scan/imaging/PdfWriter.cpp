#include "scan/imaging/PdfWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/RawTiff.h"

namespace quire::imaging {

namespace {

// A JPEG-in-TIFF strip may leave its tables to the page's JPEGTABLES; a PDF
// wants one stream: the tables without their end marker, then the strip
// without its start marker.
bool SplicesTables(const EncodedPage& page, std::uint64_t stripSize) {
    return page.jpegTables.size() >= 4 && stripSize >= 2;
}

std::vector<std::uint8_t> TablesHead(const EncodedPage& page) {
    return {page.jpegTables.begin(), page.jpegTables.end() - 2};
}

float Resolution(l_int32 value) { return value > 0 ? static_cast<float>(value) : 0.f; }

// Everything but the data of a page that can go in unchanged, given its
// number of strips or tiles.
std::optional<PdfImage> DescribePage(const EncodedPage& page, std::size_t chunks) {
    if (page.tiled || chunks != 1 || page.planarConfig != PLANARCONFIG_CONTIG ||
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
        return image;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PdfImage> PdfImageFromPage(const EncodedPage& page) {
    auto image = DescribePage(page, page.chunks.size());
    if (!image) return image;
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

namespace {

// The files that stored pages are read from while a document is written,
// each opened once.
class SourceFiles {
  public:
    ~SourceFiles() {
        for (const auto& [path, fd] : open_) ::close(fd);
    }

    // Sends `size` bytes from `offset` of `file` down the pipeline.
    void Copy(const PdfImage::FileBytes& bytes, Pipeline* pipeline) {
        const int fd = Open(bytes.file);
        std::uint64_t at = bytes.offset;
        for (std::uint64_t left = bytes.size; left > 0;) {
            const auto block = static_cast<std::size_t>(std::min(left, kBlock));
            buffer_.resize(block);
            ReadExactly(fd, buffer_.data(), block, at, bytes.file);
            pipeline->write(buffer_.data(), block);
            at += block;
            left -= block;
        }
    }

  private:
    static constexpr std::uint64_t kBlock = 1 << 20;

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

    std::map<std::filesystem::path, int> open_;
    std::vector<unsigned char> buffer_;
};

}  // namespace

struct PdfBuilder::Impl {
    QPDF pdf;
    std::shared_ptr<SourceFiles> files = std::make_shared<SourceFiles>();
    std::map<std::string, QPDFObjectHandle> contents;  // by their text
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

void PdfBuilder::AddPage(PdfImage image) {
    QPDF& pdf = impl_->pdf;
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bitsPerComponent));
    dict.replaceKey("/ColorSpace",
                    QPDFObjectHandle::newName(image.colour ? "/DeviceRGB" : "/DeviceGray"));
    if (image.invert) {
        dict.replaceKey("/Decode", QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(1),
                                                               QPDFObjectHandle::newInteger(0)}));
    }

    auto filter = QPDFObjectHandle::newNull();
    auto parms = QPDFObjectHandle::newNull();
    if (image.filter == "CCITTFaxDecode") {
        filter = QPDFObjectHandle::newName("/CCITTFaxDecode");
        parms = QPDFObjectHandle::newDictionary();
        parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
        parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(image.width));
        parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(image.height));
    } else if (image.filter == "DCTDecode") {
        filter = QPDFObjectHandle::newName("/DCTDecode");
        if (image.rgbJpeg) {
            parms = QPDFObjectHandle::newDictionary();
            parms.replaceKey("/ColorTransform", QPDFObjectHandle::newInteger(0));
        }
    } else {
        filter = QPDFObjectHandle::newName("/FlateDecode");
    }
    auto xobject = pdf.newStream();
    xobject.replaceDict(dict);
    // The data goes to the writer only when the document is written: the
    // bytes held here without another copy, the file's bytes read then.
    // Plain samples are deflated on the way.
    auto head = std::make_shared<const std::vector<std::uint8_t>>(std::move(image.data));
    xobject.replaceStreamData(
        [head, tail = image.tail, files = impl_->files,
         deflate = image.filter.empty()](Pipeline* pipeline) {
            std::optional<Pl_Flate> flate;
            if (deflate) {
                flate.emplace("deflate", pipeline, Pl_Flate::a_deflate);
                pipeline = &*flate;
            }
            if (!head->empty()) pipeline->write(head->data(), head->size());
            if (tail) files->Copy(*tail, pipeline);
            pipeline->finish();
        },
        filter, parms);

    const double xres = image.xResolution > 0 ? image.xResolution : 72.0;
    const double yres = image.yResolution > 0 ? image.yResolution : 72.0;
    const double width = image.width * 72.0 / xres;
    const double height = image.height * 72.0 / yres;
    char content[160];
    std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q", width, height);
    // Pages of one size draw their image with the same few bytes: they
    // share one content stream.
    auto [shared, added] = impl_->contents.try_emplace(content);
    if (added) shared->second = pdf.newStream(std::string(content));
    const QPDFObjectHandle contents = shared->second;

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
    // A PDF is always made from documents, which stay as they are.
    AtomicFile file(target, AtomicFile::Flush::WhenReplacing);
    int fd = ::dup(file.fd());
    FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        if (fd >= 0) ::close(fd);
        throw ImagingError(kImagWriteFailed, "cannot write " + file.path().string());
    }
    try {
        QPDFWriter writer(impl_->pdf, file.path().c_str(), stream, true);
        // Every stream is written as it stands: images come compressed,
        // page contents are a few bytes, and the streams of an earlier file
        // keep their data.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
    } catch (const ImagingError&) {
        throw;
    } catch (const std::exception& e) {
        // qpdf wraps what a page's data reader threw.
        throw ImagingError(kImagWriteFailed, "cannot write " + target.string() + ": " + e.what());
    }
    file.Commit();
}

}  // namespace quire::imaging
