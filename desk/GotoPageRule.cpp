/*
 * Turns the go-to-page text into a page: trimmed, parsed whole as a decimal number, rounded to a
 * whole page, then checked against the page count.
 */
#include "desk/GotoPageRule.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace desk {

namespace {

std::string Trimmed(const std::string& s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && std::isspace(static_cast<unsigned char>(s[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(s[last - 1]))) --last;
    return s.substr(first, last - first);
}

}  // namespace

GotoPageAnswer DecideGotoPage(const std::string& sText, int iPageCount) {
    std::string text = Trimmed(sText);
    // from_chars takes no leading plus sign, which an operator may type.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.erase(0, 1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return {};

    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double page = std::nearbyint(value);
    // Both range checks come before the cast, so a value such as 1e300 is refused rather than
    // overflowing int.
    if (page > iPageCount) return {-1, "跳转页数不能大于总页数!"};
    if (page <= 0) return {-1, "跳转页数不能少于1!"};
    return {static_cast<int>(page), ""};
}

}  // namespace desk
