/*
 * Tests how export names are built: from a user format of bracketed tokens, with a clock for date
 * and time; from a system rule text; and through CheckNaming. CheckNaming picks a builder by type
 * and refuses formats whose names would clash or leave the folder. Formats are evaluated against a
 * fixed time, so date tokens give known digits.
 */
#include <gtest/gtest.h>

#include "scan/export/ExportNaming.h"

using namespace quire;

namespace {

// 31 December 2008, 09:05:07.
std::tm FixedTime() {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 108 and 11 give 2008 and December.
    t.tm_year = 108;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
}

struct FormatCase {
    std::string format;
    std::vector<std::string> expected;  // names for the documents D1, D2
};

class UserFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(UserFormat, BuildsOneNamePerDocument) {
    const auto& c = GetParam();
    EXPECT_EQ(MakeNewDocumentNamesForUserDefinition(c.format, {"D1", "D2"}, FixedTime), c.expected);
}

// As the cases show, text before the first bracket is dropped, later text is kept without commas,
// and outer blanks are trimmed. YYYY, MM, DD, hh, mm and ss take the time, and one to four # give
// a serial padded to that width. Six #, YYYYMMDD and lower-case yyyy stay literal. A format
// without a closed bracket pair yields no names.
INSTANTIATE_TEST_SUITE_P(Grammar, UserFormat,
                         ::testing::Values(FormatCase{"[合同][YYYY][MM][DD][####]",
                                                      {"合同200812310001", "合同200812310002"}},
                                           FormatCase{"[合同]-[###]", {"合同-001", "合同-002"}},
                                           FormatCase{"前缀[####]", {"0001", "0002"}},
                                           FormatCase{"[hh][mm][ss][#]", {"0905071", "0905072"}},
                                           FormatCase{"[YYYYMMDD][#]", {"YYYYMMDD1", "YYYYMMDD2"}},
                                           FormatCase{"[yyyy][#]", {"yyyy1", "yyyy2"}},
                                           FormatCase{"[A]x,y[##]z", {"Axy01z", "Axy02z"}},
                                           FormatCase{"[######]", {"######", "######"}},
                                           FormatCase{"  [X][#]  ", {"X1", "X2"}},
                                           FormatCase{"[合同", {}}, FormatCase{"合同", {}},
                                           FormatCase{"", {}}));

TEST(UserFormat, SerialGrowsPastItsWidth) {
    std::vector<std::string> docs(12, "D");
    // [#] pads to one digit but does not cut longer numbers: the ninth document is N9 and the
    // twelfth N12.
    const auto names = MakeNewDocumentNamesForUserDefinition("[N][#]", docs, FixedTime);
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[8], "N9");
    EXPECT_EQ(names[11], "N12");
}

TEST(UserFormat, ReadsTheClockForEveryToken) {
    int calls = 0;
    auto clock = [&] {
        ++calls;
        return FixedTime();
    };
    // There are six time tokens for each of two documents, so the clock is read twelve times, once
    // per token, not once per run.
    MakeNewDocumentNamesForUserDefinition("[YYYY][MM][DD][hh][mm][ss]", {"D1", "D2"}, clock);
    EXPECT_EQ(calls, 12);
}

TEST(SystemNaming, RuleTextChoosesTheBuilder) {
    const std::vector<std::string> docs{"D1", "D2"};
    // Only this exact rule text prefixes the batch name with an underscore; any other text, empty
    // included, keeps the documents' own names.
    EXPECT_EQ(MakeNewDocumentNamesForSystem("文档包名_原文档名", docs, "B"),
              (std::vector<std::string>{"B_D1", "B_D2"}));
    EXPECT_EQ(MakeNewDocumentNamesForSystem("原文档名", docs, "B"), docs);
    EXPECT_EQ(MakeNewDocumentNamesForSystem("", docs, "B"), docs);
    EXPECT_EQ(MakeNewDocumentNamesForSystem("something else", docs, "B"), docs);
}

struct CheckCase {
    std::string label;
    int type;
    std::string format;
    std::vector<std::string> docs;
    std::string message;  // empty: accepted
    std::vector<std::string> names;
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, AcceptsOrRefusesWithItsMessage) {
    const auto& c = GetParam();
    // Type 1 uses the user format and type 0 the system rule; the message is empty exactly when
    // the check passes.
    const NamingCheck check = CheckNaming(c.type, c.format, c.docs, "B", FixedTime);
    EXPECT_EQ(check.ok, c.message.empty());
    EXPECT_EQ(check.message, c.message);
    if (check.ok) {
        EXPECT_EQ(check.names, c.names);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    ::testing::Values(
        CheckCase{"OneDocumentNoSerial", 1, "[合同]", {"D1"}, "", {"合同"}},
        CheckCase{"TwoDocumentsNoSerial", 1, "[合同]", {"D1", "D2"}, kMsgSerialRequired, {}},
        CheckCase{
            "SixHashesAreNoSerial", 1, "[合同][######]", {"D1", "D2"}, kMsgSerialRequired, {}},
        CheckCase{"Serial", 1, "[合同]-[###]", {"D1", "D2"}, "", {"合同-001", "合同-002"}},
        CheckCase{"LeadingTextIgnored", 1, "前缀[####]", {"D1", "D2"}, "", {"0001", "0002"}},
        CheckCase{"EmptyFormat", 1, "   ", {"D1"}, kMsgEmptyFormat, {}},
        CheckCase{"NoBracketPair", 1, "合同", {"D1"}, kMsgNoBracketPair, {}},
        CheckCase{"DocumentNamesPlayNoPart",
                  1,
                  "[A][#][YYYY]",
                  std::vector<std::string>(2, "x"),
                  "",
                  {"A12008", "A22008"}},
        CheckCase{"SerialInsideText", 1, "[#][A]", {"D1", "D2"}, "", {"1A", "2A"}},
        CheckCase{"BatchPrefix", 0, "文档包名_原文档名", {"D1", "D2"}, "", {"B_D1", "B_D2"}},
        CheckCase{"OwnNames", 0, "原文档名", {"D1", "D2"}, "", {"D1", "D2"}},
        CheckCase{"NoRuleChosen", 0, "", {"D1"}, "", {"D1"}},
        CheckCase{"SlashLeavesTheFolder",
                  1,
                  "[../x]",
                  {"D1"},
                  std::string(kMsgBadNamePrefix) + "../x”。]",
                  {}},
        CheckCase{"DotDot", 1, "[..]", {"D1"}, std::string(kMsgBadNamePrefix) + "..”。]", {}},
        CheckCase{"EmptyName", 1, "[]", {"D1"}, std::string(kMsgBadNamePrefix) + "”。]", {}}),
    [](const auto& info) { return info.param.label; });

TEST(Check, RefusesRepeatedNamesOfTheSystemRule) {
    // Two documents of the same name can only come from outside the batch
    // folder, but the check must still catch the clash.
    const NamingCheck check = CheckNaming(0, "原文档名", {"D1", "D1"}, "B", FixedTime);
    EXPECT_FALSE(check.ok);
    // Two equal names fail the whole check with kMsgDuplicateNames.
    EXPECT_EQ(check.message, kMsgDuplicateNames);
}

}  // namespace
