#pragma once
// A work file of our own beside another file: created exclusively under a
// name no other call or process uses (the other file's name, ".~tmp", six
// random characters and an optional suffix) and removed with the object,
// however the work ends. Keep() hands the file over once it has been
// renamed into place.

#include <filesystem>
#include <string>

namespace quire::imaging {

class ScratchFile {
  public:
    // Throws ImagingError when the file cannot be created.
    explicit ScratchFile(const std::filesystem::path& beside, const std::string& suffix = "");
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& str() const { return name_; }
    // The file is no longer ours to remove.
    void Keep() { kept_ = true; }
    // Renames the file over `target` and keeps it; throws ImagingError.
    void RenameOver(const std::filesystem::path& target);

  private:
    std::filesystem::path path_;
    std::string name_;
    bool kept_ = false;
};

}  // namespace quire::imaging
