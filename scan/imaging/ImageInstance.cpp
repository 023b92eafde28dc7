/*
 * Implements ImageInstance, which holds one loaded page and reports outcomes through an error
 * code. Every operation that returns bool runs its body through State::Run, which turns exceptions
 * into a code and a description. State holds the picture either decoded, or pending as a TIFF
 * page's compressed data that Need decodes on first use; it also holds the original bytes of a
 * loaded JPEG file. Saves and PDF pages reuse those stored bytes when the requested compression
 * matches and the JPEG factors are at their defaults. Each edit goes through Replace, which drops
 * the stored bytes so the changed picture is encoded again. Page-level TIFF operations (insert,
 * delete, move, reorder) work on files directly and leave the loaded page as it is.
 */
#include "scan/imaging/ImageInstance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/BlankPage.h"
#include "scan/imaging/ImagingError.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/PdfWriter.h"
#include "scan/imaging/PixelOps.h"
#include "scan/imaging/Resolution.h"
#include "scan/imaging/SkewDetect.h"
#include "scan/imaging/TiffFile.h"

namespace fs = std::filesystem;
using namespace quire::imaging;

namespace {

// Leptonica reports failures on stderr as well; ours go to the instance's
// error code and the log.
const bool kLeptonicaQuiet = [] {
    // The lambda runs during static initialisation of this file, so Leptonica messages are
    // silenced before any instance method needs to do it.
    setMsgSeverity(L_SEVERITY_NONE);
    return true;
}();

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImagingError(kImagFileNotFound, "cannot open " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Maps only the four single-image formats. TIFF is recognised separately through LooksLikeTiff,
// and every other format maps to Unknown, which callers refuse.
ImageFileKind KindOfFormat(l_int32 format) {
    switch (format) {
        case IFF_JFIF_JPEG:
            return ImageFileKind::Jpeg;
        case IFF_PNG:
            return ImageFileKind::Png;
        case IFF_BMP:
            return ImageFileKind::Bmp;
        case IFF_GIF:
            return ImageFileKind::Gif;
        default:
            return ImageFileKind::Unknown;
    }
}

void RequireFile(const std::string& path) {
    if (path.empty()) throw ImagingError(kImagBadArgument, "no file name");
    if (!fs::exists(path)) throw ImagingError(kImagFileNotFound, "file not found: " + path);
}

// Both factors at their defaults means a fresh encode would use the default settings anyway, so
// stored JPEG bytes may stand in for it.
bool DefaultFactors(const ImageSaveOptions& o) {
    return o.jpegLuminanceFactor == kDefaultJpegFactor &&
           o.jpegChrominanceFactor == kDefaultJpegFactor;
}

}  // namespace

struct ImageInstance::State {
    // A TIFF page is decoded when its pixels are first needed: copying it
    // into another file needs only its compressed data.
    mutable PixPtr pix;
    // When pending is true, pix is still empty and rawPage holds the page. The mutable members let
    // const accessors such as Need decode on demand.
    mutable bool pending = false;
    std::string fileName;
    int page = 0;
    ImageFileKind loadedKind = ImageFileKind::Unknown;
    // The name of the source file's compression, set on load and reported by
    // SourceCompressionName.
    std::string sourceCompression;
    // The loaded page's compressed data, kept while its pixels are unchanged.
    std::optional<EncodedPage> rawPage;
    // Bytes of a loaded JPEG file, kept only until the picture changes.
    std::vector<std::uint8_t> rawJpeg;
    ImageSaveOptions options;
    int error = kImagOk;
    std::string description;

    // Runs an operation with the instance's error code as its only outcome.
    template <class Body>
    bool Run(Body&& body) {
        // Success resets the code and the description, so both always describe the latest
        // operation. bad_alloc is caught before std::exception because it derives from it; in the
        // other order, out-of-memory would be reported with the exception's own text.
        try {
            body();
            error = kImagOk;
            description.clear();
            return true;
        } catch (const ImagingError& e) {
            return Fail(e.code, e.what());
        } catch (const std::bad_alloc&) {
            return Fail(kImagInternal, "out of memory");
        } catch (const std::exception& e) {
            return Fail(kImagInternal, e.what());
        } catch (...) {
            return Fail(kImagInternal, "unknown error");
        }
    }

