/*
 * Tests LogCapture, which holds back the WriteLog entries of the thread that created it for as
 * long as it lives, and the process-wide release done by CloseGlobalVariable. Entries taken from a
 * capture can be written later with Replay, in order with other entries. A capture destroyed
 * without Take drops what it held.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "scan/store/CloseGlobalVariable.h"
#include "scan/store/LogCapture.h"
#include "scan/store/PageHelper.h"
#include "scan/store/WriteLog.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

using namespace quire::test;

namespace {

TEST(LogCapture, HoldsBackOnlyItsOwnThreadsEntriesUntilReplayed) {
    TempHome home;
    std::vector<quire::LogCapture::Entry> held;
    std::thread worker([&] {
        quire::LogCapture capture;
        // Only the worker thread has a capture, so "second" is held while the main thread's
        // "first" goes straight to the file.
        WriteLog("second", "QuireScan");
        held = capture.Take();
    });
    worker.join();
    WriteLog("first", "QuireScan");
    // Replay writes the held entry after "first" and before "third", which the position checks
    // confirm.
    quire::LogCapture::Replay(held);
    WriteLog("third", "QuireScan");
    const std::string log = TodayLog(home);
    const auto first = log.find("QuireScan:first");
    const auto second = log.find("QuireScan:second");
    const auto third = log.find("QuireScan:third");
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST(LogCapture, EndsWithItsScope) {
    TempHome home;
    {
        quire::LogCapture capture;
        WriteLog("held", "QuireScan");
    }
    WriteLog("written", "QuireScan");
    const std::string log = TodayLog(home);
    // The entry held when the capture went out of scope was never written.
    EXPECT_EQ(log.find("held"), std::string::npos);
    EXPECT_NE(log.find("written"), std::string::npos);
}

TEST(CloseGlobalVariable, ReleasesThePageHelperAndRegisteredObjects) {
    // The step stays registered for the life of the process.
    auto released = std::make_shared<int>(0);
    // The lambda holds its own copy of the shared counter, so it stays valid for as long as the
    // step stays registered.
    quire::RegisterSharedObjectRelease([released] { ++*released; });
    auto before = quire::SharedPageHelper();
    quire::CloseGlobalVariable();
    EXPECT_EQ(*released, 1);
    // CloseGlobalVariable ran the registered step once and released the shared PageHelper, so the
    // next call makes a new one.
    EXPECT_NE(quire::SharedPageHelper(), before);
}

}  // namespace
