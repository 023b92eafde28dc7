#include "scan/imaging/PdfWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// A number as a PDF writes it: at most four decimals, no trailing zeros.
std::string Number(double value) {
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

    std::uint64_t Offset() const { return written_ + buffer_.size(); }

    void Put(std::string_view text) { Put(text.data(), text.size()); }
    void Put(const void* data, std::size_t size) {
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
        Flush();
        auto at = static_cast<off_t>(offset);
        std::uint64_t left = size;
        while (left > 0 && copyInKernel_) {
            const ssize_t n = ::copy_file_range(from, &at, file_.fd(), nullptr,
                                                static_cast<std::size_t>(left), 0);
            if (n > 0) {
                left -= static_cast<std::uint64_t>(n);
                continue;
            }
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
    for (int k = 0; k < 4; ++k) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
        hex += word;
    }
    return "<" + hex + ">";
}

// A new document, written straight from its pages: the catalog, one page
// tree, and per page its image, its page object and (shared by pages of
// one size) the content that draws the image. Stored page data is copied
// from its file as it stands.
class NewPdf {
  public:
    void AddPage(PdfImage image) { pages_.push_back(std::move(image)); }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    void Write(AtomicFile& file);

  private:
    std::vector<PdfImage> pages_;
};

void NewPdf::Write(AtomicFile& file) {
    // Object numbers in file order: 1 the catalog, 2 the page tree, then
    // page after page its content (where the first of its size), its image
    // and the page itself.
    struct Numbers {
        int content, image, page;
        bool firstOfContent;
    };
    std::vector<PdfPageLayout> layouts;
    std::vector<Numbers> numbers;
    layouts.reserve(pages_.size());
    numbers.reserve(pages_.size());
    std::map<std::string, int> contents;
    int next = 3;
    for (const PdfImage& image : pages_) {
        layouts.push_back(LayoutOf(image));
        auto [shared, added] = contents.try_emplace(layouts.back().content, next);
        if (added) ++next;
        numbers.push_back({shared->second, next, next + 1, added});
        next += 2;
    }

    SourceFiles files;
    PdfOutput out(file);
    std::vector<std::uint64_t> offsets(static_cast<std::size_t>(next), 0);
    auto begin = [&](int number) {
        offsets[static_cast<std::size_t>(number)] = out.Offset();
        out.Put(std::to_string(number) + " 0 obj\n");
    };
    out.Put("%PDF-1.3\n%\xbf\xf7\xa2\xfe\n");
    begin(1);
    out.Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin(2);
    std::string kids = "<< /Type /Pages /Count " + std::to_string(pages_.size()) + " /Kids [";
    for (const Numbers& n : numbers) kids += " " + std::to_string(n.page) + " 0 R";
    out.Put(kids + " ] >>\nendobj\n");

    for (std::size_t k = 0; k < pages_.size(); ++k) {
        const PdfImage& image = pages_[k];
        const Numbers& n = numbers[k];
        const PdfPageLayout& layout = layouts[k];
        if (n.firstOfContent) {
            begin(n.content);
            out.Put("<< /Length " + std::to_string(layout.content.size()) + " >>\nstream\n" +
                    layout.content + "\nendstream\nendobj\n");
        }
        begin(n.image);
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
        begin(n.page);
        out.Put("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + Number(layout.width) + " " +
                Number(layout.height) + " ] /Resources << /XObject << /Im0 " +
                std::to_string(n.image) + " 0 R >> >> /Contents " + std::to_string(n.content) +
                " 0 R >>\nendobj\n");
    }

    const std::uint64_t xref = out.Offset();
    std::string table = "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
    char entry[32];
    for (int number = 1; number < next; ++number) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offsets[static_cast<std::size_t>(number)]));
        table += entry;
    }
    const std::string id = FileIdentifier();
    table += "trailer << /Size " + std::to_string(next) + " /Root 1 0 R /ID [ " + id + " " + id +
             " ] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    out.Put(table);
    out.Flush();
}

}  // namespace

struct PdfBuilder::Impl {
    NewPdf fresh;
    std::unique_ptr<PdfAppender> appender;  // set when starting from a file
};

PdfBuilder::PdfBuilder(const std::filesystem::path& existing) : impl_(std::make_unique<Impl>()) {
    if (existing.empty() || !std::filesystem::exists(existing)) return;
    auto* open = reinterpret_cast<OpenPdfAppenderFunction*>(
        PluginEntry(kPdfAppendLibrary, kOpenPdfAppender));
    impl_->appender.reset(open(existing.c_str()));
}

PdfBuilder::~PdfBuilder() = default;

int PdfBuilder::PageCount() const {
    return impl_->appender ? impl_->appender->PageCount() : impl_->fresh.PageCount();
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
    file.Commit();
}

}  // namespace quire::imaging
