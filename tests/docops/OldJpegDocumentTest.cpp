// A document holding old-style JPEG pages is edited, split, merged and
// exported like any other: those pages travel as new-style JPEG pages.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "support/HandMadeTiff.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// Returns each page's compression scheme in file order, or an empty list when the file does not
// open. The defaulted getter gives libtiff's default for a page without the tag, rather than
// leaving c at 0.
std::vector<std::uint16_t> Compressions(const fs::path& path) {
    std::vector<std::uint16_t> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return out;
    do {
        std::uint16_t c = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &c);
        out.push_back(c);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

// name labels the generated test; widths stay empty for the PDF case, whose output is checked only
// by its header.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    const char* output;                 // relative to the home
    std::vector<std::uint32_t> widths;  // of its pages, for a TIFF
};

class OldJpegDocument : public ::testing::TestWithParam<CommandCase> {};

TEST_P(OldJpegDocument, GoesThroughTheCommand) {
    TempDir home, scratch;
    fs::create_directories(home / "batch");
    fs::create_directories(home / "out");
    // A 24 by 2 one-bit page: 3 bytes per row, 6 bytes in all, each byte 0x0f.
    HandMadePage bitonal;
    bitonal.width = 24;
    bitonal.height = 2;
    bitonal.data.assign(6, 0x0f);
    // old.tif holds pages of widths 40, 24 and 48, the first and last in the old JPEG scheme, so
    // every command's output can be traced by width.
    WriteHandMadeTiff(home / "batch" / "old.tif",
                      {OldJpegPage(40, 24, 3), bitonal, OldJpegPage(48, 16, 1)});
    // doc.tif is one page of width 101.
    doctest::WriteNumbered(home / "batch" / "doc.tif", 1, 100);
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args) {
        // Arguments that start with H/ are resolved against the temporary home.
        if (a.rfind("H/", 0) == 0) a = (home.path() / a.substr(2)).string();
    }
    const QuireResult r = RunQuire(home.path(), args, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path output = home / GetParam().output;
    // A PDF output is checked only for its %PDF- signature.
    if (output.extension() == ".pdf") {
        EXPECT_EQ(ReadFile(output).substr(0, 5), "%PDF-");
        return;
    }
    EXPECT_EQ(doctest::PageWidths(output), GetParam().widths);
    // No page of the output may still use the old JPEG scheme.
    for (std::uint16_t c : Compressions(output)) EXPECT_NE(c, COMPRESSION_OJPEG);
}

// The expected widths follow each command: deleting page 2 leaves 40 and 48, moving page 3 to 1
// gives 48, 40, 24, and inserting all of old.tif before page 1 of doc.tif gives 40, 24, 48, 101.
INSTANTIATE_TEST_SUITE_P(
    Commands, OldJpegDocument,
    ::testing::Values(
        CommandCase{
            "DeleteAPage", {"page", "delete", "H/batch/old.tif", "2"}, "batch/old.tif", {40, 48}},
        CommandCase{"MoveAPage",
                    {"page", "move", "H/batch/old.tif", "3", "1"},
                    "batch/old.tif",
                    {48, 40, 24}},
        CommandCase{"InsertEveryPage",
                    {"page", "insert", "H/batch/old.tif", "H/batch/doc.tif", "1", "--all"},
                    "batch/doc.tif",
                    {40, 24, 48, 101}},
        CommandCase{"Merge",
                    {"merge", "--batch", "H/batch", "both", "old", "doc"},
                    "batch/both.tif",
                    {40, 24, 48, 101}},
        CommandCase{"Export",
                    {"export", "--batch", "H/batch", "--to", "H/out"},
                    "out/old.tif",
                    {40, 24, 48}},
        CommandCase{"ExportPdf",
                    {"export", "--batch", "H/batch", "--to", "H/out", "--format", "pdf"},
                    "out/old.pdf",
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
