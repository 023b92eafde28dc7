/*
 * Checks that TakeStartOptions removes --batch, --document and --page from a command line, in both
 * the separate-value and the "=" form, and compacts argc and argv so that only the unrecognised
 * arguments follow the program name, still ended by a null entry. Each case builds a real argv
 * from owned strings. It then compares the three option values and what is left.
 */
#include "desk/StartOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionsCase {
    std::vector<std::string> args;
    desk::StartOptions expected;
    std::vector<std::string> left;  // what the application gets after the program name
};

class TakeStartOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(TakeStartOptions, TakesItsOwnAndLeavesTheRest) {
    const auto& c = GetParam();
    std::vector<std::string> storage = {"quiredesk"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers point into storage, which must outlive argv; data() gives the writable char* a
    // real main() argv has.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());

    const desk::StartOptions options = desk::TakeStartOptions(argc, argv.data());
    EXPECT_EQ(options.batch, c.expected.batch);
    EXPECT_EQ(options.document, c.expected.document);
    EXPECT_EQ(options.page, c.expected.page);
    std::vector<std::string> left(argv.begin() + 1, argv.begin() + argc);
    EXPECT_EQ(left, c.left);
    // argc is expected to come back reduced by what was taken, e.g. from 7 to 1 in the second
    // case, with the null terminator moved to the new end.
    EXPECT_EQ(argv[argc], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TakeStartOptions,
    ::testing::Values(
        OptionsCase{{}, {}, {}},
        OptionsCase{{"--batch", "b1", "--document", "D1", "--page", "2"}, {"b1", "D1", "2"}, {}},
        OptionsCase{{"--page=3", "-style", "fusion", "--batch=文档包 1"},
                    {"文档包 1", "", "3"},
                    {"-style", "fusion"}},
        // The last value given wins; an option without a value stays for Qt
        // to ignore.
        OptionsCase{{"--batch", "a", "--batch", "b", "--document"}, {"b", "", ""}, {"--document"}},
        OptionsCase{{"--batchx", "a"}, {}, {"--batchx", "a"}}));

}  // namespace
