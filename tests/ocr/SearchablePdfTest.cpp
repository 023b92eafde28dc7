// A searchable, archival PDF of a document with known English and Chinese
// text, made once by `quire ocr` as a user runs it and then checked the way
// a reader, a text extractor and an archive's intake would check it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "TextPages.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace ocrtest;

namespace {

// Page numbers count from 1, as pdftotext, pdffonts and RenderPdfPage take them; the matching
// entry of made->pages is the number less one.
constexpr int kEnglishPage = 1, kChinesePage = 2, kBlankPage = 3;

// Everything the suite makes once and every test reads: the scratch directory, the paths of the
// input TIFF, the PDF and the text file inside it, the drawn pages with their word boxes, and the
// result of the one quire run. Members are destroyed in reverse order, so the directory, declared
// first, goes last.
struct Made {
    quire::test::TempDir dir;
    fs::path document, pdf, text;
    std::vector<TextPage> pages;
    quire::test::QuireResult run;
};

// Created in SetUpTestSuite before any test runs and deleted in TearDownTestSuite; the tests only
// read through it.
Made* made = nullptr;

// Writes all pages into one multi-page TIFF: a 1-bit page goes in as Group 4, a page of any other
// depth as JPEG.
void WriteLeptonicaTiff(const fs::path& path, const std::vector<PIX*>& pages) {
    bool first = true;
    for (PIX* page : pages) {
        const int type = pixGetDepth(page) == 1 ? IFF_TIFF_G4 : IFF_TIFF_JPEG;
        // "w" on the first page starts a new file and "a" appends each later page; a failed write
        // fails the test and returns from this function only.
        ASSERT_EQ(pixWriteTiff(path.c_str(), page, type, first ? "w" : "a"), 0);
        first = false;
    }
}

// The objects of a PDF as qpdf's JSON gives them.
class PdfObjects {
  public:
    // qpdf's JSON holds the object table as the second entry of its top-level "qpdf" array, keyed
    // "obj:N G R" and "trailer"; --json-stream-data=inline adds each stream's bytes as base64
    // under "data". Shell fails the test when qpdf exits non-zero.
    explicit PdfObjects(const fs::path& pdf) {
        const std::string json = Shell("qpdf --json --json-stream-data=inline " + Quoted(pdf));
        const QJsonArray qpdf =
            QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["qpdf"].toArray();
        objects_ = qpdf.at(1).toObject();
    }
    QJsonObject Trailer() const { return objects_["trailer"].toObject()["value"].toObject(); }
    // The value a reference names, or the value itself.
    QJsonValue Get(const QJsonValue& value) const {
        const QString text = value.toString();
        // A reference is a string such as "5 0 R"; anything else (a dictionary, a name, a number,
        // an array) is already the value.
        if (!text.endsWith(" R")) return value;
        const QJsonObject object = objects_["obj:" + text].toObject();
        // For a stream the whole stream entry is returned, holding both "dict" and "data", so Dict
        // and StreamData can each take their part.
        return object.contains("stream") ? object["stream"] : object["value"];
    }
    QJsonObject Dict(const QJsonValue& value) const {
        const QJsonObject object = Get(value).toObject();
        // A stream yields its dictionary and a plain dictionary itself; a value that is no object
        // gives an empty QJsonObject, on which every contains check is false.
        return object.contains("dict") ? object["dict"].toObject() : object;
    }
    QByteArray StreamData(const QJsonValue& value) const {
        // The data is there only because the constructor asked for it inline; a value without
        // "data" decodes to an empty array.
        return QByteArray::fromBase64(Get(value).toObject()["data"].toString().toLatin1());
    }
    const QJsonObject& All() const { return objects_; }

  private:
    QJsonObject objects_;
};

// The text after the first `open` up to the next `close`, or empty when either is missing:
// Between("<a>2</a>", "<a>", "</") gives "2". With "</" as the close it reads the content of the
// first element of that name.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const auto start = text.find(open);
    if (start == std::string::npos) return {};
    const auto end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string()
                                    : text.substr(start + open.size(), end - start - open.size());
}

