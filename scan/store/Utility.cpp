/*
 * Builds document identifiers from the local time and a process-wide counter guarded by a mutex.
 * The class member only forwards to the free function.
 */
#include "scan/store/Utility.h"

#include <time.h>

#include <cstdio>
#include <mutex>

namespace {
std::mutex gCounterMutex;
int gCounter = 0;
constexpr int kCounterLimit = 32767;
}  // namespace

namespace quire {

std::string CreateDocumentID() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    strftime(stamp, sizeof stamp, "%m%d%H%M%S", &local);
    int counter;
    {
        std::lock_guard lock(gCounterMutex);
        counter = gCounter;
        // The counter wraps after 32767, so the 32768th call gives 0 again. %03d pads to three
        // digits: 7 becomes "007", while 32767 stays "32767".
        gCounter = gCounter == kCounterLimit ? 0 : gCounter + 1;
    }
    char number[8];
    std::snprintf(number, sizeof number, "%03d", counter);
    return std::string("D") + stamp + number;
}

}  // namespace quire

std::string Utility::CreateDocumentID() const { return quire::CreateDocumentID(); }
