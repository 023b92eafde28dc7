#pragma once
// The shell every public member of the libraries wears: run the body, and on
// any exception write the member's one log line and hand back the failure
// value. Inside the body code throws freely; nothing crosses the shell.

#include <exception>
#include <string>
#include <utility>

#include "barcode/WriteBarcodeLog.h"
#include "scan/store/WriteLog.h"

namespace quire {

inline std::string DescribeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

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

// Barcode library members: logs "<prefix> --<description>". A failing log
// write makes the member fail too, but still never throws out of it.
template <class R, class Body>
R BarcodeGuarded(const std::string& prefix, R failure, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        try {
            WriteBarcodeLog(prefix + " --" + DescribeCurrentException());
        } catch (...) {
        }
        return failure;
    }
}

}  // namespace quire