    bool Fail(int code, std::string text) {
        error = code;
        description = std::move(text);
        return false;
    }

    // Decodes a pending page once. If DecodePage throws, pending stays true and the next call
    // tries again. With nothing loaded it throws kImagNoImage.
    PIX* Need() const {
        if (pending) {
            pix = DecodePage(*rawPage);
            pending = false;
        }
        if (!pix) throw ImagingError(kImagNoImage, "no image");
        return pix.get();
    }

    bool Has() const { return pending || pix != nullptr; }
    // For a pending page, reads the depth from the compressed page so that BitsPerPixel and
    // Effective do not force a decode.
    int Depth() const { return pending ? DecodedDepth(*rawPage) : pixGetDepth(pix.get()); }

    // Dots per inch of a page not decoded yet, as decoding would set them.
    int PendingResolution(float value) const {
        // A page that records no resolution reports 0.
        return value > 0 ? DotsPerInch(value, rawPage->resolutionUnit) : 0;
    }

    // The picture changed: stored page data no longer matches it.
    void Replace(PixPtr next) {
        pix = std::move(next);
        pending = false;
        rawPage.reset();
        rawJpeg.clear();
    }

    void Clear() {
        pix.reset();
        pending = false;
        fileName.clear();
        page = 0;
        loadedKind = ImageFileKind::Unknown;
        sourceCompression.clear();
        rawPage.reset();
        rawJpeg.clear();
    }

    // The compression a save really gets: Group 4 needs a 1-bit picture.
    ImageCompression Effective(ImageCompression requested) const {
        // An 8-bit grey or colour picture asked for Group 4 is saved as JPEG instead.
        if (requested == ImageCompression::Group4 && Depth() != 1) {
            return ImageCompression::Jpeg;
        }
        return requested;
    }

    // Stored TIFF data is reusable only when its compression is exactly the one the save gets.
    bool RawMatches(ImageCompression compression) const {
        if (!rawPage) return false;
        switch (compression) {
            case ImageCompression::None:
                return rawPage->compression == COMPRESSION_NONE;
            case ImageCompression::Group4:
                return rawPage->compression == COMPRESSION_CCITTFAX4;
            case ImageCompression::Jpeg:
                // A JPEG page keeps its bytes unless other JPEG factors are
                // asked for than the ones a page is written with by default.
                return rawPage->compression == COMPRESSION_JPEG && DefaultFactors(options);
        }
        return false;
    }

    EncodedPage TiffPage() const {
        const auto compression = Effective(options.compression);
        if (RawMatches(compression)) return *rawPage;
        return EncodeTiffPage(Need(), compression, options.jpegLuminanceFactor,
                              options.jpegChrominanceFactor);
    }

    PdfImage PdfPage() const {
        const auto compression = Effective(options.compression);
        if (RawMatches(compression)) {
            // When the stored page cannot be embedded as it is, the code falls through to the
            // JPEG-file path and then to encoding the pixels.
            if (auto image = PdfImageFromPage(*rawPage)) return *image;
        }
        // Embeds the JPEG file's bytes directly as DCTDecode data. CMYK files and channel counts
        // other than 1 or 3 are encoded again from the pixels. rawJpeg is set only by LoadSingle,
        // which also decodes pix, so pix is there to give the resolution.
        if (!rawJpeg.empty() && compression == ImageCompression::Jpeg && DefaultFactors(options)) {
            l_int32 w = 0, h = 0, spp = 0, ycck = 0, cmyk = 0;
            if (readHeaderMemJpeg(rawJpeg.data(), rawJpeg.size(), &w, &h, &spp, &ycck, &cmyk) ==
                    0 &&
                !cmyk && (spp == 1 || spp == 3)) {
                PdfImage image;
                image.width = w;
                image.height = h;
                image.colour = spp == 3;
                image.filter = "DCTDecode";
                image.xResolution = static_cast<float>(pixGetXRes(pix.get()));
                image.yResolution = static_cast<float>(pixGetYRes(pix.get()));
                image.data = rawJpeg;
                return image;
            }
        }
        return PdfImageFromPix(Need(), compression, options.jpegLuminanceFactor,
                               options.jpegChrominanceFactor);
    }

