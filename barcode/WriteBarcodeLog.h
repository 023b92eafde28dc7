#pragma once
// The barcode library's log: <library folder>/Log/Quire.log, rolled to
// Quire.log.1, .2, ... once it grows past one mebibyte.

#include <cstdint>
#include <string>

inline constexpr std::uintmax_t kBarcodeLogLimit = 1048576;

// Appends one entry, creating the Log folder when it is missing. Unlike the
// scan library's writer it does not swallow its failures: a file that cannot
// be opened or written throws to the caller.
void WriteBarcodeLog(const std::string& message);

// Renames the file to the first free "<path>.<n>" when it is larger than the
// limit, never replacing a file of that name. Failures are ignored.
void RollLogFile(const std::string& path);
