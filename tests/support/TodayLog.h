#pragma once
// The text of today's scan-library log under a test home.

#include <time.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace quire::test {

inline std::string TodayLog(const TempDir& home) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof day, "%Y%m%d", &local);
    return ReadFile(home / ("Log/" + std::string(day) + ".log"));
}

}  // namespace quire::test
