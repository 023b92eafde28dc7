#pragma once
// What every fuzz target shares: a folder of its own for the files it
// writes, the input cut into pieces, and a loud stop when a property that
// must hold does not.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quire::fuzz {

// A folder made for this process alone (mkdtemp), removed at exit. It is
// also the library folder, so configuration files are read from it; a file
// named "Log" in it keeps the logs from growing over millions of runs.
const std::filesystem::path& FuzzFolder();

// Replaces `path` with the bytes.
void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

// The input cut at every `separator`.
std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, char separator);

// Prints the broken property and aborts, so the fuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

}  // namespace quire::fuzz
