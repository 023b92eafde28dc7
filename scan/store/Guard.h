#pragma once
// The shell every public member of the libraries wears: run the body, and on
// any exception write the member's one log line and hand back the failure
// value. Inside the body code throws freely; nothing crosses the shell.

#include <string>
#include <utility>

#include "barcode/BarcodeGuard.h"
#include "scan/store/WriteLog.h"

namespace quire {

// Module and class members: logs "<prefix><description>" under `source`
// (the bare library title unless given).
template <class R, class Body>
R Guarded(const std::string& prefix, R failure, Body&& body,
          const std::string& source = kScanTitle) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        WriteLog(prefix + DescribeCurrentException(), source);
        return failure;
    }
}

// Members of the user controls: logs "<member>-Err:<description>" under the
// control's tag ("QuireScan[DocumentHelper]").
template <class R, class Body>
R ControlGuarded(const std::string& control, const std::string& member, R failure, Body&& body) {
    return Guarded(member + "-Err:", std::move(failure), std::forward<Body>(body),
                   ControlTag(control));
}

}  // namespace quire
