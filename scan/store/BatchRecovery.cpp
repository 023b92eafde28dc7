#include "scan/store/BatchRecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <tuple>

#include "scan/imaging/ImageInstance.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

constexpr const char* kDocumentExtension = ".tif";

struct PageFile {
    fs::file_time_type written;
    pid_t owner;
    std::string name;
};

// The waiting page files of gone processes beside `document`, in scan
// order: a process numbers its files, and of two processes the one that
// wrote first scanned first.
std::vector<fs::path> WaitingPages(const fs::path& document) {
    const fs::path folder = document.parent_path();
    const std::string target = document.filename().string();
    std::vector<PageFile> pages;
    std::map<pid_t, fs::file_time_type> firstWritten;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const TemporaryName parsed = ParseTemporaryName(name);
        if (parsed.kind != TemporaryName::Kind::ScannedPage || parsed.target != target ||
            !OwnerIsGone(parsed.owner))
            continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(it->path(), timeError);
        pages.push_back({written, parsed.owner, name});
        auto [at, added] = firstWritten.emplace(parsed.owner, written);
        if (!added && written < at->second) at->second = written;
    }
    std::sort(pages.begin(), pages.end(), [&](const PageFile& a, const PageFile& b) {
        return std::tie(firstWritten[a.owner], a.owner, a.name) <
               std::tie(firstWritten[b.owner], b.owner, b.name);
    });
    std::vector<fs::path> paths;
    for (const auto& page : pages) paths.push_back(folder / page.name);
    return paths;
}

// Removes `path` when it is a plain file nobody holds locked; `empty` asks
// for an empty file only.
bool RemoveUnheld(const fs::path& path, bool empty) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool removed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         (!empty || info.st_size == 0) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

bool HoldsNothing(const fs::path& path) {
    std::error_code ec;
    return !fs::exists(path, ec) || (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0);
}

// The page file becomes the document: copied whole beside it, then renamed
// over the empty reservation (or into the free name).
void StartDocumentWith(const fs::path& page, const fs::path& document) {
    TempFile first(document, kDocumentExtension);
    fs::copy_file(page, first.path(), fs::copy_options::overwrite_existing);
    first.RenameOver(document);
}

// Where a waiting page goes in a document of `count` pages: the place its
// scan gave it (TempFile::ForScannedPage), else the end. "i<S>n<N>": an
// insert scan that began in front of page S of a document of N pages, so
// every page the document gained since came before this one; "p<P>": in
// front of page P.
int RecoveryPosition(const std::string& placement, int count) {
    const auto number = [&](std::size_t from, std::size_t to, long long& out) {
        if (from >= to) return false;
        const char* first = placement.data() + from;
        const char* last = placement.data() + to;
        const auto [end, error] = std::from_chars(first, last, out);
        return error == std::errc() && end == last;
    };
    long long at = count + 1;
    long long start = 0, pages = 0, place = 0;
    const std::size_t n = placement.find('n');
    if (placement.starts_with('i') && n != std::string::npos && number(1, n, start) &&
        number(n + 1, placement.size(), pages)) {
        // Fewer pages than when the scan began: the place is gone.
        if (count >= pages) at = start + (count - pages);
    } else if (placement.starts_with('p') && number(1, placement.size(), place)) {
        at = place;
    }
    return at >= 1 && at <= count ? static_cast<int>(at) : count + 1;
}

// The recovered pages of a document as runs of pages, kept right as later
// pages go in before them.
void AddRecovered(std::vector<RecoveredPages>& runs, const std::string& document, int at,
                  int pages) {
    for (auto& run : runs)
        if (run.firstPage >= at) run.firstPage += pages;
    for (auto& run : runs) {
        if (run.firstPage + run.pages == at) {
            run.pages += pages;
            return;
        }
        if (run.firstPage == at + pages) {
            run.firstPage = at;
            run.pages += pages;
            return;
        }
    }
    runs.push_back({document, at, pages});
}

}  // namespace

void RecoveryReport::Add(const RecoveryReport& other) {
    recovered.insert(recovered.end(), other.recovered.begin(), other.recovered.end());
    removed += other.removed;
    failed.insert(failed.end(), other.failed.begin(), other.failed.end());
}

