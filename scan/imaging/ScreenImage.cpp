#include "scan/imaging/ScreenImage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "scan/imaging/ImagingError.h"
#include "scan/imaging/TiffFile.h"

namespace quire::imaging {
namespace {

// Bitonal reductions below this average 4 x 4 blocks into grey, then scale
// the grey picture the rest of the way: by true area mapping up to 0.7,
// by interpolation above. Leptonica's general binary-to-grey reduction
// would instead sample the page down first below an eighth (thinning it),
// and above that enlarge it bitonally first, which is slow on a full page.
constexpr double kBlocksBelow = 0.35;
constexpr float kBlock = 4.0f;
constexpr float kTrueAreaMapUpTo = 0.7f;

}  // namespace

PixPtr DecodePageForScreen(const std::string& path, int page) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        throw ImagingError(kImagFileNotFound, "file not found: " + path);
    }
    if (page < 1) throw ImagingError(kImagBadPage, "page numbers start at 1");
    if (LooksLikeTiff(path)) {
        Tiff tiff = Tiff::Open(path, "r");
        if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page - 1))) {
            throw ImagingError(kImagBadPage,
                               "page " + std::to_string(page) + " does not exist in " + path);
        }
        return DecodeCurrentPage(tiff);
    }
    if (page != 1) {
        throw ImagingError(kImagBadPage, "page " + std::to_string(page) +
                                             " does not exist in a single-image file");
    }
    PIX* read = pixRead(path.c_str());
    if (!read) throw ImagingError(kImagBadFile, "cannot read image " + path);
    return NormalizePix(PixPtr(read));
}

std::uint64_t DecodedBytesOfPage(const std::string& path, int page) {
    try {
        std::uint64_t width = 0, height = 0, bits = 1;
        if (LooksLikeTiff(path)) {
            Tiff tiff = Tiff::Open(path, "r");
            if (page < 1 || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page - 1))) return 0;
            std::uint32_t w = 0, h = 0;
            std::uint16_t bps = 1, spp = 1;
            TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h);
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bps);
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
            width = w;
            height = h;
            bits = std::uint64_t{bps} * spp;
        } else {
            l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
            if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0) return 0;
            width = static_cast<std::uint64_t>(std::max(w, 0));
            height = static_cast<std::uint64_t>(std::max(h, 0));
            bits = static_cast<std::uint64_t>(std::max(bps, 1)) * std::max(spp, 1);
        }
        return bits == 1 ? width * height / 8 : width * height * 4;
    } catch (...) {
        return 0;
    }
}

PixPtr ReduceForScreen(PIX* pix, double factor) {
    if (!pix) throw ImagingError(kImagNoImage, "no image");
    if (!(factor > 0.0 && factor < 1.0)) {
        throw ImagingError(kImagBadArgument, "a screen reduction needs a factor below 1");
    }
    // Never below one pixel: leptonica refuses empty pictures.
    const double least = 1.0 / std::min(pixGetWidth(pix), pixGetHeight(pix));
    const float f = static_cast<float>(std::max(factor, least));
    if (pixGetDepth(pix) == 1) {
        if (f >= kBlocksBelow || std::min(pixGetWidth(pix), pixGetHeight(pix)) < 2 * kBlock) {
            return TakePix(pixScaleToGray(pix, f), "cannot scale");
        }
        PixPtr grey = TakePix(pixScaleToGray4(pix), "cannot scale");
        const float rest = f * kBlock;
        // Plain interpolation for the last step: leptonica's general scaling
        // would also sharpen there, which costs more than the reduction.
        if (rest >= kTrueAreaMapUpTo) {
            return TakePix(pixScaleGrayLI(grey.get(), rest, rest), "cannot scale");
        }
        return TakePix(pixScaleAreaMap(grey.get(), rest, rest), "cannot scale");
    }
    return TakePix(pixScaleAreaMap(pix, f, f), "cannot scale");
}

}  // namespace quire::imaging
