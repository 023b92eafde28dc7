// Recognition runs on small pages: languages, the text cache, cancelling,
// the command line's errors and the export's text layer.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "TextPages.h"
#include "scan/docops/ExportWriter.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/ocr/TextCache.h"
#include "scan/ocr/TextRecognition.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace ocrtest;
using quire::ocr::PageText;

namespace {

// One line of text per page; kThird takes the place of kSecond later to stand for an edited page.
const std::vector<std::string> kFirst{"Invoice number seven"};
const std::vector<std::string> kSecond{"Contract for the bank"};
const std::vector<std::string> kThird{"Letter about payment"};

// A small document of one line per page.
void WriteLines(const fs::path& path, const std::vector<std::vector<std::string>>& pages) {
    // The first page opens the file with "w", which truncates it, and later pages append with "a".
    // So writing to an existing path replaces the whole document. The ASSERT leaves this function,
    // not the test, on failure.
    bool first = true;
    for (const auto& lines : pages) {
        TextPage page = DrawTextPage(900, 260, lines, 0.3, false);
        ASSERT_EQ(pixWriteTiff(path.c_str(), page.pix.get(), IFF_TIFF_G4, first ? "w" : "a"), 0);
        first = false;
    }
}

// Words joined by single spaces with no leading space; a page without words gives an empty string.
std::string Joined(const PageText& page) {
    std::string text;
    for (const auto& w : page.words) text += (text.empty() ? "" : " ") + w.text;
    return text;
}

// One record per line of the cache file in `folder`. A missing file cannot be opened, so getline
// stops at once and the count is 0.
int CacheRecords(const fs::path& folder) {
    std::ifstream in(folder / quire::ocr::kTextCacheName);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// Installed languages are taken in any order. An unknown name, `osd` or a path-like name is
// refused and quoted in the error; an empty list or a trailing '+' is reported as malformed.
TEST(Languages, OnlyInstalledLanguagesAreTaken) {
    struct Case {
        const char* languages;
        const char* named;  // in the error, or nullptr when taken
    } cases[] = {
        {"chi_sim+eng", nullptr}, {"eng", nullptr},     {"eng+chi_sim", nullptr},
        {"xyz", "'xyz'"},         {"eng+xyz", "'xyz'"}, {"eng+", "malformed"},
        {"", "malformed"},        {"osd", "'osd'"},     {"../eng", "'../eng'"},
    };
    for (const Case& c : cases) {
        if (!c.named) {
            EXPECT_NO_THROW(quire::ocr::CheckLanguages(c.languages)) << c.languages;
            continue;
        }
        // A refused case must throw std::invalid_argument. No throw reaches ADD_FAILURE, and any
        // other exception type escapes the catch and fails the test.
        try {
            quire::ocr::CheckLanguages(c.languages);
            ADD_FAILURE() << c.languages << " taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

// Round trip: the key joins document id and languages with '|', and words keep their text and box.
TEST(TextCacheRecord, ReadsBackWholeRecordsOnly) {
    PageText page{900, 260, {{10, 20, 110, 60, "Invoice"}, {130, 18, 200, 61, "档案"}}};
    const std::string record = quire::ocr::FormatRecord("d1", "chi_sim+eng", page);
    const auto back = quire::ocr::ParseRecord(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first, "d1|chi_sim+eng");
    EXPECT_EQ(back->second.width, 900);
    ASSERT_EQ(back->second.words.size(), 2u);
    EXPECT_EQ(back->second.words[1].text, "档案");
    EXPECT_EQ(back->second.words[1].bottom, 61);
    // Cut anywhere, as a crash in the middle of a write leaves it.
    for (std::size_t size = 0; size < record.size(); ++size) {
        EXPECT_FALSE(quire::ocr::ParseRecord(record.substr(0, size))) << size;
    }
    PageText empty{10, 10, {}};
    // A page with no words still makes a record that parses.
    EXPECT_TRUE(quire::ocr::ParseRecord(quire::ocr::FormatRecord("d2", "eng", empty)));
}

// The first word, 档案, spans x 100 to 160 and y 20 to 60. Only an unspaced-script word close along
// the same line joins it: gaps of 4 and 2 pixels join, a gap of 140 or the next line does not, and
// a word with Latin letters stays apart.
TEST(TextLayerWords, JoinsNeighboursOfUnspacedScriptsOnly) {
    using quire::ocr::OcrWord;
    struct Case {
        const char* name;
        OcrWord second;  // after 档案 at 100..160 x 20..60
        std::vector<std::string> texts;
    } cases[] = {
        {"next on the line", {164, 22, 200, 61, "室"}, {"档案室"}},
        {"Latin word", {164, 22, 260, 61, "PDF"}, {"档案", "PDF"}},
        {"mixed word", {164, 22, 260, 61, "A4纸"}, {"档案", "A4纸"}},
        {"next line", {100, 70, 160, 110, "室"}, {"档案", "室"}},
        {"far along the line", {300, 22, 340, 61, "室"}, {"档案", "室"}},
        {"full-width punctuation", {162, 22, 180, 61, "，"}, {"档案，"}},
    };
    for (const Case& c : cases) {
        const auto joined = quire::ocr::JoinUnspacedRuns({{100, 20, 160, 60, "档案"}, c.second});
        std::vector<std::string> texts;
        for (const auto& w : joined) texts.push_back(w.text);
        EXPECT_EQ(texts, c.texts) << c.name;
        // A joined word spans from the first word's left to the second word's right. Its bottom is
        // 61, the lower of 60 and 61.
        if (joined.size() == 1) {
            EXPECT_EQ(joined[0].left, 100) << c.name;
            EXPECT_EQ(joined[0].right, c.second.right) << c.name;
            EXPECT_EQ(joined[0].bottom, 61) << c.name;
        }
    }
}

TEST(Recognition, RecognisesOnlyPagesNotSeenBefore) {
    quire::test::TempDir dir;
    const fs::path doc = dir / "D1.tif";
    WriteLines(doc, {kFirst, kSecond});
    quire::ocr::RecognitionOptions options;
    options.languages = "eng";
    std::vector<int> progress;
    int asked = 0;
    // Records the total from each call and every done count, to check the reports after the run.
    options.progress = [&](int done, int total) {
        asked = total;
        progress.push_back(done);
    };
    const auto first = quire::ocr::RecognizeDocument(doc.string(), {1, 2}, options);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(Joined(first[0]), kFirst[0]);
    EXPECT_EQ(Joined(first[1]), kSecond[0]);
    // The last report must equal the total of 2 and the counts must never go down. One cache
    // record per page.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(progress.back(), 2);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(CacheRecords(dir.path()), 2);

    // Page 2 edited: only it is recognised again; pages asked twice or in
    // another order come from the cache.
    WriteLines(doc, {kFirst, kThird});
    // Pages come back in the order asked. Only the changed page 2 adds a record (3 in all), and
    // page 1, asked twice, comes from the cache with the same word position as the first run.
    const auto second = quire::ocr::RecognizeDocument(doc.string(), {2, 1, 1}, options);
    EXPECT_EQ(CacheRecords(dir.path()), 3);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(Joined(second[0]), kThird[0]);
    EXPECT_EQ(Joined(second[1]), kFirst[0]);
    EXPECT_EQ(second[1].words.front().left, first[0].words.front().left);
    EXPECT_EQ(Joined(second[2]), kFirst[0]);
    // Other languages are another reading.
    options.languages = "chi_sim+eng";
    // A new language combination is a separate reading, so page 1 adds a fourth record. No file is
    // kept beside the document.
    quire::ocr::RecognizeDocument(doc.string(), {1}, options);
    EXPECT_EQ(CacheRecords(dir.path()), 4);
    EXPECT_FALSE(fs::exists(dir / "D1.tif.db"));
}

TEST(Recognition, RefusesPagesTheDocumentLacks) {
    quire::test::TempDir dir;
    WriteLines(dir / "D.tif", {kFirst});
    quire::ocr::RecognitionOptions options;
    // A page past the document's end must throw std::out_of_range; a missing file may throw any
    // std::exception.
    EXPECT_THROW(quire::ocr::RecognizeDocument((dir / "D.tif").string(), {2}, options),
                 std::out_of_range);
    EXPECT_THROW(quire::ocr::RecognizeDocument((dir / "none.tif").string(), {1}, options),
                 std::exception);
}

TEST(Recognition, CancelledRunWritesNoFile) {
    quire::test::TempDir dir;
    const fs::path doc = dir / "D.tif";
    WriteLines(doc, {kFirst, kSecond, kThird, kFirst});
    const fs::path target = dir / "out" / "D.pdf";
    std::atomic<bool> cancel{false};
    quire::PdfOutputOptions options;
    options.Recognize = true;
    options.Languages = "eng";
    options.Cancel = &cancel;
    int reported = 0;
    // Cancels from the first progress report, so the run must stop after at least one page and
    // before all four.
    options.Progress = [&](int done, int) {
        reported = done;
        cancel = true;
    };
    ImageInstance image;
    EXPECT_THROW(
        quire::WriteDocumentPdf(image, doc.string(), {1, 2, 3, 4}, target.string(), options),
        quire::ocr::RecognitionCancelled);
    EXPECT_GE(reported, 1);
    EXPECT_LT(reported, 4);
    // A cancelled run must not create the target.
    EXPECT_FALSE(fs::exists(target));
    // An earlier file at the target stays as it was.
    fs::create_directories(target.parent_path());
    quire::test::WriteFile(target, "earlier");
    // Cancelled before it starts this time. The earlier file must be unchanged and must be the
    // only entry in the folder, so nothing temporary is left behind.
    cancel = true;
    EXPECT_THROW(
        quire::WriteDocumentPdf(image, doc.string(), {1, 2, 3, 4}, target.string(), options),
        quire::ocr::RecognitionCancelled);
    EXPECT_EQ(quire::test::ReadFile(target), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
              1);
}

TEST(OcrCommand, ReportsBadRequests) {
    quire::test::TempHome home;
    WriteLines(home / "D.tif", {kFirst});
    const std::string doc = (home / "D.tif").string();
    const std::string out = (home / "o.pdf").string();
    // Usage errors (unknown language, missing --out, a page out of range) exit with 2. A missing
    // document exits with 1 and names the file. No case may create the output.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"ocr", doc, "--out", out, "--lang", "xyz"}, 2, "'xyz'"},
        {{"ocr", doc}, 2, "--out"},
        {{"ocr", doc, "--out", out, "--pages", "2"}, 2, "2"},
        {{"ocr", (home / "none.tif").string(), "--out", out}, 1, "none.tif"},
    };
    for (const Case& c : cases) {
        const auto r = quire::test::RunQuire(home.path(), c.args, home.path());
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    const auto help = quire::test::RunQuire(home.path(), {"ocr", "--help"}, home.path());
    // The help text must mention chi_sim and the language package prefix, in either output stream.
    EXPECT_NE((help.out + help.err).find("chi_sim"), std::string::npos);
    EXPECT_NE((help.out + help.err).find("tesseract-ocr-"), std::string::npos);
}

TEST(OcrCommand, ExportWritesSearchableArchivalPdfs) {
    quire::test::TempHome home;
    const fs::path batch = home / "Batch1";
    fs::create_directories(batch);
    WriteLines(batch / "D1.tif", {kFirst, kSecond});
    const fs::path to = home / "out";
    // --ocr, --lang eng and --pdfa together: the PDF's text must hold both lines, and its XMP
    // metadata must claim PDF/A part 2.
    const auto r = quire::test::RunQuire(home.path(),
                                         {"export", "--batch", batch.string(), "--to", to.string(),
                                          "--format", "pdf", "--ocr", "--lang", "eng", "--pdfa"},
                                         home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path pdf = to / "D1.pdf";
    const std::string text = Shell("pdftotext " + Quoted(pdf) + " -");
    EXPECT_NE(text.find(kFirst[0]), std::string::npos) << text;
    EXPECT_NE(text.find(kSecond[0]), std::string::npos) << text;
    EXPECT_NE(Shell("pdfinfo -meta " + Quoted(pdf)).find("<pdfaid:part>2</pdfaid:part>"),
              std::string::npos);
    // The recognition cache goes in the batch folder, one record per page.
    EXPECT_EQ(CacheRecords(batch), 2);

    // Without --ocr the export is as before: no text, not archival.
    const auto plain = quire::test::RunQuire(
        home.path(),
        {"export", "--batch", batch.string(), "--to", (home / "plain").string(), "--format", "pdf"},
        home.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Without --ocr, any extracted text is only spaces, newlines and form feeds.
    EXPECT_EQ(
        Shell("pdftotext " + Quoted(home / "plain" / "D1.pdf") + " -").find_first_not_of(" \n\f"),
        std::string::npos);
    // Options that need a PDF are refused for other kinds.
    const auto tif = quire::test::RunQuire(
        home.path(), {"export", "--batch", batch.string(), "--to", to.string(), "--ocr"},
        home.path());
    // --ocr without --format pdf is a usage error, status 2, and the error names --format pdf.
    EXPECT_EQ(tif.status, 2);
    EXPECT_NE(tif.err.find("--format pdf"), std::string::npos) << tif.err;
}

}  // namespace
