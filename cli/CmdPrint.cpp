// quire print FILE [--pages LIST] [--to-pdf OUT.pdf]: prints pages of a
// document, one per sheet, on the default printer or into a PDF file.

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "barcode/PluginLibrary.h"
#include "cli/Command.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PrintPlan.h"
#include "scan/viewing/PrintPlugin.h"

namespace quire::cli {

namespace {

using namespace quire::imaging;
namespace fs = std::filesystem;

// The PDF goes to a file of its own kind: a document named by mistake would
// be replaced by a PDF of itself.
void RefusePdfTarget(const std::string& input, const std::string& pdf) {
    // The extension keeps its dot and is lowered before the test, so "Out.PDF" gives ".pdf" and
    // passes, while "out.tif" or a name without any extension is refused.
    std::string ext = fs::path(pdf).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".pdf") throw UsageError("--to-pdf names a PDF file (.pdf): " + pdf);
    // The error_code overloads keep a filesystem failure from throwing out of this check.
    std::error_code ec;
    // For an existing PDF, fs::equivalent finds the same file under another spelling or a link;
    // otherwise the normalized paths are compared, so printing "scan.pdf" with --to-pdf
    // "./scan.pdf" is refused either way.
    const bool same = fs::exists(pdf, ec)
                          ? fs::equivalent(input, pdf, ec)
                          : fs::weakly_canonical(input, ec) == fs::weakly_canonical(pdf, ec);
    if (same) throw UsageError("--to-pdf names the document being printed: " + pdf);
}

// Parses the arguments, checks the PDF target, then prints through PrintPages and reports the
// sheet count; returns 0 on success and 1 when printing fails.
int RunPrint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file, pages;
    // An empty pdfFile leaves the target as the default printer.
    PrintTarget target;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--pages" || arg == "--to-pdf") {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            (arg == "--pages" ? pages : target.pdfFile) = args[++i];
            // An explicit empty value is refused here rather than read as "every page" or "no
            // PDF".
            if (arg == "--pages" && pages.empty()) throw UsageError("--pages needs a page list");
            if (arg == "--to-pdf" && target.pdfFile.empty())
                throw UsageError("--to-pdf needs a file");
        } else {
            // Every other argument is the file; TakeFileArgument throws for an unknown option or a
            // second file.
            TakeFileArgument(arg, file);
        }
    }
    if (file.empty()) throw UsageError("no file given");
    // The target is checked before anything is opened, so a refused name leaves nothing written.
    if (!target.pdfFile.empty()) RefusePdfTarget(file, target.pdfFile);

    ImageInstance control, counter;
    int sheets = 0;
    // UsageErrors from parsing are thrown above this try and leave RunPrint; failures while
    // printing become exit status 1 here.
    try {
        // PrintPages gets the opener as a callable, so the printer or the PDF is opened only when
        // PrintPages calls it.
        sheets = PrintPages(control, counter, file, pages, [&] {
            return OpenPrintJob(target, [](const PrintTarget& into) {
                // The sheet printer is looked up in the plugin library by name at run time; the
                // raw pointer it returns is taken over by a unique_ptr, which owns the sink from
                // then on.
                auto open = reinterpret_cast<OpenSheetPrinterFunction*>(
                    PluginEntry(kPrintLibrary, kOpenSheetPrinter));
                return std::unique_ptr<SheetSink>(open(into));
            });
        });
    } catch (const NoPrinterError& e) {
        err << "quire print: no printer to print on (" << e.what() << ")\n";
        return 1;
    } catch (const std::exception& e) {
        err << "quire print: " << e.what() << "\n";
        return 1;
    }
    // Prints, for example, "1 sheet printed" or "3 sheets printed to out.pdf".
    out << sheets << (sheets == 1 ? " sheet" : " sheets") << " printed"
        << (target.pdfFile.empty() ? "" : " to " + target.pdfFile) << "\n";
    return 0;
}

// Constructed during static initialization, which registers the command, so no other file names
// it.
const CommandRegistration registration{
    Command{"print", "print pages of a document, one per sheet",
            "Usage: quire print FILE [--pages LIST] [--to-pdf OUT.pdf]\n\n"
            "Prints pages of FILE on the default printer, one page per sheet, each scaled\n"
            "to fit the sheet.\n\n"
            "  --pages LIST     page numbers from 1, separated by commas (\"1,3,5\"), printed\n"
            "                   in that order; every page when not given\n"
            "  --to-pdf OUT     write the sheets (A4) to the PDF file OUT instead\n",
            RunPrint}};

}  // namespace

}  // namespace quire::cli
