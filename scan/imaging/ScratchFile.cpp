/*
 * Creates the work file with mkstemps, which keeps the suffix out of the six random characters,
 * then closes the descriptor and keeps only the name. The destructor deletes the file unless
 * RenameOver or Keep has set kept_.
 */
#include "scan/imaging/ScratchFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scan/imaging/ImagingError.h"

namespace quire::imaging {

ScratchFile::ScratchFile(const std::filesystem::path& beside, const std::string& suffix) {
    const std::string pattern = beside.string() + ".~tmpXXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        throw ImagingError(kImagWriteFailed, "cannot create a work file beside " + beside.string() +
                                                 ": " + std::strerror(errno));
    }
    // A file renamed into place gets the mode a new file gets, not
    // mkstemp's private one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    name_ = name.data();
    path_ = name_;
}

ScratchFile::~ScratchFile() {
    // A failed removal is ignored, as a destructor must not throw.
    if (!kept_) std::remove(name_.c_str());
}

void ScratchFile::RenameOver(const std::filesystem::path& target) {
    if (std::rename(name_.c_str(), target.c_str()) != 0) {
        throw ImagingError(kImagWriteFailed,
                           "cannot replace " + target.string() + ": " + std::strerror(errno));
    }
    kept_ = true;
}

}  // namespace quire::imaging
