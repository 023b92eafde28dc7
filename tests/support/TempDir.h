#pragma once
// A fresh folder under the system temporary folder, removed with the object.
// Also the usual test home: it points the libraries' folder at itself.

#include <filesystem>
#include <string>

namespace quire::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// A temporary home folder made the libraries' folder for the test's life.
class TempHome : public TempDir {
  public:
    TempHome();
    ~TempHome();
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace quire::test
