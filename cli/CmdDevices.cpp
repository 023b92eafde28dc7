// quire devices: the scanners SANE finds.

#include <ostream>

#include "cli/Command.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/scanning/Scanner.h"
#include "scan/store/HomeFolder.h"

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire devices [--demo-scanner]\n\n"
    "Lists the scanners SANE finds, one a line: device name, vendor and model,\n"
    "separated by tabs. The device name is what `quire scan --device` takes.\n"
    "The system's SANE configuration applies, and the SANE test device shipped\n"
    "with Folioria is offered beside its scanners unless data.ini hides it\n"
    "([Scanner] HideTestScanner=1).\n\n"
    "  --demo-scanner   offer the shipped test device even where data.ini hides it\n";

// Only --demo-scanner is accepted; any other argument is a usage error.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool demoScanner = false;
    for (const std::string& a : args) {
        if (a == "--demo-scanner")
            demoScanner = true;
        else
            throw UsageError("unknown argument " + a);
    }
    // Settles whether the shipped test device is offered before listing, with demoScanner
    // overriding data.ini's hiding.
    OfferShippedTestScanner(ProgramFolder(), demoScanner);
    const auto devices = Scanner::ListDevices();
    // An empty list is reported on err but still exits 0 with nothing on out.
    if (devices.empty()) err << "quire devices: " << ScanErrorText(ScanErrorKind::NoDevice) << "\n";
    // One line per device, in the order ListDevices returns them.
    for (const auto& d : devices) out << d.name << "\t" << d.vendor << "\t" << d.model << "\n";
    return 0;
}

CommandRegistration registration({"devices", "list the scanners", kUsage, Run});

}  // namespace
}  // namespace quire::cli
