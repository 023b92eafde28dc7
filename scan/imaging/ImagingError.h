#pragma once
// What the imaging code throws inside: a description and the error code the
// imaging instance reports for it.

#include <stdexcept>
#include <string>

#include "scan/imaging/ImageInstance.h"

namespace quire::imaging {

struct ImagingError : std::runtime_error {
    ImagingError(int code, const std::string& what) : std::runtime_error(what), code(code) {}
    int code;
};

}  // namespace quire::imaging
