// libquirepdf.so: pages added to an existing PDF file through qpdf.

#include "scan/imaging/PdfAppendPlugin.h"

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
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quire::imaging {
namespace {

// The files that stored pages are read from while a document is written,
// each opened once.
class SourceFiles {
  public:
    // Runs when the last shared pointer is gone: either the appender's own, or one captured by a
    // stream's data function.
    ~SourceFiles() {
        for (const auto& [path, fd] : open_) ::close(fd);
    }

    // Sends `size` bytes from `offset` of `file` down the pipeline.
    void Copy(const PdfImage::FileBytes& bytes, Pipeline* pipeline) {
        // A file is opened at most once, however many pages read from it. pread takes an explicit
        // offset, so pages that share a descriptor need no seeking.
        const int fd = Open(bytes.file);
        std::uint64_t at = bytes.offset;
        for (std::uint64_t left = bytes.size; left > 0;) {
            // At most 1 MiB per read through the reused buffer. A 2.5 MiB strip goes as 1, 1 and
            // 0.5 MiB, in more reads when pread returns short.
            const auto block = static_cast<std::size_t>(std::min(left, kBlock));
            buffer_.resize(block);
            const ssize_t n = ::pread(fd, buffer_.data(), block, static_cast<off_t>(at));
            // An interrupted read is retried. A read of 0 before `size` bytes have arrived means
            // the file is shorter than the stored span, and it throws like a read error.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                throw std::runtime_error("cannot read " + bytes.file.string() + ": " +
                                         (n < 0 ? std::strerror(errno) : "the file ends early"));
            }
            pipeline->write(buffer_.data(), static_cast<std::size_t>(n));
            at += static_cast<std::uint64_t>(n);
            left -= static_cast<std::uint64_t>(n);
        }
    }

  private:
    static constexpr std::uint64_t kBlock = 1 << 20;

    int Open(const std::filesystem::path& file) {
        // Keyed by path, so two pages of one file share a descriptor.
        if (auto found = open_.find(file); found != open_.end()) return found->second;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
        open_.emplace(file, fd);
        return fd;
    }

    std::map<std::filesystem::path, int> open_;
    std::vector<unsigned char> buffer_;
};

class QpdfAppender final : public PdfAppender {
  public:
    // processFile reads the existing document into pdf_. A file qpdf cannot parse throws out of
    // the constructor and through the entry point. Warnings about recoverable damage are not
    // printed.
    explicit QpdfAppender(const char* existing) {
        pdf_.setSuppressWarnings(true);
        pdf_.processFile(existing);
    }

    int PageCount() const override {
        // The page helper takes a non-const QPDF, hence the const_cast. The count includes pages
        // added since, because AddPage appends to the same page tree.
        return static_cast<int>(
            QPDFPageDocumentHelper(const_cast<QPDF&>(pdf_)).getAllPages().size());
    }

    void AddPage(PdfImage image) override;
    void Write(int fd, const std::string& name) override;

  private:
    QPDF pdf_;
    std::shared_ptr<SourceFiles> files_ = std::make_shared<SourceFiles>();
    std::map<std::string, QPDFObjectHandle> contents_;  // by their text
};

void QpdfAppender::AddPage(PdfImage image) {
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bitsPerComponent));
    dict.replaceKey("/ColorSpace",
                    QPDFObjectHandle::newName(image.colour ? "/DeviceRGB" : "/DeviceGray"));
    // /Decode [ 1 0 ] swaps the meaning of sample values, which turns an inverted page's black and
    // white back round.
    if (image.invert) {
        dict.replaceKey("/Decode", QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(1),
                                                               QPDFObjectHandle::newInteger(0)}));
    }

    auto filter = QPDFObjectHandle::newNull();
    auto parms = QPDFObjectHandle::newNull();
    // /K -1 marks pure two-dimensional Group 4 coding. Columns and Rows repeat the image size.
    if (image.filter == "CCITTFaxDecode") {
        filter = QPDFObjectHandle::newName("/CCITTFaxDecode");
        parms = QPDFObjectHandle::newDictionary();
        parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
        parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(image.width));
        parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(image.height));
    } else if (image.filter == "DCTDecode") {
        filter = QPDFObjectHandle::newName("/DCTDecode");
        // ColorTransform 0 tells the reader that the JPEG's three channels are already RGB rather
        // than YCbCr.
        if (image.rgbJpeg) {
            parms = QPDFObjectHandle::newDictionary();
            parms.replaceKey("/ColorTransform", QPDFObjectHandle::newInteger(0));
        }
    } else {
        // Any other filter value, the empty one included, is declared FlateDecode; only the empty
        // one is deflated in the data function below.
        filter = QPDFObjectHandle::newName("/FlateDecode");
    }
    auto xobject = pdf_.newStream();
    xobject.replaceDict(dict);
    // The data goes to the writer only when the document is written: the
    // bytes held here without another copy, the file's bytes read then.
    // Plain samples are deflated on the way.
    auto head = std::make_shared<const std::vector<std::uint8_t>>(std::move(image.data));
    xobject.replaceStreamData(
        [head, tail = image.tail, files = files_,
         deflate = image.filter.empty()](Pipeline* pipeline) {
            // For plain samples a Pl_Flate stage sits in front of the writer's pipeline, so the
            // head and the tail are compressed as one stream. finish() goes to the outer stage,
            // which passes it on.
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

    // For example, 2480 × 3508 pixels at 300 dpi give a page of 595.2 × 841.92 points. Every later
    // page of that size reuses the content stream made for the first.
    const PdfPageLayout layout = LayoutOf(image);
    // Pages of one size draw their image with the same few bytes: they
    // share one content stream.
    auto [shared, added] = contents_.try_emplace(layout.content);
    if (added) shared->second = pdf_.newStream(layout.content);
    const QPDFObjectHandle contents = shared->second;

    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                     0, 0, layout.width, layout.height)));
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", xobject);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    // makeIndirectObject gives the page dictionary an object number. false places it after the
    // existing pages.
    QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(pdf_.makeIndirectObject(page)),
                                         false);
}

void QpdfAppender::Write(int fd, const std::string& name) {
    // The writer closes the FILE it is given, so it gets a duplicate descriptor, and the caller's
    // fd stays open. If dup or fdopen fails, errno names the cause.
    const int own = ::dup(fd);
    FILE* stream = own >= 0 ? ::fdopen(own, "wb") : nullptr;
    if (!stream) {
        if (own >= 0) ::close(own);
        throw std::runtime_error("cannot write " + name + ": " + std::strerror(errno));
    }
    // The writer closes the stream, also when it fails.
    QPDFWriter writer(pdf_, name.c_str(), stream, true);
    // Every stream is written as it stands: images come compressed, page
    // contents are a few bytes, and the streams of the earlier file keep
    // their data.
    writer.setCompressStreams(false);
    // With no decoding, no stream is decompressed and recompressed. Image data copied from files
    // therefore reaches the output exactly as read.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

}  // namespace
}  // namespace quire::imaging

// Found by the name kOpenPdfAppender. The appender is allocated with new, and the caller owns it
// from then on.
extern "C" __attribute__((visibility("default"))) quire::imaging::PdfAppender*
quire_open_pdf_appender_v1(const char* existing) {
    return new quire::imaging::QpdfAppender(existing);
}
