// `quire info --patch` and `quire split --patch`: a mixed batch of text
// pages, separator sheets fed every way round and pages that only look like
// separators splits into the documents the separators mark.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "support/TempDir.h"
#include "tests/barcode/BarcodePages.h"
#include "tests/barcode/PatchSheets.h"

namespace {

using namespace barcodepages;
using namespace patchsheets;
namespace fs = std::filesystem;

// Every page of the batch is drawn and written at 150 dpi.
constexpr int kDpi = 150;

struct QuireRun {
    int status;
    std::string out;
    std::string err;
};

// Unlike the barcode test's version, the subcommand is part of args. The home and the output paths
// are quoted, and the exit status is -1 when the process did not exit normally.
QuireRun Quire(const fs::path& home, const std::string& args) {
    const std::string out = (home / "stdout.txt").string(), err = (home / "stderr.txt").string();
    const std::string command = std::string(QUIRE_BIN_DIR) + "/quire --home '" + home.string() +
                                "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, quire::test::ReadFile(out),
            quire::test::ReadFile(err)};
}

// Only text ending in '\n' counts as a line, so a last line without a newline is dropped:
// "a\nb\nc" gives {"a", "b"}, and "" gives nothing.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// A ruled form with a thick header band: the ordinary page nearest to a
// separator sheet.
PixPtr Form() {
    PixPtr page = MakeA4Page(kDpi);
    pixSetResolution(page.get(), kDpi, kDpi);
    // There are six full-width rules 15 mm from the left and 180 mm long, with tops at 8, 12, …,
    // 28 mm. The first is 5 mm thick (the header band) and the others 1.5 mm, all drawn in value
    // 0.
    for (int i = 0; i < 6; ++i) {
        BOX* rule = boxCreate(MmToPx(15, kDpi), MmToPx(8 + i * 4, kDpi), MmToPx(180, kDpi),
                              MmToPx(i == 0 ? 5 : 1.5, kDpi));
        pixSetInRectArbitrary(page.get(), rule, 0);
        boxDestroy(&rule);
    }
    return page;
}

class CmdPatch : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pages 2 (Patch T, fed upside down), 5 (Patch 2, sideways) and 9
        // (Patch 3) separate; page 7 carries Patch 1, which does not.
        struct Sheet {
            std::optional<PatchType> patch;
            int turns;
        };
        // Each entry is one page: an optional patch type and the number of quarter turns passed to
        // pixRotateOrth. The eleventh page is the ruled form.
        const Sheet sheets[] = {{{}, 0},
                                {PatchType::PatchT, 2},
                                {{}, 0},
                                {{}, 0},
                                {PatchType::Patch2, 1},
                                {{}, 0},
                                {PatchType::Patch1, 0},
                                {{}, 0},
                                {PatchType::Patch3, 3},
                                {{}, 0},
                                {{}, 0}};
        const char* mode = "w";
        int n = 0;
        for (const Sheet& s : sheets) {
            ++n;
            // The skew alternates by page number: odd pages get 2.0 and even pages −3.0, so page 2
            // gets −3.0 while pages 5, 7 and 9 get 2.0.
            PixPtr page = s.patch ? MakeSheet(*s.patch, kDpi, n % 2 ? 2.0 : -3.0)
                                  : (n == 11 ? Form() : MakeA4Page(kDpi));
            // The resolution is set on every page whichever helper built it, so every page in the
            // batch is written at 150 dpi.
            pixSetResolution(page.get(), kDpi, kDpi);
            PixPtr turned(pixRotateOrth(page.get(), s.turns));
            PixPtr bits(pixThresholdToBinary(turned.get(), 128));
            ASSERT_EQ(pixWriteTiff(tiff_.c_str(), bits.get(), IFF_TIFF_G4, mode), 0);
            mode = "a";
        }
    }

    // The page counts of the documents `quire split` wrote, in its order.
    std::vector<int> Split(const std::string& options) {
        // Each output line is a document id whose file is batch_/<id>.tif. Each file is removed
        // after its pages are counted, so a later Split in the same test finds none of them left.
        const QuireRun run = Quire(home_.path(), "split '" + tiff_ + "' " + options);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<int> counts;
        for (const std::string& id : Lines(run.out)) {
            ImageInstance image;
            counts.push_back(image.PageCount((batch_ / (id + ".tif")).string()));
            fs::remove(batch_ / (id + ".tif"));
        }
        return counts;
    }

    quire::test::TempHome home_;
    // batch_ and tiff_ are initialised from home_, which works because home_ is declared before
    // them.
    fs::path batch_ = home_.path();
    std::string tiff_ = (home_.path() / "mixed batch.tif").string();
};

TEST_F(CmdPatch, InfoGivesEachPagesPatchCodeOrNull) {
    const QuireRun run = Quire(home_.path(), "info '" + tiff_ + "' --patch --json");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> patches;
    for (std::size_t at = 0; (at = run.out.find("\"patch\":", at)) != std::string::npos;) {
        // Eight is the length of "\"patch\":", so each value is read from just after the key up to
        // the next '}'.
        at += 8;
        patches.push_back(run.out.substr(at, run.out.find('}', at) - at));
    }
    EXPECT_EQ(patches, (std::vector<std::string>{"null", "\"T\"", "null", "null", "\"2\"", "null",
                                                 "\"1\"", "null", "\"3\"", "null", "null"}))
        << run.out;
}

TEST_F(CmdPatch, SplitsAtTheSeparatorsWithAndWithoutThem) {
    // The separators are on pages 2, 5 and 9, giving [1] [2–4] [5–8] [9–11] = 1, 3, 4, 3, and
    // dropping the separators gives 1, 2, 3, 2. "T" alone splits only at page 2, giving 1 and 10.
    // "23" with --remove gives [1–4] [6–8] [10–11] = 4, 3, 2.
    EXPECT_EQ(Split("--patch"), (std::vector<int>{1, 3, 4, 3}));
    EXPECT_EQ(Split("--patch --remove"), (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(Split("--patch --separators T"), (std::vector<int>{1, 10}));
    EXPECT_EQ(Split("--patch --separators 23 --remove"), (std::vector<int>{4, 3, 2}));
    ImageInstance source;
    EXPECT_EQ(source.PageCount(tiff_), 11) << "the source stays whole";
}

// Each of these is refused with status 2 and an error naming --separators: a list that includes 4,
// the flag with no list, and the flag used with --blank instead of --patch.
TEST_F(CmdPatch, RefusesSeparatorsThatAreNoSeparatingTypes) {
    for (const std::string& args :
         {std::string("--patch --separators T4"), std::string("--patch --separators"),
          std::string("--blank --separators T")}) {
        const QuireRun run = Quire(home_.path(), "split '" + tiff_ + "' " + args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("--separators"), std::string::npos) << run.err;
    }
}

}  // namespace
