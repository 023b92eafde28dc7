// The split, merge and export commands of `quire`, run as a user runs them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "scan/export/ExportNaming.h"
#include "support/RunQuire.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

using namespace quire;
using namespace quire::test;
namespace fs = std::filesystem;

namespace {

using Result = QuireResult;

// Runs the quire program with a fresh home and scratch folder for each test. The batch folder B is
// made under Batchs in the home before each test, while out lies in scratch, outside the home.
class QuireCommand : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(batch); }

    Result Quire(const std::vector<std::string>& args) {
        return RunQuire(home.path(), args, scratch.path());
    }
    // Every file under a folder, relative to it.
    static std::set<std::string> Files(const fs::path& folder) {
        std::set<std::string> names;
        // A missing folder yields an empty set, so tests can assert that nothing was written.
        if (!fs::exists(folder)) return names;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            // Only regular files are listed, so empty folders left behind go unseen.
            if (e.is_regular_file()) names.insert(fs::relative(e.path(), folder).string());
        }
        return names;
    }

    TempDir home;
    TempDir scratch;
    fs::path batch = home.path() / "Batchs" / "B";
    fs::path out = scratch.path() / "out";
};

TEST_F(QuireCommand, SplitEveryTwoPagesPrintsTheNewDocuments) {
    WriteTaggedTiff(batch / "S.tif", {1, 2, 3, 4, 5});
    // Five pages split every two pages make three documents, the last holding the odd page; their
    // new ids are printed one per line.
    const Result r = Quire({"split", (batch / "S.tif").string(), "--pages", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ids = r.Lines();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ReadTags(batch / (ids[0] + ".tif")), (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadTags(batch / (ids[1] + ".tif")), (std::vector<int>{3, 4}));
    EXPECT_EQ(ReadTags(batch / (ids[2] + ".tif")), (std::vector<int>{5}));
    // The source document is left as it was.
    EXPECT_EQ(ReadTags(batch / "S.tif"), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(QuireCommand, SplitAtBlankPagesLeavesThemOut) {
    // Pages tagged 2 and 3 are written blank.
    WriteTaggedTiff(batch / "S.tif", {1, 2, 3, 4, 5}, PageKind::Bitonal, {2, 3});
    // With --remove, the blank pages mark the splits and are dropped, leaving {1} and {4, 5}.
    const Result r = Quire({"split", (batch / "S.tif").string(), "--blank", "--remove"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ids = r.Lines();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ReadTags(batch / (ids[0] + ".tif")), std::vector<int>{1});
    EXPECT_EQ(ReadTags(batch / (ids[1] + ".tif")), (std::vector<int>{4, 5}));
}

class BadCommandLine : public QuireCommand,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadCommandLine, IsRefusedAndWritesNothing) {
    WriteTaggedTiff(batch / "S.tif", {1, 2});
    WriteTaggedTiff(batch / "T.tif", {3});
    std::vector<std::string> args;
    // FILE, DIR and OUT stand for this test's paths; any other word passes through as it is.
    for (const auto& a : GetParam()) {
        if (a == "FILE") {
            args.push_back((batch / "S.tif").string());
        } else if (a == "DIR") {
            args.push_back(batch.string());
        } else if (a == "OUT") {
            args.push_back(out.string());
        } else {
            args.push_back(a);
        }
    }
    const auto before = Files(batch);
    const Result r = Quire(args);
    // Status 2 marks a refused command line; the reason goes to stderr and nothing goes to stdout.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Neither the batch, the target folder, nor a merge result beside the batch from ../N may be
    // touched.
    EXPECT_EQ(Files(batch), before);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(batch.parent_path() / "N.tif"));
}

// In order: split with no split mode, with two modes, with a page count of 0 or x, with --remove
// without --blank, and with barcode naming plus --blank; split with no file. Merge without
// --batch, with one source, with a repeated source, with --back without --odd-even, and with a
// name leaving the batch. Export with no target, an unknown format, ratio 3, --settings with
// --format, a serial-less name for two documents, a path in the name, a name format with
// --batch-prefix, and the batch as target.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(
        std::vector<std::string>{"split", "FILE"},
        std::vector<std::string>{"split", "FILE", "--blank", "--pages", "2"},
        std::vector<std::string>{"split", "FILE", "--pages", "0"},
        std::vector<std::string>{"split", "FILE", "--pages", "x"},
        std::vector<std::string>{"split", "FILE", "--pages", "2", "--remove"},
        std::vector<std::string>{"split", "FILE", "--blank", "--name-by-barcode"},
        std::vector<std::string>{"split", "--blank"},
        std::vector<std::string>{"merge", "N", "S", "T"},
        std::vector<std::string>{"merge", "--batch", "DIR", "N", "S"},
        std::vector<std::string>{"merge", "--batch", "DIR", "N", "S", "T", "S", "--odd-even"},
        std::vector<std::string>{"merge", "--batch", "DIR", "N", "S", "T", "--back"},
        std::vector<std::string>{"merge", "--batch", "DIR", "../N", "S", "T"},
        std::vector<std::string>{"export", "--batch", "DIR"},
        std::vector<std::string>{"export", "--batch", "DIR", "--to", "OUT", "--format", "bmp"},
        std::vector<std::string>{"export", "--batch", "DIR", "--to", "OUT", "--ratio", "3"},
        std::vector<std::string>{"export", "--batch", "DIR", "--settings", "--format", "pdf"},
        std::vector<std::string>{"export", "--batch", "DIR", "--to", "OUT", "--name-format",
                                 "[合同]"},
        std::vector<std::string>{"export", "--batch", "DIR", "--to", "OUT", "--name-format",
                                 "[../x][#]"},
        std::vector<std::string>{"export", "--batch", "DIR", "--to", "OUT", "--name-format",
                                 "[A][#]", "--batch-prefix"},
        std::vector<std::string>{"export", "--batch", "DIR", "--to", "DIR", "--per-page"}));

TEST_F(QuireCommand, MergeInSelectionOrderAndOddEven) {
    WriteTaggedTiff(batch / "A.tif", {1, 3, 5});
    WriteTaggedTiff(batch / "B.tif", {6, 4, 2});
    WriteTaggedTiff(batch / "C.tif", {7});
    // The new document N takes the sources' pages in the order given, C before A before B, and its
    // name is printed.
    Result r = Quire({"merge", "--batch", batch.string(), "N", "C", "A", "B"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "N\n");
    EXPECT_EQ(ReadTags(batch / "N.tif"), (std::vector<int>{7, 1, 3, 5, 6, 4, 2}));
    // --odd-even --back interleaves A with B read backwards: A's 1, 3, 5 alternate with B's 6, 4,
    // 2 reversed, giving 1 to 6.
    r = Quire({"merge", "--batch", batch.string(), "M", "A", "B", "--odd-even", "--back"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadTags(batch / "M.tif"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The sources are left as they were.
    EXPECT_EQ(ReadTags(batch / "B.tif"), (std::vector<int>{6, 4, 2}));
}

TEST_F(QuireCommand, MergeRefusesToReplaceADocument) {
    WriteTaggedTiff(batch / "A.tif", {1});
    WriteTaggedTiff(batch / "B.tif", {2});
    // The new name A is already a source, so the merge fails with status 1, not 2, and A keeps its
    // page.
    const Result r = Quire({"merge", "--batch", batch.string(), "A", "A", "B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadTags(batch / "A.tif"), std::vector<int>{1});
}

TEST_F(QuireCommand, ExportWithoutOptionsWritesOneTiffPerDocument) {
    WriteTaggedTiff(batch / "D1.tif", {1, 2});
    WriteTaggedTiff(batch / "D2.tif", {3});
    // With no options, the export writes one TIFF per document under its own name, plus
    // manifest.csv and manifest.json.
    const Result r = Quire({"export", "--batch", batch.string(), "--to", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(out),
              (std::set<std::string>{"D1.tif", "D2.tif", "manifest.csv", "manifest.json"}));
    EXPECT_EQ(ReadTags(out / "D1.tif"), (std::vector<int>{1, 2}));
    EXPECT_TRUE(fs::exists(batch)) << "the batch stays unless asked";
}

struct ExportCase {
    std::string label;
    std::vector<std::string> options;
    std::set<std::string> files;
};

class ExportOptions : public QuireCommand, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportOptions, PlaceAndNameTheFiles) {
    WriteTaggedTiff(batch / "D1.tif", {1, 2});
    WriteTaggedTiff(batch / "D2.tif", {3});
    std::vector<std::string> args{"export", "--batch", batch.string(), "--to", out.string()};
    // Each case's options follow the common batch and target arguments.
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const Result r = Quire(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(out), GetParam().files);
}

// A JPEG export writes page files in document folders even without --per-page. --subfolders with
// --batch-folder puts each document in its own folder inside B, with the manifests in B.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportOptions,
    ::testing::Values(
        ExportCase{"PdfWithSerialNames",
                   {"--format", "pdf", "--name-format", "[合同]-[###]"},
                   {"合同-001.pdf", "合同-002.pdf", "manifest.csv", "manifest.json"}},
        ExportCase{"BatchPrefix",
                   {"--batch-prefix"},
                   {"B_D1.tif", "B_D2.tif", "manifest.csv", "manifest.json"}},
        ExportCase{"PerPage",
                   {"--per-page"},
                   {"D1/001.tif", "D1/002.tif", "D2/001.tif", "manifest.csv", "manifest.json"}},
        ExportCase{"Jpeg",
                   {"--format", "jpg"},
                   {"D1/001.jpg", "D1/002.jpg", "D2/001.jpg", "manifest.csv", "manifest.json"}},
        ExportCase{"SubfoldersInBatchFolder",
                   {"--subfolders", "--batch-folder"},
                   {"B/D1/D1.tif", "B/D2/D2.tif", "B/manifest.csv", "B/manifest.json"}}),
    [](const auto& info) { return info.param.label; });

TEST_F(QuireCommand, DryRunListsTargetsAndWritesNothing) {
    WriteTaggedTiff(batch / "D1.tif", {1, 2});
    WriteTaggedTiff(batch / "D2.tif", {3});
    // A file that the export would write already exists.
    WriteTaggedTiff(out / "D1" / "002.tif", {9});
    const Result r = Quire(
        {"export", "--batch", batch.string(), "--to", out.string(), "--per-page", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string o = out.string();
    // The existing target is flagged [exists] after two blanks, and the manifests are listed last.
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{o + "/D1/001.tif", o + "/D1/002.tif  [exists]",
                                                   o + "/D2/001.tif", o + "/manifest.csv",
                                                   o + "/manifest.json"}));
    // The dry run writes nothing, leaving only the file that was already there.
    EXPECT_EQ(Files(out), std::set<std::string>{"D1/002.tif"});
}

TEST_F(QuireCommand, SettingsExportUsesDataIniDefaultsAndKeepsThem) {
    WriteTaggedTiff(batch / "D1.tif", {1, 2});
    // With --settings and no data.ini, the defaults are written and the export goes to Commit
    // under the home as page files.
    const Result r = Quire({"export", "--batch", batch.string(), "--settings"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(home.path() / "Commit"),
              (std::set<std::string>{"D1/001.tif", "D1/002.tif", "manifest.csv", "manifest.json"}));
    const std::string ini = ReadFile(home.path() / "data.ini");
    for (const char* key :
         {"SaveFileType=0", "SaveType=0", "CompressionType=0", "CompressionRatios=0",
          "ReNameType=0", "SubFolderType=0", "IsDeleteBatch=False", "IsCreateBatchName=False"}) {
        EXPECT_NE(ini.find(std::string(key) + "\n"), std::string::npos) << key << "\n" << ini;
    }
    // SavePath is stored as the default folder with its trailing slash.
    EXPECT_NE(ini.find("SavePath=" + (home.path() / "Commit").string() + "/\n"), std::string::npos)
        << ini;
}

TEST_F(QuireCommand, SettingsExportFollowsTheSavedChoice) {
    WriteTaggedTiff(batch / "D1.tif", {1, 2});
    WriteTaggedTiff(batch / "D2.tif", {3});
    // As the expected files show, SaveFileType 2 gives PDFs, SaveType 1 sends them to SavePath and
    // ReNameType 1 applies ReNameFormat. IsCreateBatchName adds the B folder, and IsDeleteBatch
    // removes the batch afterwards.
    WriteFile(home.path() / "data.ini",
              "[Commit]\nSaveFileType=2\nSaveType=1\nReNameType=1\nReNameFormat=[合同][##]\n"
              "SavePath=" +
                  out.string() + "/\nIsCreateBatchName=True\nIsDeleteBatch=True\n");
    const Result r = Quire({"export", "--batch", batch.string(), "--settings"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(out), (std::set<std::string>{"B/合同01.pdf", "B/合同02.pdf", "B/manifest.csv",
                                                 "B/manifest.json"}));
    EXPECT_FALSE(fs::exists(batch)) << "the batch is deleted after a successful export";
}

TEST_F(QuireCommand, ExportStopsAtTheFirstFailureAndKeepsTheBatch) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    // D2 is written so that its export fails.
    WriteTaggedTiff(batch / "D2.tif", {2, 3}, PageKind::Bitonal, {}, {3});
    WriteTaggedTiff(batch / "D3.tif", {4});
    const Result r =
        Quire({"export", "--batch", batch.string(), "--to", out.string(), "--delete-batch"});
    EXPECT_EQ(r.status, 1);
    // The error names D2. Only D1 is exported, D3 is never reached, no manifest is written, and
    // the batch stays despite --delete-batch.
    EXPECT_NE(r.err.find("D2"), std::string::npos) << r.err;
    EXPECT_EQ(Files(out), std::set<std::string>{"D1.tif"});
    EXPECT_TRUE(fs::exists(batch / "D2.tif"));
}

// Blanks belong to the folder's name: "B " is deleted, its sibling "B" is
// not touched.
TEST_F(QuireCommand, DeleteBatchTakesTheFolderWithItsBlanks) {
    const fs::path blank = home.path() / "Batchs" / "B ";
    WriteTaggedTiff(blank / "D1.tif", {1});
    WriteTaggedTiff(batch / "D2.tif", {2});
    // The folder name ends in a blank, which must survive from the argument all the way to the
    // deletion.
    const Result r =
        Quire({"export", "--batch", blank.string(), "--to", out.string(), "--delete-batch"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(blank));
    EXPECT_EQ(ReadTags(batch / "D2.tif"), std::vector<int>{2});
    EXPECT_EQ(ReadTags(out / "D1.tif"), std::vector<int>{1});
}

// data.ini asks for the batch to be deleted after the export; whatever
// folder is named, only a batch folder of this home is ever deleted.
struct DeleteCase {
    std::string label;
    std::string folder;  // relative to the home folder; "@..." relative to the scratch folder
    bool link = false;   // the folder is a link under Batchs to scratch/elsewhere
    bool deleted = false;
};

class DeleteAfterExport : public QuireCommand, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteAfterExport, OnlyEverTakesABatchFolder) {
    const DeleteCase& c = GetParam();
    const fs::path elsewhere = scratch.path() / "elsewhere";
    WriteTaggedTiff(elsewhere / "D1.tif", {1});
    WriteTaggedTiff(batch / "D2.tif", {2});
    WriteTaggedTiff(batch / "sub" / "D3.tif", {3});
    // Folders starting with @ resolve under scratch; the others resolve under home.
    const fs::path folder =
        c.folder.starts_with("@") ? scratch.path() / c.folder.substr(1) : home.path() / c.folder;
    // In the link case, Batchs/L points at elsewhere, outside the home.
    if (c.link) fs::create_directory_symlink(elsewhere, folder);
    // The settings send the export to out and ask for the batch to be deleted afterwards.
    WriteFile(home.path() / "data.ini",
              "[Commit]\nSaveType=1\nSavePath=" + out.string() + "/\nIsDeleteBatch=True\n");

    // The dry run comes first and must delete nothing, so the real run still finds the folder.
    const Result dry = Quire({"export", "--batch", folder.string(), "--settings", "--dry-run"});
    const Result r = Quire({"export", "--batch", folder.string(), "--settings"});
    if (c.deleted) {
        ASSERT_EQ(dry.status, 0) << dry.err;
        std::string shown = folder.string();
        // The folder is shown without a trailing slash, so the Batchs/B/ case prints as Batchs/B.
        if (shown.back() == '/') shown.pop_back();
        EXPECT_EQ(dry.Lines().back(), shown + "  [delete batch]");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists(folder));
    } else {
        // A folder that may not be deleted makes the whole command fail with status 2, in the dry
        // run too, before anything is exported.
        EXPECT_EQ(dry.status, 2);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("is never deleted"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(folder));
        EXPECT_FALSE(fs::exists(out)) << "nothing is exported";
    }
    // Whatever folder was named, the file outside the home and the batch root both survive.
    EXPECT_EQ(ReadTags(elsewhere / "D1.tif"), std::vector<int>{1});
    EXPECT_TRUE(fs::exists(home.path() / "Batchs"));
}

// Only the two cases naming B are deleted. A folder elsewhere, a folder inside a batch, Batchs
// itself, the home and a link under Batchs pointing outside are all refused.
INSTANTIATE_TEST_SUITE_P(
    Folders, DeleteAfterExport,
    ::testing::Values(DeleteCase{"ABatch", "Batchs/B", false, true},
                      DeleteCase{"ABatchWithATrailingSlash", "Batchs/B/", false, true},
                      DeleteCase{"AFolderElsewhere", "@elsewhere"},
                      DeleteCase{"AFolderInsideABatch", "Batchs/B/sub"},
                      DeleteCase{"TheBatchRootItself", "Batchs"}, DeleteCase{"TheHomeFolder", "."},
                      DeleteCase{"ALinkUnderTheBatchRoot", "Batchs/L", true}),
    [](const auto& info) { return info.param.label; });

TEST_F(QuireCommand, DryRunOfTheSavedSettingsWritesNoDataIni) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    // The dry run uses the default settings but must not create data.ini the way a real run does.
    const Result r = Quire({"export", "--batch", batch.string(), "--settings", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Lines(),
              (std::vector<std::string>{(home.path() / "Commit/D1/001.tif").string(),
                                        (home.path() / "Commit/manifest.csv").string(),
                                        (home.path() / "Commit/manifest.json").string()}));
    EXPECT_FALSE(fs::exists(home.path() / "data.ini"));
}

// The settings can be neither read nor saved: the command says so and
// fails. An unreadable file stops it before anything is written; one that
// cannot be saved leaves the exported files and keeps the batch.
TEST_F(QuireCommand, SettingsThatCannotBeReadOrSavedFailTheExport) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    // A folder at data.ini's path cannot be read as a file.
    fs::create_directory(home.path() / "data.ini");
    Result r = Quire({"export", "--batch", batch.string(), "--settings"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the export settings could not be read: cannot read " +
                         (home.path() / "data.ini").string()),
              std::string::npos)
        << r.err;
    // The read failure stops the export before the default folder is made.
    EXPECT_FALSE(fs::exists(home.path() / "Commit"));

    fs::remove(home.path() / "data.ini");
    const std::string settings =
        "[Commit]\nSaveFileType=0\nSaveType=1\nCompressionType=0\n"
        "CompressionRatios=0\nReNameType=0\nReNameFormat=\n"
        "SubFolderType=0\nSavePath=" +
        out.string() + "/\nIsDeleteBatch=True\nIsCreateBatchName=False\n";
    // The settings are complete, so nothing is missing and only the save after the export touches
    // the file.
    WriteFile(home.path() / "data.ini", settings);
    // The file is read-only, so that final save fails.
    fs::permissions(home.path() / "data.ini", fs::perms::owner_read | fs::perms::group_read);
    r = Quire({"export", "--batch", batch.string(), "--settings"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the export settings could not be saved: cannot save " +
                         (home.path() / "data.ini").string() + ": the file is read-only"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadTags(out / "D1.tif"), std::vector<int>{1});
    EXPECT_TRUE(fs::exists(batch / "D1.tif")) << "the batch is kept";
    // The read-only file keeps its text exactly.
    EXPECT_EQ(ReadFile(home.path() / "data.ini"), settings);
}

// A page carrying a Code 128 barcode of `text`, drawn by zint.
fs::path BarcodePage(const fs::path& folder, const std::string& name, const std::string& text) {
    const fs::path png = folder / (name + ".png");
    const fs::path tif = folder / (name + ".tif");
    const std::string zint = "zint -b 20 --scale 4 --whitesp 20 --vwhitesp 20 -d '" + text +
                             "' -o '" + png.string() + "' >/dev/null 2>&1";
    const std::string convert =
        "convert '" + png.string() + "' -monochrome -compress Group4 '" + tif.string() + "'";
    // If either tool fails, the function returns an empty path, which the caller asserts against.
    if (std::system(zint.c_str()) != 0 || std::system(convert.c_str()) != 0) return {};
    return tif;
}

TEST_F(QuireCommand, SplitAtBarcodesNamesTheDocumentsSafely) {
    const fs::path parts = scratch.path() / "parts";
    WriteTaggedTiff(parts / "p1.tif", {1});
    WriteTaggedTiff(parts / "p3.tif", {3});
    const fs::path t1 = BarcodePage(parts, "t1", "T");
    const fs::path t2 = BarcodePage(parts, "t2", "T");
    const fs::path unsafe = BarcodePage(parts, "u", "A\\B:C");
    ASSERT_FALSE(t1.empty() || t2.empty() || unsafe.empty()) << "zint and convert make the pages";
    // S.tif gets five pages: plain page 1, barcode T, plain page 3, barcode T and barcode A\B:C.
    const std::string tiffcp = "tiffcp '" + (parts / "p1.tif").string() + "' '" + t1.string() +
                               "' '" + (parts / "p3.tif").string() + "' '" + t2.string() + "' '" +
                               unsafe.string() + "' '" + (batch / "S.tif").string() + "'";
    ASSERT_EQ(std::system(tiffcp.c_str()), 0);
    // Each barcode page starts a new document named by its text; the pages before the first
    // barcode form a document with a generated id.
    const Result r = Quire({"split", (batch / "S.tif").string(), "--barcode", "--name-by-barcode"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ids = r.Lines();
    ASSERT_EQ(ids.size(), 4u) << r.out;
    // The second T becomes T_2, and the backslash and colon of A\B:C become underscores.
    EXPECT_EQ((std::vector<std::string>(ids.begin() + 1, ids.end())),
              (std::vector<std::string>{"T", "T_2", "A_B_C"}));
    EXPECT_EQ(ReadTags(batch / (ids[0] + ".tif")), std::vector<int>{1});
    // T holds its barcode page and page 3; T_2 holds only its barcode page.
    EXPECT_EQ(ReadTags(batch / "T.tif").size(), 2u);
    EXPECT_EQ(ReadTags(batch / "T_2.tif").size(), 1u);
    EXPECT_TRUE(fs::exists(batch / "A_B_C.tif"));
}

}  // namespace
