// Files whose directories claim more than a page or a document can hold are
// refused with a clear error before anything of that size is allocated, and
// the document's other pages stay usable.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/RawTiffCopy.h"
#include "scan/imaging/ScreenImage.h"
#include "scan/imaging/TiffFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::imaging;

namespace {

// One directory entry of the test TIFFs. MakeTiff always writes it with a count of 1, so the value
// always fits in the entry's own 4-byte value field.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // TIFF_SHORT or TIFF_LONG, one value
    std::uint32_t value;
};

// Writes a 16-bit value low byte first, as "II" files require. For example, 42 becomes the bytes
// 2A 00.
void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
// Writes a 32-bit value least significant byte first. For example, 8 becomes 08 00 00 00.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A little-endian TIFF of one-strip pages, each directory after its strip.
// A StripOffsets entry of 0 points at the page's own strip.
std::string MakeTiff(const std::vector<std::vector<Entry>>& pages, const std::string& strip) {
    // Byte-order mark and magic number, then a zero first-directory offset at bytes 4 to 7. The
    // first page overwrites that offset once its directory's position is known.
    std::string out = "II";
    Put16(out, 42);
    Put32(out, 0);
    // Each pass patches the 4 bytes at `link` with the new directory's offset. A file with no
    // pages therefore keeps a zero first offset.
    std::size_t link = 4;  // where the previous directory's link sits
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Taken before the strip is appended, so it is the strip's own offset. A StripOffsets
        // entry of 0 is replaced by it.
        const auto stripAt = static_cast<std::uint32_t>(out.size());
        out += strip;
        // TIFF directories must start on a word boundary. The 8-byte header plus the 4-byte kStrip
        // gives 12, which needs no pad; a 5-byte strip would give 13 and be padded to 14.
        if (out.size() % 2) out += '\0';
        std::string linkBytes;
        Put32(linkBytes, static_cast<std::uint32_t>(out.size()));
        out.replace(link, 4, linkBytes);
        // Entry count. The entries are written in the order given, and the page builders below
        // list their tags in ascending order, as TIFF requires.
        Put16(out, static_cast<std::uint16_t>(pages[p].size()));
        for (const Entry& e : pages[p]) {
            Put16(out, e.tag);
            Put16(out, e.type);
            Put32(out, 1);
            const std::uint32_t value =
                e.tag == TIFFTAG_STRIPOFFSETS && e.value == 0 ? stripAt : e.value;
            // A SHORT value sits in the first two bytes of the value field, and the other two are
            // zero.
            if (e.type == TIFF_SHORT) {
                Put16(out, static_cast<std::uint16_t>(value));
                Put16(out, 0);
            } else {
                Put32(out, value);
            }
        }
        // Remembers where this directory's next-directory link sits. The zero written here ends
        // the chain unless a later page patches it.
        link = out.size();
        Put32(out, 0);
    }
    return out;
}

// One strip holds every row, because RowsPerStrip equals the height. The byte count is whatever
// the caller claims, so a page can describe far more pixels than its strip holds.
std::vector<Entry> BitonalPage(std::uint32_t width, std::uint32_t height,
                               std::uint32_t stripBytes) {
    return {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, width},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, height},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_CCITTFAX4},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISWHITE},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0},
            {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, height},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, stripBytes}};
}

// Its strip byte count is always 4 whatever the size, so only the width and height make the page
// huge.
std::vector<Entry> ColourPage(std::uint32_t width, std::uint32_t height) {
    return {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, width},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, height},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_LZW},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_RGB},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0},
            {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 3},
            {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, height},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 4}};
}

// Data for pages that are refused or never decoded.
const std::string kStrip("\x00\x10\x01\x00", 4);

// A white Group 4 page of `rows` rows whose width is a multiple of 8: each
// row repeats the white row above (one bit), then the end-of-page code.
std::string WhiteGroup4(std::uint32_t rows) {
    // rows / 8 truncates, so rows is taken as a multiple of 8. For example, 16384 rows give 2048
    // bytes of 0xff followed by the 4 closing bytes.
    return std::string(rows / 8, '\xff') + std::string("\x00\x10\x01\x00", 4);
}

// Each test writes its files under its own temporary home directory.
class OversizedTiff : public ::testing::Test {
  protected:
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = home_ / name;
        quire::test::WriteFile(path, bytes);
        return path;
    }
    quire::test::TempHome home_;
};

