/*
 * Builds a per-process SANE configuration folder that lists the system's backends plus an optional
 * test device, and points SANE_CONFIG_DIR at it ahead of the original search path.
 * SaneConfigSearchPath turns a SANE_CONFIG_DIR value into folders, SystemSaneBackends reads
 * backend names from the first dll.conf and dll.d found there, and WriteMergedSaneConfig writes
 * those names into the new folder. UseSystemSaneConfig runs these steps once per process. It first
 * removes stale folders left by dead processes, and a static OwnFolder deletes the new folder at
 * normal exit. TestScannerHidden separately reads one INI key.
 */
#include "scan/scanning/SaneConfig.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>

#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

// Where SANE looks when SANE_CONFIG_DIR does not say otherwise.
const std::vector<fs::path> kDefaultSearchPath = {".", "/etc/sane.d"};

// Strips spaces, tabs and carriage returns from both ends; an all-blank line yields "" so callers
// can test emptiness. For example, " \tepson2\r" gives "epson2".
std::string Trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// Appends each backend named in `file`, one per line, with anything after '#' dropped and blank
// lines skipped. A name already in `backends` is not added again, so the order is first appearance
// across all files read. A file that cannot be opened adds nothing.
void AddBackendsOf(const fs::path& file, std::vector<std::string>& backends) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string name = Trimmed(line.substr(0, line.find('#')));
        if (!name.empty() && std::find(backends.begin(), backends.end(), name) == backends.end())
            backends.push_back(name);
    }
}

// Removes the process's folder when the process ends normally.
class OwnFolder {
  public:
    // Runs at static destruction, so only a normal exit removes the folder; errors go into `ec`
    // because a destructor must not throw. An empty path means no folder was made.
    ~OwnFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
};

}  // namespace

// Splits on ':' and keeps the non-empty pieces in order. For example, "/a::/b:" gives /a and /b,
// then "." and /etc/sane.d because the value ends in ':'. A null or empty value returns the
// defaults alone.
std::vector<fs::path> SaneConfigSearchPath(const char* configDir) {
    if (!configDir || !*configDir) return kDefaultSearchPath;
    std::vector<fs::path> path;
    const std::string value = configDir;
    size_t start = 0;
    // The `<=` lets the piece after the last ':' be taken; find's npos is clamped to size, and
    // start then becomes size+1, which ends the loop.
    while (start <= value.size()) {
        const size_t end = std::min(value.find(':', start), value.size());
        if (end > start) path.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    // value is non-empty here because the empty case returned early, so back() is defined.
    if (value.back() == ':')
        path.insert(path.end(), kDefaultSearchPath.begin(), kDefaultSearchPath.end());
    return path;
}

// Each loop stops at the first folder that has the file or folder, matching the first-match rule.
// Filesystem errors go into `ec` and simply count as absent, so a path with neither yields an
// empty list.
std::vector<std::string> SystemSaneBackends(const std::vector<fs::path>& searchPath) {
    std::vector<std::string> backends;
    std::error_code ec;
    for (const fs::path& dir : searchPath) {
        if (fs::is_regular_file(dir / "dll.conf", ec)) {
            AddBackendsOf(dir / "dll.conf", backends);
            break;
        }
    }
    for (const fs::path& dir : searchPath) {
        if (!fs::is_directory(dir / "dll.d", ec)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir / "dll.d", ec)) {
            const std::string name = entry.path().filename().string();
            // Hidden files and editor backups are not read by SANE either.
            if (name.empty() || name.front() == '.' || name.back() == '~') continue;
            files.push_back(entry.path());
        }
        // Files are read in name order, so the backend order does not depend on the order the
        // directory iterator returns.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) AddBackendsOf(file, backends);
        break;
    }
    return backends;
}

