#pragma once
// A temporary library folder for barcode tests, with its Log folder, and
// what the barcode log holds.

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace barcodetest {

class BarcodeHome : public quire::test::TempHome {
  public:
    BarcodeHome() { std::filesystem::create_directories(path() / "Log"); }

    // The messages of Log/Quire.log, without their time stamps.
    std::vector<std::string> LogMessages() const {
        const std::string text = quire::test::ReadFile(path() / "Log/Quire.log");
        std::vector<std::string> messages;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\n\n", start);
            if (end == std::string::npos) end = text.size();
            const std::string entry = text.substr(start, end - start);
            const size_t stamp = entry.find(')');
            messages.push_back(stamp == std::string::npos ? entry : entry.substr(stamp + 1));
            start = end + 2;
        }
        return messages;
    }

    void WriteConfig(const std::string& xml) const {
        quire::test::WriteFile(path() / "BarcodeConfig.xml", xml);
    }
};

// The library loads its settings once per thread: each case that needs a
// fresh load runs in a thread of its own.
template <class Body>
void InFreshThread(Body&& body) {
    std::thread worker(std::forward<Body>(body));
    worker.join();
}

}  // namespace barcodetest

#include "barcode/Barcode.h"
#include "barcode/DibHandle.h"

namespace barcodetest {

// Reads a record through a fresh handle, as the scan library hands pages
// over.
inline std::string Read(Barcode& service, DibRecord record, enmBarcodeEngine engine) {
    const DibHandle handle = DibCreate(std::move(record));
    std::string text = service.GetBarcodeResultForhDIB(handle, engine);
    DibFree(handle);
    return text;
}

inline const char* EngineName(enmBarcodeEngine engine) {
    return engine == enmBarcodeEngine::Ssxbc40 ? "ZXing" : "ZBar";
}

}  // namespace barcodetest

inline void PrintTo(enmBarcodeEngine engine, std::ostream* os) {
    *os << barcodetest::EngineName(engine);
}
