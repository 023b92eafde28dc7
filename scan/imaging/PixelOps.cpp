/*
 * Image operations on the working pictures. InkMask turns any of them into a 1-bit mask of dark
 * pixels. Despeckling, black-border removal and blank-margin cropping measure that mask and apply
 * the result to a copy of the input: they clear mask pixels from a 1-bit picture, or paint them
 * white in grey and colour ones. Rotation, deskew, cropping, resizing, creation and drawing work
 * on the picture directly. Leptonica results go through TakePix, so a failed call throws instead
 * of returning null, and the scoped deleters free boxes and number arrays on every way out, thrown
 * ones included.
 */
#include "scan/imaging/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scan/imaging/ImagingError.h"
#include "scan/imaging/SkewDetect.h"

namespace quire::imaging {

namespace {

// Owns a leptonica box, so the box is freed even when a following TakePix throws.
struct BoxDeleter {
    void operator()(BOX* box) const { boxDestroy(&box); }
};
using BoxPtr = std::unique_ptr<BOX, BoxDeleter>;

// Owns a leptonica number array; it is freed once its values have been copied out.
struct NumaDeleter {
    void operator()(NUMA* numa) const { numaDestroy(&numa); }
};
using NumaPtr = std::unique_ptr<NUMA, NumaDeleter>;

[[noreturn]] void BadArgument(const std::string& what) {
    throw ImagingError(kImagBadArgument, what);
}

// The rectangle is in pixels of `pix`. The box lives only for this call and is freed even when the
// cut fails and throws.
PixPtr Clip(PIX* pix, int left, int top, int width, int height) {
    BoxPtr box(boxCreate(left, top, width, height));
    return TakePix(pixClipRectangle(pix, box.get(), nullptr), "cannot cut the image");
}

// Copies each entry of the number array, in order, into a vector of ints, so index i is row or
// column i for the counts below.
std::vector<int> Counts(NUMA* numa) {
    std::vector<int> out(static_cast<std::size_t>(numaGetCount(numa)));
    for (std::size_t i = 0; i < out.size(); ++i) {
        numaGetIValue(numa, static_cast<l_int32>(i), &out[i]);
    }
    return out;
}

std::vector<int> RowInk(PIX* mask) {
    // One count of dark pixels per row, top to bottom; a null array means leptonica could not
    // count.
    NumaPtr numa(pixCountPixelsByRow(mask, nullptr));
    if (!numa) throw ImagingError(kImagInternal, "cannot count ink");
    return Counts(numa.get());
}

std::vector<int> ColumnInk(PIX* mask) {
    // One count per column, left to right.
    NumaPtr numa(pixCountPixelsByColumn(mask));
    if (!numa) throw ImagingError(kImagInternal, "cannot count ink");
    return Counts(numa.get());
}

// Whether each row (or column) of the ink mask is a line of black border:
// at least `blackRate` of it dark. A page straightened before brings white
// wedges into its corners, which cut into the border's edge lines from
// their ends; so white that runs in from an end of a line does not count,
// provided the dark part left spans at least a quarter of the line.
std::vector<bool> BorderLines(PIX* mask, float blackRate, bool columns) {
    // For columns the mask is turned a quarter clockwise. Column x of the mask then becomes row x
    // of the turned copy, so the row scan below serves both and the result is indexed by column.
    PixPtr turned;
    if (columns) {
        turned = TakePix(pixRotate90(mask, 1), "cannot count ink");
        mask = turned.get();
    }
    // For columns these are the turned sizes: `width` is then the mask's height, and the vector
    // gets one entry per column.
    const int width = pixGetWidth(mask), height = pixGetHeight(mask);
    const int wpl = pixGetWpl(mask);
    const l_uint32* data = pixGetData(mask);
    std::vector<bool> border(static_cast<std::size_t>(height), false);
    for (int y = 0; y < height; ++y) {
        // Each row is stored as `wpl` 32-bit words; GET_DATA_BIT reads bit x of that row.
        const l_uint32* line = data + y * wpl;
        int first = -1, last = -1, ink = 0;
        for (int x = 0; x < width; ++x) {
            if (!GET_DATA_BIT(line, x)) continue;
            if (first < 0) first = x;
            last = x;
            ++ink;
        }
        // A row with no ink at all is never border.
        if (first < 0) continue;
        // White outside the first and last dark pixel is ignored; only the span between them is
        // tested for length and darkness. Example: width 2000, blackRate 0.8, dark from 300 to
        // 1999 with 1500 dark pixels gives span 1700. Then 4 × 1700 ≥ 2000 and 1500 ≥ 1360, so the
        // row is border. A span of 400 fails, since 1600 < 2000.
        const int span = last - first + 1;
        border[static_cast<std::size_t>(y)] =
            4 * span >= width && ink >= blackRate * static_cast<float>(span);
    }
    return border;
}

// Dark pixels of the mask in the rectangle.
int InkIn(PIX* mask, int left, int top, int width, int height) {
    BoxPtr box(boxCreate(left, top, width, height));
    // The count starts at zero, so a count leptonica does not fill in reads as no ink.
    l_int32 ink = 0;
    pixCountPixelsInRect(mask, box.get(), &ink, nullptr);
    return ink;
}

// A page straightened before keeps its border's inner edge a hair off
// straight, in steps: the few lines where border meets paper are partly
// border and stop the border scan. On each side where a border was found,
// lines that are still a tenth dark go as well, up to a two-hundredth of
// the page; a paper margin is far lighter than that.
void PeelBorderEdge(PIX* mask, int& top, int& bottom, int& left, int& right) {
    // Each side gives up at most a two-hundredth of the page, and at least one line. A 3508-row
    // page may lose up to 17 rows at the top and 17 at the bottom.
    const int rowLimit = std::max(1, pixGetHeight(mask) / 200);
    const int columnLimit = std::max(1, pixGetWidth(mask) / 200);
    // A side is peeled only if the border scan moved it inward, so a side without border keeps its
    // edge.
    const bool sides[4] = {top > 0, bottom<pixGetHeight(mask), left> 0, right < pixGetWidth(mask)};
    int peeled[4] = {0, 0, 0, 0};
    // A line counts as dark at one tenth ink: 10 × 248 ≥ 2480, so 248 dark pixels on a 2480-pixel
    // line are enough.
    auto dark = [](int ink, int length) { return 10 * ink >= length; };
    // Each pass peels at most one line per side. Passes go on while some side changed, no side
    // passes its limit, and the rectangle stays over one pixel in each direction.
    for (bool changed = true; changed && bottom - top > 1 && right - left > 1;) {
        changed = false;
        const int width = right - left, height = bottom - top;
        // Lines are measured only across the current rectangle, so ink already cut away on the
        // other sides is not counted.
        if (sides[0] && peeled[0] < rowLimit && dark(InkIn(mask, left, top, width, 1), width)) {
            ++top, ++peeled[0], changed = true;
        }
        if (sides[1] && peeled[1] < rowLimit &&
            dark(InkIn(mask, left, bottom - 1, width, 1), width)) {
            --bottom, ++peeled[1], changed = true;
        }
        if (sides[2] && peeled[2] < columnLimit &&
            dark(InkIn(mask, left, top, 1, height), height)) {
            ++left, ++peeled[2], changed = true;
        }
        if (sides[3] && peeled[3] < columnLimit &&
            dark(InkIn(mask, right - 1, top, 1, height), height)) {
            --right, ++peeled[3], changed = true;
        }
    }
}

// Marks whose width and height are both at most `size` pixels.
PixPtr SmallMarks(PIX* mask, int size) {
    // Marks are 8-connected, so pixels touching only at a corner form one mark. A mark is picked
    // when its bounding width and height are both no more than `size`.
    return TakePix(pixSelectBySize(mask, size, size, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, nullptr),
                   "cannot select marks");
}

// White for the painting below. In a 32-bit leptonica pixel the red, green and blue bytes are the
// upper three, so all three are set to 255; a grey pixel is 255.
l_uint32 White(PIX* pix) { return pixGetDepth(pix) == 32 ? 0xffffff00u : 255u; }

}  // namespace

// A 1-bit picture is already a mask, but it is still copied, because callers change the mask they
// get back (CropBlankMarginPix subtracts specks from it). Grey is thresholded directly; any other
// depth, such as 32-bit colour, goes through luminance first.
PixPtr InkMask(PIX* pix, int level) {
    switch (pixGetDepth(pix)) {
        case 1:
            return TakePix(pixCopy(nullptr, pix), "out of memory");
        case 8:
            return TakePix(pixThresholdToBinary(pix, level), "cannot find ink");
        default: {
            PixPtr grey = TakePix(pixConvertRGBToLuminance(pix), "cannot find ink");
            return TakePix(pixThresholdToBinary(grey.get(), level), "cannot find ink");
        }
    }
}

// A stated resolution from 50 to 2400 dpi is believed; otherwise the long side is taken as an A4
// page's 11.69 inches. Example: a 3508-pixel long side without a resolution gives lround(300.08) =
// 300. A 200-pixel one gives 17, which is raised to the floor of 50.
int EffectiveResolution(PIX* pix) {
    const int res = std::max(pixGetXRes(pix), pixGetYRes(pix));
    if (res >= 50 && res <= 2400) return res;
    const int longSide = std::max(pixGetWidth(pix), pixGetHeight(pix));
    return std::max(50, static_cast<int>(std::lround(longSide / 11.69)));
}

PixPtr RotatePix(PIX* pix, double degrees) {
    // The angle is brought into [0, 360) before the quarter-turn test, so -90 becomes 270.
    double turns = std::fmod(degrees, 360.0);
    if (turns < 0) turns += 360.0;
    const double quarter = turns / 90.0;
    if (std::abs(quarter - std::round(quarter)) < 1e-9) {
        // pixRotateOrth counts clockwise quarter turns.
        const int clockwise = (4 - static_cast<int>(std::lround(quarter)) % 4) % 4;
        if (clockwise == 0) return TakePix(pixCopy(nullptr, pix), "out of memory");
        return TakePix(pixRotateOrth(pix, clockwise), "cannot rotate");
    }
    const float radians = static_cast<float>(-degrees * M_PI / 180.0);  // leptonica: clockwise
    // Sampling keeps a 1-bit picture bitonal; area mapping blends grey and colour pixels along the
    // turned edges.
    const int type = pixGetDepth(pix) == 1 ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP;
    return TakePix(
        pixRotate(pix, radians, type, L_BRING_IN_WHITE, pixGetWidth(pix), pixGetHeight(pix)),
        "cannot rotate");
}

PixPtr DeskewPix(PIX* pix, double minimumAngle, double* angle) {
    // The angle is zeroed first, so a caller sees 0 when no turn is made.
    if (angle) *angle = 0;
    const double skew = SkewCorrection(DetectSkew(pix), minimumAngle);
    // SkewCorrection yields exactly 0 for a skew it leaves alone, and then the page comes back as
    // an unchanged copy.
    if (skew == 0) return TakePix(pixCopy(nullptr, pix), "out of memory");
    if (angle) *angle = skew;
    // A positive skew is text turned anticlockwise; turning the page
    // clockwise by the same angle straightens it.
    const auto radians = static_cast<float>(skew * M_PI / 180.0);
    // Three shears turn a bitonal page as cleanly as sampling, three times
    // faster.
    if (pixGetDepth(pix) == 1) {
        return TakePix(pixRotateShearCenter(pix, radians, L_BRING_IN_WHITE), "cannot rotate");
    }
    return TakePix(pixRotate(pix, radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0),
                   "cannot rotate");
}

PixPtr DespecklePix(PIX* pix) {
    // A speck is a hundredth of an inch across: at 300 dpi, marks up to 3 × 3 pixels go. Below 200
    // dpi the limit is a single pixel.
    const int speck = std::max(1, EffectiveResolution(pix) / 100);
    PixPtr mask = InkMask(pix);
    PixPtr specks = SmallMarks(mask.get(), speck);
    PixPtr out = TakePix(pixCopy(nullptr, pix), "out of memory");
    // On a 1-bit copy the speck pixels are cleared; on grey and colour the same pixels are painted
    // white.
    if (pixGetDepth(pix) == 1) {
        pixSubtract(out.get(), out.get(), specks.get());
    } else {
        pixPaintThroughMask(out.get(), specks.get(), 0, 0, White(pix));
    }
    return out;
}

PixPtr RemoveBlackBorderPix(PIX* pix, float blackRate, int mode) {
    // The negated test also turns away NaN, which fails every comparison.
    if (!(blackRate > 0.f && blackRate <= 1.f)) BadArgument("black rate must lie in (0, 1]");
    PixPtr mask = InkMask(pix);
    const int width = pixGetWidth(pix), height = pixGetHeight(pix);
    // Border lines are counted from each edge inward and stop at the first line that is not
    // border, so a dark line inside the page does not move an edge.
    const auto rows = BorderLines(mask.get(), blackRate, false);
    const auto columns = BorderLines(mask.get(), blackRate, true);
    int top = 0, bottom = height, left = 0, right = width;
    while (top < height && rows[top]) ++top;
    while (bottom > top && rows[bottom - 1]) --bottom;
    while (left < width && columns[left]) ++left;
    while (right > left && columns[right - 1]) --right;
    // A page that is border in every row or every column is returned unchanged rather than cut to
    // nothing.
    if (top >= bottom || left >= right) return TakePix(pixCopy(nullptr, pix), "out of memory");
    PeelBorderEdge(mask.get(), top, bottom, left, right);
    // Any mode but 1 cuts the picture down to the inner rectangle; mode 1 keeps the size and
    // whitens the border.
    if (mode != 1) return Clip(pix, left, top, right - left, bottom - top);
    PixPtr out = TakePix(pixCopy(nullptr, pix), "out of memory");
    // `keep` is set everywhere and then cleared inside the inner rectangle, so its ones mark
    // exactly the border to whiten.
    PixPtr keep = TakePix(pixCreate(width, height, 1), "out of memory");
    pixSetAll(keep.get());
    BoxPtr inner(boxCreate(left, top, right - left, bottom - top));
    pixClearInRect(keep.get(), inner.get());
    if (pixGetDepth(pix) == 1) {
        pixSubtract(out.get(), out.get(), keep.get());
    } else {
        pixPaintThroughMask(out.get(), keep.get(), 0, 0, White(pix));
    }
    return out;
}

PixPtr CropBlankMarginPix(PIX* pix, double inkShare, int margin, int speckSize) {
    // inkShare must lie in [0, 1), so 0 means a single ink pixel makes a line content.
    if (inkShare < 0 || inkShare >= 1 || margin < 0 || speckSize < 0) {
        BadArgument("blank margin settings out of range");
    }
    PixPtr mask = InkMask(pix);
    // Specks are removed from the mask only: dust does not hold a margin open, while the output
    // keeps every pixel.
    if (speckSize > 0) {
        PixPtr specks = SmallMarks(mask.get(), speckSize);
        pixSubtract(mask.get(), mask.get(), specks.get());
    }
    const int width = pixGetWidth(pix), height = pixGetHeight(pix);
    const auto rows = RowInk(mask.get());
    const auto columns = ColumnInk(mask.get());
    // A line is content when its ink strictly exceeds the share. With inkShare 0.01, a 2480-pixel
    // row needs 25 dark pixels, since 24 does not exceed 24.8.
    auto content = [&](int ink, int length) { return ink > inkShare * length; };
    int top = 0, bottom = height, left = 0, right = width;
    while (top < height && !content(rows[top], width)) ++top;
    while (bottom > top && !content(rows[bottom - 1], width)) --bottom;
    while (left < width && !content(columns[left], height)) ++left;
    while (right > left && !content(columns[right - 1], height)) --right;
    // A page without content keeps its size.
    if (top >= bottom || left >= right) return TakePix(pixCopy(nullptr, pix), "out of memory");
    // The margin is given back around the content and clamped to the picture: content from row 40
    // with a margin of 50 starts at row 0.
    top = std::max(0, top - margin);
    left = std::max(0, left - margin);
    bottom = std::min(height, bottom + margin);
    right = std::min(width, right + margin);
    return Clip(pix, left, top, right - left, bottom - top);
}

PixPtr CropPix(PIX* pix, int left, int top, int width, int height) {
    // The rectangle must be non-empty and lie wholly inside the picture; the message gives both
    // the rectangle and the picture size.
    if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > pixGetWidth(pix) ||
        top + height > pixGetHeight(pix)) {
        BadArgument("crop rectangle " + std::to_string(left) + "," + std::to_string(top) + " " +
                    std::to_string(width) + "x" + std::to_string(height) + " outside the " +
                    std::to_string(pixGetWidth(pix)) + "x" + std::to_string(pixGetHeight(pix)) +
                    " image");
    }
    return Clip(pix, left, top, width, height);
}

