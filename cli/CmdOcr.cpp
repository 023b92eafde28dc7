// quire ocr FILE [--lang L] [--pages LIST] --out OUT.pdf [--pdfa] [--text OUT.txt]:
// a searchable PDF of a document.

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/ConsoleHost.h"
#include "scan/docops/ExportWriter.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PrintPlan.h"
#include "scan/imaging/TiffFile.h"
#include "scan/ocr/TextRecognition.h"

namespace quire::cli {
namespace {

// Runs when the registration below is built, so the installed-language list reflects the language
// folder at that time. "osd" is left out of the list.
std::string Usage() {
    std::string installed;
    for (const std::string& name : ocr::InstalledLanguages()) {
        if (name == "osd") continue;
        installed += (installed.empty() ? "" : ", ") + name;
    }
    return "Usage: quire ocr FILE [--lang L] [--pages LIST] --out OUT.pdf [--pdfa] [--text "
           "OUT.txt]\n\n"
           "Recognises the text of the document FILE (a TIFF) and writes a searchable PDF:\n"
           "every page's image as the document holds it, with the recognised words laid\n"
           "invisibly over it, so that a PDF reader finds, selects and copies them.\n\n"
           "  --lang L        the languages the pages are written in, joined by \"+\";\n"
           "                  default chi_sim+eng (simplified Chinese and English).\n"
           "                  Names are Tesseract's: chi_sim 简体中文, chi_tra 繁體中文,\n"
           "                  eng English, deu German, fra French, jpn Japanese, ...\n"
           "                  Each must be installed (Debian package tesseract-ocr-NAME,\n"
           "                  with - for _, e.g. tesseract-ocr-chi-sim) in\n"
           "                  " +
           ocr::LanguageFolder() +
           "; installed here: " + (installed.empty() ? std::string("none") : installed) +
           ".\n"
           "                  Naming only the languages the pages hold is faster and\n"
           "                  reads better; the first named is tried first.\n"
           "  --pages LIST    page numbers from 1, separated by commas (\"1,3,5\"), in that\n"
           "                  order; every page when not given\n"
           "  --out OUT.pdf   the PDF file to write (replaced only once complete)\n"
           "  --pdfa          write an archival PDF/A-2b file\n"
           "  --text OUT.txt  also write the recognised text, a form feed between pages\n\n"
           "Pages are recognised one per processor core. The text of each page is kept in\n"
           "the file ocr-text.cache beside FILE, so pages that did not change since are\n"
           "not recognised again.\n";
}

// Whether a word written in UTF-8 starts or ends with a letter of a script
// written with spaces (the Latin letters and digits of ASCII).
bool SpacedAt(const std::string& word, bool end) {
    // Only the first or last byte is looked at, and any ASCII byte counts as spaced. Every byte of
    // a multibyte UTF-8 character is 0x80 or higher, so a Han character gives false.
    const unsigned char c = static_cast<unsigned char>(end ? word.back() : word.front());
    return c < 0x80;
}

// The page's words as lines of text: a word that starts below the last one
// begins a new line; words of spaced scripts are kept apart by a space.
std::string PageText(const std::vector<imaging::PdfWord>& words) {
    std::string text;
    const imaging::PdfWord* last = nullptr;
    for (const auto& w : words) {
        if (last) {
            // A word whose top is at or below the previous word's bottom, or that starts further
            // left, opens a new line. Otherwise a space is added only when the join touches ASCII
            // on either side: "Hello" then "世界" gets a space because of the "o", while "中" then
            // "文" gets nothing.
            if (w.top >= last->bottom || w.left < last->left) {
                text += "\n";
            } else if (SpacedAt(last->text, true) || SpacedAt(w.text, false)) {
                text += " ";
            }
        }
        text += w.text;
        last = &w;
    }
    // A page with words ends with a newline; a page without words gives an empty string.
    return words.empty() ? text : text + "\n";
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // languages starts at kDefaultLanguages, and an option given twice keeps its last value.
    std::string file, languages = ocr::kDefaultLanguages, pageList, target, textFile;
    bool archival = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--lang" || a == "--pages" || a == "--out" || a == "--text") {
            // The four value options each need a following non-empty argument. The conditional
            // expression below picks which string receives it.
            if (i + 1 == args.size() || args[i + 1].empty()) throw UsageError(a + " needs a value");
            const std::string& value = args[++i];
            (a == "--lang"    ? languages
             : a == "--pages" ? pageList
             : a == "--out"   ? target
                              : textFile) = value;
        } else if (a == "--pdfa") {
            archival = true;
        } else {
            TakeFileArgument(a, file);
        }
    }
    if (file.empty()) throw UsageError("no file given");
    if (target.empty()) throw UsageError("--out OUT.pdf is required");
    // An invalid_argument from CheckLanguages is turned into a usage error before any file is
    // read.
    try {
        ocr::CheckLanguages(languages);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
    // host lives until Run returns, covering the page count, the recognition and the PDF writing.
    ConsoleHost host(err);
    try {
        const int count = imaging::CountPages(file);
        // pageList is resolved against the file's page count; when it is not given, every page is
        // used.
        const std::vector<int> pages = imaging::PagesToPrint(pageList, count);
        PdfOutputOptions options;
        options.Recognize = true;
        options.Archival = archival;
        options.Languages = languages;
        ImageInstance image;
        // WriteDocumentPdf returns the recognised words of each requested page, in order. Their
        // sizes, summed, give the reported word count.
        const auto texts = WriteDocumentPdf(image, file, pages, target, options);
        std::size_t words = 0;
        for (const auto& page : texts) words += page.size();
        if (!textFile.empty()) {
            std::string all;
            // Pages are joined with a form feed between them, with none before the first or after
            // the last.
            for (std::size_t k = 0; k < texts.size(); ++k) {
                if (k > 0) all += "\f";
                all += PageText(texts[k]);
            }
            // Written in binary so newlines are not translated. The stream is checked after close,
            // so a failed final flush is reported too.
            std::ofstream text(textFile, std::ios::binary | std::ios::trunc);
            text << all;
            text.close();
            if (!text) {
                err << "quire ocr: cannot write " << textFile << "\n";
                return 1;
            }
        }
        out << pages.size() << (pages.size() == 1 ? " page" : " pages") << ", " << words
            << " words recognised, written to " << target << "\n";
        return 0;
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    } catch (const std::exception& e) {
        err << "quire ocr: " << e.what() << "\n";
        return 1;
    }
}

// Usage() runs here, during static initialisation of this registration.
CommandRegistration registration({"ocr", "recognise a document's text into a searchable PDF",
                                  Usage(), Run});

}  // namespace
}  // namespace quire::cli
