#pragma once
// The shell every public member of the barcode library wears: run the body,
// and on any exception write "<prefix> --<description>" to the barcode log
// and hand back the failure value. The scan library's shells (Guard.h) build
// on the same description helper.

#include <exception>
#include <string>
#include <utility>

#include "barcode/WriteBarcodeLog.h"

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

// A failing log write makes the member fail too, but still never throws out
// of it.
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
