#pragma once
// Adding pages to an existing PDF file takes a full PDF reader and writer
// (qpdf). It lives in a library of its own, libquirepdf.so, which PdfBuilder
// opens only when it starts from an existing file: a program that only
// writes new documents never loads qpdf.

#include <cstdio>
#include <string>

#include "scan/imaging/PdfWriter.h"

namespace quire::imaging {

class PdfAppender {
  public:
    virtual ~PdfAppender() = default;
    virtual int PageCount() const = 0;
    virtual void AddPage(PdfImage image) = 0;
    // Writes the file's own pages and the added ones, as one document, to
    // `fd`, which stays open. Throws std::exception, naming `name`.
    virtual void Write(int fd, const std::string& name) = 0;
};

inline constexpr const char* kPdfAppendLibrary = "libquirepdf.so";
// PdfAppender* (const char* existing): the pages of the PDF file `existing`,
// ready for more. Throws std::exception when the file is no PDF.
inline constexpr const char* kOpenPdfAppender = "quire_open_pdf_appender_v1";
using OpenPdfAppenderFunction = PdfAppender*(const char* existing);

// How a page shows its image: the page's size in points (its pixels at its
// resolution, 72 dpi when it has none) and the content that draws the image
// /Im0 over the whole page.
struct PdfPageLayout {
    double width = 0;
    double height = 0;
    std::string content;
};

inline PdfPageLayout LayoutOf(const PdfImage& image) {
    const double xres = image.xResolution > 0 ? image.xResolution : 72.0;
    const double yres = image.yResolution > 0 ? image.yResolution : 72.0;
    PdfPageLayout layout;
    layout.width = image.width * 72.0 / xres;
    layout.height = image.height * 72.0 / yres;
    char content[160];
    std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q", layout.width,
                  layout.height);
    layout.content = content;
    return layout;
}

}  // namespace quire::imaging
