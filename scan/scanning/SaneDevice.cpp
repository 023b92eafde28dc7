/*
 * Wraps the SANE C API: one process-wide initialisation, a device listing cached for later
 * lookups, and a Device that owns an open handle and reads or writes options by index with type
 * checks. Devices refreshes the cache that ListedDevice and the Device constructor consult, so a
 * named device listed earlier opens without a second listing. Every failing SANE status becomes a
 * ScannerError through Check. Numeric setters check a value against the option's range or word
 * list before converting it to SANE's integer or fixed-point word.
 */
#include "scan/scanning/SaneDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>

namespace quire::sane {

namespace {

// SANE is initialised once per process and never closed: backends create
// exit-time objects of their own while they look for devices (genesys
// does), which the C++ runtime destroys before any exit handler of ours
// registered earlier would run sane_exit, so that call would reach freed
// state and crash the process on its way out. The system closes the
// backends' devices and sockets when the process ends.
SANE_Status LibraryStatus() {
    // The static initialiser runs sane_init exactly once, even with concurrent callers. A failed
    // status is kept and reported on every later call rather than retried.
    static const SANE_Status status = [] {
        SANE_Int version = 0;
        return sane_init(&version, nullptr);
    }();
    return status;
}

// Throws NoDevice with SANE's status text when sane_init failed.
void EnsureLibrary() {
    const SANE_Status status = LibraryStatus();
    if (status != SANE_STATUS_GOOD)
        throw ScannerError(ScanErrorKind::NoDevice, sane_strstatus(status));
}

// Maps a null C string from SANE to "", so device fields can be copied without checks.
std::string Text(SANE_String_Const s) { return s ? s : ""; }

std::string NumberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The numeric accessors pass exactly one SANE_Word, so an option holding several words (an array)
// fails this test and is refused.
bool IsSingleWord(const SANE_Option_Descriptor* d) {
    return d->size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

}  // namespace

// The error kind comes from ScanErrorFromSaneStatus; the message reads "what: <SANE status text>".
void Check(SANE_Status status, const std::string& what) {
    if (status == SANE_STATUS_GOOD) return;
    throw ScannerError(ScanErrorFromSaneStatus(status), what + ": " + sane_strstatus(status));
}

namespace {

// Devices writes lastListing and ListedDevice reads it, both under this mutex.
std::mutex lastListingMutex;
std::vector<ScannerDeviceInfo> lastListing;

}  // namespace

std::vector<ScannerDeviceInfo> Devices() {
    EnsureLibrary();
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for remote devices as well as local ones, which is why a listing can take
    // long.
    Check(sane_get_devices(&list, SANE_FALSE), "sane_get_devices");
    std::vector<ScannerDeviceInfo> devices;
    // The list ends at a null entry, and a null list counts as empty.
    for (int i = 0; list && list[i]; ++i) {
        devices.push_back({Text(list[i]->name), Text(list[i]->vendor), Text(list[i]->model),
                           Text(list[i]->type)});
    }
    const std::lock_guard lock(lastListingMutex);
    // The cache is replaced even by an empty listing, so a device that vanished is no longer found
    // by ListedDevice.
    lastListing = devices;
    return devices;
}

std::optional<ScannerDeviceInfo> ListedDevice(const std::string& name) {
    const std::lock_guard lock(lastListingMutex);
    for (const auto& d : lastListing)
        if (d.name == name) return d;
    return std::nullopt;
}

Device::Device(const std::string& name) {
    // A named device found in the cache skips the slow listing. An empty name always lists and
    // takes the first device, and a name missing from the listing is still passed to sane_open.
    if (const auto listed = name.empty() ? std::nullopt : ListedDevice(name)) {
        info_ = *listed;
    } else {
        auto devices = Devices();
        if (devices.empty()) throw ScannerError(ScanErrorKind::NoDevice);
        auto it = name.empty() ? devices.begin()
                               : std::find_if(devices.begin(), devices.end(),
                                              [&](const auto& d) { return d.name == name; });
        if (it != devices.end()) {
            info_ = *it;
        } else {
            // Devices the backends do not list (network addresses) may still
            // open.
            info_.name = name;
        }
    }
    SANE_Status status = sane_open(info_.name.c_str(), &handle_);
    if (status != SANE_STATUS_GOOD) {
        handle_ = nullptr;
        auto kind = ScanErrorFromSaneStatus(status);
        // Unsupported and Failed from sane_open are reported as NoDevice, since the device could
        // not be opened at all.
        if (kind == ScanErrorKind::Unsupported || kind == ScanErrorKind::Failed)
            kind = ScanErrorKind::NoDevice;
        throw ScannerError(kind, info_.name + ": " + sane_strstatus(status));
    }
}

Device::~Device() {
    if (handle_) {
        // Cancelling first ends any scan still in progress before the handle is closed.
        sane_cancel(handle_);
        sane_close(handle_);
    }
}

const SANE_Option_Descriptor* Device::Descriptor(int index) const {
    return sane_get_option_descriptor(handle_, index);
}

std::optional<int> Device::Find(const std::string& name) const {
    // Option 0 is SANE's option count, so the search starts at 1 and runs until the descriptor is
    // null. It returns the first active option with that name and skips inactive ones.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = Descriptor(i);
        if (!d) return std::nullopt;
        if (d->name && name == d->name && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
    }
}

double Device::GetNumber(int index) const {
    const auto* d = Descriptor(index);
    if (!d || !IsSingleWord(d) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        throw ScannerError(ScanErrorKind::Unsupported, "not a number option");
    SANE_Word word = 0;
    Check(sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, &word, nullptr),
          Text(d->name));
    // Fixed words are 16.16 fixed point: for example, the word 3276800 unfixes to 50.0.
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : word;
}

// A range constraint gives its bounds directly, and a word list gives its smallest and largest
// entries. No constraint, or an empty list, gives nullopt.
std::optional<std::pair<double, double>> Device::Range(int index) const {
    const auto* d = Descriptor(index);
    if (!d || !IsSingleWord(d) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return std::nullopt;
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const auto* r = d->constraint.range;
        if (d->type == SANE_TYPE_FIXED)
            return std::make_pair(SANE_UNFIX(r->min), SANE_UNFIX(r->max));
        return std::make_pair(static_cast<double>(r->min), static_cast<double>(r->max));
    }
    const auto choices = NumberChoices(index);
    if (choices.empty()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(choices.begin(), choices.end());
    return std::make_pair(*lo, *hi);
}

int Device::SetNumber(int index, double value) {
    const auto* d = Descriptor(index);
    if (!d || !IsSingleWord(d) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        throw ScannerError(ScanErrorKind::Unsupported, "not a number option");
    if (auto range = Range(index)) {
        // A fixed-point value may miss its bound by the last bit; anything
        // further out is refused rather than bent into a value nobody
        // asked for.
        const double slack = d->type == SANE_TYPE_FIXED ? 1.0 / (1 << SANE_FIXED_SCALE_SHIFT) : 0;
        if (!std::isfinite(value) || value < range->first - slack ||
            value > range->second + slack) {
            throw ScannerError(ScanErrorKind::Unsupported,
                               Text(d->name) + " " + NumberText(value) + " outside " +
                                   NumberText(range->first) + "-" + NumberText(range->second));
        }
        // Clamping pulls a value that is within the slack back onto the bound, so the device never
        // gets an out-of-range word.
        value = std::clamp(value, range->first, range->second);
    }
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        auto choices = NumberChoices(index);
        if (!choices.empty()) {
            // Snaps to the closest list entry, and a tie goes to the earlier entry. For example,
            // the choices 75, 150 and 300 with 200 give 150. Values outside the list's ends were
            // already refused by the range check.
            value = *std::min_element(choices.begin(), choices.end(), [&](double a, double b) {
                return std::abs(a - value) < std::abs(b - value);
            });
        }
    }
    // SANE_FIX truncates: 50.8 mm would arrive a hair short and lose a pixel.
    SANE_Word word = static_cast<SANE_Word>(
        std::lround(d->type == SANE_TYPE_FIXED ? value * (1 << SANE_FIXED_SCALE_SHIFT) : value));
    SANE_Int info = 0;
    Check(sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, &word, &info), Text(d->name));
    // Returns SANE's info bits, such as SANE_INFO_RELOAD_OPTIONS, so the caller can decide whether
    // to reread the options.
    return info;
}

std::string Device::GetText(int index) const {
    const auto* d = Descriptor(index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0)
        throw ScannerError(ScanErrorKind::Unsupported, "not a text option");
    // The extra byte keeps the buffer null-terminated even if the backend fills all `size` bytes;
    // the string is then cut at the first null.
    std::string buffer(static_cast<size_t>(d->size) + 1, '\0');
    Check(sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr),
          Text(d->name));
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

int Device::SetText(int index, const std::string& value) {
    const auto* d = Descriptor(index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0)
        throw ScannerError(ScanErrorKind::Unsupported, "not a text option");
    // Truncates to size−1 characters and pads with nulls to exactly `size`. For example, with size
    // 8, "Flatbed ADF" is sent as "Flatbed".
    std::string buffer = value.substr(0, static_cast<size_t>(d->size) - 1);
    buffer.resize(static_cast<size_t>(d->size), '\0');
    SANE_Int info = 0;
    Check(sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, buffer.data(), &info),
          Text(d->name) + "=" + value);
    return info;
}

bool Device::GetBool(int index) const {
    const auto* d = Descriptor(index);
    if (!d || d->type != SANE_TYPE_BOOL)
        throw ScannerError(ScanErrorKind::Unsupported, "not a switch option");
    SANE_Word word = 0;
    Check(sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, &word, nullptr),
          Text(d->name));
    return word != 0;
}

int Device::SetBool(int index, bool value) {
    const auto* d = Descriptor(index);
    if (!d || d->type != SANE_TYPE_BOOL)
        throw ScannerError(ScanErrorKind::Unsupported, "not a switch option");
    SANE_Word word = value ? SANE_TRUE : SANE_FALSE;
    SANE_Int info = 0;
    Check(sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, &word, &info), Text(d->name));
    return info;
}

std::vector<std::string> Device::TextChoices(int index) const {
    std::vector<std::string> choices;
    const auto* d = Descriptor(index);
    if (d && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        // The string list ends at a null pointer.
        for (int i = 0; d->constraint.string_list[i]; ++i)
            choices.emplace_back(d->constraint.string_list[i]);
    }
    return choices;
}

std::vector<double> Device::NumberChoices(int index) const {
    std::vector<double> choices;
    const auto* d = Descriptor(index);
    if (d && d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* list = d->constraint.word_list;
        // word_list[0] holds the entry count, and the entries follow at indexes 1 through that
        // count.
        for (int i = 1; i <= list[0]; ++i)
            choices.push_back(d->type == SANE_TYPE_FIXED ? SANE_UNFIX(list[i]) : list[i]);
    }
    return choices;
}

}  // namespace quire::sane
