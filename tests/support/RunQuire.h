#pragma once
// Runs the built `quire` command as a user would, with a given home folder,
// and collects its exit status and both output streams.

#include <filesystem>
#include <string>
#include <vector>

namespace quire::test {

struct QuireResult {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> Lines() const;  // `out`, line by line
};

// `scratch` holds the captured standard error while the command runs.
QuireResult RunQuire(const std::filesystem::path& home, const std::vector<std::string>& args,
                     const std::filesystem::path& scratch);

// Starts one `quire` per argument list at once, all in the same home, and
// waits for all of them. Each one's standard error goes through its own file
// in `scratch`.
std::vector<QuireResult> RunQuireTogether(const std::filesystem::path& home,
                                          const std::vector<std::vector<std::string>>& runs,
                                          const std::filesystem::path& scratch);

}  // namespace quire::test
