// The Barcode service's result rules and failures: no barcode, two
// barcodes, "+" signs and blanks, the configured type, light thin bars,
// zero and broken handles, image files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "barcode/Barcode.h"
#include "barcode/BarcodeConfig.h"
#include "tests/barcode/BarcodePages.h"
#include "tests/barcode/BarcodeTestSupport.h"

namespace {

using namespace barcodepages;
using barcodetest::BarcodeHome;
using barcodetest::EngineName;
using barcodetest::InFreshThread;
using barcodetest::Read;
using ZXing::BarcodeFormat;

// Every page in this file is drawn at 300 dpi, and the millimetre offsets below go through MmToPx
// at this resolution: 10 mm becomes about 118 px, since 10 / 25.4 × 300 ≈ 118.1.
constexpr int kDpi = 300;
// EngineName shows Ssxbc40 as "ZXing" and every other value as "ZBar", and these constants are
// named to match; the selector-7 case below shows that any value other than the first reaches the
// second engine.
constexpr auto kZXing = enmBarcodeEngine::Ssxbc40;
constexpr auto kZBar = enmBarcodeEngine::EymBarcodeReader24;

// A grey 300-dpi page with the given symbols, the first at the top right,
// the second at the bottom left.
DibRecord PageWith(std::initializer_list<std::pair<BarcodeFormat, std::string>> symbols) {
    PixPtr page = MakeA4Page(kDpi);
    bool first = true;
    for (const auto& [format, text] : symbols) {
        // Matrix formats get 0.5 as the fourth argument and linear ones get 0.33; the same values
        // are passed in the DataMatrix case further down.
        PixPtr symbol = MakeSymbol(format, text, kDpi, IsMatrix(format) ? 0.5 : 0.33);
        // Only the first symbol goes to the top right. Every later one goes to the same
        // bottom-left spot, so a third symbol would overlap the second.
        if (first) {
            PlaceTopRight(page.get(), symbol.get(), kDpi);
        } else {
            // Here x is 10 mm from the left edge, and y is the page height minus the symbol height
            // minus 10 mm. This leaves the symbol's lower edge 10 mm above the bottom of the page.
            Place(page.get(), symbol.get(), MmToPx(10, kDpi),
                  pixGetHeight(page.get()) - pixGetHeight(symbol.get()) - MmToPx(10, kDpi));
        }
        first = false;
    }
    return ToRecord(page.get(), Depth::Grey);
}

// The home is declared before the service, so it is constructed first and destroyed last. Each
// test of both engines gets its own temporary folder and a new service.
class EachEngine : public ::testing::TestWithParam<enmBarcodeEngine> {
  protected:
    BarcodeHome home;
    Barcode service;
};

TEST_P(EachEngine, PageWithoutBarcodeGivesEmptyText) {
    EXPECT_EQ(Read(service, PageWith({}), GetParam()), "");
}

// Either text passes, so the test does not fix which symbol wins. A joined or mixed result of both
// symbols fails.
TEST_P(EachEngine, TwoBarcodesGiveOneOfThemNeverBoth) {
    const std::string text =
        Read(service,
             PageWith({{BarcodeFormat::Code128, "FIRST-1"}, {BarcodeFormat::QRCode, "SECOND-2"}}),
             GetParam());
    EXPECT_TRUE(text == "FIRST-1" || text == "SECOND-2") << text;
}

// The same service object reads three pages in turn. The empty page in the middle shows that a
// result is not carried over from the page before it.
TEST_P(EachEngine, ServiceObjectReadsPageAfterPage) {
    EXPECT_EQ(Read(service, PageWith({{BarcodeFormat::Code39, "ONE"}}), GetParam()), "ONE");
    EXPECT_EQ(Read(service, PageWith({}), GetParam()), "");
    EXPECT_EQ(Read(service, PageWith({{BarcodeFormat::QRCode, "THREE"}}), GetParam()), "THREE");
}

// Each EachEngine test runs once per engine, and the name generator adds "ZXing" or "ZBar" to the
// test name.
INSTANTIATE_TEST_SUITE_P(Engines, EachEngine, ::testing::Values(kZXing, kZBar),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// One record is read three ways. Engine 0 turns "  A+B+C " into "ABC", while the other selectors
// return the decoded text unchanged.
TEST(BarcodeResult, EngineZeroTrimsBlanksAndDropsPlusSignsTheSecondKeepsThem) {
    BarcodeHome home;
    Barcode service;
    const DibRecord page = PageWith({{BarcodeFormat::Code128, "  A+B+C "}});
    EXPECT_EQ(Read(service, page, kZXing), "ABC");
    EXPECT_EQ(Read(service, page, kZBar), "  A+B+C ");
    // Any selector other than 0 reaches the second engine.
    EXPECT_EQ(Read(service, page, static_cast<enmBarcodeEngine>(7)), "  A+B+C ");
}

// Bars a fixed cut at grey 128 would lose entirely: light (grey 165 on
// paper 235), two pixels wide and blurred by a slight skew.
TEST(BarcodeResult, LightThinBarsSurviveTheReductionToBlackAndWhite) {
    BarcodeHome home;
    Barcode service;
    PixPtr page = MakeA4Page(kDpi, 235);
    PixPtr symbol = Skewed(
        MakeSymbol(BarcodeFormat::Code128, "LIGHT-INK", kDpi, 0.17, 10, 165, 235).get(), 0.6, 235);
    PlaceTopRight(page.get(), symbol.get(), kDpi);
    l_int32 darkest = 0;
    // The darkest grey in the symbol image alone is looked up. If it stays above 128, a fixed cut
    // at 128 would leave no bar black, so a successful read has to come from the reduction the
    // service does itself.
    pixGetExtremeValue(symbol.get(), 1, L_SELECT_MIN, nullptr, nullptr, nullptr, &darkest);
    ASSERT_GT(darkest, 128) << "the bars must be lighter than a fixed cut";
    EXPECT_EQ(Read(service, ToRecord(page.get(), Depth::Grey), kZXing), "LIGHT-INK");
}

// The configured type picks the formats; the same number means the same
// format on both engines.
struct TypeCase {
    // Name gives the test its name suffix, and type is the text written into both engines'
    // BarcodeType. The two expected strings are what each engine should return, where "" means the
    // symbol is not read.
    const char* name;
    const char* type;
    BarcodeFormat format;
    const char* text;
    const char* expectedZXing;
    const char* expectedZBar;
};

class ConfiguredType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ConfiguredType, ReadsOnlyThatFormat) {
    const TypeCase& c = GetParam();
    BarcodeHome home;
    DibRecord page = PageWith({{c.format, c.text}});
    // For Data Matrix the page from PageWith is replaced by a new grey page. The symbol is placed
    // at ((page width − symbol width) / 2, (page height − symbol height) / 2), which puts it in
    // the centre.
    if (c.format == BarcodeFormat::DataMatrix) {
        PixPtr grey = MakeA4Page(kDpi);
        PixPtr symbol = MakeSymbol(c.format, c.text, kDpi, 0.5);
        Place(grey.get(), symbol.get(), (pixGetWidth(grey.get()) - pixGetWidth(symbol.get())) / 2,
              (pixGetHeight(grey.get()) - pixGetHeight(symbol.get())) / 2);
        page = ToRecord(grey.get(), Depth::Grey);
    }
    // Settings load once per thread, so the BarcodeType change is made only inside a worker thread
    // that then ends. The main thread's settings are left as they were for the tests that follow.
    InFreshThread([&] {
        Barcode service;
        // The same type text goes to both engine configs, so each case checks that one number
        // selects the same format on both engines.
        ThePegasusEngineConfig().BarcodeType = c.type;
        TheEymEngineConfig().BarcodeType = c.type;
        EXPECT_EQ(Read(service, page, kZXing), c.expectedZXing);
        EXPECT_EQ(Read(service, page, kZBar), c.expectedZBar);
    });
}

// Each case pairs a type number with a drawn format. Matching pairs return the text, a mismatch
// ("1" with Code 39, "10" with Code 128) returns "", and 99 reads any format.
INSTANTIATE_TEST_SUITE_P(
    Types, ConfiguredType,
    ::testing::Values(
        TypeCase{"Code128AsCode128", "1", BarcodeFormat::Code128, "T-128", "T-128", "T-128"},
        TypeCase{"Code128AsQRCode", "10", BarcodeFormat::Code128, "T-128", "", ""},
        TypeCase{"QRCodeAsQRCode", "10", BarcodeFormat::QRCode, "T-QR", "T-QR", "T-QR"},
        TypeCase{"Code39AsCode128", "1", BarcodeFormat::Code39, "T-39", "", ""},
        TypeCase{"EAN13AsEAN13", "4", BarcodeFormat::EAN13, "4006381333931", "4006381333931",
                 "4006381333931"},
        // ZBar has no Data Matrix reader. (ZXing's finds a Data Matrix only
        // towards the middle of a page; PageWith puts it at the top right, so
        // the page is built centred below.)
        TypeCase{"DataMatrixAsDataMatrix", "11", BarcodeFormat::DataMatrix, "T-DM", "T-DM", ""},
        TypeCase{"UnknownNumberReadsEverything", "99", BarcodeFormat::Code39, "T-39", "T-39",
                 "T-39"}),
    [](const auto& info) { return std::string(info.param.name); });

// A type text that is not a number makes the read return "" and logs one entry.
TEST(BarcodeResult, UnreadableTypeTextFailsTheDispatch) {
    BarcodeHome home;
    InFreshThread([&] {
        Barcode service;
        ThePegasusEngineConfig().BarcodeType = "QR";
        EXPECT_EQ(Read(service, PageWith({{BarcodeFormat::QRCode, "X"}}), kZXing), "");
    });
    // The log is read after InFreshThread has joined the worker, so the entry written during the
    // read is already in the file.
    const auto log = home.LogMessages();
    ASSERT_FALSE(log.empty());
    // rfind(prefix, 0) == 0 checks that the last entry starts with the prefix; whatever follows
    // the prefix is not checked.
    EXPECT_EQ(log.back().rfind("Barcode.GetBarcodeResult --", 0), 0u) << log.back();
}

// Engine picks the reader, and zeroHandle picks between a null handle and a short record. Logged
// is the exact last log entry expected.
struct BadHandleCase {
    const char* name;
    enmBarcodeEngine engine;
    bool zeroHandle;
    const char* logged;
};

class BadHandle : public ::testing::TestWithParam<BadHandleCase> {};

TEST_P(BadHandle, GivesEmptyTextAndOneLogLine) {
    const BadHandleCase& c = GetParam();
    BarcodeHome home;
    Barcode service;
    // Counting the entries first lets the test require exactly one new entry, whatever earlier
    // entries the home already holds.
    const auto before = home.LogMessages().size();
    std::string text;
    // A 1-bit row of 100 pixels needs 13 bytes, so 100 rows need 1300 bytes, but the record holds
    // only 99.
    if (c.zeroHandle) {
        text = service.GetBarcodeResultForhDIB(0, c.engine);
    } else {
        // Says 100 rows of 13 bytes but holds fewer pixels.
        text = Read(service, DibRecord{100, 100, 1, 13, 0, 0, std::vector<std::uint8_t>(99)},
                    c.engine);
    }
    EXPECT_EQ(text, "");
    const auto log = home.LogMessages();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back(), c.logged);
}

