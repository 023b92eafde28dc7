/*
 * Drives a SANE scanner for the scan workflow: remembers which device was chosen, reopens it under
 * a new name when it moves, and maps the app's capabilities (resolution, pixel type, feeder,
 * duplex, frame) onto SANE options. The private Session owns the open device, the feeder and
 * duplex flags, the cancel flag and the page just read. OpenSession must precede every other
 * device call, and those calls throw NoDevice without it. StartScan reads one flatbed page, or
 * feeder pages until the tray is empty, and hands each one to the callback while it is the current
 * image.
 */
#include "scan/scanning/Scanner.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "scan/scanning/SaneDevice.h"
#include "scan/scanning/SaneImage.h"
#include "scan/scanning/ScannerChoice.h"
#include "scan/store/WriteLog.h"

namespace quire {

namespace {

// How long a failed read waits before sane_cancel, so that a backend's reader has time to start
// up.
constexpr std::chrono::milliseconds kReaderSettleTime{200};

// Bytewise lowercase; the cast through unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Case-insensitive on the text side only, so part must already be lowercase, as every caller's is.
bool Contains(const std::string& text, const char* part) {
    return Lower(text).find(part) != std::string::npos;
}

// std::to_string always writes six decimals; trailing zeros and a bare point are trimmed. For
// example, 2.500000 gives "2.5" and 300.000000 gives "300".
std::string NumberText(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// A duplex source also counts as a feeder, so the flatbed test in ApplySource rejects it too.
bool IsFeederSource(const std::string& source) {
    return Contains(source, "adf") || Contains(source, "feeder") || Contains(source, "duplex");
}

bool IsDuplexSource(const std::string& source) { return Contains(source, "duplex"); }

bool IsLineartMode(const std::string& mode) {
    return Contains(mode, "lineart") || Contains(mode, "binary") || Contains(mode, "black");
}

bool IsGreyMode(const std::string& mode) {
    return Contains(mode, "gray") || Contains(mode, "grey");
}

// Maps the driver's mode name to the display text for lineart, grey or colour, and otherwise shows
// the driver's own name.
std::string DisplayName(const std::string& mode) {
    if (IsLineartMode(mode)) return "黑白";
    if (IsGreyMode(mode)) return "灰度";
    if (Contains(mode, "color") || Contains(mode, "colour")) return "彩色";
    return mode;
}

// One dialog for the whole process, shared by every Scanner and replaced by SetDriverDialog.
Scanner::DriverDialog& InstalledDriverDialog() {
    static Scanner::DriverDialog dialog;
    return dialog;
}

}  // namespace

struct Scanner::Session {
    explicit Session(const std::string& name) : device(name) {}

    // One pixel-type entry: the scan mode and the bit depth it needs (0:
    // leave the depth alone).
    struct PixelType {
        std::string display;
        std::string mode;
        int depth = 0;
    };

    // The list's order is the position that SetCapability(PixelType) takes and that
    // QueryCapability lists, so both must see the same device options. For example, modes {Color,
    // Gray} with depths {1, 8, 16} give [lineart/Gray/1, colour/Color/8, grey/Gray/8]. The device
    // has no lineart mode, so one is made from grey at one bit and put first.
    std::vector<PixelType> PixelTypes() const {
        std::vector<PixelType> types;
        auto modeIndex = device.Find(SANE_NAME_SCAN_MODE);
        // No mode option means no pixel types. This is also why SetCapability can dereference the
        // mode index once a position is in range.
        if (!modeIndex) return types;
        auto depthIndex = device.Find(SANE_NAME_BIT_DEPTH);
        std::vector<double> depths;
        if (depthIndex) depths = device.NumberChoices(*depthIndex);
        auto hasDepth = [&](double d) {
            return std::find(depths.begin(), depths.end(), d) != depths.end();
        };
        auto modes = device.TextChoices(*modeIndex);
        bool hasLineart = std::any_of(modes.begin(), modes.end(), IsLineartMode);
        auto grey = std::find_if(modes.begin(), modes.end(), IsGreyMode);
        if (!hasLineart && grey != modes.end() && hasDepth(1)) types.push_back({"黑白", *grey, 1});
        for (const auto& mode : modes) {
            // Lineart keeps its driver depth. Other modes are pinned to 8 bits only when the
            // device offers 8.
            int depth = (!IsLineartMode(mode) && hasDepth(8)) ? 8 : 0;
            types.push_back({DisplayName(mode), mode, depth});
        }
        return types;
    }

