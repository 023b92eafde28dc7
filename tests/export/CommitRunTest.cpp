#include <gtest/gtest.h>

#include "desk/export/CommitRun.h"
#include "support/ScriptedHost.h"

using namespace quire;
using namespace quire::test;

namespace {

TEST(CommitTarget, BatchNameFolderIsOptional) {
    EXPECT_EQ(CommitTargetFolder("/out/", false, "B"), "/out/");
    EXPECT_EQ(CommitTargetFolder("/out/", true, "B"), "/out/B/");
    EXPECT_EQ(CommitTargetFolder("/out", true, "B"), "/out/B/");
}

}  // namespace
