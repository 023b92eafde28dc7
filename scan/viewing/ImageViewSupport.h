#pragma once
// Shared by the viewer's source files: its log tag and the trap every
// member and handler runs in.

#include <string>

#include "barcode/BarcodeGuard.h"
#include "scan/store/WriteLog.h"

namespace quire::viewing {

inline std::string ViewerTag() { return ControlTag("ImageView"); }

// Runs the body; a failure writes "<prefix><description>" under the
// viewer's tag (and shows it when `show`), runs `onFailure` and gives
// `failure`.
template <class R, class Body, class OnFailure>
R Trapped(const std::string& prefix, R failure, Body&& body, OnFailure&& onFailure,
          bool show = false) {
    try {
        return body();
    } catch (...) {
        const std::string text = prefix + DescribeCurrentException();
        onFailure();
        WriteLog(text, ViewerTag(), show);
        return failure;
    }
}

template <class Body>
void Trapped(const std::string& prefix, Body&& body, bool show = false) {
    Trapped(
        prefix, true,
        [&] {
            body();
            return true;
        },
        [] {}, show);
}

}  // namespace quire::viewing
