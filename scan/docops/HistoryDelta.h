#pragma once
// Older versions of a document kept as the bytes that differ from a
// neighbouring version: a zstd frame compressed against that version as its
// prefix, with long-distance matching and a window that spans both, so the
// pages an edit did not touch cost a few bytes each. The frame carries the
// content size and a checksum, and a restore checks both.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quire::history {

// A delta that does not give back the version it was made of (wrong base,
// damaged bytes).
class DeltaDamaged : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes `target` as a delta against `base` to the new file `out`. Returns
// the delta's size; 0 (nothing written) when it would not be smaller than
// `target` itself or the files are too large for one window.
std::uintmax_t WriteDelta(const std::string& base, const std::filesystem::path& target,
                          const std::filesystem::path& out);
// The bytes the delta `delta` makes from `base`, which must be `size` long.
std::string ApplyDelta(const std::string& base, const std::filesystem::path& delta,
                       std::uintmax_t size);
// Writes `bytes` to the new file `out`, flushed.
void WriteNewFile(const std::filesystem::path& out, const std::string& bytes);
std::string ReadWhole(const std::filesystem::path& path);

}  // namespace quire::history