// Throws std::filesystem::filesystem_error if the folders cannot be made or test.conf cannot be
// copied, and runtime_error if dll.conf cannot be written; UseSystemSaneConfig catches both as
// std::exception.
void WriteMergedSaneConfig(const fs::path& folder, const std::vector<std::string>& backends,
                           const fs::path& shippedSane) {
    fs::create_directories(folder / "dll.d");
    std::ofstream conf(folder / "dll.conf", std::ios::trunc);
    conf << "# The system's backends, and the shipped test device unless hidden.\n";
    bool test = false;
    for (const std::string& name : backends) {
        conf << name << "\n";
        // Records whether "test" is already listed, so adding the shipped device never writes it
        // twice.
        test = test || name == "test";
    }
    if (!shippedSane.empty()) {
        if (!test) conf << "test\n";
        fs::copy_file(shippedSane / "test.conf", folder / "test.conf",
                      fs::copy_options::overwrite_existing);
    }
    conf.flush();
    // The stream's failure state covers every write above, so one check after the flush is enough.
    if (!conf) throw std::runtime_error("cannot write " + (folder / "dll.conf").string());
}

namespace {

// Folders of processes that were killed before they could remove their own.
void RemoveFoldersOfGoneProcesses(const fs::path& temp) {
    // Must match the name built in UseSystemSaneConfig: this prefix, the pid, '-', then mkdtemp's
    // six-character suffix.
    const std::string prefix = "folioria-sane-";
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        // Accepts only names whose remainder is digits up to the first dash. For example,
        // "folioria-sane-4312-ab12Cd" yields pid 4312, while a remainder with no dash, a leading
        // dash or a non-digit before the dash is skipped, so stol sees only digits.
        if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash)
            continue;
        const pid_t owner = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
        std::error_code removeError;
        // Removes only real directories, never symlinks, and only when OwnerIsGone(owner) holds;
        // removal failures are ignored.
        if (OwnerIsGone(owner) && it->is_directory(removeError) && !it->is_symlink(removeError))
            fs::remove_all(it->path(), removeError);
    }
}

}  // namespace

// call_once makes every later call a no-op whatever its arguments. `own` is a function-local
// static, so its destructor removes the folder when the process exits.
void UseSystemSaneConfig(const fs::path& shippedSane, bool offerTestDevice) {
    static std::once_flag once;
    static OwnFolder own;
    std::call_once(once, [&] {
        const char* given = getenv("SANE_CONFIG_DIR");
        const std::string original = given ? given : "";
        try {
            // The sweep runs before our own folder exists. temp_directory_path throws when no
            // temporary folder is available, which lands in the catch below.
            RemoveFoldersOfGoneProcesses(fs::temp_directory_path());
            std::string pattern = (fs::temp_directory_path() /
                                   ("folioria-sane-" + std::to_string(getpid()) + "-XXXXXX"))
                                      .string();
            // mkdtemp rewrites the trailing XXXXXX in place, so the modified `pattern` is the
            // folder's real name.
            if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
            own.path = pattern;
            WriteMergedSaneConfig(own.path, SystemSaneBackends(SaneConfigSearchPath(given)),
                                  offerTestDevice ? shippedSane : fs::path());
            // A value ending in ':' has SANE add its default folders after ours.
            const std::string dirs = own.path.string() + ":" + original;
            // When SANE_CONFIG_DIR was unset, `original` is empty and the value is "<folder>:", so
            // only SANE's defaults follow our folder.
            setenv("SANE_CONFIG_DIR", dirs.c_str(), 1);
        } catch (const std::exception& e) {
            // Without our folder the system's configuration still applies
            // as it stands; only the shipped test device is missing.
            WriteLog(std::string("UseSystemSaneConfig-Err:") + e.what(), ControlTag("Scanner"));
        }
    });
}

// Scans the file line by line and tracks whether the current header is [scanner], in any letter
// case. The first hidetestscanner key inside that section decides, and only a trimmed value of
// exactly "1" counts. Keys before any header are ignored, and a missing file, section or key gives
// false.
bool TestScannerHidden(const fs::path& home) {
    // Read here rather than through the export settings' INI class, which
    // lives in a library built on this one; names match in any letter case.
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::ifstream in(home / "data.ini");
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        const std::string text = Trimmed(line);
        if (!text.empty() && text.front() == '[') {
            inSection = lower(text) == "[scanner]";
        } else if (inSection) {
            const auto equals = text.find('=');
            if (equals != std::string::npos &&
                lower(Trimmed(text.substr(0, equals))) == "hidetestscanner")
                return Trimmed(text.substr(equals + 1)) == "1";
        }
    }
    return false;
}

}  // namespace quire
