/*
 * Tests document identifiers and document paths. An identifier is "D", the local time as ten
 * digits of month, day, hour, minute and second, and a counter padded to at least three digits
 * that wraps after 32767. Paths join the root set by SetDocumentRoot with the identifier and an
 * extension, and are empty for a null document.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <regex>
#include <string>

#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/Utility.h"

namespace {

struct Parsed {
    std::string stamp;
    int counter;
    std::string digits;
};

Parsed Parse(const std::string& id) {
    std::smatch m;
    // Ten stamp digits, then a counter of three to five digits; the counter is also kept as text
    // so its padding can be checked.
    static const std::regex shape(R"(D(\d{10})(\d{3,5}))");
    EXPECT_TRUE(std::regex_match(id, m, shape)) << id;
    return {m[1], std::stoi(m[2]), m[2]};
}

TEST(CreateDocumentID, IsDAndTheLocalTimeAsMonthDayHourMinuteSecond) {
    // The stamp must match the time read just before or just after, since the second may change
    // during the call.
    const time_t before = time(nullptr);
    const std::string id = Utility().CreateDocumentID();
    const time_t after = time(nullptr);
    auto stampAt = [](time_t t) {
        tm local{};
        localtime_r(&t, &local);
        char s[16];
        strftime(s, sizeof s, "%m%d%H%M%S", &local);
        return std::string(s);
    };
    const std::string stamp = Parse(id).stamp;
    EXPECT_TRUE(stamp == stampAt(before) || stamp == stampAt(after)) << id;
}

// One run over the whole counter range: successive identifiers count up by
// one, the thousandth shows four digits, and past 32767 the counter starts
// again at 000 instead of failing.
TEST(CreateDocumentID, CounterCountsUpWidensAndWraps) {
    Parsed previous = Parse(quire::CreateDocumentID());
    bool sawThousand = false;
    bool sawWrap = false;
    // The counter has 32768 values, so 32769 calls from any starting value pass both 1000 and the
    // wrap.
    for (int i = 0; i < 32769; ++i) {
        const std::string id = quire::CreateDocumentID();
        const Parsed current = Parse(id);
        ASSERT_EQ(current.counter, (previous.counter + 1) % 32768) << id;
        // Width is the larger of 3 and the counter's digit count: 7 gives "007", 1000 gives
        // "1000", 32767 gives "32767".
        ASSERT_EQ(current.digits.size(),
                  std::max<std::size_t>(3, std::to_string(current.counter).size()))
            << id;
        if (current.stamp == previous.stamp) {
            // Within one second only the counter tells identifiers apart, so its text must change.
            ASSERT_NE(current.digits, previous.digits);
        }
        if (current.counter == 1000) {
            sawThousand = true;
            EXPECT_EQ(previous.digits, "999");
            EXPECT_EQ(current.digits, "1000");
        }
        if (current.counter == 0) {
            sawWrap = true;
            EXPECT_EQ(previous.digits, "32767");
            EXPECT_EQ(current.digits, "000");
        }
        previous = current;
    }
    EXPECT_TRUE(sawThousand);
    EXPECT_TRUE(sawWrap);
}

struct PathCase {
    const char* id;
    const char* docType;
    const char* image;
    const char* index;
};

class DocumentPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DocumentPaths, AreTheRootTheIdentifierAndAnExtension) {
    const PathCase& c = GetParam();
    quire::SetDocumentRoot("/batches/B1");
    auto doc = std::make_shared<Document>();
    doc->DocumentID = c.id;
    doc->DocType = c.docType;
    // The image path takes DocType as its extension as written ("TIF" stays upper case) and uses
    // "tif" when DocType is empty; the index path is always the identifier plus ".tif.db".
    EXPECT_EQ(quire::GetDocumentImageFullPath(doc), c.image);
    EXPECT_EQ(quire::GetDocumentTifDBFullPath(doc), c.index);
    EXPECT_EQ(quire::GetTifDBFullPath(c.id), c.index);
    EXPECT_EQ(quire::GetImageFullPath(c.id), std::string("/batches/B1/") + c.id + ".tif");
    // The root is cleared so that later tests do not see it.
    quire::SetDocumentRoot("");
}

INSTANTIATE_TEST_SUITE_P(
    Types, DocumentPaths,
    ::testing::Values(PathCase{"Invoice", "TIF", "/batches/B1/Invoice.TIF",
                               "/batches/B1/Invoice.tif.db"},
                      PathCase{"D1215051012007", "", "/batches/B1/D1215051012007.tif",
                               "/batches/B1/D1215051012007.tif.db"},
                      PathCase{"scan", "jpg", "/batches/B1/scan.jpg", "/batches/B1/scan.tif.db"}));

TEST(DocumentPaths, AreEmptyWithoutADocument) {
    // A null document gives empty paths.
    EXPECT_EQ(quire::GetDocumentImageFullPath(nullptr), "");
    EXPECT_EQ(quire::GetDocumentTifDBFullPath(nullptr), "");
}

}  // namespace
