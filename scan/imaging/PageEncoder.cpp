/*
 * Turns a Leptonica picture into compressed bytes. EncodeJpeg drives libjpeg with the example
 * quantisation tables, scaled separately by the luminance and chrominance factors, and turns a
 * libjpeg failure into an ImagingError. EncodeTiffPage builds a JPEG page by hand around that
 * stream. For Group 4 or uncompressed pages it writes a one-page TIFF into memory through libtiff
 * and reads the page data back with ReadEncodedPage. Either way the caller gets an EncodedPage of
 * exactly one strip.
 */
#include "scan/imaging/PageEncoder.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quire::imaging {

namespace {

// The example tables of the JPEG standard (Annex K), which libjpeg scales by
// quality; they are not exported by libjpeg.
constexpr unsigned int kLuminanceTable[DCTSIZE2] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr unsigned int kChrominanceTable[DCTSIZE2] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The libjpeg error manager must be the first member: libjpeg hands back only cinfo->err, and
// OnJpegError casts that pointer back to the whole struct to reach the jump buffer and the
// message.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error exit, which would end the process. The message is formatted
// into the struct, then control jumps back to the setjmp in CompressJpeg, which returns false.
void OnJpegError(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Fills `row` with one line of the picture as the encoder's samples.
void FillRow(PIX* pix, int y, int components, std::vector<JSAMPLE>& row) {
    const int width = pixGetWidth(pix);
    const l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
    // `row` must hold width × components samples, and the caller sizes it that way. A set
    // Leptonica 1-bit pixel is ink, so it becomes black (0) and a clear one white (255). 32-bit
    // pixels hold red, green and blue in their top three bytes, high byte first; the low byte is
    // dropped.
    switch (pixGetDepth(pix)) {
        case 1:
            for (int x = 0; x < width; ++x) row[x] = GET_DATA_BIT(line, x) ? 0 : 255;
            break;
        case 8:
            for (int x = 0; x < width; ++x) row[x] = static_cast<JSAMPLE>(GET_DATA_BYTE(line, x));
            break;
        default:
            for (int x = 0; x < width; ++x) {
                const l_uint32 v = line[x];
                if (components == 3) {
                    row[3 * x] = static_cast<JSAMPLE>(v >> 24);
                    row[3 * x + 1] = static_cast<JSAMPLE>(v >> 16);
                    row[3 * x + 2] = static_cast<JSAMPLE>(v >> 8);
                } else {
                    row[x] = static_cast<JSAMPLE>(v >> 24);
                }
            }
    }
}

// Runs libjpeg; false with `message` set when it fails. Kept free of C++
// objects with destructors between setjmp and longjmp.
bool CompressJpeg(PIX* pix, int lumQuality, int chromQuality, std::vector<JSAMPLE>& row,
                  unsigned char** out, unsigned long* outSize, char* message) {
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    // setjmp returns non-zero only when OnJpegError jumps back. The partly built compressor is
    // then destroyed and its message copied out. *out may already have been allocated, and
    // EncodeJpeg frees it on both paths.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::strcpy(message, error.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest lets libjpeg allocate and grow the output with malloc, which is why EncodeJpeg
    // releases it with free and takes its length from *outSize.
    jpeg_mem_dest(&cinfo, out, outSize);
    const bool colour = pixGetDepth(pix) == 32;
    cinfo.image_width = static_cast<JDIMENSION>(pixGetWidth(pix));
    cinfo.image_height = static_cast<JDIMENSION>(pixGetHeight(pix));
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // jpeg_set_defaults needs the colour space set first; for RGB input it picks YCbCr output. The
    // two tables that follow replace libjpeg's defaults: slot 0 is scaled by lumQuality and slot 1
    // by chromQuality, and TRUE keeps every entry within baseline range. Quality 80 scales by 200
    // − 2 × 80 = 40 percent.
    jpeg_set_defaults(&cinfo);
    jpeg_add_quant_table(&cinfo, 0, kLuminanceTable, jpeg_quality_scaling(lumQuality), TRUE);
    jpeg_add_quant_table(&cinfo, 1, kChrominanceTable, jpeg_quality_scaling(chromQuality), TRUE);
    const int xres = pixGetXRes(pix), yres = pixGetYRes(pix);
    // JFIF density fields are 16 bits, so a resolution outside 1..65535 leaves libjpeg's default
    // density. Unit 1 means dots per inch.
    if (xres > 0 && yres > 0 && xres < 65536 && yres < 65536) {
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(xres);
        cinfo.Y_density = static_cast<UINT16>(yres);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // next_scanline grows by one with each jpeg_write_scanlines call, so every row of the picture
    // passes once through the shared buffer.
    while (cinfo.next_scanline < cinfo.image_height) {
        FillRow(pix, static_cast<int>(cinfo.next_scanline), cinfo.input_components, row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Leptonica reports an unknown resolution as 0 or less; both become 0.
float Resolution(l_int32 value) { return value > 0 ? static_cast<float>(value) : 0.f; }

}  // namespace

ImageCompression CompressionForDepth(int bitsPerPixel) {
    return bitsPerPixel == 1 ? ImageCompression::Group4 : ImageCompression::Jpeg;
}

// The factors become qualities here: the default factor 25 gives quality 75.
std::vector<std::uint8_t> EncodeJpeg(PIX* pix, int luminanceFactor, int chrominanceFactor) {
    const int components = pixGetDepth(pix) == 32 ? 3 : 1;
    // One row of samples: the width times 3 for a 32-bit picture, times 1 otherwise.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(pixGetWidth(pix)) * components);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok =
        CompressJpeg(pix, JpegQualityForFactor(luminanceFactor),
                     JpegQualityForFactor(chrominanceFactor), row, &out, &outSize, message);
    // The bytes are copied out and libjpeg's buffer is freed before any throw, so the buffer is
    // released on both paths. A failure surfaces as kImagWriteFailed with libjpeg's own message.
    std::vector<std::uint8_t> bytes;
    if (ok) bytes.assign(out, out + outSize);
    std::free(out);
    if (!ok) throw ImagingError(kImagWriteFailed, std::string("JPEG encoding failed: ") + message);
    return bytes;
}

EncodedPage EncodeTiffPage(PIX* pix, ImageCompression compression, int luminanceFactor,
                           int chrominanceFactor) {
    const int depth = pixGetDepth(pix);
    // JPEG pages bypass libtiff's encoder, and the fields describe the stream as libjpeg wrote it.
    // Colour is YCbCr because jpeg_set_defaults converts RGB input. Grey, and 1-bit input widened
    // by FillRow, is min-is-black.
    if (compression == ImageCompression::Jpeg) {
        EncodedPage page;
        page.width = static_cast<std::uint32_t>(pixGetWidth(pix));
        page.height = static_cast<std::uint32_t>(pixGetHeight(pix));
        page.bitsPerSample = 8;
        page.samplesPerPixel = depth == 32 ? 3 : 1;
        page.photometric = depth == 32 ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK;
        page.compression = COMPRESSION_JPEG;
        page.rowsPerStrip = page.height;
        page.xResolution = Resolution(pixGetXRes(pix));
        page.yResolution = Resolution(pixGetYRes(pix));
        // libjpeg samples colour 2 x 2, as the tag says.
        page.ycbcrSubsampling[0] = page.ycbcrSubsampling[1] = 2;
        page.chunks.push_back(EncodeJpeg(pix, luminanceFactor, chrominanceFactor));
        return page;
    }
    // The JPEG factors play no part below; uncompressed pages take any depth.
    if (compression == ImageCompression::Group4 && depth != 1) {
        throw ImagingError(kImagBadArgument, "Group 4 needs a 1-bit image");
    }
    // Group 4 and uncompressed pages go through libtiff's own encoders into a
    // TIFF in memory, whose page data is then taken as it stands.
    std::vector<std::uint8_t> buffer;
    {
        // The inner scope ends the writer before the same buffer is opened again for reading.
        Tiff out = Tiff::OpenMemory(buffer, "w");
        TIFF* tif = out.get();
        const auto width = static_cast<std::uint32_t>(pixGetWidth(pix));
        const auto height = static_cast<std::uint32_t>(pixGetHeight(pix));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, depth == 1 ? 1 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, depth == 32 ? 3 : 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Min-is-white fits Leptonica's 1-bit pixels, whose set bit is ink, exactly what
        // min-is-white calls black.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     depth == 1 ? PHOTOMETRIC_MINISWHITE
                                : (depth == 32 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        TIFFSetField(
            tif, TIFFTAG_COMPRESSION,
            compression == ImageCompression::Group4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
        // One strip for the whole page, like the JPEG pages above.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        if (pixGetXRes(pix) > 0 && pixGetYRes(pix) > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, Resolution(pixGetXRes(pix)));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, Resolution(pixGetYRes(pix)));
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // Rows have no padding: a 1-bit row 2550 pixels wide takes (2550 + 7) / 8 = 319 bytes, and
        // a colour row of that width takes 7650.
        const std::size_t rowBytes =
            depth == 1 ? (width + 7) / 8 : static_cast<std::size_t>(width) * (depth == 32 ? 3 : 1);
        std::vector<std::uint8_t> data(rowBytes * height);
        if (depth == 1) {
            // Leptonica keeps pixels in 32-bit words in host order. The byte-swapped copy puts
            // each word's bytes in pixel order on a little-endian host, so rows can be copied
            // bytewise. Only rowBytes of each line's stride (words per line × 4) is copied, which
            // leaves out the padding.
            PixPtr swapped = TakePix(pixEndianByteSwapNew(pix), "out of memory");
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixGetData(swapped.get()));
            const std::size_t stride = static_cast<std::size_t>(pixGetWpl(swapped.get())) * 4;
            for (std::uint32_t y = 0; y < height; ++y) {
                std::memcpy(data.data() + y * rowBytes, bytes + y * stride, rowBytes);
            }
        } else {
            // Grey and colour rows are unpacked sample by sample, the same way as in FillRow.
            for (std::uint32_t y = 0; y < height; ++y) {
                const l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
                std::uint8_t* dst = data.data() + y * rowBytes;
                for (std::uint32_t x = 0; x < width; ++x) {
                    if (depth == 8) {
                        dst[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
                    } else {
                        dst[3 * x] = static_cast<std::uint8_t>(line[x] >> 24);
                        dst[3 * x + 1] = static_cast<std::uint8_t>(line[x] >> 16);
                        dst[3 * x + 2] = static_cast<std::uint8_t>(line[x] >> 8);
                    }
                }
            }
        }
        if (TIFFWriteEncodedStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())) < 0) {
            out.Throw("cannot encode page");
        }
        if (!TIFFWriteDirectory(tif)) out.Throw("cannot encode page");
        out.Close();
    }
    // The buffer holds only the one directory written above, so page 1 is this page as libtiff
    // compressed it.
    Tiff in = Tiff::OpenMemory(buffer, "r");
    return ReadEncodedPage(in, 1);
}

}  // namespace quire::imaging