RecoveryReport RecoverDocument(const fs::path& document) {
    RecoveryReport report;
    std::vector<RecoveredPages> runs;
    ImageInstance image;
    for (const fs::path& page : WaitingPages(document)) {
        const int pages = image.PageCount(page.string());
        image.Release();
        if (pages < 1) {
            // Killed while the scanner's page was being written: nothing of
            // it can be read.
            report.removed += RemoveUnheld(page, false) ? 1 : 0;
            continue;
        }
        try {
            int at = 1;
            if (HoldsNothing(document)) {
                StartDocumentWith(page, document);
            } else {
                const int count = image.PageCount(document.string());
                image.Release();
                at =
                    RecoveryPosition(ParseTemporaryName(page.filename().string()).placement, count);
                if (count < 1 || !image.InsertPages(page.string(), document.string(), at))
                    throw std::runtime_error(image.ErrorDescription());
                image.Release();
            }
            AddRecovered(runs, document.filename().string(), at, pages);
            fs::remove(page);
        } catch (const std::exception& e) {
            image.Release();
            WriteLog("RecoverDocument-Err:" + page.string() + " " + e.what(), kScanTitle);
            report.failed.push_back(page.filename().string());
        }
    }
    std::sort(runs.begin(), runs.end(), [](const RecoveredPages& a, const RecoveredPages& b) {
        return a.firstPage < b.firstPage;
    });
    for (const RecoveredPages& recovered : runs) {
        WriteLog("RecoverDocument:" + document.string() + " " + std::to_string(recovered.pages) +
                     " pages from page " + std::to_string(recovered.firstPage),
                 kScanTitle);
        report.recovered.push_back(recovered);
    }
    report.removed += RemoveStaleTemporaries(document);
    return report;
}

RecoveryReport RecoverBatch(const fs::path& folder) {
    RecoveryReport report;
    std::set<std::string> withPages, withWork, empty;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const TemporaryName parsed = ParseTemporaryName(name);
        if (parsed.kind == TemporaryName::Kind::ScannedPage && OwnerIsGone(parsed.owner)) {
            withPages.insert(parsed.target);
        } else if (parsed.kind == TemporaryName::Kind::Work && OwnerIsGone(parsed.owner)) {
            withWork.insert(parsed.target);
        } else if (parsed.kind == TemporaryName::Kind::None && name.ends_with(kDocumentExtension) &&
                   HoldsNothing(it->path())) {
            empty.insert(name);
        }
    }
    for (const std::string& target : withPages) report.Add(RecoverDocument(folder / target));
    for (const std::string& target : withWork) {
        if (!withPages.count(target)) report.removed += RemoveStaleTemporaries(folder / target);
    }
    for (const std::string& name : empty) {
        // A reservation whose scan never delivered a page; a live scan holds
        // its own locked.
        // (Still empty after the recovery: its page files held nothing.)
        if (RemoveUnheld(folder / name, true)) ++report.removed;
    }
    return report;
}

std::string RecoveryMessage(const RecoveryReport& report) {
    std::string text;
    if (!report.recovered.empty()) {
        text = "程序上次中断时，扫描已收到的以下页已放回文档：";
        for (const auto& r : report.recovered) {
            text += "\n" + r.document + "：第 " + std::to_string(r.firstPage);
            if (r.pages > 1) text += "–" + std::to_string(r.firstPage + r.pages - 1);
            text += " 页";
        }
    }
    if (!report.failed.empty()) {
        if (!text.empty()) text += "\n";
        text += "以下扫描页未能放回文档，仍保留在文档包中：";
        for (const auto& name : report.failed) text += "\n" + name;
    }
    return text;
}

bool IsDocumentFile(const fs::directory_entry& entry) {
    std::error_code ec;
    const std::string name = entry.path().filename().string();
    return name.size() > 4 && name.ends_with(kDocumentExtension) && entry.is_regular_file(ec) &&
           ParseTemporaryName(name).kind == TemporaryName::Kind::None && entry.file_size(ec) > 0 &&
           !ec;
}

}  // namespace quire