    std::vector<std::string> Sources() const {
        auto index = device.Find(SANE_NAME_SCAN_SOURCE);
        return index ? device.TextChoices(*index) : std::vector<std::string>{};
    }

    // Picks the source that matches the wanted feeder and duplex flags.
    void ApplySource() {
        // Rule for the pick: with duplex set, the first duplex source wins. With autoFeed only, it
        // is the first feeder that is not duplex, and with neither it is the first non-feeder
        // source. For example, {Flatbed, ADF Front, ADF Duplex} gives ADF Duplex, ADF Front or
        // Flatbed.
        auto index = device.Find(SANE_NAME_SCAN_SOURCE);
        auto sources = Sources();
        if (!index || sources.empty()) {
            // A device with no source option can still scan from its one source, unless a feeder
            // was asked for.
            if (autoFeed || duplex)
                throw ScannerError(ScanErrorKind::Unsupported, "no document feeder");
            return;
        }
        std::optional<std::string> pick;
        for (const auto& s : sources) {
            bool feeder = IsFeederSource(s);
            bool both = IsDuplexSource(s);
            if (duplex ? both : (autoFeed ? feeder && !both : !feeder)) {
                pick = s;
                break;
            }
        }
        if (!pick) {
            throw ScannerError(
                ScanErrorKind::Unsupported,
                duplex ? "no duplex source" : (autoFeed ? "no feeder" : "no flatbed"));
        }
        device.SetText(*index, *pick);
    }

    // Sets one of the two source flags and picks the source for them. A
    // source the device lacks is refused and leaves flag and device as they
    // were, so that a refused duplex request still lets the feeder feed.
    void ChangeSource(bool& flag, bool wanted) {
        const bool before = flag;
        flag = wanted;
        try {
            ApplySource();
        } catch (...) {
            // Restores the flag before rethrowing, so a later ApplySource call picks the same
            // source as before the refused request.
            flag = before;
            throw;
        }
    }

    // Reads the device's current source, not the flags, so a source set through the generic
    // options also counts.
    bool FeederSelected() const {
        auto index = device.Find(SANE_NAME_SCAN_SOURCE);
        return index && IsFeederSource(device.GetText(*index));
    }

    // The axis's own option if there is one, else the shared resolution, else 0.
    double Resolution(const char* axisName) const {
        auto index = device.Find(axisName);
        if (!index) index = device.Find(SANE_NAME_SCAN_RESOLUTION);
        return index ? device.GetNumber(*index) : 0.0;
    }

