/*
 * Works out, from strings alone and without touching the file system, where an export's files go.
 * ExportDocumentFolder picks the export folder or a per-document sub-folder, using SubFolderWanted
 * and ExportsPageFiles. ExportTargetPaths then adds either one file named after the document or
 * one padded page-number file per page, each with the extension from ExportExtension.
 */
#include "scan/docops/ExportLayout.h"

#include <cstdlib>

namespace quire {
namespace {

std::string WithSlash(const std::string& path) {
    // Adds a slash only when one is missing, so "/out" and "/out/" both give "/out/"; an empty
    // path gives "/".
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

}  // namespace

bool IsSingleFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string ExportExtension(int saveFileType) {
    switch (saveFileType) {
        case kExportTiff:
            return ".tif";
        case kExportJpeg:
            return ".jpg";
        default:
            return ".pdf";
    }
}

bool ExportsPageFiles(int saveFileType, bool isPageFile) {
    return isPageFile || saveFileType == kExportJpeg;
}

bool SubFolderWanted(const std::string& subFolderType) {
    const char* text = subFolderType.c_str();
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // strtod skips leading blanks, and text after the number is not checked. So "1", " 1", "1.0"
    // and "1e0" are accepted, while "", "yes" and "2" are not.
    return end != text && value == 1.0;
}

std::string ExportDocumentFolder(const std::string& savePath, const std::string& newDocumentId,
                                 const std::string& subFolderType, bool isPageFile,
                                 int saveFileType) {
    const std::string base = WithSlash(savePath);
    // Example: "/out", "D7", "0", not per page, TIFF gives "/out/"; the same with JPEG gives
    // "/out/D7/".
    if (SubFolderWanted(subFolderType) || ExportsPageFiles(saveFileType, isPageFile)) {
        return base + newDocumentId + "/";
    }
    return base;
}

std::string ExportPageFileName(int page) {
    std::string digits = std::to_string(page);
    // Pads to three digits: 7 becomes "007" and 42 becomes "042"; 1234 stays "1234".
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

std::vector<std::string> ExportTargetPaths(const std::string& savePath,
                                           const std::string& newDocumentId,
                                           const std::string& subFolderType, bool isPageFile,
                                           int saveFileType, int pageCount) {
    const std::string folder =
        ExportDocumentFolder(savePath, newDocumentId, subFolderType, isPageFile, saveFileType);
    const std::string ext = ExportExtension(saveFileType);
    // A single multi-page file named after the document, such as "/out/D7.pdf"; pageCount is not
    // used on this path.
    if (!ExportsPageFiles(saveFileType, isPageFile)) return {folder + newDocumentId + ext};
    std::vector<std::string> paths;
    // Pages count from 1; a pageCount of 0 gives an empty list.
    for (int page = 1; page <= pageCount; ++page) {
        paths.push_back(folder + ExportPageFileName(page) + ext);
    }
    return paths;
}

}  // namespace quire
