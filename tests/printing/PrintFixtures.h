#pragma once
// Documents to print and the tools that read printed PDF sheets back:
// pdfinfo for the sheets, pdftoppm for what they show, pdfimages for the
// picture a sheet carries.

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

namespace printing::test {

// Black pages, 1000 pixels wide; page p is PageHeight(p) high, so that a
// printed sheet tells which page it carries by the height of its black.
int PageHeight(int page);
void WriteShapes(const std::filesystem::path& path, int pages);
// One A4 bitonal page at 300 dots per inch holding lines of text; returns
// how many ink pixels it has.
long WriteTextPage(const std::filesystem::path& path);

// Output of a command line (standard output only).
std::string RunCommand(const std::string& command);
int SheetCount(const std::filesystem::path& pdf);
// pdfinfo's "Page size:" line.
std::string SheetSize(const std::filesystem::path& pdf);
// Sheet n (from 1) rendered in grey at `dpi`.
QImage RenderSheet(const std::filesystem::path& pdf, int sheet, int dpi);
// Rows of a rendered sheet that hold ink.
int InkRows(const QImage& sheet);
long InkPixels(const QImage& sheet);
// Which shape page each sheet carries, by the height of its black.
std::vector<int> PrintedShapes(const std::filesystem::path& pdf);

}  // namespace printing::test