    // Session state: the open device, the two source flags that ApplySource turns into a source,
    // the cancel flag that Cancel sets and the read loop polls, and the page being handed to the
    // callback.
    sane::Device device;
    bool autoFeed = false;
    bool duplex = false;
    std::atomic<bool> cancel{false};
    sane::PixPtr current;
};

Scanner::Scanner() = default;
Scanner::~Scanner() = default;

namespace {

// The devices the last listing found: a name chosen from it brings its make.
std::mutex listedMutex;
// Written by ListDevices and read by SelectSource(name); both hold listedMutex.
std::vector<ScannerDeviceInfo> listed;

// Same make is equal vendor and model; ResolveSource uses it to find a device whose name changed.
bool SameMake(const ScannerDeviceInfo& a, const ScannerDeviceInfo& b) {
    return a.vendor == b.vendor && a.model == b.model;
}

// What the choice file holds, as one text: a choice that did not change is
// not written again.
std::string ChoiceKey(const ScannerDeviceInfo& device, const std::string& serial) {
    // Newline-joined so that any changed field changes the key; SaveChoice compares it with
    // savedChoice_.
    return device.name + '\n' + device.vendor + '\n' + device.model + '\n' + device.type + '\n' +
           serial;
}

// Tries the two option names in turn. A read that throws is skipped, and no serial gives an empty
// string.
std::string SerialOf(const sane::Device& device) {
    for (const char* name : {"serial-number", "serial"}) {
        if (auto index = device.Find(name)) {
            try {
                return device.GetText(*index);
            } catch (const std::exception&) {
            }
        }
    }
    return "";
}

}  // namespace

std::vector<ScannerDeviceInfo> Scanner::ListDevices() {
    auto devices = sane::Devices();
    const std::lock_guard lock(listedMutex);
    // Remembered so that choosing a listed name later also brings its vendor, model and type.
    listed = devices;
    return devices;
}

void Scanner::SelectSource(const std::string& deviceName) {
    ScannerDeviceInfo device;
    device.name = deviceName;
    {
        const std::lock_guard lock(listedMutex);
        // A name not in the last listing keeps only its name, with an empty make.
        for (const auto& d : listed)
            if (d.name == deviceName) device = d;
    }
    SelectSource(device, "");
}

void Scanner::SelectSource(const ScannerDeviceInfo& device, const std::string& serial) {
    selected_ = device.name;
    identity_ = device;
    serial_ = serial;
    SaveChoice();
}

void Scanner::RememberChoiceIn(const std::filesystem::path& file) {
    choiceFile_ = file;
    // A chosen device already set by SelectSource is kept. The file then only records what is
    // saved, so SaveChoice can skip an unchanged write.
    const auto remembered = LoadScannerChoice(file);
    if (!remembered) return;
    savedChoice_ = ChoiceKey(remembered->device, remembered->serial);
    if (!selected_.empty()) return;
    selected_ = remembered->device.name;
    identity_ = remembered->device;
    serial_ = remembered->serial;
}

void Scanner::SaveChoice() {
    // Nothing is saved before a file is given, or while no device is chosen.
    if (choiceFile_.empty() || selected_.empty()) return;
    ScannerDeviceInfo device = identity_;
    device.name = selected_;
    const std::string choice = ChoiceKey(device, serial_);
    // Skips the write when the file already holds this choice.
    if (choice == savedChoice_) return;
    try {
        SaveScannerChoice(choiceFile_, {device, serial_});
        savedChoice_ = choice;
    } catch (const std::exception& e) {
        // A failed write is only logged; savedChoice_ stays as it was, so the next SaveChoice
        // tries again.
        WriteLog("Scanner-RememberChoice-Err:" + std::string(e.what()), ControlTag("Scanner"));
    }
}

const std::string& Scanner::SelectedSource() const { return selected_; }

std::string Scanner::ResolveSource() {
    // Without a known make there is nothing to search by, so the name is used as is.
    if (selected_.empty() || (identity_.vendor.empty() && identity_.model.empty()))
        return selected_;
    // Listed a moment ago (the scan view lists on a worker): no new listing.
    if (sane::ListedDevice(selected_)) return selected_;
    const auto devices = sane::Devices();
    for (const auto& d : devices)
        if (d.name == selected_) return selected_;
    // The name is not among the present devices: look for the same vendor and model under another
    // name.
    std::vector<ScannerDeviceInfo> candidates;
    for (const auto& d : devices)
        if (SameMake(d, identity_)) candidates.push_back(d);
    std::string found;
    if (!serial_.empty()) {
        // Several of one make: only the one with the remembered serial.
        for (const auto& c : candidates) {
            try {
                // Each candidate is opened to read its serial; one that cannot be opened is
                // skipped.
                if (SerialOf(sane::Device(c.name)) == serial_) found = c.name;
            } catch (const std::exception&) {
            }
            if (!found.empty()) break;
        }
    } else if (!candidates.empty()) {
        // No remembered serial: the first device of that make is taken.
        found = candidates.front().name;
    }
    // No match keeps the old name, and opening it reports the failure.
    if (found.empty()) return selected_;
    WriteLog("Scanner-Reselect:" + selected_ + " -> " + found + " (" + identity_.vendor + " " +
                 identity_.model + (serial_.empty() ? "" : " " + serial_) +
                 "): the device's name changed",
             ControlTag("Scanner"));
    selected_ = found;
    identity_.name = found;
    SaveChoice();
    return found;
}

void Scanner::OpenSession() {
    // Opening again while a session is open does nothing.
    if (session_) return;
    const std::string name = ResolveSource();
    try {
        session_ = std::make_unique<Session>(name);
    } catch (const ScannerError&) {
        // Gone since the last listing (unplugged, another port): a fresh
        // listing finds it again, as when nothing had been listed.
        if (name.empty() || !sane::ListedDevice(name)) throw;
        // The name was listed but failed to open: list again. If it is still listed, the device is
        // there and the error stands. Otherwise ResolveSource looks for it by make.
        sane::Devices();
        if (sane::ListedDevice(name)) throw;
        session_ = std::make_unique<Session>(ResolveSource());
    }
    const auto& info = session_->device.info();
    // The open device's own make and serial refresh the remembered identity. Empty values from the
    // device leave the old ones.
    if (!info.vendor.empty() || !info.model.empty()) {
        identity_.vendor = info.vendor;
        identity_.model = info.model;
        identity_.type = info.type;
    }
    if (const std::string serial = SerialOf(session_->device); !serial.empty()) serial_ = serial;
    if (!selected_.empty()) identity_.name = selected_;
    SaveChoice();
}

void Scanner::CloseSession() { session_.reset(); }

bool Scanner::IsSessionOpen() const { return session_ != nullptr; }

std::string Scanner::SourceName() const {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    const auto& info = session_->device.info();
    std::string name = info.vendor;
    // "vendor model", either one alone, or the device name when both are empty.
    if (!info.model.empty()) name += (name.empty() ? "" : " ") + info.model;
    return name.empty() ? info.name : name;
}

void Scanner::SetDriverDialog(DriverDialog dialog) { InstalledDriverDialog() = std::move(dialog); }

bool Scanner::RunDriverDialog(Scanner& scanner) {
    // With no dialog installed, running it counts as accepted.
    return !InstalledDriverDialog() || InstalledDriverDialog()(scanner);
}

void Scanner::SetCapability(ScannerCapability capability, float value) {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    auto& s = *session_;
    switch (capability) {
        case ScannerCapability::XResolution:
        case ScannerCapability::YResolution: {
            const char* axis = capability == ScannerCapability::XResolution
                                   ? SANE_NAME_SCAN_X_RESOLUTION
                                   : SANE_NAME_SCAN_Y_RESOLUTION;
            auto index = s.device.Find(axis);
            if (!index) index = s.device.Find(SANE_NAME_SCAN_RESOLUTION);
            if (!index) throw ScannerError(ScanErrorKind::Unsupported, "resolution");
            s.device.SetNumber(*index, value);
            return;
        }
        case ScannerCapability::PixelType: {
            auto types = s.PixelTypes();
            // The value is a position in PixelTypes, rounded to the nearest whole number.
            int position = static_cast<int>(std::lround(value));
            if (position < 0 || position >= static_cast<int>(types.size()))
                throw ScannerError(ScanErrorKind::Unsupported,
                                   "pixel type " + std::to_string(position));
            const auto& type = types[static_cast<size_t>(position)];
            s.device.SetText(*s.device.Find(SANE_NAME_SCAN_MODE), type.mode);
            // The depth option may only turn active once the mode is set.
            if (type.depth != 0) {
                if (auto depth = s.device.Find(SANE_NAME_BIT_DEPTH))
                    s.device.SetNumber(*depth, type.depth);
            }
            return;
        }
        case ScannerCapability::Duplex:
            // Any nonzero value turns duplex on; ChangeSource then picks the source and, on
            // refusal, leaves the flag as it was.
            s.ChangeSource(s.duplex, value != 0);
            return;
        case ScannerCapability::AutoFeed:
            s.ChangeSource(s.autoFeed, value != 0);
            return;
    }
}

CapabilityInfo Scanner::QueryCapability(ScannerCapability capability) {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    auto& s = *session_;
    CapabilityInfo info;
    // Resolution support only checks that an option exists and lists no values. Pixel types list
    // their display texts in PixelTypes order.
    auto sources = s.Sources();
    switch (capability) {
        case ScannerCapability::XResolution:
            info.supported = s.device.Find(SANE_NAME_SCAN_X_RESOLUTION).has_value() ||
                             s.device.Find(SANE_NAME_SCAN_RESOLUTION).has_value();
            break;
        case ScannerCapability::YResolution:
            info.supported = s.device.Find(SANE_NAME_SCAN_Y_RESOLUTION).has_value() ||
                             s.device.Find(SANE_NAME_SCAN_RESOLUTION).has_value();
            break;
        case ScannerCapability::PixelType:
            for (const auto& type : s.PixelTypes()) info.values.push_back(type.display);
            info.supported = !info.values.empty();
            break;
        case ScannerCapability::Duplex:
            info.supported = std::any_of(sources.begin(), sources.end(), IsDuplexSource);
            break;
        case ScannerCapability::AutoFeed:
            info.supported = std::any_of(sources.begin(), sources.end(), IsFeederSource);
            break;
    }
    return info;
}

void Scanner::SetFrame(float left, float top, float right, float bottom) {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    auto& s = *session_;
    // The frame is given in inches. This text of the request goes into every refusal.
    const std::string asked = NumberText(left) + "," + NumberText(top) + "," + NumberText(right) +
                              "," + NumberText(bottom);
    // NaN fails every comparison, so it is refused here as having no area.
    if (!(left >= 0 && top >= 0 && right > left && bottom > top))
        throw ScannerError(ScanErrorKind::Unsupported, "frame " + asked + " has no area");
    struct Edge {
        const char* name;
        float inches;
        const char* axis;
        int index = 0;
        double value = 0;
    };
    Edge edges[] = {{SANE_NAME_SCAN_TL_X, left, SANE_NAME_SCAN_X_RESOLUTION},
                    {SANE_NAME_SCAN_TL_Y, top, SANE_NAME_SCAN_Y_RESOLUTION},
                    {SANE_NAME_SCAN_BR_X, right, SANE_NAME_SCAN_X_RESOLUTION},
                    {SANE_NAME_SCAN_BR_Y, bottom, SANE_NAME_SCAN_Y_RESOLUTION}};
    // Every edge is checked before any is set: a refused frame leaves the
    // device's own frame whole.
    for (auto& edge : edges) {
        auto index = s.device.Find(edge.name);
        if (!index) throw ScannerError(ScanErrorKind::Unsupported, edge.name);
        edge.index = *index;
        const auto* d = s.device.Descriptor(*index);
        const bool pixels = d->unit == SANE_UNIT_PIXEL;
        // Pixel-unit edges are inches times that axis's dpi; other edges are taken as millimetres.
        double value = pixels ? edge.inches * s.Resolution(edge.axis) : edge.inches * 25.4;
        // A page size given in rounded inches may overshoot the bed by a
        // hair (A4's 8.27 inches are 210.06 mm): up to a millimetre is the
        // bed's edge, anything further is a frame the scanner cannot scan.
        if (auto range = s.device.Range(*index)) {
            // The slack is one millimetre, in the edge's unit: 1 mm, or dpi/25.4 pixels, which is
            // about 11.8 at 300 dpi.
            const double slack = pixels ? s.Resolution(edge.axis) / 25.4 : 1.0;
            if (value < range->first - slack || value > range->second + slack) {
                throw ScannerError(ScanErrorKind::Unsupported,
                                   "frame " + asked + " outside the scan area");
            }
            // A value within the slack is pulled onto the bed's edge. For example, A4's 210.06 mm
            // becomes a maximum of 210.
            value = std::clamp(value, range->first, range->second);
        }
        // Drivers truncate the area to whole pixels: widen it by half a
        // fixed-point step on each side, so that 3 inches at 100 dpi give 300
        // pixels and not 299.
        if (d->type == SANE_TYPE_FIXED) {
            // SANE fixed values carry 16 fraction bits, so this is half of 1/65536.
            const double halfStep = 0.5 / (1 << SANE_FIXED_SCALE_SHIFT);
            // The first two entries are the top-left corner and move outward by going down, while
            // the bottom-right pair moves up.
            value += (&edge - edges) < 2 ? -halfStep : halfStep;
        }
        edge.value = value;
    }
    // Clamping can collapse a frame that lies along the bed's edge, so the area is checked again
    // on the final values.
    if (edges[2].value <= edges[0].value || edges[3].value <= edges[1].value)
        throw ScannerError(ScanErrorKind::Unsupported, "frame " + asked + " outside the scan area");
    // Set in order left, top, right, bottom, only once all four have passed.
    for (const auto& edge : edges) s.device.SetNumber(edge.index, edge.value);
}

ScanOutcome Scanner::StartScan(const PageCallback& onPage) {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    auto& s = *session_;
    // Clears a cancel left from an earlier scan.
    s.cancel = false;
    ScanOutcome outcome;
    auto stop = [&](ScanErrorKind kind, const std::string& message) {
        outcome.error = kind;
        outcome.message = message;
    };
    // The dialog runs before any page only when showUI_ is set; turning it down ends the scan as
    // cancelled.
    if (showUI_ && InstalledDriverDialog() && !InstalledDriverDialog()(*this)) {
        stop(ScanErrorKind::Cancelled, ScanErrorText(ScanErrorKind::Cancelled));
        return outcome;
    }
    // Read once: the source cannot change during the loop.
    const bool feeder = s.FeederSelected();
    for (;;) {
        if (s.cancel) {
            stop(ScanErrorKind::Cancelled, ScanErrorText(ScanErrorKind::Cancelled));
            break;
        }
        std::vector<pid_t> readers;
        SANE_Status status = sane::StartFrame(s.device, readers);
        // An empty tray after at least one page is the normal end. An empty tray before any page
        // is reported as an error.
        if (status == SANE_STATUS_NO_DOCS && outcome.pages > 0) break;  // feeder emptied
        // Device errors go into the outcome rather than being thrown.
        if (status != SANE_STATUS_GOOD) {
            ScannerError error(ScanErrorFromSaneStatus(status), sane_strstatus(status));
            stop(error.kind(), error.what());
            break;
        }
        try {
            s.current = sane::ReadPage(s.device, s.cancel, readers);
        } catch (const ScannerError& e) {
            stop(e.kind(), e.what());
            // Backends that feed the frame from a reader thread stop it with
            // an asynchronous cancel; cancelling one that is still starting
            // up (inside the allocator) deadlocks the process. Give it time
            // to reach its blocking write or finish before sane_cancel.
            std::this_thread::sleep_for(kReaderSettleTime);
            break;
        }
        // Stamps the page with the rounded dpi of each axis.
        pixSetResolution(
            s.current.get(),
            static_cast<l_int32>(std::lround(s.Resolution(SANE_NAME_SCAN_X_RESOLUTION))),
            static_cast<l_int32>(std::lround(s.Resolution(SANE_NAME_SCAN_Y_RESOLUTION))));
        // The callback gets the 1-based page count. CurrentImage, SaveCurrentImage and
        // CurrentImageBitmap see this page only while the callback runs.
        ++outcome.pages;
        try {
            if (onPage) onPage(outcome.pages);
        } catch (...) {
            s.current.reset();
            sane_cancel(s.device.handle());
            throw;
        }
        s.current.reset();
        // Flatbed scans read one page.
        if (!feeder) break;
    }
    // Every path that returns an outcome ends the device's scan cycle here, including the error
    // paths.
    sane_cancel(s.device.handle());
    return outcome;
}

void Scanner::Cancel() {
    // Only sets the flag. The loop checks it before each page, and ReadPage gets it while a page
    // is being read.
    if (session_) session_->cancel = true;
}

const Pix* Scanner::CurrentImage() const { return session_ ? session_->current.get() : nullptr; }

void Scanner::SaveCurrentImage(const std::filesystem::path& path) const {
    const Pix* pix = CurrentImage();
    if (!pix) throw std::runtime_error("no scanned page to save");
    Pix* p = const_cast<Pix*>(pix);
    // One-bit pages are written as G4 TIFF, all others as ZIP-compressed TIFF.
    l_int32 format = pixGetDepth(p) == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP;
    std::error_code ec;
    // Removes any older file first. A file that is not there is no error, as the error code is
    // ignored.
    std::filesystem::remove(path, ec);
    if (pixWrite(path.c_str(), p, format) != 0)
        throw std::runtime_error("cannot write the scanned page to " + path.string());
}

DibHandle Scanner::CurrentImageBitmap() const {
    const Pix* pix = CurrentImage();
    // Returns 0 when no page is current, that is, outside the page callback.
    if (!pix) return 0;
    Pix* p = const_cast<Pix*>(pix);
    DibRecord dib;
    dib.width = pixGetWidth(p);
    dib.height = pixGetHeight(p);
    const int depth = pixGetDepth(p);
    // 32-bit pages are repacked as 24-bit RGB; other depths keep their bits.
    dib.bitsPerPixel = depth == 32 ? 24 : depth;
    // Rows are rounded up to whole bytes with no further padding. For example, 10 pixels at 1 bit
    // take 2 bytes.
    dib.bytesPerLine = (dib.width * dib.bitsPerPixel + 7) / 8;
    dib.xResolution = pixGetXRes(p);
    dib.yResolution = pixGetYRes(p);
    dib.pixels.resize(static_cast<size_t>(dib.bytesPerLine) * dib.height);
    for (int y = 0; y < dib.height; ++y) {
        const l_uint32* line = pixGetData(p) + y * pixGetWpl(p);
        std::uint8_t* out = dib.pixels.data() + static_cast<size_t>(y) * dib.bytesPerLine;
        if (depth == 32) {
            for (int x = 0; x < dib.width; ++x) {
                l_int32 r, g, b;
                extractRGBValues(line[x], &r, &g, &b);
                out[3 * x] = static_cast<std::uint8_t>(r);
                out[3 * x + 1] = static_cast<std::uint8_t>(g);
                out[3 * x + 2] = static_cast<std::uint8_t>(b);
            }
        } else {
            // GET_DATA_BYTE reads bytes in image order from each 32-bit word, whatever the host's
            // byte order.
            for (int b = 0; b < dib.bytesPerLine; ++b)
                out[b] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, b));
        }
    }
    return DibCreate(std::move(dib));
}

