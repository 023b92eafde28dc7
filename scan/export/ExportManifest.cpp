/*
 * Describes, writes and checks the manifest of an export. DescribeExport walks each document's
 * source TIFF in the batch folder together with the files ExportTargetPaths gives for it. Page
 * size and resolution come from the source pages; byte count and SHA-256 come from the exported
 * files. WriteManifest turns that description into kManifestCsv and kManifestJson in the target
 * folder. ReadManifestFiles parses the CSV back, and VerifyExport compares it with the folder's
 * current contents, sorting files into missing, changed, verified and extra.
 */
#include "scan/export/ExportManifest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "scan/docops/ExportLayout.h"
#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/TiffFile.h"
#include "scan/imaging/mdlImageProcess.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

// Lets unique_ptr free the digest context on every exit, including the throws in FileSha256.
struct DigestDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Purely lexical, with no filesystem access. generic_string gives '/' separators on every
// platform, the form both the manifest and VerifyExport use.
std::string Relative(const fs::path& file, const fs::path& folder) {
    return file.lexically_relative(folder).generic_string();
}

// Gives the ISO 8601 UTC form with a trailing Z, to the second. gmtime_r is the POSIX reentrant
// call.
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// %g keeps six significant digits and drops trailing zeros: 300 prints as 300 and 299.99 as
// 299.99.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Quotes only a field holding a comma, quote, CR or LF, doubling any quote inside: a"b,c becomes
// "a""b,c".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The fields of one CSV record, starting at `at`; moves `at` past it.
std::vector<std::string> CsvRecord(const std::string& text, std::size_t& at) {
    // Starts with one empty field, so a blank line yields a single empty field. Inside quotes, a
    // doubled quote is one quote, and commas and line breaks are kept. Outside quotes, CR is
    // dropped and LF ends the record with `at` past it.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                fields.back() += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            ++at;
            break;
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

// Ten columns; ReadManifestFiles checks only the first and the ninth.
const char* const kCsvHeader =
    "path,document,pages,width,height,x_resolution,y_resolution,bytes,sha256,batch";

std::string FormatName(int saveFileType) { return ExportExtension(saveFileType).substr(1); }

}  // namespace

// Reads in 1 MiB chunks. The last short read sets failbit and ends the loop, but its gcount bytes
// are still hashed, and only badbit counts as a read failure. The digest is lowercase hex, two
// digits per byte, 64 characters for SHA-256.
std::string FileSha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0)
            EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &size);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

ExportManifest DescribeExport(const std::string& batchFolder, const std::vector<std::string>& ids,
                              const std::vector<std::string>& names, const CommitOptions& options,
                              const std::string& targetFolder) {
    ExportManifest m;
    // The batch name is the folder's last element with any trailing separator ignored:
    // "/x/Batchs/B1/" gives B1.
    fs::path batch = fs::path(batchFolder).lexically_normal();
    if (!batch.has_filename()) batch = batch.parent_path();
    m.batch = batch.filename().string();
    m.time = UtcNow();
    m.options = options;
    const fs::path target = fs::path(targetFolder).lexically_normal();
    ImageInstance first, second;
    // Stops at the shorter of ids and names.
    for (std::size_t k = 0; k < ids.size() && k < names.size(); ++k) {
        const fs::path source = batch / (ids[k] + ".tif");
        // The source is <id>.tif in the batch folder. Its page count decides the target paths and,
        // when files are not per page, the pages column.
        const int pages = mdlImageProcess::TifPagesCount(first, second, source.string());
        const bool perPage = ExportsPageFiles(options.SaveFileType, options.IsPageFile);
        const auto paths = ExportTargetPaths(targetFolder, names[k], options.SubFolderType,
                                             options.IsPageFile, options.SaveFileType, pages);
        imaging::Tiff tiff = imaging::Tiff::Open(source, "r");
        for (std::size_t i = 0; i < paths.size(); ++i) {
            ManifestFile f;
            const fs::path file(paths[i]);
            f.path = Relative(file, target);
            f.document = ids[k];
            f.pages = perPage ? 1 : pages;
            // A per-page file is described by source page i+1 and a multi-page file by page 1.
            // Width, height and resolution therefore come from the source page, not from the
            // exported file.
            const imaging::EncodedPage page =
                imaging::LocateEncodedPage(tiff, perPage ? static_cast<int>(i) + 1 : 1);
            f.width = page.width;
            f.height = page.height;
            // Centimetre units are converted to per inch and rounded to hundredths: 118.11 per cm
            // gives 299.9994, then 300.
            const double perUnit = page.resolutionUnit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            f.xResolution = std::round(page.xResolution * perUnit * 100) / 100;
            f.yResolution = std::round(page.yResolution * perUnit * 100) / 100;
            std::error_code ec;
            f.bytes = fs::file_size(file, ec);
            // A listed path that is not on disk throws, which fails the run in CommitDocument.
            if (ec) throw std::runtime_error("the exported file is missing: " + file.string());
            f.sha256 = FileSha256(file);
            m.files.push_back(std::move(f));
        }
    }
    return m;
}

