// The manifest every export writes, and checking a folder against it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "support/RunQuire.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

using namespace quire::test;
namespace fs = std::filesystem;

namespace {

// `sha256sum` over the files: relative path -> checksum.
std::map<std::string, std::string> Sha256Sum(const fs::path& folder,
                                             const std::vector<std::string>& files) {
    // The folder and each file are wrapped in single quotes, so names must not contain one.
    // Running inside the folder makes sha256sum print paths relative to it.
    std::string command = "cd '" + folder.string() + "' && sha256sum";
    for (const auto& f : files) command += " '" + f + "'";
    std::map<std::string, std::string> sums;
    FILE* pipe = popen(command.c_str(), "r");
    char line[1024];
    while (pipe && fgets(line, sizeof line, pipe)) {
        std::string text(line);
        // A sha256sum line is 64 hex digits, two separator characters, the name and a newline, so
        // the name starts at 66 and is size-67 long. For example, "<64 digits>  D1/001.tif\n"
        // gives D1/001.tif. Lines too short to hold a name are skipped.
        if (text.size() > 67) sums[text.substr(66, text.size() - 67)] = text.substr(0, 64);
    }
    if (pipe) pclose(pipe);
    return sums;
}

// The manifest.csv lines after the header, split at commas (the test's
// names hold none).
std::vector<std::vector<std::string>> CsvRows(const fs::path& file) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(ReadFile(file));
    std::string line;
    // The first line is the header and is discarded.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // CRLF line endings would otherwise leave a carriage return on the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream l(line);
        // A trailing empty field yields no entry, so a row's size counts only up to its last
        // non-empty field.
        for (std::string f; std::getline(l, f, ',');) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

class ExportManifest : public ::testing::Test {
  protected:
    void SetUp() override {
        // D1 has two pages and D2 one colour page, which gives three page files with --per-page.
        WriteTaggedTiff(batch / "D1.tif", {1, 2});
        WriteTaggedTiff(batch / "D2.tif", {3}, PageKind::Colour);
    }
    QuireResult Quire(const std::vector<std::string>& args) {
        // Each run uses this test's home and scratch folders; the result carries the status,
        // stdout and stderr.
        return RunQuire(home.path(), args, scratch.path());
    }
    TempDir home;
    TempDir scratch;
    fs::path batch = home.path() / "Batchs" / "B";
    fs::path out = scratch.path() / "out";
};

TEST_F(ExportManifest, ListsEveryFileWithTheChecksumsOfSha256sum) {
    const QuireResult r =
        Quire({"export", "--batch", batch.string(), "--to", out.string(), "--per-page"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Fields used below: 0 is the path relative to the export folder, 1 the document, 2 the page
    // count, 3 the width, 7 the size in bytes, 8 the SHA-256 and 9 the batch name.
    const auto rows = CsvRows(out / "manifest.csv");
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> files;
    for (const auto& row : rows) files.push_back(row[0]);
    EXPECT_EQ(files, (std::vector<std::string>{"D1/001.tif", "D1/002.tif", "D2/001.tif"}));
    // The checksums are computed independently by sha256sum and must match the manifest's.
    const auto sums = Sha256Sum(out, files);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[8], sums.at(row[0])) << row[0];
        EXPECT_EQ(std::stoull(row[7]), fs::file_size(out / row[0])) << row[0];
        EXPECT_EQ(row[2], "1") << "a page file holds one page";
        EXPECT_EQ(row[9], "B");
    }
    EXPECT_EQ(rows[1][1], "D1");
    // rows[1] is D1/002.tif, so its width must be that of page tag 2, not that of the document's
    // first page.
    EXPECT_EQ(std::stoi(rows[1][3]), TagWidth(2)) << "the page's own width";
    EXPECT_EQ(rows[2][1], "D2");
    const std::string json = ReadFile(out / "manifest.json");
    EXPECT_NE(json.find("\"batch\": \"B\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"per_page\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"sha256\": \"" + sums.at("D2/001.tif") + "\""), std::string::npos);
    // Only the start of the time is checked, since its value depends on when the test runs.
    EXPECT_NE(json.find("\"time\": \"20"), std::string::npos) << json;
}

TEST_F(ExportManifest, AMultiPageFileCountsItsPagesAndTheDryRunListsTheManifest) {
    const QuireResult dry = Quire({"export", "--batch", batch.string(), "--to", out.string(),
                                   "--format", "pdf", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The dry run lists the documents and then the two manifest files it would write, in this
    // order.
    EXPECT_EQ(dry.Lines(), (std::vector<std::string>{
                               (out / "D1.pdf").string(), (out / "D2.pdf").string(),
                               (out / "manifest.csv").string(), (out / "manifest.json").string()}));
    const QuireResult r =
        Quire({"export", "--batch", batch.string(), "--to", out.string(), "--format", "pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = CsvRows(out / "manifest.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "D1.pdf");
    EXPECT_EQ(rows[0][2], "2");
    // A multi-page PDF row gives the page count of the whole file and the width of its first page.
    EXPECT_EQ(std::stoi(rows[0][3]), TagWidth(1)) << "the first page's width";
}

struct Tampering {
    const char* label;
    std::function<void(const fs::path& out)> change;
    std::string line;  // what --verify reports
};

class VerifyExport : public ExportManifest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(VerifyExport, ReportsTheChangeAndFails) {
    ASSERT_EQ(
        Quire({"export", "--batch", batch.string(), "--to", out.string(), "--per-page"}).status, 0);
    // The untouched export must verify first, so a failure after the change is due to the change
    // alone.
    const QuireResult before = Quire({"export", "--verify", out.string()});
    ASSERT_EQ(before.status, 0) << before.out << before.err;
    EXPECT_EQ(before.Lines(), std::vector<std::string>{"3 files match the manifest"});

    // Changes the export in one way: a byte, a removed file or an added file.
    GetParam().change(out);
    const QuireResult after = Quire({"export", "--verify", out.string()});
    // Verification fails with status 1, prints one line naming the file and the kind of change,
    // and explains on stderr.
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.Lines(), std::vector<std::string>{GetParam().line}) << after.err;
    EXPECT_NE(after.err.find("does not match its manifest"), std::string::npos) << after.err;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, VerifyExport,
    ::testing::Values(
        // Same size, one byte other: only the checksum tells.
        Tampering{"Changed",
                  [](const fs::path& out) {
                      // Opening for both reading and writing keeps the contents instead of
                      // truncating the file, so only the last byte changes.
                      std::fstream f(out / "D1/002.tif",
                                     std::ios::in | std::ios::out | std::ios::binary);
                      f.seekp(-1, std::ios::end);
                      f.put('\x5a');
                  },
                  "changed: D1/002.tif"},
        Tampering{"Missing", [](const fs::path& out) { fs::remove(out / "D2/001.tif"); },
                  "missing: D2/001.tif"},
        Tampering{"Extra",
                  [](const fs::path& out) { std::ofstream(out / "D2" / "notes.txt") << "x"; },
                  "extra: D2/notes.txt"}),
    [](const auto& info) { return info.param.label; });

TEST_F(ExportManifest, AFolderWithoutManifestFailsTheCheck) {
    // An export folder without manifest files must fail rather than verify as zero files.
    fs::create_directories(out);
    const QuireResult r = Quire({"export", "--verify", out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no manifest"), std::string::npos) << r.err;
}

}  // namespace
