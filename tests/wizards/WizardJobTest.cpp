// The worker-thread job: a message box the core shows on the worker reaches
// the installed host (a worker thread alone would get the silent one) and
// its answer returns to the worker; stages and the result arrive in the
// order the job gave them.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "WizardFixtures.h"
#include "desk/wizards/WizardJob.h"
#include "scan/store/Host.h"

namespace {

using namespace wizardtest;

TEST(WizardJob, AsksTheWorkersQuestionsOnTheWindowThreadAndReportsInOrder) {
    quire::test::ScriptedHost host;
    host.Answer(quire::MsgResult::No);
    wizards::WizardJob job;
    std::vector<QString> seen;
    QObject::connect(&job, &wizards::WizardJob::stage,
                     [&](const QString& s, int, int) { seen.push_back("stage " + s); });
    QObject::connect(&job, &wizards::WizardJob::status,
                     [&](const QString& s) { seen.push_back("status " + s); });
    QObject::connect(&job, &wizards::WizardJob::finished,
                     [&](bool ok) { seen.push_back(ok ? "ok" : "failed"); });
    quire::MsgResult answer = quire::MsgResult::OK;
    int pagesDone = -1;

    ASSERT_TRUE(job.Start([&](wizards::JobContext& context) {
        context.Stage("写", 100, 3);
        for (int i = 0; i < 5; ++i) quire::DoEvents();  // one per page, past the 3
        pagesDone = context.Progress().Done();
        answer = quire::MsgBox("继续?", "T", quire::MsgIcon::Question, quire::MsgButtons::YesNo);
        context.Status("完");
        return false;
    }));
    EXPECT_FALSE(job.Start([](wizards::JobContext&) { return true; }));
    ASSERT_TRUE(WaitUntil([&] { return !job.Running(); }));

    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "继续?");
    EXPECT_EQ(answer, quire::MsgResult::No);
    EXPECT_EQ(pagesDone, 3);
    EXPECT_EQ(seen, (std::vector<QString>{"stage 写", "status 完", "failed"}));
}

TEST(WizardJob, ABodyThatThrowsEndsAsAFailure) {
    wizards::WizardJob job;
    QSignalSpy finished(&job, &wizards::WizardJob::finished);
    job.Start([](wizards::JobContext&) -> bool { throw std::runtime_error("boom"); });
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.front().front().toBool());
}

}  // namespace
