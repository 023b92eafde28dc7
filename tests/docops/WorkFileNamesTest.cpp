// Files that happen to carry the names earlier versions used for their work
// files ("<file>.Tmp", "<file>.part", "<file>RI", "<file>2") belong to
// someone else: no edit, split, merge or copy reads, replaces or removes
// them, and each leaves no work file of its own.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "scan/docops/MergeWriter.h"
#include "scan/docops/SplitWriter.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/imaging/mdlImageProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// One operation, run in a temporary home beside a three-page doc.tif. othersFiles are files there
// that already exist and must keep their contents. widths are the expected page widths of the
// result.
struct WorkCase {
    const char* name;
    std::vector<std::string> othersFiles;  // beside doc.tif, in the home
    std::function<bool(const fs::path& home)> run;
    std::vector<std::uint32_t> widths;  // of the file written, "out.tif" or doc.tif
};

class WorkFileNames : public ::testing::TestWithParam<WorkCase> {};

std::vector<PagePtr> Pages(std::initializer_list<int> numbers) {
    std::vector<PagePtr> pages;
    for (int n : numbers) {
        pages.push_back(std::make_shared<Page>());
        pages.back()->PageNo = std::to_string(n);
    }
    return pages;
}

TEST_P(WorkFileNames, AreLeftAlone) {
    TempHome home;
    // doc.tif's pages have widths 101, 102, 103, so the resulting widths show page order.
    doctest::WriteNumbered(home / "doc.tif", 3, 100);
    for (const auto& name : GetParam().othersFiles) WriteFile(home / name, "someone's " + name);
    fs::path written = home / "out.tif";

    ASSERT_TRUE(GetParam().run(home.path()));

    // An operation that writes no out.tif edited doc.tif in place, so that file is checked
    // instead.
    if (!fs::exists(written)) written = home / "doc.tif";
    EXPECT_EQ(doctest::PageWidths(written), GetParam().widths);
    for (const auto& name : GetParam().othersFiles) {
        EXPECT_EQ(ReadFile(home / name), "someone's " + name);
    }
    // No name left in the home may contain "~tmp".
    for (const auto& e : fs::directory_iterator(home.path())) {
        EXPECT_EQ(e.path().filename().string().find("~tmp"), std::string::npos) << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WorkFileNames,
    ::testing::Values(
        WorkCase{"MoveExtractingThePage",
                 {"doc.tif.Tmp"},
                 [](const fs::path& home) {
                     ImageInstance a, b, c, d;
                     // Page 1 of three moves to position 4, one past the last, which gives 102,
                     // 103, 101.
                     return mdlDocumentHelper::MovePage(a, b, c, d, (home / "doc.tif").string(), 1,
                                                        4, false);
                 },
                 {102, 103, 101}},
        WorkCase{"SplitFromTiff",
                 {"out.tif.part"},
                 [](const fs::path& home) {
                     ImageInstance image;
                     // Pages 3 and 1 of doc.tif are written to out.tif in that order.
                     quire::WriteDocumentImage(image, (home / "doc.tif").string(), Pages({3, 1}),
                                               (home / "out.tif").string());
                     return true;
                 },
                 {103, 101}},
        WorkCase{"SplitFromAnImageFile",
                 {"out.tif.part"},
                 [](const fs::path& home) {
                     // The source is a 120-wide, 8-bit PNG filled by pixSetAll, so a single
                     // non-TIFF image must become a one-page TIFF of width 120.
                     PIX* pix = pixCreate(120, 40, 8);
                     pixSetAll(pix);
                     pixWrite((home / "page.png").c_str(), pix, IFF_PNG);
                     pixDestroy(&pix);
                     ImageInstance image;
                     quire::WriteDocumentImage(image, (home / "page.png").string(), Pages({1}),
                                               (home / "out.tif").string());
                     return true;
                 },
                 {120}},
        WorkCase{"Merge",
                 {"out.tif.part"},
                 [](const fs::path& home) {
                     ImageInstance image, counter;
                     // Merging doc.tif with itself gives its three pages twice, in order.
                     quire::WriteSequentialMerge(
                         image, counter, {(home / "doc.tif").string(), (home / "doc.tif").string()},
                         (home / "out.tif").string());
                     return true;
                 },
                 {101, 102, 103, 101, 102, 103}},
        WorkCase{"ReplaceAPage",
                 {"doc.tifRI"},
                 [](const fs::path& home) {
                     ImageInstance viewer, insert, remove;
                     // Page 2 is loaded into the viewer and then replaced. The expected widths are
                     // the same as before.
                     return viewer.LoadPage((home / "doc.tif").string(), 2) &&
                            mdlImageProcess::ReplaceImage(viewer, insert, remove, 2, true);
                 },
                 {101, 102, 103}},
        WorkCase{"CopyEveryPage",
                 {"doc.tif2", "doc.tif3"},
                 [](const fs::path& home) {
                     ImageInstance a, b, c;
                     // With the final flag true, every page is copied to out.tif. Neither doc.tif2
                     // nor doc.tif3 may be read or overwritten.
                     return mdlImageProcess::SaveAsImage(a, b, c, (home / "doc.tif").string(),
                                                         (home / "out.tif").string(), true);
                 },
                 {101, 102, 103}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkFileNames, AFailedCopyLeavesTheEarlierTarget) {
    TempHome home;
    // doc.tif's second page is corrupt. The copy with the flag false fails, and out.tif must keep
    // its earlier content.
    doctest::WriteDocument(home / "doc.tif", {{101}, {102, doctest::PageKind::Corrupt}});
    WriteFile(home / "out.tif", "the earlier copy");
    ImageInstance a, b, c;
    EXPECT_FALSE(mdlImageProcess::SaveAsImage(a, b, c, (home / "doc.tif").string(),
                                              (home / "out.tif").string(), false));
    EXPECT_EQ(ReadFile(home / "out.tif"), "the earlier copy");
}

}  // namespace
