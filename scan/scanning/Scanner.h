#pragma once
// The scanner: one current device, at most one open session, and the page
// the running scan delivered last. Everything that talks to the scanner goes
// through this class; the driver stays behind it (SANE here).
//
// The notions the scan sessions use map onto the device's options:
// resolution, the pixel type (an entry of the device's scan modes; a 1-bit
// "黑白" entry is offered through the bit depth when the device has no
// line-art mode), the feeder and duplex (the device's scan source) and the
// frame in inches (the scan area).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "barcode/DibHandle.h"
#include "scan/scanning/ScannerError.h"

struct Pix;

namespace quire {

struct ScannerDeviceInfo {
    std::string name;  // what Select and `quire scan --device` take ("test:0")
    std::string vendor;
    std::string model;
    std::string type;
};

enum class ScannerCapability { XResolution, YResolution, PixelType, Duplex, AutoFeed };

struct CapabilityInfo {
    bool supported = false;
    // The pixel type only: the display names of the accepted values, in the
    // device's order; a value set is a position in this list.
    std::vector<std::string> values;
};

// One device option, as the generic driver dialog shows it.
struct ScannerOption {
    enum class Kind { Bool, Int, Fixed, Text, Button, Group };
    int index = 0;
    std::string name;
    std::string title;
    std::string description;
    Kind kind = Kind::Text;
    std::string unit;  // "dpi", "mm", "%", "px", "µs", "bit" or empty
    bool active = true;
    bool settable = true;
    bool advanced = false;
    bool hasRange = false;
    double min = 0, max = 0, step = 0;
    std::vector<std::string> choices;  // a list constraint, as texts
};

struct ScanOutcome {
    int pages = 0;  // pages handed to the page callback
    // Why the scan stopped early; None when the source ran out normally
    // (one flatbed page, or the feeder emptied after at least one sheet).
    ScanErrorKind error = ScanErrorKind::None;
    std::string message;  // the error's text for the operator, empty on None
};

class Scanner {
  public:
    // Called once per page, before the next page is acquired; the page is
    // the current image (CurrentImage, SaveCurrentImage) during the call.
    using PageCallback = std::function<void(int pageNumber)>;
    // Shows the device's own settings before a scan; false cancels it.
    using DriverDialog = std::function<bool(Scanner&)>;

    Scanner();
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Every device the driver layer finds. Throws ScannerError.
    static std::vector<ScannerDeviceInfo> ListDevices();

    // The device later sessions open; empty means the first device found.
    // Its vendor and model (from the last device list, or as given) and its
    // serial (once a session opened it) are kept beside the name: a name can
    // change when the scanner is plugged into another port or the system
    // restarts, and a session whose name is gone then opens the device of
    // the same make (and serial, where known), logging
    // "Scanner-Reselect:<old> -> <new>".
    void SelectSource(const std::string& deviceName);
    // `serial`: where the backend reports one (a "serial-number" option).
    void SelectSource(const ScannerDeviceInfo& device, const std::string& serial = "");
    const std::string& SelectedSource() const;
    const ScannerDeviceInfo& SelectedDevice() const { return identity_; }
    const std::string& SelectedSerial() const { return serial_; }
    // Remembers the selection in `file` from now on (each choice, and what a
    // session learns of the device), and takes the one remembered there when
    // nothing is selected yet: the workstation finds its scanner again after
    // a restart.
    void RememberChoiceIn(const std::filesystem::path& file);

    // Opens the current device (a no-op when open). Throws ScannerError.
    void OpenSession();
    // Harmless without a session.
    void CloseSession();
    bool IsSessionOpen() const;
    // The product name of the open device: vendor and model.
    std::string SourceName() const;

    // When on, a scan first shows the driver dialog and the caller is
    // expected to set no capability.
    void SetShowUI(bool show) { showUI_ = show; }
    bool ShowUI() const { return showUI_; }
    // The dialog a scan with ShowUI shows; installed by the widget layer.
    // Without one, such a scan uses the device's settings as they are.
    static void SetDriverDialog(DriverDialog dialog);
    // Shows the installed dialog for `scanner`: false when the operator
    // cancelled, true when accepted or when none is installed. For callers
    // that scan on another thread and show the dialog on their own first.
    static bool RunDriverDialog(Scanner& scanner);

    // Sets one capability for the coming scan. Throws ScannerError when the
    // device refuses, a value outside its range included; the device then
    // keeps its own value (a refused duplex request leaves the feeder
    // feeding).
    void SetCapability(ScannerCapability capability, float value);
    CapabilityInfo QueryCapability(ScannerCapability capability);
    // The scan area, edges in inches from the top-left corner. A frame
    // without area, or reaching beyond the device's scan area by more than
    // a millimetre, is refused with ScannerError and the device keeps its
    // own frame whole.
    void SetFrame(float left, float top, float right, float bottom);

    // Scans until the source is empty (feeder) or after one page (flatbed),
    // calling `onPage` once per page. Ends cleanly on a jam, an empty feeder,
    // a vanished device or Cancel, keeping the pages already delivered.
    // Throws ScannerError only when no session is open.
    ScanOutcome StartScan(const PageCallback& onPage);
    // Stops the running scan after the page being read; callable from the
    // page callback or another thread.
    void Cancel();

    // The page being delivered (null outside a scan's page callback).
    const Pix* CurrentImage() const;
    // Writes the current page as a one-page TIFF (CCITT G4 for 1 bit,
    // lossless otherwise). Throws on failure.
    void SaveCurrentImage(const std::filesystem::path& path) const;
    // A bitmap handle of the current page, owned by the caller (DibFree);
    // 0 without one.
    DibHandle CurrentImageBitmap() const;

    // The device's own options, for the generic driver dialog. The session
    // must be open.
    std::vector<ScannerOption> Options() const;
    std::string OptionValue(int index) const;
    // Sets an option from text; returns true when the device changed its
    // option list or other values (the dialog then rebuilds). Throws
    // ScannerError.
    bool SetOptionValue(int index, const std::string& value);
    void PressOption(int index);

  private:
    struct Session;
    std::string ResolveSource();
    void SaveChoice();
    std::string selected_;
    ScannerDeviceInfo identity_;
    std::string serial_;
    std::filesystem::path choiceFile_;
    std::string savedChoice_;  // what choiceFile_ holds, as last written or read
    bool showUI_ = false;
    std::unique_ptr<Session> session_;
};

}  // namespace quire