class SearchablePdf : public ::testing::Test {
  protected:
    // Runs once for all tests: draws a bitonal English page turned 0.6 degrees, a colour Chinese
    // page at 52 px turned -0.5 degrees and a small blank 1-bit page, writes them as one TIFF and
    // runs quire ocr on it for a PDF/A file and a text file. A failed run is reported in each
    // test's SetUp, not here.
    static void SetUpTestSuite() {
        made = new Made;
        made->document = made->dir / "doc.tif";
        made->pdf = made->dir / "doc.pdf";
        made->text = made->dir / "doc.txt";
        made->pages.push_back(DrawTextPage(1240, 1300, EnglishLines(), 0.6, false));
        made->pages.push_back(DrawTextPage(1240, 760, ChineseLines(), -0.5, true, 52));
        TextPage blank{BlankPage(620, 880), {}};
        made->pages.push_back(std::move(blank));
        // The order of this list is the page order of the TIFF, which kEnglishPage, kChinesePage
        // and kBlankPage rely on.
        WriteLeptonicaTiff(made->document, {made->pages[0].pix.get(), made->pages[1].pix.get(),
                                            made->pages[2].pix.get()});
        made->run =
            quire::test::RunQuire(made->dir.path(),
                                  {"ocr", made->document.string(), "--out", made->pdf.string(),
                                   "--pdfa", "--text", made->text.string()},
                                  made->dir.path());
    }
    static void TearDownTestSuite() {
        delete made;
        made = nullptr;
    }
    void SetUp() override {
        // Every test stops at once, showing quire's error output, when the shared run failed or
        // left no PDF.
        ASSERT_EQ(made->run.status, 0) << made->run.err;
        ASSERT_TRUE(fs::exists(made->pdf));
    }
    static std::string PageText(int page) {
        const std::string n = std::to_string(page);
        // With -f and -l both n only that page is extracted; "-" sends the text to standard
        // output.
        return Shell("pdftotext -f " + n + " -l " + n + " " + Quoted(made->pdf) + " -");
    }
};

TEST_F(SearchablePdf, FindsTheWordsAndCharactersDrawn) {
    const std::string english = PageText(kEnglishPage);
    // Recall counts each expected word once, so a word drawn twice must be found twice to count
    // both times.
    EXPECT_GE(WordRecall(EnglishLines(), english), 0.97) << english;
    const std::string chinese = PageText(kChinesePage);
    EXPECT_GE(CharacterRecall(ChineseLines(), chinese), 0.95) << chinese;
}

TEST_F(SearchablePdf, PutsEachWordOnTheWordDrawn) {
    // pdftotext gives boxes in points, 72 to the inch, and the pages were drawn at 300 dpi: 72 pt
    // is 300 pixels.
    const double toPixels = 300.0 / 72.0;
    // Every English word found is where that word was drawn.
    int placed = 0;
    for (const BoxedWord& found : PdfWordBoxes(made->pdf, kEnglishPage)) {
        const auto& drawn = made->pages[0].words;
        // Used only to skip words that were never drawn; the loop below tries every drawing of the
        // same text.
        const auto match = std::find_if(drawn.begin(), drawn.end(),
                                        [&](const DrawnWord& d) { return d.text == found.text; });
        // Tesseract's box of a one-letter word ("a") may take in a part of
        // its neighbour: those are left out.
        if (match == drawn.end() || found.text.size() < 2) continue;
        // A word drawn twice ("the") may be either.
        bool onOne = false;
        for (const DrawnWord& d : drawn) {
            if (d.text != found.text) continue;
            const double cx = (found.xMin + found.xMax) / 2 * toPixels;
            const double cy = (found.yMin + found.yMax) / 2 * toPixels;
            // The vertical slack is 30% of the drawn height: for a word 40 px high the centre may
            // lie up to 12 px above or below its box.
            const double slack = (d.bottom - d.top) * 0.3;
            const bool centred =
                cx > d.left && cx < d.right && cy > d.top - slack && cy < d.bottom + slack;
            const double width = (found.xMax - found.xMin) * toPixels;
            // The found width must be within a quarter of the drawn width plus 8 px: for a word
            // drawn 200 px wide, between 142 and 258 px.
            onOne |=
                centred && std::abs(width - (d.right - d.left)) < 0.25 * (d.right - d.left) + 8;
        }
        EXPECT_TRUE(onOne) << found.text << " at " << found.xMin << "," << found.yMin << " - "
                           << found.xMax << "," << found.yMax << " pt";
        // Counts only the words actually checked, after the skips above.
        ++placed;
    }
    // Keeps a text layer that holds too few words from passing by checking almost nothing.
    EXPECT_GE(placed, 40);
    // Every Chinese run found lies on the line it was drawn in.
    int runs = 0;
    // Each Chinese line was drawn as one blank-free word, so a found run is matched to the first
    // line that contains its text.
    for (const BoxedWord& found : PdfWordBoxes(made->pdf, kChinesePage)) {
        const double cy = (found.yMin + found.yMax) / 2 * toPixels;
        const auto& lines = made->pages[1].words;
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const DrawnWord& d) {
            return d.text.find(found.text) != std::string::npos;
        });
        if (line == lines.end()) {
            ADD_FAILURE() << "not drawn: " << found.text;
            continue;
        }
        EXPECT_GT(cy, line->top) << found.text;
        EXPECT_LT(cy, line->bottom) << found.text;
        EXPECT_GE(found.xMin * toPixels, line->left - 10) << found.text;
        EXPECT_LE(found.xMax * toPixels, line->right + 10) << found.text;
        ++runs;
    }
    // Four is the number of Chinese lines drawn.
    EXPECT_GE(runs, 4);
}

