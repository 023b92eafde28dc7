#pragma once
// Sub-commands of `quire`. Each lives in its own file and registers itself
// with a static CommandRegistration, so adding one touches no other file.

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace quire::cli {

struct Command {
    std::string name;     // "info", "page", ...
    std::string summary;  // one line for `quire --help`
    std::string usage;    // full usage text for `quire NAME --help`
    // Arguments after the command name. Returns the exit status.
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>
        run;
};

// Thrown for a malformed command line: printed with the usage, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<Command>& Commands();

// For a command that reads one file: `arg`, which is none of the command's
// own options, becomes the file. An unknown option or a second file is a
// usage error.
void TakeFileArgument(const std::string& arg, std::string& file);

// FILE [--page N] [--json]: the arguments of the commands that report on
// every page of a document, or on one (page 0 = all).
struct PageReportArguments {
    std::string file;
    bool json = false;
    int page = 0;
};
PageReportArguments ParsePageReportArguments(const std::vector<std::string>& args);

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

}  // namespace quire::cli