// Each case becomes page 2, behind a normal 8 x 8 page, so that the test can check the document is
// still usable afterwards.
TEST_F(OversizedTiff, HugePagesAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        std::vector<Entry> page;
    };
    const Case cases[] = {
        {"bitonal", BitonalPage(200000, 200000, 4)},
        {"colour", ColourPage(200000, 200000)},
        {"one pixel past the limit", BitonalPage(1u << 14, (1u << 14) + 1, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same file name. Each iteration therefore starts from a fresh
        // two-page file, even though the previous one deleted its page 2.
        const fs::path file = Write("huge.tif", MakeTiff({BitonalPage(8, 8, 4), c.page}, kStrip));
        ImageInstance image;
        // Counting pages succeeds although page 2 is refused, so counting does not run the size
        // check that loading does.
        ASSERT_EQ(image.PageCount(file.string()), 2);
        EXPECT_FALSE(image.LoadPage(file.string(), 2));
        EXPECT_EQ(image.ImagError(), kImagBadFile);
        EXPECT_NE(image.ErrorDescription().find("larger than"), std::string::npos)
            << image.ErrorDescription();
        // The screen decoding path refuses the page by throwing, while ImageInstance reports the
        // refusal through its error code.
        EXPECT_THROW(DecodePageForScreen(file.string(), 2), TiffError);
        // The page beside it still loads, and the huge page can be removed.
        EXPECT_TRUE(image.LoadPage(file.string(), 1)) << image.ErrorDescription();
        EXPECT_EQ(image.Width(), 8);
        // Removing the refused page has to work without decoding it. One page is left afterwards.
        DeleteTiffPage(file, 2);
        EXPECT_EQ(CountPages(file), 1);
    }
}

// A 16384 x 16384 page, the size just below the refused case, must still decode.
TEST_F(OversizedTiff, TheLargestPageDecodes) {
    const std::string strip = WhiteGroup4(1u << 14);
    const fs::path file =
        Write("largest.tif", MakeTiff({BitonalPage(1u << 14, 1u << 14, strip.size())}, strip));
    ImageInstance image;
    ASSERT_TRUE(image.LoadPage(file.string(), 1)) << image.ErrorDescription();
    const DibHandle dib = image.GetDib();
    ASSERT_NE(dib, 0) << image.ErrorDescription();
    EXPECT_EQ(DibGet(dib)->width, 1 << 14);
    EXPECT_EQ(DibGet(dib)->height, 1 << 14);
    // The handle from GetDib is released here once its size has been checked.
    DibFree(dib);
}

TEST_F(OversizedTiff, StripClaimedPastTheEndOfTheFileIsRefused) {
    // A 4-byte strip whose byte count claims almost 4 GiB, far past the end of the file.
    const fs::path file = Write("claims.tif", MakeTiff({BitonalPage(8, 8, 0xFFFFFF00u)}, kStrip));
    // try/catch rather than EXPECT_THROW, so that the error message can be checked as well.
    try {
        ReadEncodedPage(file, 1);
        FAIL() << "a strip past the end of the file was read";
    } catch (const TiffError& e) {
        EXPECT_NE(std::string(e.what()).find("outside the file"), std::string::npos) << e.what();
    }
    ImageInstance image;
    EXPECT_FALSE(image.LoadPage(file.string(), 1));
    EXPECT_EQ(image.ImagError(), kImagBadFile);
}

TEST_F(OversizedTiff, AMillionDirectoriesAreRefusedAsTooManyPages) {
    // The smallest directories there are: one entry each, chained forwards.
    constexpr std::uint32_t kDirectories = 1000000;
    std::string bytes = "II";
    Put16(bytes, 42);
    // The first directory starts at offset 8, straight after the header.
    Put32(bytes, 8);
    for (std::uint32_t d = 0; d < kDirectories; ++d) {
        // Each directory is 18 bytes: a 2-byte count, one 12-byte entry and a 4-byte link. The
        // file is about 18 MB in all.
        Put16(bytes, 1);
        Put16(bytes, TIFFTAG_IMAGEWIDTH);
        Put16(bytes, TIFF_SHORT);
        Put32(bytes, 1);
        Put32(bytes, 8);
        // bytes.size() is where this link starts, and the next directory starts 4 bytes later. The
        // last directory links to 0.
        Put32(bytes, d + 1 < kDirectories ? static_cast<std::uint32_t>(bytes.size()) + 4 : 0);
    }
    const fs::path file = Write("million.tif", bytes);
    try {
        // The message names 32768 pages, so the walk gives up there rather than reading all
        // million directories.
        DirectoryStarts(file);
        FAIL() << "a million directories were walked";
    } catch (const ImagingError& e) {
        EXPECT_EQ(e.code, kImagTooManyPages);
        EXPECT_NE(std::string(e.what()).find("at least 32768 pages"), std::string::npos)
            << e.what();
    }
    ImageInstance image;
    // PageCount reports failure as 0 pages and leaves the reason in ImagError.
    EXPECT_EQ(image.PageCount(file.string()), 0);
    EXPECT_EQ(image.ImagError(), kImagTooManyPages);
}

}  // namespace
