/*
 * Keeps one process-wide library folder behind a mutex, filling it on first read with the running
 * program's folder when nothing has set it.
 */
#include "barcode/LibraryFolder.h"

#include <mutex>
#include <system_error>

namespace quire {
namespace {

std::mutex gMutex;
std::filesystem::path gFolder;

std::filesystem::path RunningProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the working directory also fails, the path is empty and the next call tries again.
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace

void SetLibraryFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(gMutex);
    gFolder = folder;
}

std::filesystem::path LibraryFolder() {
    std::lock_guard lock(gMutex);
    // Setting an empty folder brings back this default on the next read.
    if (gFolder.empty()) gFolder = RunningProgramFolder();
    return gFolder;
}

}  // namespace quire