// A zero handle logs each engine's prefix with nothing after "--". A short record adds the text
// about there being fewer pixels than the size says.
INSTANTIATE_TEST_SUITE_P(
    Handles, BadHandle,
    ::testing::Values(
        BadHandleCase{"ZeroZXing", kZXing, true, "frmPegasusBarcode.GetBarcodeValue --"},
        BadHandleCase{"ZeroZBar", kZBar, true, "frmEymBarcode.GetBarcodeByEymBarcode --"},
        BadHandleCase{"ShortZXing", kZXing, false,
                      "frmPegasusBarcode.GetBarcodeValue --bad bitmap: fewer pixels than the "
                      "size says"},
        BadHandleCase{"ShortZBar", kZBar, false,
                      "frmEymBarcode.GetBarcodeByEymBarcode --bad bitmap: fewer pixels than the "
                      "size says"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarcodeFromFile, ReadsTheFirstPageOfAFile) {
    BarcodeHome home;
    Barcode service;
    PixPtr one = MakeA4Page(200);
    PlaceTopRight(one.get(), MakeSymbol(BarcodeFormat::Code128, "PAGE-ONE", 200).get(), 200);
    PixPtr two = MakeA4Page(200);
    PlaceTopRight(two.get(), MakeSymbol(BarcodeFormat::Code128, "PAGE-TWO", 200).get(), 200);
    // Both pages are cut at 128 to 1-bit images because CCITT G4 compression stores only bilevel
    // images. The PNG and JPEG files keep the grey pages.
    PixPtr oneBits(pixThresholdToBinary(one.get(), 128));
    PixPtr twoBits(pixThresholdToBinary(two.get(), 128));

    const std::string tiff = (home / "two-pages.tif").string();
    // "w" creates the TIFF with page one, and "a" appends page two. Expecting "PAGE-ONE" from the
    // TIFF therefore shows that only the first page is read.
    ASSERT_EQ(pixWriteTiff(tiff.c_str(), oneBits.get(), IFF_TIFF_G4, "w"), 0);
    ASSERT_EQ(pixWriteTiff(tiff.c_str(), twoBits.get(), IFF_TIFF_G4, "a"), 0);
    const std::string png = (home / "page.png").string();
    ASSERT_EQ(pixWrite(png.c_str(), two.get(), IFF_PNG), 0);
    const std::string jpeg = (home / "page.jpg").string();
    ASSERT_EQ(pixWrite(jpeg.c_str(), one.get(), IFF_JFIF_JPEG), 0);

    for (auto engine : {kZXing, kZBar}) {
        // SCOPED_TRACE tags any failure inside the loop with the engine being tested.
        SCOPED_TRACE(EngineName(engine));
        EXPECT_EQ(service.GetBarcodeResultForFileName(tiff, engine), "PAGE-ONE");
        EXPECT_EQ(service.GetBarcodeResultForFileName(png, engine), "PAGE-TWO");
        EXPECT_EQ(service.GetBarcodeResultForFileName(jpeg, engine), "PAGE-ONE");
    }
}

TEST(BarcodeFromFile, MissingOrUnreadableFileGivesEmptyTextAndALogLine) {
    BarcodeHome home;
    Barcode service;
    const std::string missing = (home / "missing.tif").string();
    EXPECT_EQ(service.GetBarcodeResultForFileName(missing, kZXing), "");
    // The file exists but cannot be read as an image, which separates the "unreadable image file"
    // case from the "file not found" one.
    quire::test::WriteFile(home / "broken.tif", "II*\0 not really a tiff");
    const std::string broken = (home / "broken.tif").string();
    EXPECT_EQ(service.GetBarcodeResultForFileName(broken, kZXing), "");
    const auto log = home.LogMessages();
    // The two newest entries must be, in order, the missing-file entry and then the broken-file
    // entry, each ending in the full path.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "Barcode.GetBarcodeResultForFileName --file not found: " + missing);
    EXPECT_EQ(log.back(), "Barcode.GetBarcodeResultForFileName --unreadable image file: " + broken);
}

}  // namespace
