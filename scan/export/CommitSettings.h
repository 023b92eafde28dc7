#pragma once
// The export settings kept in the home folder's data.ini, section "Commit":
// what the export wizard shows at start and what "直接导出" exports with.

#include <string>

namespace quire {

inline constexpr const char* kCommitSection = "Commit";

struct CommitSettings {
    int SaveFileType = 0;       // 0 TIFF, 1 JPEG, 2 PDF
    int SaveType = 0;           // 0 one file per page, 1 one multi-page file
    int CompressionType = 0;    // 0 compressed, 1 uncompressed
    int CompressionRatios = 0;  // 0, 1, 2: colour JPEG factor level
    int ReNameType = 0;         // 0 system rule, 1 user-defined format
    std::string ReNameFormat;   // the system rule's list text or the format
    int SubFolderType = 0;      // 0 none, 1 a folder per document
    std::string SavePath;       // target folder, ending in "/"
    bool IsDeleteBatch = false;
    bool IsCreateBatchName = false;
    // PDF only, kept under keys of their own that older files lack (and
    // that are written only once set): a text layer of the recognised text,
    // the archival form, the recognition languages.
    bool IsOCR = false;
    bool IsPDFA = false;
    std::string OCRLanguage = "chi_sim+eng";
};

// <home>/data.ini
std::string DataIniPath();

// Reads the ten keys. A missing or empty key counts as its default, which
// is written into the file when `writeDefaults` is set (a file that cannot
// be written keeps its keys, logged); a value that does not convert, or
// names no choice of its key, counts as the default. Throws IniError when
// the file cannot be read.
CommitSettings LoadCommitSettings(const std::string& iniPath, bool writeDefaults = true);

// Writes the ten keys in one save: all of them or, on a failure, none.
// Throws IniError.
void SaveCommitSettings(const std::string& iniPath, const CommitSettings& settings);

// The target folder shown when no path is saved: <home>/Commit/.
std::string DefaultCommitFolder();

// The home's batch root, <home>/Batchs: every batch is a folder directly
// under it.
std::string HomeBatchRoot();

// Appends "/" unless the path already ends in one.
std::string AddSlash(const std::string& path);

}  // namespace quire