    void LoadTiff(const std::string& path, int pageNo) {
        Tiff tiff = Tiff::Open(path, "r");
        std::optional<EncodedPage> raw;
        try {
            // Reading throws TiffError for page data that cannot be copied. If the page's
            // directory cannot be selected either (tdir_t counts from 0), the original error is
            // rethrown.
            raw = ReadEncodedPage(tiff, pageNo);
        } catch (const TiffError&) {
            // Pages whose data cannot be copied (old-style JPEG) are still
            // shown; they are written again from their pixels.
            if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(pageNo - 1))) throw;
        }
        PixPtr decoded;
        if (raw) {
            // Decoded when first needed, but refused now if it never could be.
            CheckDecodableSize(raw->width, raw->height, path);
        } else {
            // Only pages without copyable data are decoded at load time.
            decoded = DecodeCurrentPage(tiff);
        }
        std::uint16_t compression = COMPRESSION_NONE;
        // When the page has no compression tag, TIFFGetFieldDefaulted supplies the TIFF default.
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
        // Clear runs only after every read has succeeded, so a failed load leaves the previously
        // loaded page in place.
        Clear();
        pix = std::move(decoded);
        pending = raw.has_value();
        rawPage = std::move(raw);
        sourceCompression = CompressionName(compression);
        loadedKind = ImageFileKind::Tiff;
    }

    void LoadSingle(const std::string& path, int pageNo) {
        auto bytes = ReadAll(path);
        l_int32 format = IFF_UNKNOWN;
        // Detects the format from the bytes, not the file name.
        findFileFormatBuffer(bytes.data(), &format);
        const ImageFileKind kind = KindOfFormat(format);
        if (kind == ImageFileKind::Unknown) {
            throw ImagingError(kImagBadFile, "not an image file this program reads: " + path);
        }
        if (pageNo != 1) {
            throw ImagingError(kImagBadPage, "page " + std::to_string(pageNo) +
                                                 " does not exist in a single-image file");
        }
        PIX* read = pixReadMem(bytes.data(), bytes.size());
        if (!read) throw ImagingError(kImagBadFile, "cannot read image " + path);
        PixPtr decoded = NormalizePix(PixPtr(read));
        // As in LoadTiff, the old page is dropped only once the new one has been decoded.
        Clear();
        pix = std::move(decoded);
        loadedKind = kind;
        switch (kind) {
            case ImageFileKind::Jpeg:
                sourceCompression = "jpeg";
                rawJpeg = std::move(bytes);
                break;
            case ImageFileKind::Png:
                sourceCompression = "png";
                break;
            case ImageFileKind::Bmp:
                sourceCompression = "bmp";
                break;
            // Only GIF can reach this branch, since Unknown was refused above.
            default:
                sourceCompression = "gif";
        }
    }

    void Load(const std::string& path, int pageNo) {
        RequireFile(path);
        // LooksLikeTiff picks the reader. fileName and page are set only after the load succeeds,
        // because Clear inside each loader empties them.
        if (pageNo < 1) throw ImagingError(kImagBadPage, "page numbers start at 1");
        if (LooksLikeTiff(path)) {
            LoadTiff(path, pageNo);
        } else {
            LoadSingle(path, pageNo);
        }
        fileName = path;
        page = pageNo;
    }
};

// The extension is lower-cased first, so "scan.JPG" gives Jpeg. Any other extension, or none at
// all, gives Tiff.
ImageFileKind FileKindFromExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg") return ImageFileKind::Jpeg;
    if (ext == ".bmp") return ImageFileKind::Bmp;
    if (ext == ".gif") return ImageFileKind::Gif;
    if (ext == ".png") return ImageFileKind::Png;
    if (ext == ".pdf") return ImageFileKind::Pdf;
    return ImageFileKind::Tiff;
}

