#pragma once
// Pages with known text for the recognition tests: lines of words drawn
// with a real font (WenQuanYi Micro Hei, which writes both scripts) through
// Qt, turned slightly as a scanner's feeder turns paper, and written with
// leptonica, so that the code under test reads what an independent writer
// made. Each drawn word's box is kept to check where the text layer puts it.

#include <filesystem>
#include <string>
#include <vector>

#include "scan/imaging/PixPtr.h"

namespace ocrtest {

struct DrawnWord {
    std::string text;
    double left, top, right, bottom;  // in the page's pixels, after the turn
};

struct TextPage {
    quire::imaging::PixPtr pix;
    std::vector<DrawnWord> words;
};

// `lines` of words separated by blanks (Chinese lines are one word each
// unless they hold blanks), in black on white (`colour` false, then made
// bitonal) or in dark blue on a cream paper (32-bit colour), turned by
// `degrees` (positive counter-clockwise) at 300 dpi.
TextPage DrawTextPage(int width, int height, const std::vector<std::string>& lines, double degrees,
                      bool colour, int pixelSize = 44);
// A white 1-bit page.
quire::imaging::PixPtr BlankPage(int width, int height);

// The two known texts.
const std::vector<std::string>& EnglishLines();
const std::vector<std::string>& ChineseLines();

// The share of `expected` words (blank-separated) found in `found`, each
// found word counted once.
double WordRecall(const std::vector<std::string>& expected, const std::string& found);
// The share of the non-blank characters of `expected` found in `found`,
// each found character counted once.
double CharacterRecall(const std::vector<std::string>& expected, const std::string& found);

// Runs a shell command; its standard output. Fails the test on a non-zero
// exit.
std::string Shell(const std::string& command);
std::string Quoted(const std::filesystem::path& path);

// Page `page` (from 1) of a PDF rendered by pdftoppm at `dpi`, as grey.
quire::imaging::PixPtr RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                                     const std::filesystem::path& scratch);

struct BoxedWord {
    std::string text;
    double xMin, yMin, xMax, yMax;  // points from the top left corner
};
// The words of page `page` with their boxes, as pdftotext -bbox finds them.
std::vector<BoxedWord> PdfWordBoxes(const std::filesystem::path& pdf, int page);

}  // namespace ocrtest
