// `quire barcode`: the first barcode of a chosen page, an empty line when
// there is none, and clear errors for bad input.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <string>

#include "tests/barcode/BarcodePages.h"
#include "tests/barcode/BarcodeTestSupport.h"

namespace {

using namespace barcodepages;
using barcodetest::BarcodeHome;

// Holds the exit status, the standard output and the standard error of one `quire` run.
struct QuireRun {
    int status;
    std::string out;
    std::string err;
};

// The command runs through the shell with both streams sent to files in the home folder, which are
// then read back. Paths are single-quoted so spaces survive, but args is inserted raw. The status
// is -1 when the process did not exit normally.
QuireRun Quire(const BarcodeHome& home, const std::string& args) {
    const std::string out = (home / "stdout.txt").string(), err = (home / "stderr.txt").string();
    const std::string command = std::string(QUIRE_BIN_DIR) + "/quire --home '" + home.str() +
                                "' barcode " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, quire::test::ReadFile(out),
            quire::test::ReadFile(err)};
}

class CmdBarcode : public ::testing::Test {
  protected:
    // Each page is cut at 128 to 1-bit for G4. The first write uses "w" and later ones use "a",
    // giving a three-page file.
    void SetUp() override {
        // Page 1 holds a Code 39 symbol, page 2 a QR Code with blanks and
        // "+" signs, page 3 nothing.
        PixPtr one = MakeA4Page(200), two = MakeA4Page(200), three = MakeA4Page(200);
        PlaceTopRight(one.get(), MakeSymbol(ZXing::BarcodeFormat::Code39, "CLI-ONE", 200).get(),
                      200);
        PlaceTopRight(two.get(), MakeSymbol(ZXing::BarcodeFormat::QRCode, " X+Y ", 200, 0.5).get(),
                      200);
        const std::string path = (home_ / "three pages.tif").string();
        const char* mode = "w";
        for (PIX* page : {one.get(), two.get(), three.get()}) {
            PixPtr bits(pixThresholdToBinary(page, 128));
            ASSERT_EQ(pixWriteTiff(path.c_str(), bits.get(), IFF_TIFF_G4, mode), 0);
            mode = "a";
        }
        // The file name contains a space, so it is quoted here for the shell, because Quire passes
        // args unquoted.
        tiff_ = "'" + path + "'";
    }

    BarcodeHome home_;
    std::string tiff_;
};

// On page 2 the default engine drops the blanks and "+" signs ("XY"), while --engine 1 keeps them.
// A page without a barcode still exits 0 and prints a bare newline.
TEST_F(CmdBarcode, PrintsTheFirstBarcodeOfThePage) {
    const QuireRun first = Quire(home_, tiff_);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "CLI-ONE\n");
    EXPECT_EQ(Quire(home_, tiff_ + " --page 2").out, "XY\n");
    EXPECT_EQ(Quire(home_, tiff_ + " --page 2 --engine 1").out, " X+Y \n");
    const QuireRun none = Quire(home_, tiff_ + " --page 3");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "\n");
}

// Unreadable input (page 4 of a three-page file, or a missing file, which is reported as page 1)
// exits 1. Malformed arguments (none, a non-numeric page, page 0, --engine with no value, an
// unknown option) exit 2 and print the usage text.
TEST_F(CmdBarcode, RefusesBadInputWithAMessage) {
    const QuireRun beyond = Quire(home_, tiff_ + " --page 4");
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("cannot read page 4"), std::string::npos) << beyond.err;
    EXPECT_EQ(beyond.out, "");

    const QuireRun missing = Quire(home_, "'" + (home_ / "missing.tif").string() + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read page 1"), std::string::npos) << missing.err;

    for (const std::string& args : {std::string(""), tiff_ + " --page x", tiff_ + " --page 0",
                                    tiff_ + " --engine", tiff_ + " --colour red"}) {
        const QuireRun bad = Quire(home_, args);
        EXPECT_EQ(bad.status, 2) << args;
        EXPECT_NE(bad.err.find("Usage: quire barcode"), std::string::npos) << args;
    }
}

}  // namespace
