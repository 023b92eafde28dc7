/*
 * Reads TIFF pages through one handle kept by SourcePages and writes them into a new TIFF through
 * TiffAssembler. PageForSave sits between the two: it returns a page's stored data as it is when
 * the requested save would produce the same data, and otherwise decodes the page and encodes it
 * again. TiffAssembler writes through a duplicate of the work file's descriptor and renames only
 * in Commit, so Add calls must come before Commit.
 */
#include "scan/docops/SourcePages.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "scan/imaging/PageEncoder.h"

namespace quire {

std::string TooLong(const std::string& file) {
    return "文档超过" + std::to_string(imaging::kMaxDocumentPages) + "页，不能处理：" + file;
}

// The count returned here is thrown away; the call is made only so that it can throw.
SourcePages::SourcePages(const std::string& path) : tiff_(imaging::Tiff::Open(path, "r")) {
    // A file longer than a document is refused whole, not read in part.
    imaging::CountPages(path);
}

bool SourcePages::Takes(const std::string& path) { return imaging::LooksLikeTiff(path); }

imaging::EncodedPage SourcePages::Read(int page) { return imaging::ReadEncodedPage(tiff_, page); }

imaging::EncodedPage SourcePages::Locate(int page) {
    return imaging::LocateEncodedPage(tiff_, page);
}

imaging::PixPtr SourcePages::Decode(int page) {
    // The encoded data read here is discarded; the read moves the handle onto `page` so that
    // DecodeCurrentPage decodes that page.
    imaging::ReadEncodedPage(tiff_, page);
    return imaging::DecodeCurrentPage(tiff_);
}

bool KeepsEncoding(const imaging::EncodedPage& page, const ImageSaveOptions& options) {
    if (page.compression == COMPRESSION_CCITTFAX4) return page.bitsPerSample == 1;
    // Old-style JPEG data is never kept, and new-style JPEG is kept only at 8 bits with both
    // factors at their defaults, because other factors would change the encoded data.
    if (page.compression == COMPRESSION_JPEG || page.compression == COMPRESSION_OJPEG) {
        return page.compression == COMPRESSION_JPEG && page.bitsPerSample == 8 &&
               options.jpegLuminanceFactor == kDefaultJpegFactor &&
               options.jpegChrominanceFactor == kDefaultJpegFactor;
    }
    return false;
}

imaging::EncodedPage PageForSave(SourcePages& source, int page, bool compress,
                                 const ImageSaveOptions& options) {
    imaging::EncodedPage encoded = source.Read(page);
    // With compress, a 1-bit Group 4 page comes back as read; without it, only an uncompressed
    // page does; every other case is decoded and encoded again.
    if (compress && KeepsEncoding(encoded, options)) return encoded;
    if (!compress && encoded.compression == COMPRESSION_NONE) return encoded;
    imaging::PixPtr pix = source.Decode(page);
    const ImageCompression compression =
        compress ? imaging::CompressionForDepth(pixGetDepth(pix.get())) : ImageCompression::None;
    return imaging::EncodeTiffPage(pix.get(), compression, options.jpegLuminanceFactor,
                                   options.jpegChrominanceFactor);
}

TiffAssembler::TiffAssembler(const std::string& target)
    : target_(target), file_(target, imaging::AtomicFile::Flush::WhenReplacing) {
    // libtiff owns and closes a duplicate descriptor; the work file keeps
    // its own for the flush and the rename.
    const int fd = ::dup(file_.fd());
    // A failed dup throws before any TIFF handle exists, so the work file is left alone.
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + target);
    out_.emplace(imaging::Tiff::OpenFd(fd, file_.path().string(), "w"));
}

TiffAssembler::~TiffAssembler() = default;

void TiffAssembler::Add(const imaging::EncodedPage& page) {
    // The check comes before the write, so the file never holds more than kMaxDocumentPages pages,
    // and the Add after that throws.
    if (pages_ >= imaging::kMaxDocumentPages) {
        throw std::runtime_error(TooLong(target_));
    }
    imaging::WriteEncodedPage(*out_, page);
    ++pages_;
}

void TiffAssembler::Commit() {
    // Closing first writes libtiff's buffered data through the duplicate descriptor before the
    // work file is flushed and renamed; the reset keeps the closed handle from being used again.
    out_->Close();
    out_.reset();
    file_.Commit();
}

}  // namespace quire