void WriteManifest(const ExportManifest& m, const fs::path& folder) {
    std::ostringstream csv;
    // Lines end in CRLF, and the batch name is repeated in every row.
    csv << kCsvHeader << "\r\n";
    for (const auto& f : m.files) {
        csv << CsvField(f.path) << ',' << CsvField(f.document) << ',' << f.pages << ',' << f.width
            << ',' << f.height << ',' << Number(f.xResolution) << ',' << Number(f.yResolution)
            << ',' << f.bytes << ',' << f.sha256 << ',' << CsvField(m.batch) << "\r\n";
    }
    const CommitOptions& o = m.options;
    std::ostringstream json;
    // "compressed" is true for CompressionType 0.
    json << "{\n  \"batch\": " << JsonString(m.batch) << ",\n  \"time\": " << JsonString(m.time)
         << ",\n  \"settings\": {\"format\": " << JsonString(FormatName(o.SaveFileType))
         << ", \"per_page\": " << (o.IsPageFile ? "true" : "false")
         << ", \"compressed\": " << (o.CompressionType == 0 ? "true" : "false")
         << ", \"compression_ratio\": " << o.CompressionRatios
         << ", \"subfolders\": " << (SubFolderWanted(o.SubFolderType) ? "true" : "false")
         << "},\n  \"files\": [";
    for (std::size_t i = 0; i < m.files.size(); ++i) {
        const auto& f = m.files[i];
        json << (i ? ",\n" : "\n") << "    {\"path\": " << JsonString(f.path)
             << ", \"document\": " << JsonString(f.document) << ", \"pages\": " << f.pages
             << ", \"width\": " << f.width << ", \"height\": " << f.height
             << ", \"x_resolution\": " << Number(f.xResolution)
             << ", \"y_resolution\": " << Number(f.yResolution) << ", \"bytes\": " << f.bytes
             << ", \"sha256\": " << JsonString(f.sha256) << "}";
    }
    // An empty list closes as "files": [] on the same line.
    json << (m.files.empty() ? "]\n}\n" : "\n  ]\n}\n");
    const std::string c = csv.str(), j = json.str();
    // The CSV is replaced first, then the JSON, each file on its own.
    imaging::WriteFileAtomically(folder / kManifestCsv, c.data(), c.size());
    imaging::WriteFileAtomically(folder / kManifestJson, j.data(), j.size());
}

std::vector<ManifestFile> ReadManifestFiles(const fs::path& folder) {
    const fs::path file = folder / kManifestCsv;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("no manifest in " + folder.string() + " (" + kManifestCsv + ")");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    const auto header = CsvRecord(text, at);
    // The header needs at least nine fields, with path first and sha256 ninth.
    if (header.size() < 9 || header[0] != "path" || header[8] != "sha256")
        throw std::runtime_error(file.string() + " is no export manifest");
    std::vector<ManifestFile> files;
    while (at < text.size()) {
        const auto r = CsvRecord(text, at);
        // Blank lines are skipped.
        if (r.size() == 1 && r[0].empty()) continue;
        if (r.size() < 9) throw std::runtime_error(file.string() + " has a short line");
        // Only path, document, pages, bytes and sha256 are read back; the other fields keep their
        // defaults.
        ManifestFile f;
        f.path = r[0];
        f.document = r[1];
        try {
            f.pages = std::stoi(r[2]);
            f.bytes = std::stoull(r[7]);
        } catch (const std::logic_error&) {
            throw std::runtime_error(file.string() + " has a damaged line: " + r[0]);
        }
        f.sha256 = r[8];
        files.push_back(std::move(f));
    }
    return files;
}

ManifestCheck VerifyExport(const fs::path& folder) {
    ManifestCheck check;
    std::set<std::string> listed;
    for (const auto& f : ReadManifestFiles(folder)) {
        listed.insert(f.path);
        const fs::path file = folder / f.path;
        std::error_code ec;
        // is_regular_file follows links, and an error reads as missing.
        if (!fs::is_regular_file(file, ec)) {
            check.missing.push_back(f.path);
        } else if (fs::file_size(file, ec) != f.bytes || FileSha256(file) != f.sha256) {
            check.changed.push_back(f.path);
        } else {
            ++check.verified;
        }
    }
    // The walk does not enter linked folders and throws on an entry it cannot read. Links of any
    // kind count as files here, as do regular files.
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file() && !it->is_symlink()) continue;
        const std::string path = Relative(it->path(), folder);
        if (path == kManifestCsv || path == kManifestJson) continue;
        // Paths are compared in the same relative '/' form the manifest was written with.
        if (!listed.count(path)) check.extra.push_back(path);
    }
    // Only the extras are sorted; missing and changed keep the manifest's order.
    std::sort(check.extra.begin(), check.extra.end());
    return check;
}

}  // namespace quire
