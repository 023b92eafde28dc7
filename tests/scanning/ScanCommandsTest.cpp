// quire devices, quire scan and quire correct, run as the program they are.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "scan/imaging/ImageInstance.h"
#include "support/TempDir.h"

using namespace quire::test;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;  // standard output and standard error
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result Quire(const TempDir& home, const std::string& args) {
    const std::string command =
        Quote(QUIRE_BIN_DIR "/quire") + " --home " + Quote(home.str()) + " " + args + " 2>&1";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

struct PageShape {
    int width, height, bits;
};

std::vector<PageShape> Shapes(const fs::path& file) {
    std::vector<PageShape> shapes;
    ImageInstance image;
    const int count = image.PageCount(file.string());
    for (int p = 1; p <= count; ++p) {
        if (!image.LoadPage(file.string(), p)) break;
        shapes.push_back({image.Width(), image.Height(), image.BitsPerPixel()});
    }
    return shapes;
}

// A configuration with one profile; the scanner scans grey at 100 dpi, a
// frame of 2 x 3 inches.
std::string Config(const std::string& profile, const std::string& process) {
    return "<Setting><Scanners><Scanner><ShowScanner>0</ShowScanner><Pixel>1</Pixel>"
           "<Resolution>100</Resolution><Duplex>0</Duplex><AutoFeed>1</AutoFeed>"
           "<PageSize>14</PageSize><LMargin>0</LMargin><TMargin>0</TMargin><WMargin>2</WMargin>"
           "<HMargin>3</HMargin></Scanner></Scanners><" +
           profile + "><ImageProcess>" + process + "</ImageProcess></" + profile + "></Setting>";
}

TEST(ScanCommands, DevicesListsTheTestScanner) {
    TempDir home;
    Result r = Quire(home, "devices");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("test:0\tNoname\tfrontend-tester\n"), std::string::npos) << r.out;
}

TEST(ScanCommands, ScanWithADeliveredProfileFillsOneTiffFromTheFeeder) {
    TempDir home;
    const fs::path out = home / "Batchs/b/D1.tif";
    Result r = Quire(home, "scan --device test:0 --profile 黑白文档 --out " + Quote(out.string()));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(out.string() + ": 10 pages"), std::string::npos) << r.out;
    auto shapes = Shapes(out);
    ASSERT_EQ(shapes.size(), 10u);
    for (const auto& s : shapes) {
        EXPECT_EQ(s.bits, 1);  // the delivered scanner options scan 黑白
        EXPECT_NEAR(s.width, 1654, 40);
        EXPECT_NEAR(s.height, 2338, 40);
    }
    EXPECT_FALSE(fs::exists(home / "scanTemp.tif"));
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
}

TEST(ScanCommands, ScanSplitsThePagesWhenTheProfileSaysSo) {
    TempDir home;
    WriteFile(home / "cfg.xml", Config("Halves",
                                       "<AutoSplitPage><Used>1</Used><SplitNum>2</SplitNum>"
                                       "<Direction>0</Direction></AutoSplitPage>"));
    const fs::path out = home / "split.tif";
    Result r =
        Quire(home, "scan --device test:0 --profile Halves --config " +
                        Quote((home / "cfg.xml").string()) + " --out " + Quote(out.string()));
    ASSERT_EQ(r.status, 0) << r.out;
    auto shapes = Shapes(out);
    ASSERT_EQ(shapes.size(), 20u);
    EXPECT_EQ(shapes[0].width, 200);
    EXPECT_EQ(shapes[0].height, 149);
    EXPECT_EQ(shapes[0].bits, 8);
    EXPECT_FALSE(fs::exists(out.string() + ".partSplit"));
}

TEST(ScanCommands, ScanAlsoWritesThePagesAsOnePdf) {
    TempDir home;
    WriteFile(home / "cfg.xml", Config("Plain", ""));
    const fs::path pdf = home / "scan.pdf";
    Result r =
        Quire(home, "scan --device test:0 --profile Plain --config " +
                        Quote((home / "cfg.xml").string()) + " --out " +
                        Quote((home / "scan.tif").string()) + " --pdf " + Quote(pdf.string()));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(pdf.string() + ": 10 pages"), std::string::npos) << r.out;
    const std::string bytes = ReadFile(pdf);
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    size_t pages = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 10u);
}

TEST(ScanCommands, AnUnknownProfileOrScannerKeepsTheOldFile) {
    TempDir home;
    const fs::path out = home / "old.tif";
    WriteFile(out, "the old document");
    Result r = Quire(home, "scan --device test:0 --profile 没有 --out " + Quote(out.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("没有名为“没有”的扫描预设置"), std::string::npos) << r.out;
    r = Quire(home, "scan --device nosuch:0 --out " + Quote(out.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("找不到可用的扫描仪"), std::string::npos) << r.out;
    r = Quire(home, "scan --device test:0 --config " + Quote((home / "none.xml").string()) +
                        " --profile X --out " + Quote(out.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("找不到扫描仪配置文件！"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(out), "the old document");
}

class CorrectCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int p = 0; p < 3; ++p) {
            Pix* pix = pixCreate(400, 300, 1);
            pixWriteTiff(in.c_str(), pix, IFF_TIFF_G4, p == 0 ? "w" : "a");
            pixDestroy(&pix);
        }
        WriteFile(home / "cfg.xml", Config("Trim",
                                           "<AutoCrop><Used>1</Used><Left>10</Left>"
                                           "<Up>20</Up><Right>30</Right><Bottom>40</Bottom>"
                                           "</AutoCrop>"));
    }
    std::string Args(const fs::path& from, const fs::path& to) const {
        return "correct --profile Trim --config " + Quote((home / "cfg.xml").string()) + " " +
               Quote(from.string()) + " " + Quote(to.string());
    }
    TempDir home;
    fs::path in = home / "in.tif";
};

TEST_F(CorrectCommand, CorrectsEveryPageIntoTheTarget) {
    Result r = Quire(home, Args(in, home / "out.tif"));
    ASSERT_EQ(r.status, 0) << r.out;
    auto shapes = Shapes(home / "out.tif");
    ASSERT_EQ(shapes.size(), 3u);
    for (const auto& s : shapes) {
        EXPECT_EQ(s.width, 360);
        EXPECT_EQ(s.height, 240);
    }
    ASSERT_EQ(Shapes(in).size(), 3u);
    EXPECT_EQ(Shapes(in)[0].width, 400);  // the source stays as it was
    // In place.
    r = Quire(home, Args(in, in));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Shapes(in).at(2).width, 360);
}

TEST_F(CorrectCommand, AnUnreadableSourceWritesNothing) {
    WriteFile(home / "bad.tif", "no image");
    Result r = Quire(home, Args(home / "bad.tif", home / "out.tif"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(home / "out.tif"));
}

}  // namespace
