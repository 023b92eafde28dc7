#pragma once
// A batch folder in a temporary home, made the document root, with a
// scripted host and helpers to look at what the operations wrote.

#include <filesystem>
#include <set>
#include <string>

#include "scan/store/DocumentRoot.h"
#include "support/ScriptedHost.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

namespace quire::test {

class BatchFolder {
  public:
    BatchFolder() : batch_(home_.path() / "Batchs" / "B") {
        std::filesystem::create_directories(batch_);
        SetDocumentRoot(batch_.string());
    }
    ~BatchFolder() { SetDocumentRoot(""); }

    const std::filesystem::path& path() const { return batch_; }
    const TempHome& home() const { return home_; }
    ScriptedHost& host() { return host_; }
    std::filesystem::path Doc(const std::string& id) const { return batch_ / (id + ".tif"); }

    // Every file name in the batch folder.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(batch_)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    // Every file name anywhere under the home folder, relative to it, the
    // log folder left out.
    std::set<std::string> HomeFiles() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home_.path())) {
            const auto rel = std::filesystem::relative(e.path(), home_.path()).string();
            if (rel.rfind("Log", 0) != 0) names.insert(rel);
        }
        return names;
    }
    std::string Log() const;

  private:
    TempHome home_;
    std::filesystem::path batch_;
    ScriptedHost host_;
};

inline std::string BatchFolder::Log() const {
    std::string all;
    const auto folder = home_.path() / "Log";
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& e : std::filesystem::directory_iterator(folder)) all += ReadFile(e.path());
    return all;
}

}  // namespace quire::test