namespace {

std::string UnitText(SANE_Unit unit) {
    switch (unit) {
        case SANE_UNIT_PIXEL:
            return "px";
        case SANE_UNIT_BIT:
            return "bit";
        case SANE_UNIT_MM:
            return "mm";
        case SANE_UNIT_DPI:
            return "dpi";
        case SANE_UNIT_PERCENT:
            return "%";
        case SANE_UNIT_MICROSECOND:
            return "µs";
        default:
            return "";
    }
}

// A single number only: an INT or FIXED option whose size is one word.
bool IsNumberOption(const SANE_Option_Descriptor* d) {
    return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) &&
           d->size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

}  // namespace

std::vector<ScannerOption> Scanner::Options() const {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    const auto& device = session_->device;
    std::vector<ScannerOption> options;
    // SANE option 0 holds the option count, so the options start at 1. The loop stops at the first
    // index with no descriptor.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = device.Descriptor(i);
        if (!d) break;
        ScannerOption o;
        o.index = i;
        o.name = d->name ? d->name : "";
        o.title = d->title ? d->title : o.name;
        o.description = d->desc ? d->desc : "";
        o.unit = UnitText(d->unit);
        o.active = SANE_OPTION_IS_ACTIVE(d->cap);
        o.settable = SANE_OPTION_IS_SETTABLE(d->cap);
        o.advanced = (d->cap & SANE_CAP_ADVANCED) != 0;
        switch (d->type) {
            case SANE_TYPE_BOOL:
                o.kind = ScannerOption::Kind::Bool;
                break;
            case SANE_TYPE_INT:
            case SANE_TYPE_FIXED:
                // Arrays (gamma tables) are beyond a generic dialog.
                if (!IsNumberOption(d)) continue;
                o.kind = d->type == SANE_TYPE_INT ? ScannerOption::Kind::Int
                                                  : ScannerOption::Kind::Fixed;
                break;
            case SANE_TYPE_STRING:
                o.kind = ScannerOption::Kind::Text;
                break;
            case SANE_TYPE_BUTTON:
                o.kind = ScannerOption::Kind::Button;
                break;
            case SANE_TYPE_GROUP:
                o.kind = ScannerOption::Kind::Group;
                break;
        }
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && IsNumberOption(d)) {
            const auto* r = d->constraint.range;
            const bool fixed = d->type == SANE_TYPE_FIXED;
            o.hasRange = true;
            // Fixed-point bounds and step are converted to real numbers; integer ones are used as
            // they are.
            o.min = fixed ? SANE_UNFIX(r->min) : r->min;
            o.max = fixed ? SANE_UNFIX(r->max) : r->max;
            o.step = fixed ? SANE_UNFIX(r->quant) : r->quant;
        } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            o.choices = device.TextChoices(i);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            // Word-list values are listed as trimmed number texts, the same format OptionValue
            // returns.
            for (double v : device.NumberChoices(i)) o.choices.push_back(NumberText(v));
        }
        options.push_back(std::move(o));
    }
    return options;
}

