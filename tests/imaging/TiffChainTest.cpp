// Page counts agree with libtiff's own count, for the byte orders and
// formats a document may come in, for long directories and for directory
// chains that are broken; a page is added to a valid file whose chain runs
// backwards.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/TiffFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Offsets of the classic little-endian file's directories and of the link
// that ends each one.
struct Directory {
    std::uint32_t at;
    std::uint32_t link;
};
std::vector<Directory> Directories(const std::string& bytes) {
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<Directory> out;
    for (std::uint32_t ifd = u32(4); ifd != 0; ifd = u32(out.back().link)) {
        out.push_back({ifd, ifd + 2 + 12 * u16(ifd)});
    }
    return out;
}

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

int LibtiffCount(const fs::path& path) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return -1;
    const int count = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return count;
}

// A classic little-endian file of `pages` one-line pictures whose
// directories hold `entries` tags (private ones after the picture's own),
// each page's strip after its directory: directories longer than one read
// of the page counter takes.
std::string LongDirectories(int pages, int entries) {
    std::string bytes("II*\0\0\0\0\0", 8);
    std::size_t link = 4;
    auto put = [&](int tag, int type, std::uint32_t value) {
        const char entry[8] = {static_cast<char>(tag & 0xFF),
                               static_cast<char>(tag >> 8),
                               static_cast<char>(type),
                               0,
                               1,
                               0,
                               0,
                               0};
        bytes.append(entry, 8);
        bytes.append(4, '\0');
        PutU32(bytes, bytes.size() - 4, value);
    };
    for (int p = 0; p < pages; ++p) {
        PutU32(bytes, link, static_cast<std::uint32_t>(bytes.size()));
        const std::size_t strip = bytes.size() + 2 + 12 * static_cast<std::size_t>(entries) + 4;
        bytes.push_back(static_cast<char>(entries & 0xFF));
        bytes.push_back(static_cast<char>(entries >> 8));
        // width, length, bits, compression, photometric, strip offsets,
        // rows per strip, strip bytes
        const int own[][3] = {{256, 3, 8}, {257, 3, 1}, {258, 3, 1}, {259, 3, 1},
                              {262, 3, 0}, {273, 4, 0}, {278, 3, 1}, {279, 4, 1}};
        for (const auto& tag : own) {
            put(tag[0], tag[1], tag[0] == 273 ? static_cast<std::uint32_t>(strip) : tag[2]);
        }
        for (int e = 8; e < entries; ++e) put(65000 + e, 3, 7);
        link = bytes.size();
        bytes.append(4, '\0');
        bytes.append(1000, 'x');
    }
    return bytes;
}

struct ChainCase {
    const char* name;
    const char* mode;
    int pages;
    // Changes the written file; none when null.
    std::function<void(std::string&)> damage;
    int expected;
};

class PageCount : public testing::TestWithParam<ChainCase> {};

TEST_P(PageCount, IsWhatLibtiffCounts) {
    const ChainCase& c = GetParam();
    quire::test::TempDir dir;
    const fs::path path = dir / "doc.tif";
    imgtest::WriteStack(path, c.mode, c.pages);
    if (c.damage) {
        std::string bytes = quire::test::ReadFile(path);
        c.damage(bytes);
        quire::test::WriteFile(path, bytes);
    }
    EXPECT_EQ(quire::imaging::CountPages(path), c.expected);
    EXPECT_EQ(LibtiffCount(path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, PageCount,
    testing::Values(
        ChainCase{"LittleEndian", "wl", 5, nullptr, 5}, ChainCase{"BigEndian", "wb", 5, nullptr, 5},
        ChainCase{"BigTiff", "w8", 5, nullptr, 5}, ChainCase{"OnePage", "wl", 1, nullptr, 1},
        // The last directory links back to the second: a loop of four.
        ChainCase{"LoopBack", "wl", 4,
                  [](std::string& bytes) {
                      const auto dirs = Directories(bytes);
                      PutU32(bytes, dirs.back().link, dirs[1].at);
                  },
                  4},
        // The third directory links past the end of the file.
        ChainCase{"LinkPastTheEnd", "wl", 4,
                  [](std::string& bytes) {
                      const auto dirs = Directories(bytes);
                      PutU32(bytes, dirs[2].link, static_cast<std::uint32_t>(bytes.size() + 64));
                  },
                  3},
        // Directories of 100 entries; of 42, whose link ends a 512-byte read
        // (the most one read takes), and of 43, whose link is just past it.
        ChainCase{"LongDirectories", "wl", 1,
                  [](std::string& bytes) { bytes = LongDirectories(4, 100); }, 4},
        ChainCase{"LinkInsideARead", "wl", 1,
                  [](std::string& bytes) { bytes = LongDirectories(3, 42); }, 3},
        ChainCase{"LinkJustPastARead", "wl", 1,
                  [](std::string& bytes) { bytes = LongDirectories(3, 43); }, 3}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

struct AppendCase {
    const char* name;
    std::function<void(const fs::path&)> append;
};

class BackwardChain : public testing::TestWithParam<AppendCase> {};

quire::imaging::EncodedPage NewPage() {
    quire::imaging::PixPtr pix(pixCreate(77, 10, 1));
    return quire::imaging::EncodeTiffPage(pix.get(), ImageCompression::Group4, 0, 0);
}

// Setting a longer tag value in place moves the first directory to the end
// of the file, after the others: the chain then runs backwards.
TEST_P(BackwardChain, StillTakesANewLastPage) {
    quire::test::TempHome home;
    const fs::path path = home / "doc.tif";
    imgtest::WriteNumberedTiff(path, 3, false);
    const std::string edit =
        "tiffset -d 0 -s 305 'a program name longer than any tag it had' '" + path.string() + "'";
    ASSERT_EQ(std::system(edit.c_str()), 0);
    const auto dirs = Directories(quire::test::ReadFile(path));
    ASSERT_EQ(dirs.size(), 3u);
    ASSERT_GT(dirs[0].at, dirs[1].at) << "tiffset left the chain running forwards";

    GetParam().append(path);
    EXPECT_EQ(imgtest::PageWidths(path), (std::vector<std::uint32_t>{210, 220, 230, 77}));
}

INSTANTIATE_TEST_SUITE_P(
    Appends, BackwardChain,
    testing::Values(
        AppendCase{"InPlace",
                   [](const fs::path& p) { quire::imaging::AppendTiffPage(p, NewPage()); }},
        AppendCase{"OnePastTheLast",
                   [](const fs::path& p) { quire::imaging::InsertTiffPage(p, NewPage(), 4); }},
        AppendCase{"SaveAppending",
                   [](const fs::path& p) {
                       ImageInstance image;
                       ASSERT_TRUE(image.CreateImage(77, 10, 1));
                       image.SaveOptions().compression = ImageCompression::Group4;
                       image.SaveOptions().append = true;
                       ASSERT_TRUE(image.Save(p.string())) << image.ErrorDescription();
                   }}),
    [](const testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

}  // namespace
