#pragma once
// Where an exported document's files go. A document gets a folder of its own
// (export folder + new name + "/") when asked to, when it is written one file
// per page, and always for JPEG, whose files hold one page each; otherwise
// its one multi-page file lies in the export folder itself. Page files are
// named by their number with at least three digits: 001.tif ... 999.tif,
// 1000.tif.

#include <string>
#include <vector>

namespace quire {

inline constexpr int kExportTiff = 0;
inline constexpr int kExportJpeg = 1;
// Any other file kind is PDF.

// Whether `name` can stand as one file or folder name inside its folder:
// not empty, no "/" and no NUL, not "." or "..".
bool IsSingleFileName(const std::string& name);

// ".tif", ".jpg" or ".pdf".
std::string ExportExtension(int saveFileType);

// JPEG is written one file per page whatever was asked.
bool ExportsPageFiles(int saveFileType, bool isPageFile);

// Whether the sub-folder setting text reads as the number 1 ("1", " 1", "1.0").
bool SubFolderWanted(const std::string& subFolderType);

// The folder the document's files go into, ending in "/".
std::string ExportDocumentFolder(const std::string& savePath, const std::string& newDocumentId,
                                 const std::string& subFolderType, bool isPageFile,
                                 int saveFileType);

// "001" for 1, "1000" for 1000.
std::string ExportPageFileName(int page);

// Every file an export of a document with `pageCount` pages writes, in
// writing order.
std::vector<std::string> ExportTargetPaths(const std::string& savePath,
                                           const std::string& newDocumentId,
                                           const std::string& subFolderType, bool isPageFile,
                                           int saveFileType, int pageCount);

}  // namespace quire
