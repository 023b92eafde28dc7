// The scan profile loader on a fuzzed ScannerConfig.xml.

#include <set>

#include "fuzz/FuzzSupport.h"
#include "scan/scanning/ScannerSettingHelper.h"

// Writes the fuzzed bytes as the profile file and loads it through the settings helper. It fails
// when two loaded profiles share a scanner name, or when the by-name lookup cannot find a loaded
// profile again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = quire::fuzz::FuzzFolder() / "ScannerConfig.xml";
    quire::fuzz::WriteBytes(file, data, size);
    ScannerSettingHelper helper(file);
    std::set<std::string> names;
    for (const auto& setting : helper.ScannerSettings()) {
        if (!names.insert(setting.ScannerName).second) {
            quire::fuzz::Fail("two profiles named " + setting.ScannerName);
        }
        if (!helper.GetScannerSetting(setting.ScannerName)) {
            quire::fuzz::Fail("a loaded profile cannot be found by name");
        }
    }
    return 0;
}
