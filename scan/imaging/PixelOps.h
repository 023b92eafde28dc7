#pragma once
// Pixel work on working pictures (see PixPtr.h). Each function returns a new
// picture and leaves its input alone; a request that cannot apply throws
// ImagingError with kImagBadArgument.

#include "scan/imaging/PixPtr.h"

namespace quire::imaging {

// Dark pixels as a 1-bit mask (1 = ink): grey and colour below `level`.
PixPtr InkMask(PIX* pix, int level = 128);
// Dots per inch of the picture, or an estimate from an A4 page's long side
// when it carries none.
int EffectiveResolution(PIX* pix);

// Degrees, positive anticlockwise. Quarter turns are exact; other angles
// grow the picture so nothing is cut off, filling with white.
PixPtr RotatePix(PIX* pix, double degrees);
// Straightens the lines of a page (see SkewDetect.h); skews under
// `minimumAngle` degrees (and under a tenth of a degree) and skews the
// detection is not confident of are left alone. `angle` receives the turn
// made.
PixPtr DeskewPix(PIX* pix, double minimumAngle, double* angle = nullptr);
// Paints white every dark mark no larger than a speck (0.01 inch across).
PixPtr DespecklePix(PIX* pix);
PixPtr RemoveBlackBorderPix(PIX* pix, float blackRate, int mode);
PixPtr CropBlankMarginPix(PIX* pix, double inkShare, int margin, int speckSize);
PixPtr CropPix(PIX* pix, int left, int top, int width, int height);
PixPtr ResizePix(PIX* pix, int width, int height);
PixPtr CreateWhitePix(int width, int height, int bitsPerPixel);
// Draws `source` scaled into the rectangle of `target`, in target's depth.
void DrawPix(PIX* target, PIX* source, int left, int top, int width, int height);

}  // namespace quire::imaging
