#pragma once
// Temporary files beside a target.
//
// A temporary file is named "<target>.~tmp<pid>.<six random characters>",
// followed by ".tif" where the work needs a file of that kind, created
// exclusively and held under an exclusive lock while open, so that no two
// calls or processes ever share one. What a killed run leaves behind is
// removed by the next temporary file made beside the same target, but only
// when its process is gone and nobody holds its lock.
//
// A scanned page waiting to be committed to its document lives in a file of
// its own kind, "<target>.~scan<pid>.<six characters>[.<placement>].tif",
// numbered in the order the process made them; the placement (letters and
// digits) tells a recovery where in the document the page belongs. The sweep leaves such a file
// alone while it holds anything: it is a page the scanner delivered, and only the batch's recovery
// (BatchRecovery.h) may put it into its document or remove it.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quire {

class TempFile {
  public:
    // `suffix`: "" or ".tif", the endings the sweep knows.
    // `sweep`: first remove what killed runs left beside the target.
    // Throws std::system_error when the file cannot be created.
    explicit TempFile(const std::filesystem::path& target, const std::string& suffix = "",
                      bool sweep = true);
    // A file for one scanned page of `target`; see above. Throws
    // std::invalid_argument for a placement of other characters.
    static std::unique_ptr<TempFile> ForScannedPage(const std::filesystem::path& target,
                                                    const std::string& placement = "");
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
    TempFile() = default;
    std::filesystem::path path_;
    int fd_ = -1;
    bool owned_ = true;
};

// Removes the temporary files of `target` left by processes that are gone.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);

// What a file name in a document's folder is, as far as temporaries go.
struct TemporaryName {
    enum class Kind { None, Work, ScannedPage } kind = Kind::None;
    std::string target;  // the file it was made beside
    pid_t owner = 0;
    std::string placement;  // a scanned page's, empty when none was given
};
TemporaryName ParseTemporaryName(const std::string& name);

// Whether the process that made a temporary of that owner is gone.
bool OwnerIsGone(pid_t owner);

}  // namespace quire
