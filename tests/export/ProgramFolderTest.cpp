// A program folder that holds `quire` and the barcode library but not the
// plugin libraries: writing a new PDF needs none of them, and a command that
// reads barcodes says which library is missing and where it looked, instead
// of finding no barcode.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TaggedTiff.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using quire::test::ReadFile;
using quire::test::TempDir;
using quire::test::WriteTaggedTiff;

namespace {

struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

ShellRun Shell(const std::string& command, const fs::path& scratch) {
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    const int raw =
        std::system((command + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

// `quire`, the barcode library and the shipped data files, copied.
void CopyProgramWithoutPlugins(const fs::path& folder) {
    const fs::path bin = QUIRE_BIN_DIR;
    for (const char* file : {"quire", "libquirebarcode.so", "shipped-files.txt"}) {
        fs::copy_file(bin / file, folder / file);
    }
    std::ifstream shipped(bin / "shipped-files.txt");
    for (std::string name; std::getline(shipped, name);) {
        if (name.empty()) continue;
        fs::create_directories((folder / name).parent_path());
        fs::copy_file(bin / name, folder / name);
    }
}

TEST(ProgramFolderWithoutPlugins, WritesNewPdfsAndNamesTheMissingBarcodeLibrary) {
    TempDir folder, home, scratch;
    CopyProgramWithoutPlugins(folder.path());
    const fs::path batch = home / "Batchs" / "B";
    fs::create_directories(batch);
    WriteTaggedTiff(batch / "D1.tif", {1, 2});
    const std::string quire = "'" + (folder / "quire").string() + "' --home '" + home.str() + "' ";

    const fs::path out = scratch / "out";
    const ShellRun exported = Shell(
        quire + "export --batch '" + batch.string() + "' --to '" + out.string() + "' --format pdf",
        scratch.path());
    ASSERT_EQ(exported.status, 0) << exported.err;
    const ShellRun info = Shell("pdfinfo '" + (out / "D1.pdf").string() + "'", scratch.path());
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out << info.err;

    for (const std::string& command : {"barcode '" + (batch / "D1.tif").string() + "'",
                                       "info --barcode '" + (batch / "D1.tif").string() + "'"}) {
        SCOPED_TRACE(command);
        const ShellRun read = Shell(quire + command, scratch.path());
        EXPECT_EQ(read.status, 1);
        EXPECT_EQ(read.out, "");
        EXPECT_NE(read.err.find("libquirezxing.so"), std::string::npos) << read.err;
        EXPECT_NE(read.err.find(folder.str()), std::string::npos) << read.err;
    }
}

}  // namespace
