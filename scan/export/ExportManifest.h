#pragma once
// What an export wrote, for the archive that receives it: manifest.csv and
// manifest.json beside the exported files list every file with its source
// document, pages, first page's pixel size and resolution, byte size and
// SHA-256, with the batch, the export settings and the time. A folder can
// later be checked against its manifest for missing, extra or changed files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/export/CommitRun.h"

namespace quire {

inline constexpr const char* kManifestCsv = "manifest.csv";
inline constexpr const char* kManifestJson = "manifest.json";

struct ManifestFile {
    std::string path;  // relative to the export folder, "/"-separated
    std::string document;
    int pages = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double xResolution = 0;  // 0: the page has none
    double yResolution = 0;
    std::uintmax_t bytes = 0;
    std::string sha256;  // lower-case hex
};

struct ExportManifest {
    std::string batch;
    std::string time;  // UTC, ISO 8601
    CommitOptions options;
    std::vector<ManifestFile> files;
};

// The SHA-256 of the file's bytes in lower-case hex. Throws
// std::runtime_error when the file cannot be read.
std::string FileSha256(const std::filesystem::path& file);

// Describes the files the export of the documents `ids` (from
// `batchFolder`) under `names` wrote into `targetFolder`. Throws
// std::runtime_error naming a file the export should have written and did
// not.
ExportManifest DescribeExport(const std::string& batchFolder, const std::vector<std::string>& ids,
                              const std::vector<std::string>& names, const CommitOptions& options,
                              const std::string& targetFolder);

// Writes manifest.csv and manifest.json into the folder, each replacing an
// earlier one whole.
void WriteManifest(const ExportManifest& manifest, const std::filesystem::path& folder);

// The files listed in the folder's manifest.csv. Throws std::runtime_error
// when there is none or it cannot be read.
std::vector<ManifestFile> ReadManifestFiles(const std::filesystem::path& folder);

struct ManifestCheck {
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    std::vector<std::string> changed;  // other size or checksum
    std::size_t verified = 0;
    bool ok() const { return missing.empty() && extra.empty() && changed.empty(); }
};

// Compares the folder with its manifest. Every regular file below it but
// the two manifest files themselves must be listed.
ManifestCheck VerifyExport(const std::filesystem::path& folder);

}  // namespace quire
