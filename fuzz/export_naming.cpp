// The export naming grammar and its checks on a fuzzed rule, format,
// document names and batch name. A naming the check accepts gives one name
// per document, all different, each a single file name.
//
// Input: records cut at '\n': byte 0 of the first picks the rule and the
// rest is the format; the last record is the batch name; the others are the
// documents' names.

#include <ctime>
#include <set>

#include "fuzz/FuzzSupport.h"
#include "scan/export/ExportNaming.h"

using quire::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto records = quire::fuzz::SplitInput(data, size, '\n');
    if (records.size() < 2) return 0;
    const int rule = records.front().empty() ? 0 : records.front()[0] % 3 - 1;
    const std::string format = records.front().empty() ? "" : records.front().substr(1);
    const std::string batch = records.back();
    const std::vector<std::string> names(records.begin() + 1, records.end() - 1);
    int tick = 0;
    const quire::NamingClock clock = [&] {
        std::tm when{};
        when.tm_year = 126;
        when.tm_mon = 11;
        when.tm_mday = 15 + tick % 2;
        when.tm_hour = tick++ % 24;
        return when;
    };
    const auto built = quire::MakeNewDocumentNames(rule, format, names, batch, clock);
    // A format without a bracket pair builds nothing; any other builds one
    // name per document.
    if (!built.empty() && built.size() != names.size()) {
        Fail("the names do not match the documents one for one");
    }
    const auto check = quire::CheckNaming(rule, format, names, batch, clock);
    if (!check.ok) {
        if (check.message.empty()) Fail("a refusal without a message");
        return 0;
    }
    if (check.names.size() != names.size()) Fail("an accepted naming misses documents");
    std::set<std::string> seen;
    for (const auto& name : check.names) {
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
            Fail("an accepted name is no file name: " + name);
        }
        if (!seen.insert(name).second) Fail("an accepted naming repeats " + name);
    }
    return 0;
}
