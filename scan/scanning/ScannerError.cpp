/*
 * Maps SANE status codes to the few failure kinds and each kind to the operator's text.
 * ScannerError builds its description from the kind's text and an optional detail, so a driver
 * status becomes an exception through ScanErrorFromSaneStatus and then ScannerError.
 */
#include "scan/scanning/ScannerError.h"

#include <sane/sane.h>

namespace quire {

namespace {
// Codes of newer backends that sane.h does not declare yet.
constexpr int kSaneStatusWarmingUp = 12;
constexpr int kSaneStatusHwLocked = 13;
}  // namespace

std::string ScanErrorText(ScanErrorKind kind) {
    switch (kind) {
        case ScanErrorKind::None:
            return "";
        case ScanErrorKind::NoDevice:
            return "找不到可用的扫描仪。";
        case ScanErrorKind::Busy:
            return "扫描仪正忙，请稍后再试。";
        case ScanErrorKind::NoPaper:
            return "扫描仪中没有纸张。";
        case ScanErrorKind::PaperJam:
            return "扫描仪卡纸，请取出卡住的纸张。";
        case ScanErrorKind::CoverOpen:
            return "扫描仪的盖板是打开的。";
        case ScanErrorKind::Disconnected:
            return "扫描仪没有响应，请检查连接和电源。";
        case ScanErrorKind::Unsupported:
            return "扫描仪不支持该设置。";
        case ScanErrorKind::Cancelled:
            return "扫描已取消。";
        case ScanErrorKind::Failed:
            // Failed shares the generic text with any value outside the enumeration, which no case
            // catches.
            break;
    }
    return "扫描仪出错。";
}

ScanErrorKind ScanErrorFromSaneStatus(int saneStatus) {
    switch (saneStatus) {
        case SANE_STATUS_GOOD:
        case SANE_STATUS_EOF:
            return ScanErrorKind::None;
        // An invalid value is treated as a refused setting, like an unsupported one.
        case SANE_STATUS_UNSUPPORTED:
        case SANE_STATUS_INVAL:
            return ScanErrorKind::Unsupported;
        case SANE_STATUS_CANCELLED:
            return ScanErrorKind::Cancelled;
        case SANE_STATUS_DEVICE_BUSY:
        case kSaneStatusWarmingUp:
            return ScanErrorKind::Busy;
        case SANE_STATUS_JAMMED:
            return ScanErrorKind::PaperJam;
        case SANE_STATUS_NO_DOCS:
            return ScanErrorKind::NoPaper;
        case SANE_STATUS_COVER_OPEN:
            return ScanErrorKind::CoverOpen;
        case SANE_STATUS_IO_ERROR:
        case kSaneStatusHwLocked:
            return ScanErrorKind::Disconnected;
        // Access denied becomes NoDevice: the chosen scanner cannot be opened.
        case SANE_STATUS_ACCESS_DENIED:
            return ScanErrorKind::NoDevice;
        // Every code not listed, from any backend, is Failed.
        default:
            return ScanErrorKind::Failed;
    }
}

// Example: PaperJam with detail "ADF" gives the jam text followed by （ADF）; kind None with no
// detail gives an empty description.
ScannerError::ScannerError(ScanErrorKind kind, const std::string& detail)
    : std::runtime_error(detail.empty() ? ScanErrorText(kind)
                                        : ScanErrorText(kind) + "（" + detail + "）"),
      kind_(kind) {}

}  // namespace quire
