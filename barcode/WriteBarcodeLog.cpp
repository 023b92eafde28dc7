#include "barcode/WriteBarcodeLog.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "barcode/LibraryFolder.h"

namespace fs = std::filesystem;

namespace {

std::string LocalTimeStamp() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// Milliseconds since boot, wrapped to a signed 32-bit number like the
// tick counter the log has always shown.
std::int32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// Renames without replacing: 0, or the error (EEXIST when the target is
// taken). Filesystems without the no-replace rename get a link and unlink.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

void RollLogFile(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size <= kBarcodeLogLimit) return;
    for (int n = 1; n < 1000000; ++n) {
        const std::string target = path + "." + std::to_string(n);
        // Never over a rolled file: another process may have rolled to the
        // same number since we looked.
        if (RenameNoReplace(path, target) != EEXIST) return;
    }
}

void WriteBarcodeLog(const std::string& message) {
    const fs::path folder = quire::LibraryFolder() / "Log";
    const std::string path = (folder / "Quire.log").string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::exists(path)) RollLogFile(path);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (!out) throw std::runtime_error("cannot open the barcode log " + path);
    out << LocalTimeStamp() << "(GetTickCount:" << TickCount() << ")" << message << "\n\n";
    out.flush();
    if (!out) throw std::runtime_error("cannot write the barcode log " + path);
}
