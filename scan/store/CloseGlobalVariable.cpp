/*
 * Releases the library's shared objects in a fixed order: the shared page helper first, then every
 * step registered through RegisterSharedObjectRelease in registration order, then the barcode
 * object. The registered steps live in a function-local list with its own mutex, both created on
 * first use. The list is never cleared, so each call runs every step again.
 */
#include "scan/store/CloseGlobalVariable.h"

#include <mutex>
#include <vector>

#include "scan/store/Guard.h"
#include "scan/store/PageHelper.h"
#include "scan/store/mdlBarcodeOCX.h"

namespace quire {
namespace {

std::mutex& ReleasesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::function<void()>>& Releases() {
    static std::vector<std::function<void()>> releases;
    return releases;
}

}  // namespace

void RegisterSharedObjectRelease(std::function<void()> release) {
    std::lock_guard lock(ReleasesMutex());
    Releases().push_back(std::move(release));
}

void CloseGlobalVariable() {
    Guarded("Error-", 0, [] {
        ReleaseSharedPageHelper();
        std::vector<std::function<void()>> releases;
        {
            std::lock_guard lock(ReleasesMutex());
            // The list is copied under the lock and run after the lock is dropped, so a release
            // step that itself calls RegisterSharedObjectRelease does not block on the same mutex.
            releases = Releases();
        }
        for (const auto& release : releases) release();
        mdlBarcodeOCX::ReleaseBarcodeObject();
        return 0;
    });
}

}  // namespace quire
