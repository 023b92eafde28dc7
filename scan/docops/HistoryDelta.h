#pragma once
// Older versions of a document kept as the bytes that differ from a
// neighbouring version: a zstd frame compressed against that version as its
// prefix, with long-distance matching and a window that spans both, so the
// pages an edit did not touch cost a few bytes each. The frame carries the
// content size and a checksum, and a restore checks both.

#include <cstddef>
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

// The bytes of one version in memory: a read-only mapping of its file, or
// memory of its own (large pages where the system gives them), never copied.
class Bytes {
  public:
    Bytes() = default;
    ~Bytes();
    Bytes(Bytes&& other) noexcept;
    Bytes& operator=(Bytes&& other) noexcept;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    static Bytes MapFile(const std::filesystem::path& path);
    static Bytes Allocate(std::size_t size);

    const char* data() const { return static_cast<const char*>(data_); }
    char* mutable_data() { return static_cast<char*>(data_); }
    std::size_t size() const { return size_; }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // bytes to unmap
};

// Writes `target` as a delta against `base` to the new file `out`. Returns
// the delta's size; 0 (nothing written) when it would not be smaller than
// `target` itself or the files are too large for one window.
std::uintmax_t WriteDelta(const Bytes& base, const std::filesystem::path& target,
                          const std::filesystem::path& out);
// The bytes the delta `delta` makes from `base`, which must be `size` long.
Bytes ApplyDelta(const Bytes& base, const std::filesystem::path& delta, std::uintmax_t size);
// Writes the bytes to the new file `out`, flushed.
void WriteNewFile(const std::filesystem::path& out, const char* data, std::size_t size);

}  // namespace quire::history