TEST_F(SearchablePdf, BlankPageIsAPageWithoutText) {
    const std::string info = Shell("pdfinfo " + Quoted(made->pdf));
    const auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // Six skips the "Pages:" label; stoi skips the blanks before the number.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
    const std::string text = PageText(kBlankPage);
    // pdftotext ends each page with a form feed, so an empty page yields nothing but blanks,
    // newlines and form feeds.
    EXPECT_EQ(text.find_first_not_of(" \n\f"), std::string::npos) << text;
    const std::string fonts = Shell("pdffonts -f 3 -l 3 " + Quoted(made->pdf));
    // pdffonts prints a header line and a dashed line, then one line per font, so two newlines
    // mean page 3 uses no font.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2) << "no font on the blank page\n"
                                                               << fonts;
}

TEST_F(SearchablePdf, TextFileHoldsEveryPageInOrder) {
    const std::string text = quire::test::ReadFile(made->text);
    // Pages are separated, not ended, by form feeds: three pages give two.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << text;
    const std::string english = text.substr(0, text.find('\f'));
    EXPECT_GE(WordRecall(EnglishLines(), english), 0.97) << english;
    EXPECT_NE(english.find("annual report"), std::string::npos) << english;
    // Runs from after the first form feed up to and including the second; Characters drops the
    // form feed, so only the Chinese page's characters count.
    const std::string chinese =
        text.substr(text.find('\f') + 1, text.rfind('\f') - text.find('\f'));
    EXPECT_GE(CharacterRecall(ChineseLines(), chinese), 0.95) << chinese;
    // The blank page must add nothing after the last separator.
    EXPECT_EQ(text.substr(text.rfind('\f') + 1), "");
}

