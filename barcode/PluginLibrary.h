#pragma once
// Libraries of our own that carry a large third-party library (qpdf for
// appending to PDF files, ZXing for reading barcodes) and are opened only
// when a command first needs them, so that every other run of a program
// does not load and relocate what it never calls. They are installed beside
// the barcode library: in the program folder of a build and of an
// installation alike.

#include <string>

namespace quire {

// The entry point `symbol` of the plugin library `library` (a file name such
// as "libquirepdf.so"), opened once and kept for the life of the process.
// Throws std::runtime_error naming the library, the folder it was looked
// for in and the loader's reason when the library or the entry point is
// missing.
void* PluginEntry(const std::string& library, const char* symbol);

// The folder the plugin libraries are looked for in.
std::string PluginFolder();

}  // namespace quire
