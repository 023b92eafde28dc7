/*
 * Loads plugin libraries lazily and returns their entry points. PluginFolder finds, once, the
 * folder of the file that holds this code. PluginEntry opens each library from that folder on its
 * first request, caches the handle per name under gMutex, and looks the symbol up on every call.
 */
#include "barcode/PluginLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace quire {
namespace {

std::mutex gMutex;

// The folder of the file (this library, or the program it was linked into)
// that holds this code.
std::string OwnFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname) return {};
    const std::string file = info.dli_fname;
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

std::string PluginFolder() {
    static const std::string folder = OwnFolder();
    return folder;
}

void* PluginEntry(const std::string& library, const char* symbol) {
    std::lock_guard lock(gMutex);
    static std::map<std::string, void*> opened;
    // operator[] adds a null handle for a new name. A failed dlopen leaves it null, so a later
    // call tries to load the library again.
    void*& handle = opened[library];
    if (!handle) {
        const std::string folder = PluginFolder();
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + library;
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            throw std::runtime_error("the library " + library + " cannot be loaded from " +
                                     (folder.empty() ? std::string(".") : folder) + ": " +
                                     (reason ? reason : "unknown reason"));
        }
    }
    ::dlerror();
    // The dlerror call just above clears any old message, so a null result here reports dlsym's
    // own reason.
    void* entry = ::dlsym(handle, symbol);
    if (!entry) {
        const char* reason = ::dlerror();
        throw std::runtime_error("the library " + library + " has no entry point " + symbol + ": " +
                                 (reason ? reason : "unknown reason"));
    }
    return entry;
}

}  // namespace quire
