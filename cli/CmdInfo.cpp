// quire info FILE [--json] [--blank] [--barcode] [--patch]: the pages of an
// image file.

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "barcode/frmPegasusBarcode.h"
#include "cli/Command.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/imaging/ImageInstance.h"

namespace quire::cli {

namespace {

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// One page's report. The blank, barcode and patch fields keep their empty defaults unless the
// matching option asks for the analysis.
struct PageInfo {
    int no = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    std::string compression;
    bool blank = false;
    std::string barcode;
    std::string patch;
};

// Reads the page geometry with ImageInstance first. Only when --blank, --barcode or --patch is
// given does it run the document analysis, once for the whole file, and copy the per-page results
// in by page number.
int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file;
    bool json = false, blank = false, barcode = false, patch = false;
    // Any argument that is not one of the four flags is handed to TakeFileArgument as the file.
    for (const auto& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg == "--blank") {
            blank = true;
        } else if (arg == "--barcode") {
            barcode = true;
        } else if (arg == "--patch") {
            patch = true;
        } else {
            TakeFileArgument(arg, file);
        }
    }
    if (file.empty()) throw UsageError("no file given");

    ImageInstance image;
    const int count = image.PageCount(file);
    // A nonzero ImagError after PageCount ends the command with status 1 before any page is
    // loaded.
    if (image.ImagError() != 0) {
        err << "quire info: " << image.ErrorDescription() << "\n";
        return 1;
    }
    std::vector<PageInfo> pages;
    // Pages number from 1. A file with no pages leaves the list empty and still prints a header.
    // Any page that fails to load stops the whole report with status 1, so no partial listing is
    // printed.
    for (int no = 1; no <= count; ++no) {
        if (!image.LoadPage(file, no)) {
            err << "quire info: page " << no << ": " << image.ErrorDescription() << "\n";
            return 1;
        }
        PageInfo page{no,
                      image.Width(),
                      image.Height(),
                      image.BitsPerPixel(),
                      image.SourceCompressionName(),
                      false,
                      {},
                      {}};
        pages.push_back(page);
    }
    // Without its library engine 0 would only find no barcode.
    if (barcode) frmPegasusBarcode::Engine();
    if (blank || barcode || patch) {
        // The analysis a document gets when it is built from its image.
        DocumentHelper helper;
        // The analysis gets the absolute, lexically normalised path, and the three flags decide
        // which analyses run.
        const DocumentPtr doc = helper.CreateDocumentForImage(
            std::filesystem::absolute(file).lexically_normal().string(), false, blank, barcode,
            patch);
        // The copy below indexes the document by the image's page numbers, so a missing document,
        // or one with a different page count, is refused rather than read out of step.
        if (!doc || doc->PageCount() != count) {
            err << "quire info: cannot analyse the pages of " << file << " (see the log)\n";
            return 1;
        }
        for (auto& page : pages) {
            page.blank = doc->GetPage(page.no)->IsBlankPage;
            page.barcode = doc->GetPage(page.no)->BarcodeValue;
            page.patch = doc->GetPage(page.no)->PatchCode;
        }
    }

    // In JSON the blank, barcode and patch keys appear only when their option was given. A page
    // without a barcode gets "barcode":"", while one without a patch code gets "patch":null.
    if (json) {
        out << "{\"pages\":[";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto& p = pages[i];
            out << (i ? "," : "") << "{\"no\":" << p.no << ",\"width\":" << p.width
                << ",\"height\":" << p.height << ",\"bits\":" << p.bits
                << ",\"compression\":" << JsonText(p.compression);
            if (blank) out << ",\"blank\":" << (p.blank ? "true" : "false");
            if (barcode) out << ",\"barcode\":" << JsonText(p.barcode);
            if (patch) out << ",\"patch\":" << (p.patch.empty() ? "null" : JsonText(p.patch));
            out << "}";
        }
        out << "]}\n";
        return 0;
    }
    // Plain output is a header such as "scan.tif: 2 pages", then one indented line per page such
    // as "page 1: 2480 x 3508, 1 bit, g4". The barcode is quoted with JsonText so control
    // characters stay visible; the patch code is printed as is.
    out << file << ": " << pages.size() << (pages.size() == 1 ? " page" : " pages") << "\n";
    for (const auto& p : pages) {
        out << "  page " << p.no << ": " << p.width << " x " << p.height << ", " << p.bits
            << " bit, " << p.compression;
        if (blank) out << (p.blank ? ", blank" : ", not blank");
        if (barcode)
            out << (p.barcode.empty() ? ", no barcode" : ", barcode " + JsonText(p.barcode));
        if (patch) out << (p.patch.empty() ? ", no patch code" : ", Patch " + p.patch);
        out << "\n";
    }
    return 0;
}

// Registered at namespace scope under the name "info". The usage text documents the JSON shape
// that the code above writes.
const CommandRegistration kInfo{
    Command{"info", "show the pages of an image file: size, bit depth, compression",
            "Usage: quire info FILE [--json] [--blank] [--barcode] [--patch]\n\n"
            "Shows the page count of FILE (TIFF, JPEG, PNG, BMP or GIF) and, for each page,\n"
            "its size in pixels, bits per pixel and compression.\n\n"
            "Options:\n"
            "  --json    print {\"pages\":[{\"no\":1,\"width\":..,\"height\":..,\"bits\":..,\n"
            "            \"compression\":\"g4\"},...]}\n"
            "  --blank   also tell for each page whether it is blank (\"blank\":true)\n"
            "  --barcode also give each page's barcode text (\"barcode\":\"...\", empty\n"
            "            when the page has none)\n"
            "  --patch   also give each page's patch code (\"patch\":\"T\", one of 1, 2,\n"
            "            3, 4, 6 and T; null when the page has none)\n",
            RunInfo}};

}  // namespace

}  // namespace quire::cli
