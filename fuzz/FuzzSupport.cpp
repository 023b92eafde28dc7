/*
 * Gives fuzz targets one private temporary folder per process, made on the first call to
 * FuzzFolder and removed at exit. It also gives them a way to write input bytes to a file, a way
 * to cut input into pieces, and an abort when a property breaks.
 */
#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "barcode/LibraryFolder.h"

namespace quire::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path MakeFolder() {
    // mkdtemp rewrites the XXXXXX in place, so the string is handed over as writable data and
    // afterwards holds the new folder's name.
    std::string pattern = (fs::temp_directory_path() / "quire-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a fuzz folder");
    const fs::path folder = pattern;
    std::ofstream(folder / "Log").put('\n');
    SetLibraryFolder(folder);
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(FuzzFolder(), ignored);
}

}  // namespace

const fs::path& FuzzFolder() {
    // A function-local static is built only once. atexit is registered only after the folder
    // exists, so a failing mkdtemp throws and leaves nothing to remove.
    static const fs::path folder = [] {
        fs::path made = MakeFolder();
        std::atexit(RemoveFolder);
        return made;
    }();
    return folder;
}

void WriteBytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot write " + path.string());
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // write may take fewer bytes than asked, so the loop goes on with the rest. Zero or an
        // error counts as failure, and the descriptor is closed before Fail aborts.
        if (n <= 0) {
            ::close(fd);
            Fail("cannot write " + path.string());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, char separator) {
    // Starts with one empty piece, so empty input gives {""}. With ',' as separator, "a,,b" gives
    // "a", "", "b", and a trailing separator adds a final empty piece.
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<char>(data[i]) == separator) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(static_cast<char>(data[i]));
        }
    }
    return pieces;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace quire::fuzz