// A factor of 25 gives quality 75. Negative factors are clamped to 100, and factors of 100 or more
// are clamped to 1.
int JpegQualityForFactor(int factor) { return std::clamp(100 - factor, 1, 100); }

ImageInstance::ImageInstance() : state_(std::make_unique<State>()) {}
ImageInstance::~ImageInstance() = default;
ImageInstance::ImageInstance(ImageInstance&&) noexcept = default;
ImageInstance& ImageInstance::operator=(ImageInstance&&) noexcept = default;

bool ImageInstance::LoadPage(const std::string& path, int page) {
    return state_->Run([&] { state_->Load(path, page); });
}

// Returns 0 when the file is missing or unreadable, with the reason left in the error code. A
// non-TIFF file has only its header read and counts as one page.
int ImageInstance::PageCount(const std::string& path) {
    int count = 0;
    state_->Run([&] {
        RequireFile(path);
        if (LooksLikeTiff(path)) {
            count = CountPages(path);
            return;
        }
        l_int32 format = IFF_UNKNOWN, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
        if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0 ||
            KindOfFormat(format) == ImageFileKind::Unknown) {
            throw ImagingError(kImagBadFile, "not an image file this program reads: " + path);
        }
        count = 1;
    });
    return count;
}

// Resets the error code directly rather than through Run, since clearing cannot fail.
void ImageInstance::Release() {
    state_->Clear();
    state_->error = kImagOk;
    state_->description.clear();
}

int ImageInstance::ImagError() const { return state_->error; }
const std::string& ImageInstance::ErrorDescription() const { return state_->description; }
bool ImageInstance::HasImage() const { return state_->Has(); }

// A pending page takes its size from the compressed page header. With nothing loaded, the result
// is 0.
int ImageInstance::Width() const {
    if (state_->pending) return static_cast<int>(state_->rawPage->width);
    return state_->pix ? pixGetWidth(state_->pix.get()) : 0;
}

int ImageInstance::Height() const {
    if (state_->pending) return static_cast<int>(state_->rawPage->height);
    return state_->pix ? pixGetHeight(state_->pix.get()) : 0;
}

int ImageInstance::BitsPerPixel() const {
    if (!state_->Has()) return 0;
    const int depth = state_->Depth();
    // 32-bit pictures are reported as 24 bits, matching the three bytes per pixel that GetDib
    // writes.
    return depth == 32 ? 24 : depth;
}

int ImageInstance::XResolution() const {
    if (state_->pending) return state_->PendingResolution(state_->rawPage->xResolution);
    return state_->pix ? pixGetXRes(state_->pix.get()) : 0;
}

int ImageInstance::YResolution() const {
    if (state_->pending) {
        const float y = state_->rawPage->yResolution;
        // A page that has no y resolution takes its x value.
        return state_->PendingResolution(y > 0 ? y : state_->rawPage->xResolution);
    }
    return state_->pix ? pixGetYRes(state_->pix.get()) : 0;
}
const std::string& ImageInstance::FileName() const { return state_->fileName; }
int ImageInstance::PageNumber() const { return state_->page; }
ImageFileKind ImageInstance::LoadedFileKind() const { return state_->loadedKind; }
std::string ImageInstance::SourceCompressionName() const { return state_->sourceCompression; }

