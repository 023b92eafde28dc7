#include "barcode/WriteBarcodeLog.h"

#include <time.h>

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

}  // namespace

void RollLogFile(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size <= kBarcodeLogLimit) return;
    for (int n = 1; n < 1000000; ++n) {
        std::string target = path + "." + std::to_string(n);
        if (fs::exists(target, ec)) continue;
        fs::rename(path, target, ec);
        return;
    }
}

void WriteBarcodeLog(const std::string& message) {
    const std::string path = (quire::LibraryFolder() / "Log" / "Quire.log").string();
    if (fs::exists(path)) RollLogFile(path);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (!out) throw std::runtime_error("cannot open the barcode log " + path);
    out << LocalTimeStamp() << "(GetTickCount:" << TickCount() << ")" << message << "\n\n";
    out.flush();
    if (!out) throw std::runtime_error("cannot write the barcode log " + path);
}
