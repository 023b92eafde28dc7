// The work files of the file operations belong to the call that made them:
// a file that merely carries a name such a work file once had is left
// alone, and nothing is left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "scan/imaging/mdlImageProcess.h"
#include "support/TempDir.h"

using namespace imgtest;
using quire::test::ReadFile;
using quire::test::TempHome;
using quire::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// `bystander` is a file beside doc.tif whose name is doc.tif plus a suffix one of the operations
// uses for a work file. `run` performs the operation on the document and reports success.
struct WorkFileCase {
    const char* name;
    const char* bystander;  // beside doc.tif, someone else's file
    std::function<bool(const fs::path& doc)> run;
};

class WorkFiles : public ::testing::TestWithParam<WorkFileCase> {};

// After a successful run, the bystander still holds its own bytes, and no ".~tmp" name remains
// anywhere under the home folder, searched recursively.
TEST_P(WorkFiles, AreTheCallsOwnAndGoAfterwards) {
    TempHome home;
    const fs::path doc = home / "doc.tif";
    // The document is a three-page stack, so page 2 exists for the operations that address it.
    WriteNumberedTiff(doc, 3);
    WriteFile(home / GetParam().bystander, "not ours");
    ASSERT_TRUE(GetParam().run(doc));
    EXPECT_EQ(ReadFile(home / GetParam().bystander), "not ours");
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        EXPECT_EQ(entry.path().filename().string().find(".~tmp"), std::string::npos)
            << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WorkFiles,
    ::testing::Values(WorkFileCase{"ReplaceImage", "doc.tifRI",
                                   [](const fs::path& doc) {
                                       // Page 2 is loaded and turned before ReplaceImage writes it
                                       // back into the document, next to a bystander named
                                       // doc.tifRI.
                                       ImageInstance viewer, insert, del;
                                       return viewer.LoadPage(doc.string(), 2) &&
                                              viewer.Rotate(-90) &&
                                              mdlImageProcess::ReplaceImage(viewer, insert, del, 2,
                                                                            true);
                                   }},
                      WorkFileCase{"SaveAsImage", "doc.tif2",
                                   [](const fs::path& doc) {
                                       // The whole document is copied to copy.tif while a file
                                       // named doc.tif2 sits beside it.
                                       ImageInstance a, b, insert;
                                       return mdlImageProcess::SaveAsImage(
                                           a, b, insert, doc.string(),
                                           (doc.parent_path() / "copy.tif").string(), true);
                                   }},
                      WorkFileCase{"SplitImageProcess", "doc.tif1",
                                   [](const fs::path& doc) {
                                       // The document is split into split.tif while a file named
                                       // doc.tif1 sits beside it.
                                       ImageInstance image, crop, insert;
                                       return mdlImageProcess::SplitImageProcess(
                                           image, crop, insert, doc.string(),
                                           (doc.parent_path() / "split.tif").string(), 0, 2);
                                   }},
                      WorkFileCase{"MergeFaceBackPage", "doc.tiftmp",
                                   [](const fs::path& doc) {
                                       // The face and back pages are merged while a file named
                                       // doc.tiftmp sits beside it.
                                       ImageInstance image, merge;
                                       return mdlImageProcess::MergeFaceBackPage(doc.string(),
                                                                                 image, merge);
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
