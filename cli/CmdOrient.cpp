// quire orient FILE [--page N] [--json]: the turn that makes each page
// upright.

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/ocr/PageOrientation.h"

namespace quire::cli {

namespace {

// turn is what UprightTurn makes of the detection. found keeps the raw result, whose turn can be
// nonzero while turn is 0.
struct PageTurn {
    int no = 0;
    int turn = 0;  // what an automatic turn would apply
    PageOrientation found;
};

// Two decimals for the confidence in both outputs; 3.14159 gives "3.14".
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

int RunOrient(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // only is 0 for every page, otherwise the single page asked for.
    const auto [file, json, only] = ParsePageReportArguments(args);

    ImageInstance image;
    const int count = image.PageCount(file);
    if (image.ImagError() != 0) {
        err << "quire orient: " << image.ErrorDescription() << "\n";
        return 1;
    }
    // A --page beyond the last page is refused before any page is loaded.
    if (only > count) {
        err << "quire orient: " << file << " has " << count << (count == 1 ? " page" : " pages")
            << ", no page " << only << "\n";
        return 1;
    }
    std::vector<PageTurn> pages;
    // With only set, the loop runs once for that page; otherwise it runs for 1..count.
    for (int no = only ? only : 1; no <= (only ? only : count); ++no) {
        if (!image.LoadPage(file, no)) {
            err << "quire orient: page " << no << ": " << image.ErrorDescription() << "\n";
            return 1;
        }
        // The DIB is freed on both the exception path and the normal path, so it never outlives
        // the detection.
        const DibHandle dib = image.GetDib();
        PageTurn page{no, 0, {}};
        try {
            page.found = DetectPageOrientation(*DibGet(dib));
        } catch (const std::exception& e) {
            DibFree(dib);
            err << "quire orient: page " << no << ": " << e.what() << "\n";
            return 1;
        }
        DibFree(dib);
        page.turn = UprightTurn(page.found);
        pages.push_back(page);
    }

    if (json) {
        out << "{\"pages\":[";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto& p = pages[i];
            out << (i ? "," : "") << "{\"no\":" << p.no << ",\"turn\":" << p.turn
                << ",\"detected\":" << p.found.turn
                << ",\"confidence\":" << Fixed(p.found.confidence) << ",\"script\":\""
                << p.found.script << "\"}";
        }
        out << "]}\n";
        return 0;
    }
    // The header gives the file's full page count even when --page limits the lines below.
    out << file << ": " << count << (count == 1 ? " page" : " pages") << "\n";
    for (const auto& p : pages) {
        out << "  page " << p.no << ": ";
        // There are three cases: a turn to apply, a detected turn that was not applied (shown as
        // "perhaps"), and upright.
        if (p.turn != 0) {
            out << "turn " << p.turn << " degrees";
        } else if (p.found.turn != 0) {
            out << "left as it is (perhaps " << p.found.turn << " degrees)";
        } else {
            out << "upright";
        }
        out << ", confidence " << Fixed(p.found.confidence) << "\n";
    }
    return 0;
}

const CommandRegistration kOrient{
    Command{"orient", "show the turn that makes each page upright",
            "Usage: quire orient FILE [--page N] [--json]\n\n"
            "Finds which way up each page of FILE (TIFF, JPEG, PNG, BMP or GIF) lies, from\n"
            "its Chinese or Latin text, and prints the clockwise turn that makes it upright\n"
            "(0, 90, 180 or 270 degrees, as ImageMagick's -rotate) with the detector's\n"
            "confidence. A page with a confidence under 2.00 (little or no text: photos,\n"
            "blank pages) is left as it is: its turn is 0.\n\n"
            "Options:\n"
            "  --page N  only page N (from 1)\n"
            "  --json    print {\"pages\":[{\"no\":1,\"turn\":..,\"detected\":..,\n"
            "            \"confidence\":..,\"script\":\"Han\"},...]}; \"turn\" is what an\n"
            "            automatic turn applies, \"detected\" the turn found whatever its\n"
            "            confidence\n",
            RunOrient}};

}  // namespace

}  // namespace quire::cli
