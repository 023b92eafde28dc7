/*
 * Table-tests DecideGotoPage, which turns the typed page text and the page count into a page to go
 * to or a refusal. There are three outcomes: a page from 1 to the count with no message, -1 with
 * the below or above message, or 0 with no message when the text is not a number.
 */
#include "desk/GotoPageRule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// gotoPage -1 always pairs with a message; 0 with an empty message means nothing happens.
struct GotoCase {
    const char* text;
    int pageCount;
    int gotoPage;
    const char* message;
};

class DecideGotoPage : public ::testing::TestWithParam<GotoCase> {};

TEST_P(DecideGotoPage, Answers) {
    const auto& c = GetParam();
    const desk::GotoPageAnswer answer = desk::DecideGotoPage(c.text, c.pageCount);
    EXPECT_EQ(answer.GotoPage, c.gotoPage) << '"' << c.text << '"';
    EXPECT_EQ(answer.message, c.message) << '"' << c.text << '"';
}

constexpr const char* kAbove = "跳转页数不能大于总页数!";
constexpr const char* kBelow = "跳转页数不能少于1!";

// Worked cases: 12.6 rounds to 13, which is above 12, so it is refused; 0.4 rounds to 0, below 1;
// with a page count of 0 even page 1 is above; and 99999999999 is refused as above rather than
// overflowing.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecideGotoPage,
    ::testing::Values(GotoCase{"3", 12, 3, ""}, GotoCase{"  12 ", 12, 12, ""},
                      GotoCase{"+4", 12, 4, ""}, GotoCase{"1", 1, 1, ""},
                      // Rounded half to even, as whole-number conversion does.
                      GotoCase{"2.5", 12, 2, ""}, GotoCase{"3.5", 12, 4, ""},
                      GotoCase{"1e1", 12, 10, ""}, GotoCase{"12.4", 12, 12, ""},
                      GotoCase{"0", 12, -1, kBelow}, GotoCase{"0.4", 12, -1, kBelow},
                      GotoCase{"-3", 12, -1, kBelow}, GotoCase{"13", 12, -1, kAbove},
                      GotoCase{"12.6", 12, -1, kAbove}, GotoCase{"99999999999", 12, -1, kAbove},
                      GotoCase{"1", 0, -1, kAbove},
                      // Not numbers: nothing to go to and nothing said.
                      GotoCase{"", 12, 0, ""}, GotoCase{"   ", 12, 0, ""},
                      GotoCase{"abc", 12, 0, ""}, GotoCase{"3页", 12, 0, ""},
                      GotoCase{"1e999", 12, 0, ""}, GotoCase{"nan", 12, 0, ""},
                      GotoCase{"+-3", 12, 0, ""}));

}  // namespace
