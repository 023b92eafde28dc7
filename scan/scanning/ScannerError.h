#pragma once
// The few ways a scanner can fail, whatever the driver reports. Driver status
// codes collapse into these kinds, each with a text an operator understands.

#include <stdexcept>
#include <string>

namespace quire {

enum class ScanErrorKind {
    None,
    NoDevice,      // no scanner, or the chosen one cannot be opened
    Busy,          // another program holds the scanner
    NoPaper,       // the document feeder is empty
    PaperJam,      // paper stuck in the feeder
    CoverOpen,     // lid or feeder cover open
    Disconnected,  // the scanner stopped answering (unplugged, switched off)
    Unsupported,   // the scanner refuses a setting
    Cancelled,     // the scan was stopped on request
    Failed         // anything else the driver reports
};

// The operator's text for a kind ("扫描仪卡纸，请取出卡住的纸张。").
std::string ScanErrorText(ScanErrorKind kind);

// Maps a SANE_Status code to its kind; SANE_STATUS_GOOD and SANE_STATUS_EOF
// are no error.
ScanErrorKind ScanErrorFromSaneStatus(int saneStatus);

class ScannerError : public std::runtime_error {
  public:
    // The description is the kind's text, followed by `detail` in brackets
    // when given.
    ScannerError(ScanErrorKind kind, const std::string& detail = "");
    ScanErrorKind kind() const { return kind_; }

  private:
    ScanErrorKind kind_;
};

}  // namespace quire
