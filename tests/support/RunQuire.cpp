#include "support/RunQuire.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "support/TempDir.h"

namespace quire::test {

std::vector<std::string> QuireResult::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

QuireResult RunQuire(const std::filesystem::path& home, const std::vector<std::string>& args,
                     const std::filesystem::path& scratch) {
    std::string command = std::string(QUIRE_BIN_DIR) + "/quire --home '" + home.string() + "'";
    for (const auto& a : args) command += " '" + a + "'";
    const std::filesystem::path errFile = scratch / "stderr";
    command += " 2>'" + errFile.string() + "'";
    QuireResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(errFile);
    return r;
}

}  // namespace quire::test
