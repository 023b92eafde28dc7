// Preloaded into every test process of the sanitizer build (LD_PRELOAD,
// after the AddressSanitizer runtime). SANE's `test` backend, the device the
// scanner tests scan from, leaks its page buffers inside its own code, and
// sane_exit unloads it before the leak check runs, so the leaks would show
// with no module to name them by. Holding the backend loaded for good lets
// the leak check name libsane-test.so, which scripts/lsan-sane-test.supp
// suppresses, and nothing else.

#include <dlfcn.h>

namespace {

struct KeepSaneTestBackend {
    KeepSaneTestBackend() {
        // RTLD_LOCAL: its symbols stay out of the process's lookup scope, so
        // SANE's own loader still finds the backend as usual.
        dlopen(QUIRE_SANE_TEST_BACKEND, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
} keep;

}  // namespace
