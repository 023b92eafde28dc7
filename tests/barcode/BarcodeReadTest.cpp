// Reading made pages like real scans: Code 128, Code 39 and QR Code at
// 300 dpi, upright, turned a quarter and skewed, through both engines; then
// other resolutions, depths, turns and places on the page.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "barcode/Barcode.h"
#include "tests/barcode/BarcodePages.h"
#include "tests/barcode/BarcodeTestSupport.h"

namespace {

using namespace barcodepages;
using barcodetest::BarcodeHome;
using barcodetest::EngineName;
using barcodetest::Read;
using ZXing::BarcodeFormat;

// Each value except Centre places the symbol 10 mm from the two nearest edges.
enum class Where { TopRight, BottomLeft, Centre, TopLeft, BottomRight };

// An aggregate, so the brace lists below fill fields in this order and trailing fields keep their
// defaults: 300 dpi, grey, upright, top right, white paper, black ink.
struct PageLayout {
    BarcodeFormat format;
    std::string text;
    int dpi = 300;
    Depth depth = Depth::Grey;
    int quarterTurns = 0;  // clockwise
    double skew = 0;       // degrees
    Where where = Where::TopRight;
    int paper = 255;  // grey levels of the page and of the symbol's bars
    int ink = 0;
};

// Builds the page in the order A4 page, symbol, skew, placement, then depth and quarter turns
// last. The skew uses the page's paper level so the corners the rotation brings in match the page.
DibRecord MakePage(const PageLayout& layout) {
    PixPtr page = MakeA4Page(layout.dpi, layout.paper);
    // At 300 dpi, MmToPx gives 6-pixel modules for 2-D codes and 4-pixel modules for linear ones.
    const double module = IsMatrix(layout.format) ? 0.5 : 0.33;
    PixPtr symbol = Skewed(
        MakeSymbol(layout.format, layout.text, layout.dpi, module, 12, layout.ink, layout.paper)
            .get(),
        layout.skew, layout.paper);
    // At 300 dpi this is 118 pixels, on a page of 2480 x 3508.
    const int margin = MmToPx(10, layout.dpi);
    const int w = pixGetWidth(page.get()), h = pixGetHeight(page.get());
    const int sw = pixGetWidth(symbol.get()), sh = pixGetHeight(symbol.get());
    switch (layout.where) {
        case Where::TopRight:
            Place(page.get(), symbol.get(), w - sw - margin, margin);
            break;
        case Where::BottomLeft:
            Place(page.get(), symbol.get(), margin, h - sh - margin);
            break;
        case Where::Centre:
            Place(page.get(), symbol.get(), (w - sw) / 2, (h - sh) / 2);
            break;
        case Where::TopLeft:
            Place(page.get(), symbol.get(), margin, margin);
            break;
        case Where::BottomRight:
            Place(page.get(), symbol.get(), w - sw - margin, h - sh - margin);
            break;
    }
    // Turning comes after placement, so `where` refers to the upright page: BottomLeft with two
    // quarter turns ends up at the top right.
    return ToRecord(page.get(), layout.depth, layout.quarterTurns);
}

struct Symbol {
    const char* name;
    BarcodeFormat format;
    const char* text;
};

struct Pose {
    const char* name;
    int quarterTurns;
    double skew;
};

// These overloads make gtest print only the case name for the parameters instead of their raw
// bytes.
void PrintTo(const Symbol& s, std::ostream* os) { *os << s.name; }
void PrintTo(const Pose& p, std::ostream* os) { *os << p.name; }

// The QR text holds non-ASCII characters, which MakeSymbol encodes as UTF-8, so the read text must
// come back byte for byte.
const Symbol kSymbols[] = {
    {"Code128", BarcodeFormat::Code128, "DOC-2024-0001"},
    {"Code39", BarcodeFormat::Code39, "BATCH-0042"},
    {"QRCode", BarcodeFormat::QRCode, "文档包-0042/第3页"},
};
// Skew is in degrees, clockwise; quarter turns are also clockwise.
const Pose kPoses[] = {{"Upright", 0, 0}, {"Turned90", 1, 0}, {"Skewed2", 0, 2}};
const enmBarcodeEngine kEngines[] = {enmBarcodeEngine::Ssxbc40,
                                     enmBarcodeEngine::EymBarcodeReader24};

// Combine runs 3 symbols by 3 poses by 2 engines, giving 18 cases.
class MadePage300 : public ::testing::TestWithParam<std::tuple<Symbol, Pose, enmBarcodeEngine>> {};

TEST_P(MadePage300, ReadsTheBarcode) {
    const auto& [symbol, pose, engine] = GetParam();
    BarcodeHome home;
    Barcode service;
    // The remaining PageLayout fields keep their defaults: top right, white paper, black ink.
    const DibRecord page =
        MakePage({symbol.format, symbol.text, 300, Depth::Grey, pose.quarterTurns, pose.skew});
    EXPECT_EQ(Read(service, page, engine), symbol.text);
}

INSTANTIATE_TEST_SUITE_P(Symbols, MadePage300,
                         ::testing::Combine(::testing::ValuesIn(kSymbols),
                                            ::testing::ValuesIn(kPoses),
                                            ::testing::ValuesIn(kEngines)),
                         [](const auto& info) {
                             // Case names join the symbol, the pose and the engine name, such as
                             // Code128Turned90 followed by the engine.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name +
                                    EngineName(std::get<2>(info.param));
                         });

struct ScanCase {
    const char* name;
    PageLayout layout;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanConditions : public ::testing::TestWithParam<std::tuple<ScanCase, enmBarcodeEngine>> {};

TEST_P(ScanConditions, ReadsTheBarcode) {
    const auto& [c, engine] = GetParam();
    BarcodeHome home;
    Barcode service;
    EXPECT_EQ(Read(service, MakePage(c.layout), engine), c.layout.text);
}

// A negative skew turns the symbol anticlockwise. The cases cover every depth, resolutions from
// 200 to 600, all four quarter turns and three places on the page.
const ScanCase kScanCases[] = {
    {"Bitonal200", {BarcodeFormat::Code128, "A4-200DPI", 200, Depth::Bitonal}},
    {"Colour600Turned180SkewedBack3",
     {BarcodeFormat::Code39, "COLOUR-600", 600, Depth::Colour, 2, -3, Where::BottomLeft}},
    {"Grey300Turned270",
     {BarcodeFormat::QRCode, "GREY-270", 300, Depth::Grey, 3, 1.5, Where::Centre}},
    {"Bitonal400Turned90SkewedBack2",
     {BarcodeFormat::QRCode, "BITONAL-400", 400, Depth::Bitonal, 1, -2, Where::BottomLeft}},
    {"Colour300", {BarcodeFormat::Code128, "COLOUR-300", 300, Depth::Colour, 0, 0, Where::Centre}},
    {"Bitonal600Turned90", {BarcodeFormat::Code128, "BITONAL-600", 600, Depth::Bitonal, 1, 0}},
};

// 6 layouts by 2 engines gives 12 cases.
INSTANTIATE_TEST_SUITE_P(Pages, ScanConditions,
                         ::testing::Combine(::testing::ValuesIn(kScanCases),
                                            ::testing::ValuesIn(kEngines)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    EngineName(std::get<1>(info.param));
                         });

}  // namespace

namespace {

// Type 0 reads every symbology of the type table (on ZBar those it has a
// reader for). Codabar shows how each engine gives its text: ZXing without
// the start and stop characters, ZBar with them.
struct FormatCase {
    const char* name;
    BarcodeFormat format;
    const char* text;
    // The text each engine is expected to return; an empty string in zbar means that engine yields
    // nothing for the format.
    const char* zxing;
    const char* zbar;
};

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

// Both engines read the same page.
TEST_P(EveryFormat, IsReadByTypeZero) {
    const FormatCase& c = GetParam();
    BarcodeHome home;
    Barcode service;
    const DibRecord page = MakePage({c.format, c.text, 300, Depth::Grey, 0, 0, Where::TopRight});
    EXPECT_EQ(Read(service, page, enmBarcodeEngine::Ssxbc40), c.zxing);
    EXPECT_EQ(Read(service, page, enmBarcodeEngine::EymBarcodeReader24), c.zbar);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryFormat,
    ::testing::Values(
        FormatCase{"Code93", BarcodeFormat::Code93, "CODE-93", "CODE-93", "CODE-93"},
        FormatCase{"EAN13", BarcodeFormat::EAN13, "4006381333931", "4006381333931",
                   "4006381333931"},
        FormatCase{"EAN8", BarcodeFormat::EAN8, "96385074", "96385074", "96385074"},
        FormatCase{"UPCA", BarcodeFormat::UPCA, "036000291452", "036000291452", "036000291452"},
        FormatCase{"UPCE", BarcodeFormat::UPCE, "01234565", "01234565", "01234565"},
        FormatCase{"ITF", BarcodeFormat::ITF, "00012345678905", "00012345678905", "00012345678905"},
        FormatCase{"Codabar", BarcodeFormat::Codabar, "A1234B", "1234", "A1234B"},
        FormatCase{"DataMatrix", BarcodeFormat::DataMatrix, "DM-1", "DM-1", ""},
        FormatCase{"PDF417", BarcodeFormat::PDF417, "PDF-417", "PDF-417", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Labels engine 0 once missed on 300-dpi pages: a Data Matrix away from the
// middle of the page, linear codes printed faintly (bars only 16 to 24
// grey levels darker than the paper) and linear codes stuck on at 45
// degrees either way.
class HardPage : public ::testing::TestWithParam<ScanCase> {};

// Only engine Ssxbc40 is checked here.
TEST_P(HardPage, IsReadByEngineZero) {
    const ScanCase& c = GetParam();
    BarcodeHome home;
    Barcode service;
    EXPECT_EQ(Read(service, MakePage(c.layout), enmBarcodeEngine::Ssxbc40), c.layout.text);
}

// Faint cases differ between paper and ink by 235 to 219 (16 levels), 240 to 220 (20) and 250 to
// 226 (24). The EAN-13 case at 200 dpi gets 3-pixel modules, from 0.33 mm.
INSTANTIATE_TEST_SUITE_P(
    Pages, HardPage,
    ::testing::Values(
        ScanCase{
            "DataMatrixTopLeftBitonal",
            {BarcodeFormat::DataMatrix, "DM-TL-0001", 300, Depth::Bitonal, 0, 0, Where::TopLeft}},
        ScanCase{
            "DataMatrixTopRightGrey",
            {BarcodeFormat::DataMatrix, "DM-TR-0002", 300, Depth::Grey, 0, 0, Where::TopRight}},
        ScanCase{
            "DataMatrixBottomLeftColour",
            {BarcodeFormat::DataMatrix, "DM-BL-0003", 300, Depth::Colour, 0, 0, Where::BottomLeft}},
        ScanCase{"DataMatrixBottomRightBitonalTurned90",
                 {BarcodeFormat::DataMatrix, "DM-BR-0004", 300, Depth::Bitonal, 1, 0,
                  Where::BottomRight}},
        ScanCase{"Code128Faint16",
                 {BarcodeFormat::Code128, "FAINT-16", 300, Depth::Grey, 0, 0, Where::TopRight, 235,
                  219}},
        ScanCase{"Code39Faint20",
                 {BarcodeFormat::Code39, "FAINT-20", 300, Depth::Grey, 0, 0, Where::BottomLeft, 240,
                  220}},
        ScanCase{"Code128Faint24Colour",
                 {BarcodeFormat::Code128, "FAINT-24", 300, Depth::Colour, 0, 0, Where::Centre, 250,
                  226}},
        ScanCase{"Code128Turned45Grey",
                 {BarcodeFormat::Code128, "TURNED-45", 300, Depth::Grey, 0, 45, Where::TopRight}},
        ScanCase{
            "Code128TurnedBack45Bitonal",
            {BarcodeFormat::Code128, "TURNED-315", 300, Depth::Bitonal, 0, -45, Where::BottomLeft}},
        ScanCase{"Code39Turned135Colour",
                 {BarcodeFormat::Code39, "TURNED-135", 300, Depth::Colour, 0, 135, Where::Centre}},
        ScanCase{
            "EAN13Turned45Bitonal200",
            {BarcodeFormat::EAN13, "4006381333931", 200, Depth::Bitonal, 0, 45, Where::TopLeft}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
