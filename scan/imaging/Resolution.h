#pragma once
// Resolution tags as dots per inch.

#include <cstdint>

namespace quire::imaging {

// A resolution tag's value in dots per inch, rounded; 0 when unknown, and
// for a value no int holds (a damaged tag).
int DotsPerInch(float value, std::uint16_t unit);

}  // namespace quire::imaging
