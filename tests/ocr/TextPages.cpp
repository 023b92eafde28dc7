/*
 * Makes and scores the recognition tests' inputs. DrawTextPage starts an offscreen Qt application,
 * paints each word with QPainter under a small turn about the page centre, records each word's
 * turned ink box, then copies the picture into a 300 dpi leptonica PIX, thresholded to 1 bit for
 * black-on-white pages. The recall helpers split text into words or UTF-8 characters and count
 * matches as multisets. The remaining functions run poppler tools through the shell and parse
 * their output into pixels or word boxes.
 */
#include "TextPages.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace ocrtest {
namespace {

using quire::imaging::PixPtr;

// Qt draws only with an application object; the tests have no window.
void NeedGuiApplication() {
    // Static, because QGuiApplication keeps argc and argv for its whole life; the application is
    // made once and lives until the program ends.
    static int argc = 1;
    static char name[] = "test_ocr";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        // Set before the application is built, when Qt reads it, so no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

// Splits on any whitespace: runs of blanks give no empty words, and empty text gives no words.
std::vector<std::string> SplitBlanks(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// UTF-8 characters of a text, blanks left out.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> chars;
    for (std::size_t k = 0; k < text.size();) {
        const auto lead = static_cast<unsigned char>(text[k]);
        // The lead byte gives the length: below 0x80 one byte, below 0xe0 two, below 0xf0 three,
        // else four; common Chinese characters take three.
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        const std::string c = text.substr(k, n);
        if (c != " " && c != "\n" && c != "\f" && c != "\t") chars.push_back(c);
        k += n;
    }
    return chars;
}

template <typename Items>
double Recall(const Items& expected, const Items& found) {
    std::map<std::string, int> left;
    // The found items as a multiset, each matching one expected item at most: expected {the, the,
    // a} against found {the, a} gives 2 of 3.
    for (const auto& f : found) ++left[f];
    int hits = 0;
    for (const auto& e : expected) {
        if (left[e] > 0) {
            --left[e];
            ++hits;
        }
    }
    // Nothing expected counts as full recall.
    return expected.empty() ? 1.0 : static_cast<double>(hits) / expected.size();
}

}  // namespace

TextPage DrawTextPage(int width, int height, const std::vector<std::string>& lines, double degrees,
                      bool colour, int pixelSize) {
    // Needed before any QFont, QFontMetricsF or QPainter is made.
    NeedGuiApplication();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour ? QColor(250, 244, 226) : QColor(Qt::white));
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(font);
    // Turned about the page's centre; Qt's y axis points down, so a
    // counter-clockwise turn is a negative angle.
    QTransform turn;
    turn.translate(width / 2.0, height / 2.0);
    turn.rotate(-degrees);
    turn.translate(-width / 2.0, -height / 2.0);
    TextPage page;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(colour ? QColor(20, 30, 110) : QColor(Qt::black));
        painter.setTransform(turn);
        // The margin is two character heights, 88 px at the default 44; the first baseline lies
        // one ascent below it, so the first line's ink starts near the margin.
        const double margin = pixelSize * 2.0;
        double baseline = margin + metrics.ascent();
        for (const std::string& line : lines) {
            double x = margin;
            for (const std::string& word : SplitBlanks(line)) {
                const QString text = QString::fromStdString(word);
                painter.drawText(QPointF(x, baseline), text);
                // tightBoundingRect is relative to the baseline origin, so it is moved to where
                // the word was drawn.
                const QRectF ink = metrics.tightBoundingRect(text).translated(x, baseline);
                // mapRect gives the axis-aligned box around the turned rectangle, a little larger
                // than the turned ink.
                const QRectF turned = turn.mapRect(ink);
                page.words.push_back(
                    {word, turned.left(), turned.top(), turned.right(), turned.bottom()});
                // Advancing by the word and one space leaves one space between words.
                x += metrics.horizontalAdvance(text + " ");
            }
            baseline += metrics.lineSpacing() * 1.4;
        }
    }
    PIX* pix = pixCreate(width, height, 32);
    // Three samples per pixel: the fourth byte of each 32-bit word is not alpha.
    pixSetSpp(pix, 3);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // At 32 bits one word holds one pixel, so row y starts y * wpl words into the data.
        l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
        for (int x = 0; x < width; ++x) {
            composeRGBPixel(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), line + x);
        }
    }
    pixSetResolution(pix, 300, 300);
    if (!colour) {
        PIX* grey = pixConvertRGBToLuminance(pix);
        pixDestroy(&pix);
        // Grey values below 160 become 1, black, the rest 0, white; thresholding moves no pixels,
        // so the word boxes still hold.
        pix = pixThresholdToBinary(grey, 160);
        pixDestroy(&grey);
        // The new PIX gets 300 dpi too, so the written TIFF records it.
        pixSetResolution(pix, 300, 300);
    }
    page.pix = PixPtr(pix);
    return page;
}