std::string Scanner::OptionValue(int index) const {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    const auto& device = session_->device;
    const auto* d = device.Descriptor(index);
    if (!d) throw ScannerError(ScanErrorKind::Unsupported, "option " + std::to_string(index));
    switch (d->type) {
        case SANE_TYPE_BOOL:
            // Booleans read as "1" or "0". Buttons and groups have no value and give an empty
            // text.
            return device.GetBool(index) ? "1" : "0";
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED:
            return NumberText(device.GetNumber(index));
        case SANE_TYPE_STRING:
            return device.GetText(index);
        default:
            return "";
    }
}

bool Scanner::SetOptionValue(int index, const std::string& value) {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    auto& device = session_->device;
    const auto* d = device.Descriptor(index);
    if (!d) throw ScannerError(ScanErrorKind::Unsupported, "option " + std::to_string(index));
    int info = 0;
    switch (d->type) {
        case SANE_TYPE_BOOL:
            // "1" or any case of "true" is on; every other text is off.
            info = device.SetBool(index, value == "1" || Lower(value) == "true");
            break;
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
            double number = 0;
            try {
                size_t used = 0;
                number = std::stod(value, &used);
                // The whole text must parse, so "300dpi" is refused while "300" and "2.5" pass.
                if (used != value.size()) throw std::invalid_argument(value);
            } catch (const std::exception&) {
                throw ScannerError(ScanErrorKind::Unsupported, "not a number: " + value);
            }
            info = device.SetNumber(index, number);
            break;
        }
        case SANE_TYPE_STRING:
            info = device.SetText(index, value);
            break;
        default:
            throw ScannerError(ScanErrorKind::Unsupported, "option has no value");
    }
    // True when the driver reports that it reloaded options or parameters, or rounded the value.
    // The caller then reads the shown values again.
    return (info & (SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS | SANE_INFO_INEXACT)) != 0;
}

void Scanner::PressOption(int index) {
    if (!session_) throw ScannerError(ScanErrorKind::NoDevice, "no open session");
    // A button is pressed by setting it with no value.
    sane::Check(sane_control_option(session_->device.handle(), index, SANE_ACTION_SET_VALUE,
                                    nullptr, nullptr),
                "option " + std::to_string(index));
}

}  // namespace quire
