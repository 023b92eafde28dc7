// The index and page commands of `quire`, run as a user runs them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;
using doctest::PageKind;
using W = std::vector<std::uint32_t>;

namespace {

using Result = QuireResult;

class QuirePageCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Page widths 101–103 identify pages after an edit, and page 2 is blank so the index's
        // blank flag can be traced as pages move.
        doctest::WriteDocument(doc, {{101}, {102, PageKind::Blank}, {103}});
        // The source's pages read back with widths 201 and 202, which the insert and append cases
        // expect.
        doctest::WriteNumbered(source, 2, 200);
    }

    Result Quire(const std::vector<std::string>& args) {
        return RunQuire(home.path(), args, scratch.path());
    }

    // "F" or "T" per page of the index, in order.
    std::string IndexFlags() const {
        std::string flags;
        const std::string text = ReadFile(home / "doc.tif.db");
        for (std::size_t at = 0; (at = text.find("IsBlankPage=\"", at)) != std::string::npos;) {
            // Skips the 13 characters of `IsBlankPage="`, leaving `at` on the first letter of
            // "True" or "False".
            at += 13;
            flags += text[at];
        }
        return flags;
    }

    TempDir home;
    TempDir scratch;
    fs::path doc = home / "doc.tif";
    fs::path source = home / "src.tif";
};