TEST_F(SearchablePdf, MeetsTheArchivalRequirements) {
    // Shell fails the test when qpdf --check exits non-zero, as it does on errors or warnings.
    Shell("qpdf --check " + Quoted(made->pdf));
    std::ifstream in(made->pdf, std::ios::binary);
    std::string header, binary;
    std::getline(in, header);
    std::getline(in, binary);
    // The first line must be exactly "%PDF-1.x" with x at most 7, since PDF/A-2 is built on PDF
    // 1.7.
    EXPECT_TRUE(header.starts_with("%PDF-1.") && header.size() == 8 && header[7] <= '7') << header;
    ASSERT_GE(binary.size(), 5u);
    EXPECT_EQ(binary[0], '%');
    // The second line must be a comment whose first four bytes are all above 127, the binary
    // marker PDF/A asks for.
    EXPECT_TRUE(std::all_of(binary.begin() + 1, binary.begin() + 5,
                            [](char c) { return static_cast<unsigned char>(c) > 127; }));

    const PdfObjects pdf(made->pdf);
    const QJsonObject trailer = pdf.Trailer();
    // PDF/A allows no encryption and requires a file identifier of two strings in the trailer.
    EXPECT_FALSE(trailer.contains("/Encrypt"));
    ASSERT_EQ(trailer["/ID"].toArray().size(), 2);
    // The catalog and the document information are both reached through trailer references.
    const QJsonObject catalog = pdf.Dict(trailer["/Root"]);
    const QJsonObject info = pdf.Dict(trailer["/Info"]);

    // Metadata: part 2, conformance B, and what the document information says.
    const QJsonObject metaDict = pdf.Dict(catalog["/Metadata"]);
    EXPECT_EQ(metaDict["/Type"].toString(), "/Metadata");
    EXPECT_EQ(metaDict["/Subtype"].toString(), "/XML");
    EXPECT_FALSE(metaDict.contains("/Filter")) << "metadata readable as it stands";
    const std::string xmp = pdf.StreamData(catalog["/Metadata"]).toStdString();
    // PDF/A-2b is part 2 at conformance level B.
    EXPECT_EQ(Between(xmp, "<pdfaid:part>", "</"), "2") << xmp;
    EXPECT_EQ(Between(xmp, "<pdfaid:conformance>", "</"), "B") << xmp;
    // qpdf writes text strings with a "u:" prefix, so the length is 2 for "u:", 2 for "D:", 14
    // digits and 7 for the zone, 25 in all.
    const std::string created =
        info["/CreationDate"].toString().toStdString();  // u:D:YYYYMMDDhhmmss+00'00'
    ASSERT_EQ(created.size(), 25u) << created;
    // Rebuilds the XMP form from fixed offsets: the year at 4 to 7, then month, day, hour, minute
    // and second two digits each; only a zero zone is accepted by the length, so "+00:00" is
    // written out.
    const std::string asXmp = created.substr(4, 4) + "-" + created.substr(8, 2) + "-" +
                              created.substr(10, 2) + "T" + created.substr(12, 2) + ":" +
                              created.substr(14, 2) + ":" + created.substr(16, 2) + "+00:00";
    EXPECT_EQ(Between(xmp, "<xmp:CreateDate>", "</"), asXmp);
    // Creation and modification are the same instant, in the information dictionary and in XMP
    // alike.
    EXPECT_EQ(info["/ModDate"].toString(), info["/CreationDate"].toString());
    EXPECT_EQ(Between(xmp, "<xmp:ModifyDate>", "</"), asXmp);
    // The XMP values have no prefix, so "u:" is added to compare them with qpdf's strings.
    EXPECT_EQ("u:" + Between(xmp, "<pdf:Producer>", "</"),
              info["/Producer"].toString().toStdString());
    EXPECT_EQ("u:" + Between(xmp, "<xmp:CreatorTool>", "</"),
              info["/Creator"].toString().toStdString());
    // The expected title is "doc", the stem shared by doc.tif and doc.pdf, in both places.
    EXPECT_EQ(info["/Title"].toString(), "u:doc");
    EXPECT_EQ(Between(xmp, "<rdf:li xml:lang=\"x-default\">", "</"), "doc");

    // Output intent: sRGB.
    const QJsonArray intents = catalog["/OutputIntents"].toArray();
    // Exactly one output intent, with the subtype PDF/A uses for every part.
    ASSERT_EQ(intents.size(), 1);
    const QJsonObject intent = pdf.Dict(intents[0]);
    EXPECT_EQ(intent["/S"].toString(), "/GTS_PDFA1");
    const QJsonObject profileDict = pdf.Dict(intent["/DestOutputProfile"]);
    // Three colour components, as an RGB profile has.
    EXPECT_EQ(profileDict["/N"].toInt(), 3);
    const QByteArray profile = pdf.StreamData(intent["/DestOutputProfile"]);
    ASSERT_GE(profile.size(), 128);
    // An ICC profile opens with a 128-byte header; bytes 36 to 39 hold the "acsp" signature and
    // bytes 16 to 19 the colour space.
    EXPECT_EQ(profile.mid(36, 4), "acsp");
    EXPECT_EQ(profile.mid(16, 4), "RGB ");

    // No transparency, every font embedded.
    int fonts = 0;
    // Walks every entry of the object table, the trailer included, taking a stream's dictionary or
    // the object's value.
    for (auto it = pdf.All().begin(); it != pdf.All().end(); ++it) {
        const QJsonObject dict =
            pdf.Dict(it.value().toObject().contains("stream") ? it.value().toObject()["stream"]
                                                              : it.value().toObject()["value"]);
        EXPECT_FALSE(dict.contains("/SMask")) << it.key().toStdString();
        EXPECT_FALSE(dict.contains("/Group")) << it.key().toStdString();
        EXPECT_FALSE(dict.contains("/CA") || dict.contains("/ca")) << it.key().toStdString();
        EXPECT_FALSE(dict.contains("/Encrypt"));
        // An absent /Interpolate reads as false, so only an explicit true fails.
        EXPECT_NE(dict["/Interpolate"].toBool(), true);
        if (dict["/Type"].toString() == "/FontDescriptor") {
            ++fonts;
            // /FontFile2 holds an embedded TrueType program; the count below requires one font
            // descriptor in the whole file.
            EXPECT_TRUE(dict.contains("/FontFile2")) << it.key().toStdString();
        }
        if (dict["/Subtype"].toString() == "/CIDFontType2") {
            // PDF/A asks a CIDFontType2 font to map its CIDs to glyphs explicitly.
            EXPECT_TRUE(dict.contains("/CIDToGIDMap"));
        }
    }
    EXPECT_EQ(fonts, 1);
    // pdffonts: name, type (two words), encoding, embedded, subset, Unicode map.
    const std::string listed = Shell("pdffonts " + Quoted(made->pdf));
    std::istringstream lines(listed);
    std::string line;
    int embedded = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // Only CID TrueType rows count; the header, the dashed line and fonts of any other type
        // are skipped, so the count below also fails when the font is of another kind.
        if (f.size() < 7 || f[1] != "CID") continue;
        EXPECT_EQ(f[2], "TrueType") << line;
        EXPECT_EQ(f[4], "yes") << "embedded: " << line;
        // Column 6 is pdffonts' "uni" column, a ToUnicode map for the font.
        EXPECT_EQ(f[6], "yes") << "Unicode map: " << line;
        ++embedded;
    }
    EXPECT_EQ(embedded, 1) << listed;
}

