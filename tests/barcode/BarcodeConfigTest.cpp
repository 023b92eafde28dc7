// Loading BarcodeConfig.xml: defaults, the barcode type rule, unreadable
// values, and the delivered file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "barcode/Barcode.h"
#include "barcode/BarcodeConfig.h"
#include "tests/barcode/BarcodeTestSupport.h"

namespace {

using barcodetest::BarcodeHome;
using barcodetest::InFreshThread;

// Copies of both engines' settings, taken inside the worker thread so the test can check them
// after the thread ends.
struct Settings {
    PegasusEngineConfig pegasus;
    EymEngineConfig eym;
};

// What a thread's first use of the library leaves in its settings.
Settings LoadedSettings() {
    // The accessors are called inside the same lambda that constructs the Barcode, because
    // IsReadOncePerThread shows that each thread keeps settings of its own.
    Settings s;
    InFreshThread([&] {
        Barcode service;
        s.pegasus = ThePegasusEngineConfig();
        s.eym = TheEymEngineConfig();
    });
    return s;
}

// An engine element with `count` type children; child `enabled` (1-based,
// 0 for none) carries Enabled="true" and, when given, `value`.
std::string TypeChildren(int count, int enabled, const char* value = nullptr,
                         const char* enabledText = "true") {
    // For example, TypeChildren(3, 2, "7") gives <Type1 Enabled="false" Value="1"/><Type2
    // Enabled="true" Value="7"/><Type3 Enabled="false" Value="3"/>. An enabled child without
    // `value` gets no Value attribute, and `enabled` 0 matches no child.
    std::string xml;
    for (int i = 1; i <= count; ++i) {
        xml += "<Type" + std::to_string(i) + " Enabled=\"" +
               (i == enabled ? enabledText : "false") + "\"";
        if (i != enabled) xml += " Value=\"" + std::to_string(i) + "\"";
        if (i == enabled && value) xml += std::string(" Value=\"") + value + "\"";
        xml += "/>";
    }
    return xml;
}

// No file is written, so every field keeps its default.
TEST(BarcodeConfig, DefaultsWithoutTheFile) {
    BarcodeHome home;
    const Settings s = LoadedSettings();
    EXPECT_EQ(s.eym.SearchGranularity, 15);
    EXPECT_FLOAT_EQ(s.eym.ContrastSensitivity, 0.07f);
    EXPECT_EQ(s.eym.MaxNumberBarcode, 5);
    EXPECT_EQ(s.eym.ConfidenceThreshold, "0.72");
    EXPECT_EQ(s.eym.BarcodeType, "0");
    EXPECT_EQ(s.pegasus.BarcodeOrientation, 0);
    EXPECT_EQ(s.pegasus.MaxNumberBarcode, 5);
    EXPECT_EQ(s.pegasus.BarcodeType, "0");
    // Neither engine element exists, which the type rule reports.
    const auto log = home.LogMessages();
    // One line is logged per engine, and only the first is checked, by prefix.
    ASSERT_EQ(log.size(), 2u);
    // rfind starting at position 0 can only match at the start, so this is a starts-with test.
    EXPECT_EQ(log[0].rfind("GetBarcodeType --", 0), 0u) << log[0];
}

TEST(BarcodeConfig, MalformedFileGivesTheDefaults) {
    BarcodeHome home;
    // The elements are never closed, so the document fails as a whole and even the readable 9 is
    // not taken.
    home.WriteConfig("<Configure><PegasusBarcodeEngine MaxNumberBarcode=\"9\">");
    const Settings s = LoadedSettings();
    EXPECT_EQ(s.pegasus.MaxNumberBarcode, 5);
    EXPECT_EQ(s.eym.SearchGranularity, 15);
}

TEST(BarcodeConfig, ReadsEveryAttribute) {
    BarcodeHome home;
    // " 3 " with spaces around it still reads as 3.
    home.WriteConfig(
        "<Configure>"
        "<EymBarcodeEngine SearchGranularity=\"20\" ContrastSensitivity=\"0.5\" "
        "MaxNumberBarcode=\" 3 \" ConfidenceThreshold=\"0.8000\"/>"
        "<PegasusBarcodeEngine BarcodeOrientation=\"2\" MaxNumberBarcode=\"7\"/>"
        "</Configure>");
    const Settings s = LoadedSettings();
    EXPECT_EQ(s.eym.SearchGranularity, 20);
    EXPECT_FLOAT_EQ(s.eym.ContrastSensitivity, 0.5f);
    EXPECT_EQ(s.eym.MaxNumberBarcode, 3);
    // Read as a number and written back as text.
    EXPECT_EQ(s.eym.ConfidenceThreshold, "0.8");
    EXPECT_EQ(s.pegasus.BarcodeOrientation, 2);
    EXPECT_EQ(s.pegasus.MaxNumberBarcode, 7);
}

TEST(BarcodeConfig, UnreadableValueStopsTheFillingThere) {
    BarcodeHome home;
    // The Eym element takes SearchGranularity 20, stops at "high", and never reaches
    // MaxNumberBarcode or its children. The Pegasus element stops at the first attribute, so its
    // readable values are lost as well.
    home.WriteConfig(
        "<Configure>"
        "<EymBarcodeEngine SearchGranularity=\"20\" ContrastSensitivity=\"high\" "
        "MaxNumberBarcode=\"9\">" +
        TypeChildren(11, 1, "10") +
        "</EymBarcodeEngine>"
        "<PegasusBarcodeEngine BarcodeOrientation=\"40000\" MaxNumberBarcode=\"9\">" +
        TypeChildren(11, 1, "10") +
        "</PegasusBarcodeEngine>"
        "</Configure>");
    const Settings s = LoadedSettings();
    EXPECT_EQ(s.eym.SearchGranularity, 20);
    EXPECT_EQ(s.eym.MaxNumberBarcode, 5);
    EXPECT_EQ(s.eym.BarcodeType, "0");
    EXPECT_EQ(s.pegasus.MaxNumberBarcode, 5);
    EXPECT_EQ(s.pegasus.BarcodeType, "0");
    const auto log = home.LogMessages();
    // Exactly one line per engine, naming the attribute's problem and the text that caused it.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "InitEymEngineConfig --Type mismatch: \"high\" is not a number");
    EXPECT_EQ(log[1], "InitPegasusEngineConfig --Overflow: \"40000\" is out of range");
}

struct TypeCase {
    const char* name;
    std::string children;
    std::string expected;
    const char* logged;  // the one log line expected, or nullptr for none
};

class BarcodeTypeRule : public ::testing::TestWithParam<TypeCase> {};

// Both engines get the same children. When a line is expected, there must be two, one per engine,
// and the first is compared in full.
TEST_P(BarcodeTypeRule, AppliesToBothEngines) {
    const TypeCase& c = GetParam();
    BarcodeHome home;
    home.WriteConfig("<Configure><EymBarcodeEngine>" + c.children +
                     "</EymBarcodeEngine><PegasusBarcodeEngine>" + c.children +
                     "</PegasusBarcodeEngine></Configure>");
    const Settings s = LoadedSettings();
    EXPECT_EQ(s.pegasus.BarcodeType, c.expected);
    EXPECT_EQ(s.eym.BarcodeType, c.expected);
    const auto log = home.LogMessages();
    if (c.logged) {
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], c.logged);
    } else {
        EXPECT_TRUE(log.empty()) << log.front();
    }
}