TEST_F(QuirePageCommand, IndexWritesThePageListBesideTheDocument) {
    // With --blank the index records page 2, the blank one, as IsBlankPage="True".
    const Result r = Quire({"index", doc, "--blank"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, (home / "doc.tif.db").string() + ": 3 pages\n");
    EXPECT_EQ(ReadFile(home / "doc.tif.db"),
              "<Document><Page No=\"1\" IsBlankPage=\"False\" BarcodeValue=\"\"/>"
              "<Page No=\"2\" IsBlankPage=\"True\" BarcodeValue=\"\"/>"
              "<Page No=\"3\" IsBlankPage=\"False\" BarcodeValue=\"\"/></Document>");
    // Without analysis the refreshed index marks nothing.
    ASSERT_EQ(Quire({"index", doc}).status, 0);
    EXPECT_EQ(IndexFlags(), "FFF");
}

TEST_F(QuirePageCommand, InfoAnalysesPagesLikeADocumentBuiltFromTheImage) {
    // A Log folder and BarcodeConfig.xml are placed in the home folder before the tool runs with
    // --barcode.
    fs::create_directories(home / "Log");
    fs::copy_file(fs::path(QUIRE_SOURCE_DIR) / "data" / "BarcodeConfig.xml",
                  home / "BarcodeConfig.xml");
    const fs::path file = home / "codes.tif";
    // Three pages, with a barcode only on page 2, which the output reports as "P-2".
    doctest::WriteBarcodeDocument(file, 3, {2});
    const Result r = Quire({"info", file, "--blank", "--barcode", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"pages\":["
              "{\"no\":1,\"width\":1654,\"height\":2339,\"bits\":1,\"compression\":\"g4\","
              "\"blank\":false,\"barcode\":\"\"},"
              "{\"no\":2,\"width\":1654,\"height\":2339,\"bits\":1,\"compression\":\"g4\","
              "\"blank\":false,\"barcode\":\"P-2\"},"
              "{\"no\":3,\"width\":1654,\"height\":2339,\"bits\":1,\"compression\":\"g4\","
              "\"blank\":false,\"barcode\":\"\"}]}\n");
    // Without --json the same facts come as one line per page, and a page without a code reads "no
    // barcode".
    const Result text = Quire({"info", file, "--barcode"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("page 2: 1654 x 2339, 1 bit, g4, barcode \"P-2\"\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("page 3: 1654 x 2339, 1 bit, g4, no barcode\n"), std::string::npos);
}

struct EditCase {
    const char* name;
    std::vector<std::string> args;  // "DOC" and "SRC" stand for the files
    W widths;
    std::string flags;
};

class PageEdit : public QuirePageCommand, public ::testing::WithParamInterface<EditCase> {};

TEST_P(PageEdit, ChangesTheFileAndKeepsItsIndexInStep) {
    // Indexing with --blank first gives the flags "FTF", so each case can show that the T follows
    // page 102 wherever the edit puts it.
    ASSERT_EQ(Quire({"index", doc, "--blank"}).status, 0);
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args) {
        // The placeholders are replaced only here, because the fixture's paths are not known when
        // the cases are built.
        if (a == "DOC") a = doc.string();
        if (a == "SRC") a = source.string();
    }
    const Result r = Quire(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(doctest::PageWidths(doc), GetParam().widths);
    EXPECT_EQ(IndexFlags(), GetParam().flags);
}

// Positions are 1-based. Moving page 2 to 4 in a three-page file puts it last, giving 101 103 102.
// Insert places the source's first page before the given position, or every source page with
// --all. Append adds only page 201.
INSTANTIATE_TEST_SUITE_P(
    Edits, PageEdit,
    ::testing::Values(
        EditCase{"Delete", {"page", "delete", "DOC", "2"}, {101, 103}, "FF"},
        EditCase{"MoveDown", {"page", "move", "DOC", "2", "4"}, {101, 103, 102}, "FFT"},
        EditCase{"MoveUp", {"page", "move", "DOC", "2", "1"}, {102, 101, 103}, "TFF"},
        EditCase{"Insert", {"page", "insert", "SRC", "DOC", "2"}, {101, 201, 102, 103}, "FFTF"},
        EditCase{"InsertAll",
                 {"page", "insert", "SRC", "DOC", "1", "--all"},
                 {201, 202, 101, 102, 103},
                 "FFFTF"},
        EditCase{"Append", {"page", "append", "SRC", "DOC"}, {101, 102, 103, 201}, "FTFF"}),
    [](const auto& info) { return std::string(info.param.name); });

// An index listing another number of pages describes another page list:
// were it kept, a later edit could bring the counts together and its
// entries would be taken for the pages they no longer stand beside. The
// edit removes it; the viewer builds a new one from the file.
TEST_F(QuirePageCommand, AnIndexOfAnotherPageCountIsRemovedForTheViewerToRebuild) {
    const std::string stale =
        "<Document><Page No=\"1\" IsBlankPage=\"False\" BarcodeValue=\"GONE\"/>"
        "<Page No=\"2\" IsBlankPage=\"False\" BarcodeValue=\"\"/></Document>";
    WriteFile(home / "doc.tif.db", stale);
    // Deleting page 1 leaves two pages, the same count the stale index lists, yet the index is
    // gone.
    ASSERT_EQ(Quire({"page", "delete", doc, "1"}).status, 0);
    EXPECT_FALSE(fs::exists(home / "doc.tif.db"));
    // Two pages now, as the old index listed: nothing brings it back.
    ASSERT_EQ(Quire({"page", "move", doc, "2", "1"}).status, 0);
    EXPECT_FALSE(fs::exists(home / "doc.tif.db"));
    ASSERT_EQ(Quire({"index", doc}).status, 0);
    // Rebuilding indexes the file itself, so the stale barcode value does not come back.
    EXPECT_EQ(ReadFile(home / "doc.tif.db").find("GONE"), std::string::npos);
}

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    int status;
};

class BadPageCommand : public QuirePageCommand, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadPageCommand, ExitsWithAnErrorAndLeavesTheDocument) {
    // The index and the document bytes are saved before the failing command so the test can show
    // that neither was touched.
    ASSERT_EQ(Quire({"index", doc, "--blank"}).status, 0);
    const std::string index = ReadFile(home / "doc.tif.db");
    const std::string before = ReadFile(doc);
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args) {
        if (a == "DOC") a = doc.string();
        if (a == "SRC") a = source.string();
    }
    const Result r = Quire(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(ReadFile(doc), before);
    EXPECT_EQ(ReadFile(home / "doc.tif.db"), index);
}

// Status 1 is for a command that is well formed but cannot be done: a page out of range or a
// missing file. Status 2 is for usage errors: a non-number, page 0, an unknown action or a missing
// operand. Moving to 4 in the three-page file succeeds, so 9 is taken as far past the end.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadPageCommand,
    ::testing::Values(BadCase{"DeleteBeyondTheLast", {"page", "delete", "DOC", "4"}, 1},
                      BadCase{"MoveFarBeyondTheEnd", {"page", "move", "DOC", "1", "9"}, 1},
                      BadCase{"InsertFarBeyondTheEnd", {"page", "insert", "SRC", "DOC", "6"}, 1},
                      BadCase{"NotANumber", {"page", "delete", "DOC", "two"}, 2},
                      BadCase{"PageZero", {"page", "move", "DOC", "0", "2"}, 2},
                      BadCase{"UnknownAction", {"page", "rotate", "DOC", "1"}, 2},
                      BadCase{"MissingOperand", {"page", "insert", "SRC", "DOC"}, 2},
                      BadCase{"MissingDocument", {"page", "delete", "/nonexistent/x.tif", "1"}, 1},
                      BadCase{"IndexOfNothing", {"index", "/nonexistent/x.tif"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A page command from a script can be taken back by the next one: every
// edit kind, each undone to the very bytes of document and index, and done
// again by redo.
TEST_F(QuirePageCommand, UndoAndRedoTakeEachEditBackByteForByte) {
    ASSERT_EQ(Quire({"index", doc, "--blank"}).status, 0);
    // Each edit runs against the file the previous edit and its redo left behind, so after the
    // loop four edits stand in the history.
    const std::vector<std::vector<std::string>> edits = {
        {"delete", doc, "2"},
        {"move", doc, "1", "3"},
        {"insert", source, doc, "1", "--all"},
        {"append", source, doc},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit[0]);
        const std::string before = ReadFile(doc), beforeIndex = ReadFile(home / "doc.tif.db");
        std::vector<std::string> args = {"page"};
        args.insert(args.end(), edit.begin(), edit.end());
        ASSERT_EQ(Quire(args).status, 0);
        const std::string after = ReadFile(doc), afterIndex = ReadFile(home / "doc.tif.db");
        ASSERT_NE(after, before);

        // Undo reports which action it took back, and must restore both the document and its index
        // exactly.
        Result undo = Quire({"page", "undo", doc});
        ASSERT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(undo.out, "undone: " + edit[0] + "\n");
        EXPECT_TRUE(ReadFile(doc) == before);
        EXPECT_EQ(ReadFile(home / "doc.tif.db"), beforeIndex);

        // Redo must produce the same bytes the edit first wrote, index included.
        Result redo = Quire({"page", "redo", doc});
        ASSERT_EQ(redo.status, 0) << redo.err;
        EXPECT_TRUE(ReadFile(doc) == after);
        EXPECT_EQ(ReadFile(home / "doc.tif.db"), afterIndex);
    }
    // Four steps back leads to the first version.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Quire({"page", "undo", doc}).status, 0) << i;
    EXPECT_EQ(doctest::PageWidths(doc), (W{101, 102, 103}));
    // A fifth undo has nothing left and fails with status 1 and a message on stderr.
    const Result none = Quire({"page", "undo", doc});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("没有可以撤销的操作。"), std::string::npos) << none.err;
}

TEST_F(QuirePageCommand, UndoRefusesADocumentChangedSinceAndWritesNothing) {
    ASSERT_EQ(Quire({"page", "delete", doc, "1"}).status, 0);
    // Another program writes the document anew.
    doctest::WriteDocument(doc, {{111}, {112}});
    const std::string changed = ReadFile(doc);
    const Result r = Quire({"page", "undo", doc});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("文档已被其他程序修改"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(doc) == changed);
    // Undo without a document is a usage error, status 2, unlike the status 1 refusal above.
    EXPECT_EQ(Quire({"page", "undo"}).status, 2) << "a missing operand is a usage error";
}

}  // namespace