// Each page shows what the document's page holds: the text layer hides
// nothing and the image's decoding parameters are right (a Group 4 page
// described with the wrong number of rows loses its bottom).
TEST_F(SearchablePdf, PagesShowTheirTiffPixels) {
    for (const int page : {kEnglishPage, kChinesePage}) {
        // The drawn page as held in memory, before the TIFF's compression.
        PIX* tiff = made->pages[static_cast<std::size_t>(page - 1)].pix.get();
        // Rendered at 300 dpi, the pages' own resolution, so a page of the right size matches the
        // drawing pixel for pixel.
        quire::imaging::PixPtr shown = RenderPdfPage(made->pdf, page, 300, made->dir.path());
        ASSERT_TRUE(shown) << page;
        ASSERT_EQ(pixGetWidth(shown.get()), pixGetWidth(tiff));
        ASSERT_EQ(pixGetHeight(shown.get()), pixGetHeight(tiff));
        // Both sides are compared as 8-bit grey: a 1-bit page maps 0 bits to white (255) and 1
        // bits to black (0); a colour page goes through its luminance.
        PIX* grey = pixGetDepth(tiff) == 1 ? pixConvert1To8(nullptr, tiff, 255, 0)
                                           : pixConvertRGBToLuminance(tiff);
        PIX* diff = pixAbsDifference(shown.get(), grey);
        l_float32 meanDiff = 0;
        // With no mask and a sampling factor of 1 this is the mean absolute difference over every
        // pixel.
        pixGetAverageMasked(diff, nullptr, 0, 0, 1, L_MEAN_ABSVAL, &meanDiff);
        // Readers smooth the edges of ink a little; a page shown cut short or
        // stretched differs by far more.
        EXPECT_LT(meanDiff, page == kEnglishPage ? 3.0 : 5.0) << "page " << page;
        // shown is freed by its PixPtr; the two images made here are freed by hand.
        pixDestroy(&diff);
        pixDestroy(&grey);
    }
}

}  // namespace
