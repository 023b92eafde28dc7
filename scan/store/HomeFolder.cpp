/*
 * Decides where the program keeps its writable data, then creates that folder and checks it is
 * writable. It fills the folder from the program folder's manifest and passes it to
 * SetLibraryFolder. SetUpHomeFolder tries an override first, then the program folder, then a
 * per-user data folder. It seeds only a folder other than the program folder.
 */
#include "scan/store/HomeFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "barcode/LibraryFolder.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/TempFile.h"

namespace fs = std::filesystem;

namespace quire {

fs::path ProgramFolder() {
    std::error_code ec;
    // Without /proc, or when the link cannot be read, the current working folder is used instead.
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

void SeedHomeFolder(const fs::path& programFolder, const fs::path& home) {
    // A missing manifest yields no lines, so nothing is seeded.
    std::ifstream manifest(programFolder / kShippedManifest);
    std::string relative;
    std::error_code ec;
    while (std::getline(manifest, relative)) {
        if (relative.empty()) continue;
        const fs::path target = home / relative;
        if (fs::exists(target, ec)) continue;
        fs::create_directories(target.parent_path(), ec);
        // Copied whole beside the target first and then linked to its name,
        // which fails when another process seeded it meanwhile: no program
        // ever reads a half-copied file, and none is replaced.
        try {
            // The temporary is made beside the target, so the hard link stays on one file system.
            // Constructing it also sweeps what dead processes left beside that target. Its
            // destructor removes the temporary name after the link is made.
            const TempFile temp(target);
            fs::copy_file(programFolder / relative, temp.path(),
                          fs::copy_options::overwrite_existing, ec);
            if (!ec) ::link(temp.path().c_str(), target.c_str());
        } catch (const std::exception&) {
            // A file that cannot be seeded is missing, as if it never shipped.
        }
    }
}

fs::path SetUpHomeFolder(const std::optional<fs::path>& override) {
    const fs::path program = ProgramFolder();
    fs::path home;
    if (override) {
        home = fs::absolute(*override);
    } else if (access(program.c_str(), W_OK) == 0) {
        home = program;
    } else {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        const char* userHome = std::getenv("HOME");
        if (dataHome && *dataHome) {
            home = fs::path(dataHome) / "Folioria";
        } else if (userHome && *userHome) {
            home = fs::path(userHome) / ".local/share/Folioria";
        } else {
            throw std::runtime_error(
                "no writable home folder: the program folder is read-only "
                "and HOME is not set");
        }
    }
    std::error_code ec;
    fs::create_directories(home, ec);
    if (!fs::is_directory(home) || access(home.c_str(), W_OK) != 0) {
        throw std::runtime_error("the home folder " + home.string() + " is not a writable folder");
    }
    // Comparing canonical forms stops a symlinked or relative route to the program folder from
    // being seeded into itself.
    home = fs::canonical(home);
    if (home != fs::weakly_canonical(program)) SeedHomeFolder(program, home);
    SetLibraryFolder(home);
    return home;
}

std::optional<fs::path> TakeHomeOption(int& argc, char** argv) {
    std::optional<fs::path> found;
    int out = 1;
    // A later option overrides an earlier one, and a bare --home with nothing after it stays in
    // argv. Example: prog --home /x a leaves argc 2 and argv prog, a, null.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            found = argv[++i];
        } else if (std::strncmp(argv[i], "--home=", 7) == 0) {
            found = argv[i] + 7;
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    argv[argc] = nullptr;
    return found;
}

}  // namespace quire