PixPtr ResizePix(PIX* pix, int width, int height) {
    if (width <= 0 || height <= 0) BadArgument("size must be positive");
    PixPtr out = TakePix(pixScaleToSize(pix, width, height), "cannot resize");
    // Scaling may smooth 1-bit pictures into grey: keep the working kinds.
    return NormalizePix(std::move(out));
}

// 24 bits per pixel maps to leptonica's 32-bit RGB. A new leptonica picture starts all zero, which
// is white in a 1-bit picture where 1 is ink; grey and colour are set to all ones, which is white.
PixPtr CreateWhitePix(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0) BadArgument("size must be positive");
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) {
        BadArgument("bits per pixel must be 1, 8 or 24");
    }
    PixPtr pix =
        TakePix(pixCreate(width, height, bitsPerPixel == 24 ? 32 : bitsPerPixel), "out of memory");
    if (bitsPerPixel != 1) pixSetAll(pix.get());
    return pix;
}

void DrawPix(PIX* target, PIX* source, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) BadArgument("size must be positive");
    // The source is scaled only when its size differs from the rectangle; otherwise an exact copy
    // is used.
    PixPtr scaled = (pixGetWidth(source) == width && pixGetHeight(source) == height)
                        ? TakePix(pixCopy(nullptr, source), "out of memory")
                        : TakePix(pixScaleToSize(source, width, height), "cannot scale");
    PixPtr converted;
    switch (pixGetDepth(target)) {
        case 1:
            // Into a 1-bit target the source is thresholded at 128; into grey no colour map is
            // kept, so the target stays one of the working kinds.
            converted = TakePix(pixConvertTo1(scaled.get(), 128), "cannot convert");
            break;
        case 8:
            converted = TakePix(pixConvertTo8(scaled.get(), 0), "cannot convert");
            break;
        default:
            converted = TakePix(pixConvertTo32(scaled.get()), "cannot convert");
    }
    // PIX_SRC replaces the target's pixels in the rectangle with the converted source, read from
    // its top-left corner.
    pixRasterop(target, left, top, width, height, PIX_SRC, converted.get(), 0, 0);
}

PixPtr NormalizePix(PixPtr pix) {
    // A null picture means reading failed, and it is reported as a bad file.
    if (!pix) throw ImagingError(kImagBadFile, "no image");
    PIX* p = pix.get();
    // A colour map is expanded first, to grey or colour as its entries need, so the depth switch
    // below sees real pixel values.
    if (pixGetColormap(p)) {
        pix = TakePix(pixRemoveColormap(p, REMOVE_CMAP_BASED_ON_SRC), "cannot read colours");
        p = pix.get();
    }
    switch (pixGetDepth(p)) {
        case 1:
        case 8:
            return pix;
        case 32:
            // 32-bit pictures are marked as three samples per pixel, so their fourth byte is not
            // taken as alpha.
            pixSetSpp(p, 3);
            return pix;
        case 24:
            return TakePix(pixConvertTo32(p), "cannot convert");
        // Other depths, such as 2, 4 or 16 bits, become 8-bit grey.
        default:
            return TakePix(pixConvertTo8(p, 0), "cannot convert");
    }
}

}  // namespace quire::imaging
