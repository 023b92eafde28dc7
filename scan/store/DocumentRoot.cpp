/*
 * Holds the process-wide document root behind a mutex. GetDocumentRoot returns a copy taken under
 * the lock, so a reader never sees a half-assigned string.
 */
#include "scan/store/DocumentRoot.h"

#include <mutex>

namespace quire {
namespace {
std::mutex gMutex;
std::string gRoot;
}  // namespace

void SetDocumentRoot(const std::string& root) {
    std::lock_guard lock(gMutex);
    gRoot = root;
}

std::string GetDocumentRoot() {
    std::lock_guard lock(gMutex);
    return gRoot;
}

}  // namespace quire
