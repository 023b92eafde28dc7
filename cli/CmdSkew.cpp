// quire skew FILE [--page N] [--json]: the turn a deskew would give each page.

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/SkewDetect.h"

namespace quire::cli {

namespace {

// One reported page: its number from 1, the turn to apply, and the raw estimate it came from.
struct PageSkew {
    int no = 0;
    double angle = 0;  // the correction, clockwise positive
    quire::imaging::SkewEstimate found;
};

// Formats value with digits decimals; -0.004 at 2 digits gives "-0.00", which holds only '-', '0'
// and '.', so it is rewritten as "0.00".
std::string Fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    // No "-0.00": a turn of nothing has no direction.
    if (std::string(text).find_first_not_of("-0.") == std::string::npos) {
        std::snprintf(text, sizeof text, "%.*f", digits, 0.0);
    }
    return text;
}

int RunSkew(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // only is the --page value, with 0 meaning every page.
    const auto [file, json, only] = ParsePageReportArguments(args);

    ImageInstance image;
    const int count = image.PageCount(file);
    // PageCount is checked before any page is read, so a file that cannot be read stops the
    // command at once with exit 1.
    if (image.ImagError() != 0) {
        err << "quire skew: " << image.ErrorDescription() << "\n";
        return 1;
    }
    // A page past the end is refused; 0 always passes this test.
    if (only > count) {
        err << "quire skew: " << file << " has " << count << (count == 1 ? " page" : " pages")
            << ", no page " << only << "\n";
        return 1;
    }
    std::vector<PageSkew> pages;
    // With only 3 the loop runs over page 3 alone; with 0 it runs over 1..count, and a count of 0
    // prints just the header.
    for (int no = only ? only : 1; no <= (only ? only : count); ++no) {
        PageSkew page{no, 0, {}};
        // The first page that cannot be loaded or measured ends the command with exit 1, and
        // nothing has been written to out.
        if (!image.LoadPage(file, no) || !image.FindSkew(page.found)) {
            err << "quire skew: page " << no << ": " << image.ErrorDescription() << "\n";
            return 1;
        }
        // angle is the turn to apply, while found.angle keeps the raw measurement; both are
        // printed.
        page.angle = quire::imaging::SkewCorrection(page.found);
        pages.push_back(page);
    }

    if (json) {
        // The JSON is written by hand; every value is a number or a boolean, so no string escaping
        // is needed.
        out << "{\"pages\":[";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto& p = pages[i];
            // A comma goes before every entry but the first.
            out << (i ? "," : "") << "{\"no\":" << p.no << ",\"angle\":" << Fixed(p.angle, 2)
                << ",\"measured\":" << Fixed(p.found.angle, 2)
                << ",\"confidence\":" << Fixed(p.found.confidence, 2)
                << ",\"confident\":" << (p.found.confident ? "true" : "false") << "}";
        }
        out << "]}\n";
        return 0;
    }
    out << file << ": " << count << (count == 1 ? " page" : " pages") << "\n";
    for (const auto& p : pages) {
        out << "  page " << p.no << ": ";
        // A confident estimate prints its turn; otherwise the page is left as it is and only the
        // measured skew is shown.
        if (p.found.confident) {
            out << "turn " << Fixed(p.angle, 2) << " degrees";
        } else {
            out << "left as it is (measured " << Fixed(p.found.angle, 2) << " degrees)";
        }
        out << ", confidence " << Fixed(p.found.confidence, 2) << "\n";
    }
    return 0;
}

const CommandRegistration kSkew{
    Command{"skew", "show the skew a deskew would correct on each page",
            "Usage: quire skew FILE [--page N] [--json]\n\n"
            "Measures how far the lines of each page of FILE (TIFF, JPEG, PNG, BMP or GIF)\n"
            "are turned, between -15 and +15 degrees, and prints the turn a deskew would\n"
            "give the page: degrees, positive clockwise (as ImageMagick's -rotate), and\n"
            "the confidence of the measurement from 0 to 1. A page measured with a\n"
            "confidence under 0.40 is left as it is, and so is a skew under 0.10 degrees:\n"
            "its turn is 0.\n\n"
            "Options:\n"
            "  --page N  only page N (from 1)\n"
            "  --json    print {\"pages\":[{\"no\":1,\"angle\":..,\"measured\":..,\n"
            "            \"confidence\":..,\"confident\":true},...]}; \"angle\" is the turn,\n"
            "            \"measured\" the skew found whether or not it is corrected\n",
            RunSkew}};

}  // namespace

}  // namespace quire::cli
