// Engine 0 on photographed and printed labels from tests/data/barcodes:
// blurred, skewed, unevenly lit and small pictures. Reducing these to black
// and white alone lost some of them (the Data Matrix 2_16 and the QR Code
// 3_21); the grey picture still holds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "barcode/Barcode.h"
#include "support/TempDir.h"
#include "tests/barcode/BarcodeTestSupport.h"

namespace {

using barcodetest::BarcodeHome;

const std::string kLabels = std::string(QUIRE_TEST_DATA_DIR) + "/barcodes/";

// What engine 0 gives for a label's text: blanks trimmed, "+" removed.
std::string AsEngineGivesIt(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '+'), text.end());
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class RealLabel : public ::testing::TestWithParam<const char*> {};

TEST_P(RealLabel, IsReadByEngineZero) {
    const std::string name = GetParam();
    BarcodeHome home;
    Barcode service;
    const std::string expected = quire::test::ReadFile(kLabels + name + ".txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(
        service.GetBarcodeResultForFileName(kLabels + name + ".png", enmBarcodeEngine::Ssxbc40),
        AsEngineGivesIt(expected));
}

INSTANTIATE_TEST_SUITE_P(Photographed, RealLabel,
                         ::testing::Values("code128-1_1", "code128-1_4", "code39-1_3",
                                           "datamatrix-2_01", "datamatrix-2_16", "qrcode-3_03",
                                           "qrcode-3_21", "qrcode-3_24", "qrcode-3_40"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
