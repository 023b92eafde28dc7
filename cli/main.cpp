// quire: the workstation's document operations from the command line.

#include <malloc.h>

#include <charconv>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "scan/store/HomeFolder.h"

namespace quire::cli {

// A function-local static is built on its first call. So registrations that static initializers in
// other files run before main can append to it, whatever order those files are initialized in.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

// Names are not checked on append. main runs the first command whose name matches, so of two
// registrations with one name only the earlier runs.
CommandRegistration::CommandRegistration(Command command) {
    Commands().push_back(std::move(command));
}

// A leading '-' marks an unknown option. An empty argument is stored but leaves the file empty, so
// a later argument may still take its place.
void TakeFileArgument(const std::string& arg, std::string& file) {
    if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
    if (!file.empty()) throw UsageError("one file at a time");
    file = arg;
}

PageReportArguments ParsePageReportArguments(const std::vector<std::string>& args) {
    PageReportArguments parsed;
    // Options and the file may come in any order; a repeated --page keeps the last number.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg == "--json") {
            parsed.json = true;
        } else if (arg == "--page") {
            if (i + 1 == args.size()) throw UsageError("--page needs a page number");
            const std::string& text = args[++i];
            int page = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
            // The number must fill the whole text and be at least 1. "3x" stops early, "0" and
            // "-2" fall below 1, and a value too large for int sets an error.
            if (error != std::errc() || end != text.data() + text.size() || page < 1) {
                throw UsageError("--page needs a page number from 1, not '" + text + "'");
            }
            parsed.page = page;
        } else {
            TakeFileArgument(arg, parsed.file);
        }
    }
    if (parsed.file.empty()) throw UsageError("no file given");
    return parsed;
}

}  // namespace quire::cli

namespace {

using quire::cli::Commands;

void PrintHelp(std::ostream& out) {
    out << "Usage: quire [--home DIR] COMMAND [ARGS...]\n"
           "       quire --help | --version\n\n"
           "Document operations of the Folioria scanning workstation.\n\n"
           "Options:\n"
           "  --home DIR   use DIR as the home folder (batches, logs, settings)\n"
           "  --help       show this help; `quire COMMAND --help` shows a command's usage\n"
           "  --version    show the version\n";
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    if (!commands.empty()) out << "\nCommands:\n";
    for (const auto& c : commands) {
        // Names pad to ten columns: "scan" (4) gets six spaces, while a name of ten or more gets
        // one.
        out << "  " << c.name << std::string(c.name.size() < 10 ? 10 - c.name.size() : 1, ' ')
            << c.summary << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Pages pass through buffers of several megabytes, one after another.
    // Kept by the allocator instead of being handed back to the system on
    // every free, the next page reuses them rather than faulting in fresh
    // memory page by page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Blocks under 32 MiB come from the heap rather than their own mapping. Free memory at the top
    // of the heap is kept until 256 MiB pile up.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::optional<std::filesystem::path> home;
    try {
        home = quire::TakeHomeOption(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "quire: " << e.what() << "\n";
        return 2;
    }
    // Without a command the help goes to stderr as a usage failure (2); when asked for, it goes to
    // stdout with 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintHelp(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "quire (Folioria) " << QUIRE_VERSION << "\n";
        return 0;
    }
    const std::string name = argv[1];
    auto& commands = Commands();
    auto it = std::find_if(commands.begin(), commands.end(),
                           [&](const auto& c) { return c.name == name; });
    if (it == commands.end()) {
        std::cerr << "quire: unknown command '" << name << "'. See 'quire --help'.\n";
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // Only a first argument of --help or -h shows the usage; later ones reach the command's own
    // parsing.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << it->usage;
        return 0;
    }
    try {
        // The home folder is set up only for a command that runs, not for help, version or unknown
        // names. Exit codes are 2 for a usage error, printed with the command's usage, and 1 for
        // any other exception.
        quire::SetUpHomeFolder(home);
        return it->run(args, std::cout, std::cerr);
    } catch (const quire::cli::UsageError& e) {
        std::cerr << "quire " << name << ": " << e.what() << "\n" << it->usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "quire " << name << ": " << e.what() << "\n";
        return 1;
    }
}
