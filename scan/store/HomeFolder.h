#pragma once
// The home folder: where batches, logs, data.ini and the configuration files
// live. It is the running program's folder when that folder is writable,
// otherwise ~/.local/share/Folioria; "--home DIR" overrides both. A home
// other than the program folder is seeded with the shipped data files it
// lacks.

#include <filesystem>
#include <optional>
#include <string>

namespace quire {

// Resolves the home folder, creates and seeds it, and makes it the
// libraries' folder. Throws std::runtime_error when no usable folder exists.
std::filesystem::path SetUpHomeFolder(const std::optional<std::filesystem::path>& override);

// Copies every shipped data file (listed in the program folder's manifest)
// that `home` does not have yet.
void SeedHomeFolder(const std::filesystem::path& programFolder, const std::filesystem::path& home);

// Picks "--home DIR" / "--home=DIR" out of an argument list; the remaining
// arguments are left in place. Returns nullopt when absent.
std::optional<std::filesystem::path> TakeHomeOption(int& argc, char** argv);

// The folder of the running executable.
std::filesystem::path ProgramFolder();

inline constexpr const char* kShippedManifest = "shipped-files.txt";

}  // namespace quire
