// The ZBar entry points of the second engine, loading libzbar on first use.
// libzbar brings in D-Bus, Video4Linux and X11 with their own dependencies;
// linked in, every program that loads the barcode library paid to load and
// relocate them, though the system reads with engine 0. The library is
// linked without libzbar (these definitions stand in for it) and opens it
// the first time the second engine reads a page.

#include <dlfcn.h>
#include <zbar.h>

namespace {

constexpr const char* kLibrary = "libzbar.so.0";

// The library's function of that name, or nullptr when it cannot be loaded.
template <class Function>
Function* Find(const char* name) {
    static void* const library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

}  // namespace

namespace zbar {
extern "C" {

// Without the library no scanner or image is made: the engine reports that
// it cannot create one.
zbar_image_scanner_t* zbar_image_scanner_create(void) {
    static auto* const f = Find<decltype(zbar_image_scanner_create)>("zbar_image_scanner_create");
    return f ? f() : nullptr;
}

void zbar_image_scanner_destroy(zbar_image_scanner_t* scanner) {
    static auto* const f = Find<decltype(zbar_image_scanner_destroy)>("zbar_image_scanner_destroy");
    if (f) f(scanner);
}

int zbar_image_scanner_set_config(zbar_image_scanner_t* scanner, zbar_symbol_type_t symbology,
                                  zbar_config_t config, int value) {
    static auto* const f =
        Find<decltype(zbar_image_scanner_set_config)>("zbar_image_scanner_set_config");
    return f ? f(scanner, symbology, config, value) : 1;
}

zbar_image_t* zbar_image_create(void) {
    static auto* const f = Find<decltype(zbar_image_create)>("zbar_image_create");
    return f ? f() : nullptr;
}

void zbar_image_destroy(zbar_image_t* image) {
    static auto* const f = Find<decltype(zbar_image_destroy)>("zbar_image_destroy");
    if (f) f(image);
}

void zbar_image_set_format(zbar_image_t* image, unsigned long format) {
    static auto* const f = Find<decltype(zbar_image_set_format)>("zbar_image_set_format");
    if (f) f(image, format);
}

void zbar_image_set_size(zbar_image_t* image, unsigned width, unsigned height) {
    static auto* const f = Find<decltype(zbar_image_set_size)>("zbar_image_set_size");
    if (f) f(image, width, height);
}

void zbar_image_set_data(zbar_image_t* image, const void* data, unsigned long data_byte_length,
                         zbar_image_cleanup_handler_t* cleanup_hndlr) {
    static auto* const f = Find<decltype(zbar_image_set_data)>("zbar_image_set_data");
    if (f) f(image, data, data_byte_length, cleanup_hndlr);
}

int zbar_scan_image(zbar_image_scanner_t* scanner, zbar_image_t* image) {
    static auto* const f = Find<decltype(zbar_scan_image)>("zbar_scan_image");
    return f ? f(scanner, image) : -1;
}

const zbar_symbol_t* zbar_image_first_symbol(const zbar_image_t* image) {
    static auto* const f = Find<decltype(zbar_image_first_symbol)>("zbar_image_first_symbol");
    return f ? f(image) : nullptr;
}

const char* zbar_symbol_get_data(const zbar_symbol_t* symbol) {
    static auto* const f = Find<decltype(zbar_symbol_get_data)>("zbar_symbol_get_data");
    return f ? f(symbol) : "";
}

unsigned int zbar_symbol_get_data_length(const zbar_symbol_t* symbol) {
    static auto* const f =
        Find<decltype(zbar_symbol_get_data_length)>("zbar_symbol_get_data_length");
    return f ? f(symbol) : 0;
}

}  // extern "C"
}  // namespace zbar
