#pragma once
// An open SANE device and typed access to its options by name. Internal to
// the scanner: nothing outside scan/scanning includes SANE.

#include <sane/sane.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scan/scanning/Scanner.h"

namespace quire::sane {

// Initialises the SANE library once per process and lists its devices.
std::vector<ScannerDeviceInfo> Devices();
// The device of that name in the process's last listing, if any. A listing
// may take seconds (network backends): a session on a device listed before
// opens without another one.
std::optional<ScannerDeviceInfo> ListedDevice(const std::string& name);

// Throws ScannerError for a status other than GOOD, with `what` as detail.
void Check(SANE_Status status, const std::string& what);

class Device {
  public:
    // Opens `name`, or the first device when it is empty.
    explicit Device(const std::string& name);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    SANE_Handle handle() const { return handle_; }
    const ScannerDeviceInfo& info() const { return info_; }

    // Index of the active option of that name, or nullopt.
    std::optional<int> Find(const std::string& name) const;
    const SANE_Option_Descriptor* Descriptor(int index) const;

    // A single numeric option (int or fixed), as a double.
    double GetNumber(int index) const;
    // The lowest and highest value a numeric option takes (its range, or
    // the ends of its list); nullopt when it is not bounded.
    std::optional<std::pair<double, double>> Range(int index) const;
    // Sets it to `value`, or to the nearest entry of a list; returns the
    // SANE info bits. A value outside the option's range or list is refused
    // with ScannerError (Unsupported) and the option keeps its value.
    int SetNumber(int index, double value);
    std::string GetText(int index) const;
    int SetText(int index, const std::string& value);
    bool GetBool(int index) const;
    int SetBool(int index, bool value);

    // The texts of a string-list option, in the device's order.
    std::vector<std::string> TextChoices(int index) const;
    // The values of a numeric word-list option.
    std::vector<double> NumberChoices(int index) const;

  private:
    SANE_Handle handle_ = nullptr;
    ScannerDeviceInfo info_;
};

}  // namespace quire::sane