PixPtr BlankPage(int width, int height) {
    // pixCreate clears the data, and a cleared 1-bit pixel is white.
    PIX* pix = pixCreate(width, height, 1);
    pixSetResolution(pix, 300, 300);
    return PixPtr(pix);
}

const std::vector<std::string>& EnglishLines() {
    static const std::vector<std::string> lines{
        "The annual report of the records office was",
        "filed in March together with seven invoices,",
        "two contracts and a letter from the bank.",
        "Every page must be kept for thirty years",
        "before the archive may destroy the paper.",
        "Please return the signed forms by Friday.",
    };
    return lines;
}

const std::vector<std::string>& ChineseLines() {
    static const std::vector<std::string> lines{
        "档案室今年收到合同和发票共计三百份",
        "每一页文件都要扫描后按日期归档保存",
        "请在星期五以前把签好字的表格交回来",
        "银行来信说明了新的付款方式和时间",
    };
    return lines;
}

// Words of all lines are pooled, so the line a word was found on does not matter.
double WordRecall(const std::vector<std::string>& expected, const std::string& found) {
    std::vector<std::string> want;
    for (const auto& line : expected) {
        for (auto& w : SplitBlanks(line)) want.push_back(w);
    }
    return Recall(want, SplitBlanks(found));
}

// As WordRecall, but by character: blanks, newlines, tabs and form feeds never count.
double CharacterRecall(const std::vector<std::string>& expected, const std::string& found) {
    std::vector<std::string> want;
    for (const auto& line : expected) {
        for (auto& c : Characters(line)) want.push_back(c);
    }
    return Recall(want, Characters(found));
}

std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (const char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Shell(const std::string& command) {
    // pclose is the deleter, so the pipe is closed on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string out;
    std::array<char, 4096> block;
    while (const std::size_t n = std::fread(block.data(), 1, block.size(), pipe.get())) {
        out.append(block.data(), n);
    }
    // Released first so pclose runs once; its result is the command's wait status, 0 only for a
    // normal exit with 0. Standard error is not captured.
    const int status = ::pclose(pipe.release());
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

PixPtr RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                     const std::filesystem::path& scratch) {
    const std::string n = std::to_string(page);
    const std::filesystem::path stem = scratch / ("render-" + n);
    // -singlefile stops pdftoppm numbering the output, and -gray makes it write stem.pgm.
    Shell("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " -singlefile " +
          Quoted(pdf) + " " + Quoted(stem));
    // pixRead gives null when no file was written; callers assert on the result.
    return PixPtr(pixRead((stem.string() + ".pgm").c_str()));
}

std::vector<BoxedWord> PdfWordBoxes(const std::filesystem::path& pdf, int page) {
    const std::string n = std::to_string(page);
    const std::string html =
        Shell("pdftotext -bbox -f " + n + " -l " + n + " " + Quoted(pdf) + " -");
    // pdftotext -bbox writes XHTML with one word element per word; the captures are xMin, yMin,
    // xMax, yMax, then the text.
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
        "([^<]*)</word>");
    std::vector<BoxedWord> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
        // The text is taken as it stands in the XHTML.
        words.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                         std::stod((*it)[3].str()), std::stod((*it)[4].str())});
    }
    return words;
}

}  // namespace ocrtest
