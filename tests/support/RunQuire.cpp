/*
 * Runs the built quire binary through the shell with popen. Standard output comes back through the
 * pipe, and standard error goes to a file in the scratch folder. CommandLine builds the command;
 * Finish drains the pipe, waits for the process and reads the error file. RunQuireTogether starts
 * every process before finishing any, so they run at the same time.
 */
#include "support/RunQuire.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "support/TempDir.h"

namespace quire::test {

// Splits at each newline, and a final newline adds no empty line: "a\nb\n" gives {"a","b"}.
std::vector<std::string> QuireResult::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

namespace {

std::string CommandLine(const std::filesystem::path& home, const std::vector<std::string>& args,
                        const std::filesystem::path& errFile) {
    // Each argument is wrapped in single quotes so that spaces pass unchanged; standard error is
    // redirected because popen reads only standard output.
    std::string command = std::string(QUIRE_BIN_DIR) + "/quire --home '" + home.string() + "'";
    for (const auto& a : args) command += " '" + a + "'";
    return command + " 2>'" + errFile.string() + "'";
}

// Reads the rest of the command's output and its exit status.
QuireResult Finish(FILE* pipe, const std::filesystem::path& errFile) {
    QuireResult r;
    // A failed popen leaves the default result: status -1 and empty streams.
    if (!pipe) return r;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) r.out.append(buf, n);
    // pclose waits for the process, and the pipe was read to its end first so the child is not
    // left blocked writing.
    const int status = pclose(pipe);
    // A process killed by a signal reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The error file is read only after the process has ended, so it is complete.
    r.err = ReadFile(errFile);
    return r;
}

}  // namespace

QuireResult RunQuire(const std::filesystem::path& home, const std::vector<std::string>& args,
                     const std::filesystem::path& scratch) {
    const std::filesystem::path errFile = scratch / "stderr";
    return Finish(popen(CommandLine(home, args, errFile).c_str(), "r"), errFile);
}

std::vector<QuireResult> RunQuireTogether(const std::filesystem::path& home,
                                          const std::vector<std::vector<std::string>>& runs,
                                          const std::filesystem::path& scratch) {
    std::vector<FILE*> pipes;
    std::vector<std::filesystem::path> errFiles;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Each run gets its own numbered file, so concurrent runs do not overwrite each other's
        // standard error.
        errFiles.push_back(scratch / ("stderr" + std::to_string(i)));
        pipes.push_back(popen(CommandLine(home, runs[i], errFiles.back()).c_str(), "r"));
    }
    std::vector<QuireResult> results;
    for (std::size_t i = 0; i < runs.size(); ++i) results.push_back(Finish(pipes[i], errFiles[i]));
    return results;
}

}  // namespace quire::test
