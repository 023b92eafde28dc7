/*
 * Scans the arguments once, fills the three options from either spelling, and shifts every other
 * argument down over the taken ones.
 */
#include "desk/StartOptions.h"

#include <string_view>

namespace desk {

StartOptions TakeStartOptions(int& argc, char** argv) {
    StartOptions options;
    const std::pair<std::string_view, std::string*> known[] = {
        {"--batch", &options.batch}, {"--document", &options.document}, {"--page", &options.page}};
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        bool taken = false;
        for (const auto& [name, value] : known) {
            // A bare name as the last argument has no value and is kept; a repeated option keeps
            // its last value.
            if (arg == name && i + 1 < argc) {
                *value = argv[++i];
                taken = true;
            } else if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                       arg[name.size()] == '=') {
                *value = std::string(arg.substr(name.size() + 1));
                taken = true;
            }
            if (taken) break;
        }
        if (!taken) argv[out++] = argv[i];
    }
    argc = out;
    // Writes the null terminator that main's argv carries, now at the shortened end.
    argv[argc] = nullptr;
    return options;
}

}  // namespace desk