// Ten children are too few for the rule, so the enabled one is ignored and no line is logged. Once
// there are eleven, the first enabled child decides: its Value, or "4" when it has none. Enabled
// accepts "TRUE" and "1". A non-boolean Enabled or a non-numeric Value gives "0" and a log line.
INSTANTIATE_TEST_SUITE_P(
    Children, BarcodeTypeRule,
    ::testing::Values(
        TypeCase{"TenChildrenIgnoreTheEnabledOne", TypeChildren(10, 3, "7"), "0", nullptr},
        TypeCase{"ElevenChildrenUseTheEnabledValue", TypeChildren(11, 3, "7"), "7", nullptr},
        TypeCase{"EnabledWithoutValueGivesFour", TypeChildren(11, 3), "4", nullptr},
        TypeCase{"NoneEnabledGivesZero", TypeChildren(12, 0), "0", nullptr},
        TypeCase{"FirstEnabledWins",
                 TypeChildren(11, 2, "10") + "<Last Enabled=\"true\" Value=\"1\"/>", "10", nullptr},
        TypeCase{"BooleanInAnyCase", TypeChildren(11, 5, "2", "TRUE"), "2", nullptr},
        TypeCase{"NumericBoolean", TypeChildren(11, 5, "2", "1"), "2", nullptr},
        TypeCase{"EnabledNotABoolean", TypeChildren(11, 2, "10", "maybe"), "0",
                 "GetBarcodeType --Type mismatch: \"maybe\" is not a boolean"},
        TypeCase{"ValueNotANumber", TypeChildren(11, 2, "QR"), "0",
                 "GetBarcodeType --Type mismatch: \"QR\" is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped file must hold at least eleven children per engine, so the type rule really runs on
// it. It must then give type "0" for both engines and log nothing.
TEST(BarcodeConfig, DeliveredFileReadsEveryFormat) {
    BarcodeHome home;
    const std::filesystem::path shipped =
        std::filesystem::path(QUIRE_SOURCE_DIR) / "data" / kBarcodeConfigFile;
    std::filesystem::copy_file(shipped, home / kBarcodeConfigFile);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(shipped.c_str()));
    for (const char* engine : {"EymBarcodeEngine", "PegasusBarcodeEngine"}) {
        const auto children = document.child("Configure").child(engine).children();
        EXPECT_GE(std::distance(children.begin(), children.end()), 11) << engine;
    }
    const Settings s = LoadedSettings();
    EXPECT_EQ(s.pegasus.BarcodeType, "0");
    EXPECT_EQ(s.eym.BarcodeType, "0");
    EXPECT_EQ(s.eym.SearchGranularity, 15);
    EXPECT_TRUE(home.LogMessages().empty());
}

// The second Barcode in the same thread still sees 7 after the file changes, so the file is read
// once per thread. A fresh thread afterwards sees 9.
TEST(BarcodeConfig, IsReadOncePerThread) {
    BarcodeHome home;
    home.WriteConfig("<Configure><PegasusBarcodeEngine MaxNumberBarcode=\"7\"/></Configure>");
    InFreshThread([&] {
        Barcode first;
        home.WriteConfig("<Configure><PegasusBarcodeEngine MaxNumberBarcode=\"9\"/></Configure>");
        Barcode second;
        EXPECT_EQ(ThePegasusEngineConfig().MaxNumberBarcode, 7);
    });
    EXPECT_EQ(LoadedSettings().pegasus.MaxNumberBarcode, 9);
}

}  // namespace
