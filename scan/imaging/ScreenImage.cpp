#include "scan/imaging/ScreenImage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "scan/imaging/ImagingError.h"
#include "scan/imaging/TiffFile.h"

namespace quire::imaging {
namespace {

// Leptonica's binary-to-grey reduction averages whole blocks only down to
// an eighth; below that it would thin the page by sampling first. Such
// reductions average 4 x 4 blocks into grey and finish with grey area
// mapping, which stays a true area average below 0.7.
constexpr double kSmallestBlockFactor = 0.125;
constexpr double kFirstGreyBlock = 0.25;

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

PixPtr ReduceForScreen(PIX* pix, double factor) {
    if (!pix) throw ImagingError(kImagNoImage, "no image");
    if (!(factor > 0.0 && factor < 1.0)) {
        throw ImagingError(kImagBadArgument, "a screen reduction needs a factor below 1");
    }
    // Never below one pixel: leptonica refuses empty pictures.
    const double least = 1.0 / std::min(pixGetWidth(pix), pixGetHeight(pix));
    const float f = static_cast<float>(std::max(factor, least));
    if (pixGetDepth(pix) == 1) {
        if (f >= kSmallestBlockFactor) return TakePix(pixScaleToGray(pix, f), "cannot scale");
        PixPtr quarter = TakePix(pixScaleToGray4(pix), "cannot scale");
        const float rest = static_cast<float>(f / kFirstGreyBlock);
        return TakePix(pixScaleAreaMap(quarter.get(), rest, rest), "cannot scale");
    }
    return TakePix(pixScaleAreaMap(pix, f, f), "cannot scale");
}

}  // namespace quire::imaging
