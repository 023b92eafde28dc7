/*
 * Checks the BatchFolders helpers directly, without any dialog: whether a name is one folder name,
 * which files of a batch count as documents, which entries of the root count as batches, and when
 * making a folder reports failure.
 */
#include "desk/BatchFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DeskFixtures.h"

namespace fs = std::filesystem;
using namespace desk::test;
using quire::test::WriteFile;

namespace {

class BatchName : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

// A single path part is required: "..." passes, but "." and "..", either separator and the empty
// string are refused.
TEST_P(BatchName, IsASingleFolderName) {
    const auto [name, ok] = GetParam();
    EXPECT_EQ(BatchFolders::IsSingleFolderName(name), ok) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, BatchName,
    ::testing::Values(std::make_tuple("2024年3月", true), std::make_tuple("v1.2", true),
                      std::make_tuple("...", true), std::make_tuple("..", false),
                      std::make_tuple(".", false), std::make_tuple("a/b", false),
                      std::make_tuple("a\\b", false), std::make_tuple("../x", false),
                      std::make_tuple("", false)));

// Only regular files ending in lower-case ".tif" are documents, listed sorted without the
// extension; "b.TIF", "a.tif.db", "c.tiff" and the folder "folder.tif" are left out. A missing
// batch folder throws std::system_error.
TEST(ListBatchDocuments, ListsLowerCaseTifFilesOnlyWithoutTheirExtension) {
    DeskHome d;
    const fs::path b = d.root / "b1";
    for (const char* f : {"b.tif", "a.tif", "b.TIF", "a.tif.db", "c.tiff", "notes.txt"}) {
        WriteFile(b / f, "x");
    }
    fs::create_directories(b / "sub");
    fs::create_directories(b / "folder.tif");
    EXPECT_EQ(BatchFolders::ListBatchDocuments(b.string()), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(BatchFolders::ListBatchDocuments((d.root / "none").string()), std::system_error);
}

// Files are skipped; "乙" sorts after the ASCII names, as its UTF-8 bytes are greater.
TEST(ListBatches, ListsFoldersOnlySorted) {
    DeskHome d;
    fs::create_directories(d.root / "乙");
    fs::create_directories(d.root / "b");
    fs::create_directories(d.root / "a");
    WriteFile(d.root / "file.tif", "x");
    EXPECT_EQ(BatchFolders::ListBatches(d.root.string()),
              (std::vector<std::string>{"a", "b", "乙"}));
}

// A file already holding the name, or a 300-character name, gives false rather than an exception.
TEST(MakeBatchFolder, MakesFoldersEvenForNamesWithAPoint) {
    DeskHome d;
    EXPECT_TRUE(BatchFolders::MakeBatchFolder((d.root / "v1.2").string()));
    EXPECT_TRUE(fs::is_directory(d.root / "v1.2"));
    WriteFile(d.root / "taken", "x");
    EXPECT_FALSE(BatchFolders::MakeBatchFolder((d.root / "taken").string()));
    EXPECT_FALSE(BatchFolders::MakeBatchFolder((d.root / std::string(300, 'n')).string()));
}

}  // namespace
