// The page machine and the progress arithmetic the three wizards share,
// without a window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/wizards/WizardFlow.h"
#include "desk/wizards/WizardJob.h"
#include "desk/wizards/frmSplitDocumentWizard.h"

using wizards::WizardButtons;
using wizards::WizardFlow;

namespace {

// "F<n>" moves on to state n, "B" goes back, "R" starts the run, "E" ends it.
void Play(WizardFlow& flow, const std::string& steps) {
    // After 'F' the next character is read as a single digit, so only states 0-9 can be reached.
    // Any other character is skipped.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        switch (steps[i]) {
            case 'F':
                flow.Forward(steps[++i] - '0');
                break;
            case 'B':
                flow.GoBack();
                break;
            case 'R':
                flow.RunStarted();
                break;
            case 'E':
                flow.RunEnded();
                break;
        }
    }
}

// runState is the wizard's run page and back chooses how GoBack finds its target. The rest are the
// state and buttons expected after steps.
struct FlowCase {
    const char* label;
    int runState;
    WizardFlow::Back back;
    const char* steps;
    int state;
    bool pre, next, cancel, finish;
    const char* nextCaption;
};

class WizardFlowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(WizardFlowTest, ShowsThePageAndButtonsTheStepsLeadTo) {
    const FlowCase& c = GetParam();
    WizardFlow flow(c.runState, c.back);
    Play(flow, c.steps);
    EXPECT_EQ(flow.State(), c.state);
    const WizardButtons b = flow.Buttons();
    EXPECT_EQ(b.preEnabled, c.pre);
    EXPECT_EQ(b.nextEnabled, c.next);
    EXPECT_EQ(b.cancelEnabled, c.cancel);
    EXPECT_EQ(b.finishEnabled, c.finish);
    EXPECT_EQ(b.nextCaption, c.nextCaption);
    // In every case, closing is allowed exactly when no run is going.
    EXPECT_EQ(flow.CanClose(), !flow.Running());
}

constexpr auto kPrev = WizardFlow::Back::ToPrevious;
constexpr auto kStep = WizardFlow::Back::OneStep;

// "previous, not one less": with runState 4, F3 from 1 then B returns to 1, not 2. "one step
// back": F2F3F4 then BB goes 4 to 3 to 2. A run started on settings page 4 (not the run page 5)
// keeps the page and "下一步 >", with every button off until it ends.
INSTANTIATE_TEST_SUITE_P(
    Steps, WizardFlowTest,
    ::testing::Values(
        FlowCase{"start", 3, kPrev, "", 1, false, true, true, true, "下一步 >"},
        FlowCase{"manual page", 3, kPrev, "F2", 2, true, true, true, true, "下一步 >"},
        FlowCase{"back to rule page", 3, kPrev, "F2B", 1, false, true, true, true, "下一步 >"},
        // The run page never goes back, and "完 成" waits for the run.
        FlowCase{"run page at start", 3, kPrev, "F3", 3, false, false, false, true, "完 成"},
        FlowCase{"running", 3, kPrev, "F2F3R", 3, false, false, false, false, "完 成"},
        FlowCase{"run ended", 3, kPrev, "F2F3RE", 3, false, true, false, true, "完 成"},
        FlowCase{"back from run page", 3, kPrev, "F2F3REB", 3, false, true, false, true, "完 成"},
        // The split's rule page jumps straight to the run page; back from
        // the manual page returns to the page it came from.
        FlowCase{"previous, not one less", 4, kPrev, "F3B", 1, false, true, true, true, "下一步 >"},
        FlowCase{"one step back", 5, kStep, "F2F3F4BB", 2, true, true, true, true, "下一步 >"},
        // A run started from a settings page disables every button there.
        FlowCase{"running on a settings page", 5, kStep, "F2F3F4R", 4, false, false, false, false,
                 "下一步 >"},
        FlowCase{"after a failed run there", 5, kStep, "F2F3F4RE", 4, true, true, true, true,
                 "下一步 >"}),
    [](const auto& info) {
        std::string name;
        // Test names take only letters, digits and '_', so spaces and commas become '_'.
        for (char ch : std::string(info.param.label)) name += std::isalnum(ch) ? ch : '_';
        return name;
    });

TEST(SplitStateAfterRule, OnlyTheSplitByHandVisitsTheListPage) {
    // Rules 0 to 2 skip the list page and go straight to the run page, state 3.
    EXPECT_EQ(wizards::SplitStateAfterRule(0), 3);
    EXPECT_EQ(wizards::SplitStateAfterRule(1), 3);
    EXPECT_EQ(wizards::SplitStateAfterRule(2), 3);
    EXPECT_EQ(wizards::SplitStateAfterRule(3), 2);
}

// value is the bar's current value and stage the band it is in. done and total are the counts fed
// to a counted stage, and expected is the next value.
struct BarCase {
    const char* label;
    int value;
    wizards::BarStage stage;
    int done, total;
    int expected;
};

class NextBarValueTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(NextBarValueTest, MovesTheBar) {
    const BarCase& c = GetParam();
    EXPECT_EQ(wizards::NextBarValue(c.value, c.stage, c.done, c.total), c.expected) << c.label;
}

// An uncounted stage adds 1 until its upper bound (10 to 11; 70 stays 70). Counted, 50 of 100 over
// 80..100 gives 80 + 20 × 50 / 100 = 90. 1 of 100 would give 80.2, but the bar never moves back
// from 95. 12 of 10 stops at the band's top, 70. A total of 0 falls back to creeping.
INSTANTIATE_TEST_SUITE_P(
    Ticks, NextBarValueTest,
    ::testing::Values(BarCase{"creeps towards the target", 10, {0, 70, false}, 0, 0, 11},
                      BarCase{"stops at the target", 70, {0, 70, false}, 0, 0, 70},
                      BarCase{"counted: half the band", 80, {80, 100, true}, 50, 100, 90},
                      BarCase{"counted: all pages", 80, {80, 100, true}, 7, 7, 100},
                      BarCase{"counted: never back", 95, {80, 100, true}, 1, 100, 95},
                      BarCase{"counted: past the total", 0, {0, 70, true}, 12, 10, 70},
                      BarCase{"counted with no total creeps", 5, {0, 70, true}, 0, 0, 6}));

// Begin returns how many runs have begun (1, then 2) and resets Done to 0. After Mark(0, 2), four
// ticks stop at 2. Mark(2, 5) raises the ceiling, so one more tick reaches 3.
TEST(JobProgress, PageTicksStopAtTheCeilingUntilTheNextMark) {
    wizards::JobProgress p;
    EXPECT_EQ(p.Begin(5), 1);
    p.Mark(0, 2);
    for (int i = 0; i < 4; ++i) p.Tick();
    EXPECT_EQ(p.Done(), 2);
    p.Mark(2, 5);
    p.Tick();
    EXPECT_EQ(p.Done(), 3);
    EXPECT_EQ(p.Total(), 5);
    EXPECT_EQ(p.Begin(9), 2);
    EXPECT_EQ(p.Done(), 0);
}

}  // namespace
