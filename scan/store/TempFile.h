#pragma once
// Temporary files beside a target.
//
// A temporary file is named "<target>.~tmp<pid>.<six random characters>",
// followed by ".tif" where the work needs a file of that kind, created
// exclusively and held under an exclusive lock while open, so that no two
// calls or processes ever share one. What a killed run leaves behind is
// removed by the next temporary file made beside the same target, but only
// when its process is gone and nobody holds its lock.

#include <filesystem>
#include <string>

namespace quire {

class TempFile {
  public:
    // `suffix`: "" or ".tif", the endings the sweep knows.
    // `sweep`: first remove what killed runs left beside the target.
    // Throws std::system_error when the file cannot be created.
    explicit TempFile(const std::filesystem::path& target, const std::string& suffix = "",
                      bool sweep = true);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Closes the descriptor, false when the close reports a failed write.
    // The lock goes; the file stays until destruction, still known as this
    // live process's by its name.
    bool Close();
    // The file is no longer ours to remove (it was renamed away).
    void Release() { owned_ = false; }
    // Renames the file over `target` and releases it; throws
    // std::system_error.
    void RenameOver(const std::filesystem::path& target);

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool owned_ = true;
};

// Removes the temporary files of `target` left by processes that are gone.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);

}  // namespace quire
