/*
 * Reads two data.ini settings, the undo history bound and the blank-review switch, without writing
 * anything back; a file that cannot be read gives the defaults.
 */
#include "scan/export/PageHistorySetting.h"

#include "scan/docops/PageEditHistory.h"
#include "scan/export/IniFile.h"

namespace quire {

std::uintmax_t PageHistoryBound(const std::string& iniPath) {
    try {
        const auto value = IniFile(iniPath).Get(kPageHistorySection, kPageHistorySizeKey);
        // At most nine digits, so stoull cannot throw and the megabyte product fits: "500" gives
        // 524,288,000 bytes.
        if (!value || value->empty() || value->size() > 9 ||
            value->find_first_not_of("0123456789") != std::string::npos) {
            return kDefaultHistoryBytes;
        }
        return std::stoull(*value) * 1024 * 1024;
    } catch (const IniError&) {
        return kDefaultHistoryBytes;
    }
}

bool BlankReviewBeforeSplit(const std::string& iniPath) {
    try {
        const auto value = IniFile(iniPath).Get(kBlankReviewSection, kBlankReviewBeforeSplitKey);
        return value && *value == "1";
    } catch (const IniError&) {
        return false;
    }
}

}  // namespace quire