// Works outside Run: any failure returns handle 0 and leaves the error code untouched.
DibHandle ImageInstance::GetDib() const {
    if (!state_->Has()) return 0;
    try {
        PIX* pix = state_->Need();
        DibRecord record;
        record.width = pixGetWidth(pix);
        record.height = pixGetHeight(pix);
        const int depth = pixGetDepth(pix);
        record.bitsPerPixel = depth == 32 ? 24 : depth;
        // Rows are padded to a multiple of 4 bytes. Width 1001 at 1 bit needs 126 bytes and gets
        // 128; width 100 at 24 bits gives 300.
        record.bytesPerLine = ((record.width * record.bitsPerPixel + 31) / 32) * 4;
        record.xResolution = pixGetXRes(pix);
        record.yResolution = pixGetYRes(pix);
        record.pixels.resize(static_cast<std::size_t>(record.bytesPerLine) * record.height);
        PixPtr swapped;
        // Leptonica packs pixels into 32-bit words. The byte-swapped copy lets each 1-bit row be
        // copied byte by byte.
        if (depth == 1) swapped = TakePix(pixEndianByteSwapNew(pix), "out of memory");
        for (int y = 0; y < record.height; ++y) {
            std::uint8_t* dst =
                record.pixels.data() + static_cast<std::size_t>(y) * record.bytesPerLine;
            if (depth == 1) {
                std::memcpy(dst, pixGetData(swapped.get()) + y * pixGetWpl(swapped.get()),
                            static_cast<std::size_t>(record.width + 7) / 8);
                continue;
            }
            const l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
            for (int x = 0; x < record.width; ++x) {
                if (depth == 8) {
                    dst[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
                } else {
                    // Writes the top three bytes of each word (red, green, blue) in that order.
                    dst[3 * x] = static_cast<std::uint8_t>(line[x] >> 24);
                    dst[3 * x + 1] = static_cast<std::uint8_t>(line[x] >> 16);
                    dst[3 * x + 2] = static_cast<std::uint8_t>(line[x] >> 8);
                }
            }
        }
        return DibCreate(std::move(record));
    } catch (...) {
        return 0;
    }
}

bool ImageInstance::SetDib(DibHandle handle) {
    return state_->Run([&] {
        const DibRecord* record = DibGet(handle);
        if (!record) throw ImagingError(kImagNoImage, "empty bitmap handle");
        const int bpp = record->bitsPerPixel;
        if (record->width <= 0 || record->height <= 0 ||
            (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) ||
            record->bytesPerLine < (record->width * bpp + 7) / 8 ||
            record->pixels.size() <
                static_cast<std::size_t>(record->bytesPerLine) * record->height) {
            throw ImagingError(kImagBadArgument, "malformed bitmap");
        }
        PixPtr pix = TakePix(pixCreate(record->width, record->height, bpp >= 24 ? 32 : bpp),
                             "out of memory");
        for (int y = 0; y < record->height; ++y) {
            const std::uint8_t* src =
                record->pixels.data() + static_cast<std::size_t>(y) * record->bytesPerLine;
            l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
            if (bpp == 1) {
                std::memcpy(line, src, static_cast<std::size_t>(record->width + 7) / 8);
                continue;
            }
            for (int x = 0; x < record->width; ++x) {
                if (bpp == 8) {
                    SET_DATA_BYTE(line, x, src[x]);
                } else {
                    // A 32-bit record is stepped 4 bytes at a time, and its fourth byte is not
                    // read.
                    const std::uint8_t* p = src + x * (bpp / 8);
                    line[x] =
                        (l_uint32{p[0]} << 24) | (l_uint32{p[1]} << 16) | (l_uint32{p[2]} << 8);
                }
            }
        }
        // Swaps the rows, copied byte by byte, back into Leptonica's word order.
        if (bpp == 1) pixEndianByteSwap(pix.get());
        if (bpp >= 24) pixSetSpp(pix.get(), 3);
        pixSetResolution(pix.get(), record->xResolution, record->yResolution);
        // Clear also drops the file name, so saving a picture set this way needs an explicit
        // target.
        state_->Clear();
        state_->pix = std::move(pix);
    });
}

ImageSaveOptions& ImageInstance::SaveOptions() { return state_->options; }
const ImageSaveOptions& ImageInstance::SaveOptions() const { return state_->options; }

bool ImageInstance::Save(const std::string& target) {
    return state_->Run([&] {
        State& s = *state_;
        if (!s.Has()) throw ImagingError(kImagNoImage, "no image");
        // An empty target saves over the file the page was loaded from.
        const std::string path = target.empty() ? s.fileName : target;
        if (path.empty()) throw ImagingError(kImagBadArgument, "no file to save to");
        // Append applies only to a file that already exists; otherwise a new file is written.
        const bool append = s.options.append && fs::exists(path);
        switch (s.options.fileKind) {
            case ImageFileKind::Tiff: {
                // The page is encoded before the target is checked, so a failed encode leaves the
                // target untouched.
                const EncodedPage page = s.TiffPage();
                if (append && !LooksLikeTiff(path)) {
                    // Replacing it would lose what the file holds.
                    throw ImagingError(kImagBadFile,
                                       "cannot add a page to " + path + ": it is no TIFF file");
                }
                if (append) {
                    AppendTiffPage(path, page);
                } else {
                    WriteTiffFile(path, {&page});
                }
                break;
            }
            case ImageFileKind::Pdf: {
                PdfImage image = s.PdfPage();
                // The existing file is passed only when appending; otherwise the path is empty.
                PdfBuilder pdf(append ? fs::path(path) : fs::path());
                pdf.AddPage(std::move(image));
                pdf.Write(path);
                break;
            }
            case ImageFileKind::Jpeg: {
                // For JPEG, PNG, BMP and GIF, the append option is ignored and the target is
                // replaced whole. The loaded JPEG file's bytes are written unchanged when the
                // factors are at their defaults.
                if (!s.rawJpeg.empty() && DefaultFactors(s.options)) {
                    WriteFileAtomically(path, s.rawJpeg.data(), s.rawJpeg.size());
                } else {
                    const auto bytes = EncodeJpeg(s.Need(), s.options.jpegLuminanceFactor,
                                                  s.options.jpegChrominanceFactor);
                    WriteFileAtomically(path, bytes.data(), bytes.size());
                }
                break;
            }
            case ImageFileKind::Png:
            case ImageFileKind::Bmp:
            case ImageFileKind::Gif: {
                const l_int32 format = s.options.fileKind == ImageFileKind::Png   ? IFF_PNG
                                       : s.options.fileKind == ImageFileKind::Bmp ? IFF_BMP
                                                                                  : IFF_GIF;
                l_uint8* data = nullptr;
                size_t size = 0;
                if (pixWriteMem(&data, &size, s.Need(), format) != 0) {
                    throw ImagingError(kImagWriteFailed, "cannot encode image for " + path);
                }
                // The buffer from pixWriteMem is freed with lept_free even if writing the file
                // throws.
                std::unique_ptr<l_uint8, void (*)(void*)> owned(data, lept_free);
                WriteFileAtomically(path, data, size);
                break;
            }
            default:
                throw ImagingError(kImagBadArgument, "unknown file kind to save");
        }
    });
}

bool ImageInstance::AddPdfPage(PdfBuilder& pdf) {
    return state_->Run([&] {
        if (!state_->Has()) throw ImagingError(kImagNoImage, "no image");
        pdf.AddPage(state_->PdfPage());
    });
}

bool ImageInstance::InsertPage(const std::string& source, const std::string& target, int position) {
    return state_->Run([&] {
        RequireFile(source);
        if (target.empty()) throw ImagingError(kImagBadArgument, "no target file");
        std::optional<EncodedPage> page;
        if (LooksLikeTiff(source)) {
            CountPages(source);  // a file longer than a document is refused
            try {
                // Copies the source's first page without decoding it when its data allows.
                page = ReadEncodedPage(source, 1);
            } catch (const TiffError&) {
                // Data that cannot be copied is written again below.
            }
        }
        if (!page) {
            // A non-TIFF source, or a page that cannot be copied, is loaded into a separate State
            // and encoded at the compression its depth calls for. This instance's own picture is
            // not touched.
            State other;
            other.Load(source, 1);
            page = EncodeTiffPage(other.Need(), CompressionForDepth(other.Depth()),
                                  state_->options.jpegLuminanceFactor,
                                  state_->options.jpegChrominanceFactor);
        }
        InsertTiffPage(target, *page, position);
    });
}

bool ImageInstance::InsertPages(const std::string& source, const std::string& target,
                                int position) {
    return state_->Run([&] {
        RequireFile(source);
        if (target.empty()) throw ImagingError(kImagBadArgument, "no target file");
        if (!LooksLikeTiff(source)) throw ImagingError(kImagBadFile, "no TIFF file: " + source);
        const int count = CountPages(source);
        Tiff tiff = Tiff::Open(source, "r");
        std::vector<EncodedPage> pages;
        pages.reserve(static_cast<std::size_t>(count));
        // All pages are read before the target is changed, so a page that cannot be read stops the
        // insert before anything is written.
        for (int page = 1; page <= count; ++page) pages.push_back(ReadEncodedPage(tiff, page));
        InsertTiffPages(target, pages, position);
    });
}

bool ImageInstance::DeletePage(const std::string& path, int page) {
    return state_->Run([&] {
        RequireFile(path);
        DeleteTiffPage(path, page);
    });
}

bool ImageInstance::MovePage(const std::string& path, int from, int to) {
    return state_->Run([&] {
        RequireFile(path);
        MoveTiffPage(path, from, to);
    });
}

bool ImageInstance::ReorderPages(const std::string& path, const std::vector<int>& order) {
    return state_->Run([&] {
        RequireFile(path);
        ReorderTiffPages(path, order);
    });
}

bool ImageInstance::Rotate(double degrees) {
    return state_->Run([&] {
        PIX* pix = state_->Need();
        // Multiples of 360 (including 720 and -360) change nothing, and the stored page bytes are
        // kept. Need still runs, so an instance with no image reports kImagNoImage.
        if (std::fmod(degrees, 360.0) == 0.0) return;
        state_->Replace(RotatePix(pix, degrees));
    });
}

bool ImageInstance::IsBlankPage() {
    bool blank = false;
    // A failure also returns false, which can be told from a non-blank page only through
    // ImagError.
    state_->Run([&] { blank = IsBlankPix(state_->Need()); });
    return blank;
}

bool ImageInstance::MeasureBlankPage(BlankPageFigures& figures) {
    return state_->Run([&] { figures = MeasureBlankPix(state_->Need()); });
}

bool ImageInstance::Deskew(double minimumAngle) {
    return state_->Run([&] {
        double angle = 0;
        PixPtr straight = DeskewPix(state_->Need(), minimumAngle, &angle);
        // A page found straight keeps its stored bytes, because Replace runs only when there was a
        // rotation.
        if (angle != 0) state_->Replace(std::move(straight));
    });
}

bool ImageInstance::FindSkew(SkewEstimate& skew) {
    return state_->Run([&] { skew = DetectSkew(state_->Need()); });
}

bool ImageInstance::Despeckle() {
    // Each edit below goes through Replace, so the next save encodes the changed pixels.
    return state_->Run([&] { state_->Replace(DespecklePix(state_->Need())); });
}

bool ImageInstance::RemoveBlackBorder(float blackRate, int mode) {
    return state_->Run(
        [&] { state_->Replace(RemoveBlackBorderPix(state_->Need(), blackRate, mode)); });
}

bool ImageInstance::CropBlankMargin(double inkShare, int margin, int speckSize) {
    return state_->Run(
        [&] { state_->Replace(CropBlankMarginPix(state_->Need(), inkShare, margin, speckSize)); });
}

bool ImageInstance::Crop(int left, int top, int width, int height) {
    return state_->Run([&] { state_->Replace(CropPix(state_->Need(), left, top, width, height)); });
}

bool ImageInstance::Resize(int width, int height) {
    return state_->Run([&] { state_->Replace(ResizePix(state_->Need(), width, height)); });
}

bool ImageInstance::CreateImage(int width, int height, int bitsPerPixel) {
    return state_->Run([&] {
        PixPtr pix = CreateWhitePix(width, height, bitsPerPixel);
        // A new blank picture drops the file name and page number along with any stored bytes.
        state_->Clear();
        state_->pix = std::move(pix);
    });
}

bool ImageInstance::DrawImage(const ImageInstance& source, int left, int top, int width,
                              int height) {
    return state_->Run([&] {
        PIX* target = state_->Need();
        if (!source.state_->Has()) throw ImagingError(kImagNoImage, "nothing to draw");
        // The draw works on a copy, so a failed DrawPix leaves the current picture unchanged.
        PixPtr copy = TakePix(pixCopy(nullptr, target), "out of memory");
        DrawPix(copy.get(), source.state_->Need(), left, top, width, height);
        state_->Replace(std::move(copy));
    });
}
