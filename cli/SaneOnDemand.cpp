// The SANE entry points of the command line, loading libsane on first use.
// libsane brings in some forty libraries of its own (USB, D-Bus, X11, ICU
// and more): linked in, every run of every command paid to load and
// relocate them. Only the scan and device commands call into it, so the
// program is linked without it (these definitions stand in for it) and the
// library is opened the first time a command reaches the scanner layer.

#include <dlfcn.h>
#include <sane/sane.h>

namespace {

constexpr const char* kLibrary = "libsane.so.1";

void* Library() {
    static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// The library's function of that name, or nullptr when it cannot be loaded.
template <class Function>
Function* Find(const char* name) {
    void* library = Library();
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

}  // namespace

extern "C" {

// Without the library no device opens: the scanner layer reports the status
// as it reports any driver failure.
SANE_Status sane_init(SANE_Int* version_code, SANE_Auth_Callback authorize) {
    static auto* const f = Find<decltype(sane_init)>("sane_init");
    return f ? f(version_code, authorize) : SANE_STATUS_IO_ERROR;
}

SANE_Status sane_get_devices(const SANE_Device*** device_list, SANE_Bool local_only) {
    static auto* const f = Find<decltype(sane_get_devices)>("sane_get_devices");
    return f ? f(device_list, local_only) : SANE_STATUS_IO_ERROR;
}

SANE_Status sane_open(SANE_String_Const devicename, SANE_Handle* handle) {
    static auto* const f = Find<decltype(sane_open)>("sane_open");
    return f ? f(devicename, handle) : SANE_STATUS_IO_ERROR;
}

void sane_close(SANE_Handle handle) {
    static auto* const f = Find<decltype(sane_close)>("sane_close");
    if (f) f(handle);
}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    static auto* const f = Find<decltype(sane_get_option_descriptor)>("sane_get_option_descriptor");
    return f ? f(handle, option) : nullptr;
}

SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                void* value, SANE_Int* info) {
    static auto* const f = Find<decltype(sane_control_option)>("sane_control_option");
    return f ? f(handle, option, action, value, info) : SANE_STATUS_IO_ERROR;
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
    static auto* const f = Find<decltype(sane_get_parameters)>("sane_get_parameters");
    return f ? f(handle, params) : SANE_STATUS_IO_ERROR;
}

SANE_Status sane_start(SANE_Handle handle) {
    static auto* const f = Find<decltype(sane_start)>("sane_start");
    return f ? f(handle) : SANE_STATUS_IO_ERROR;
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length) {
    static auto* const f = Find<decltype(sane_read)>("sane_read");
    return f ? f(handle, data, max_length, length) : SANE_STATUS_IO_ERROR;
}

void sane_cancel(SANE_Handle handle) {
    static auto* const f = Find<decltype(sane_cancel)>("sane_cancel");
    if (f) f(handle);
}

SANE_Status sane_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
    static auto* const f = Find<decltype(sane_set_io_mode)>("sane_set_io_mode");
    return f ? f(handle, non_blocking) : SANE_STATUS_IO_ERROR;
}

SANE_Status sane_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    static auto* const f = Find<decltype(sane_get_select_fd)>("sane_get_select_fd");
    return f ? f(handle, fd) : SANE_STATUS_IO_ERROR;
}

SANE_String_Const sane_strstatus(SANE_Status status) {
    static auto* const f = Find<decltype(sane_strstatus)>("sane_strstatus");
    return f ? f(status) : "the scanner library libsane.so.1 cannot be loaded";
}

}  // extern "C"
