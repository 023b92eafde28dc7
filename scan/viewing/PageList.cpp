/*
 * Pure functions behind the viewer's page navigation: building the page list of a view, stepping
 * and pairing positions in it, reordering pages after a drag, and reading and writing the page and
 * zoom box texts. NextPosition, PrePosition and PairForPosition take positions in a list such as
 * PagesOfView builds, and nothing here keeps state between calls. Bad input is reported as
 * EntryKind::Invalid, std::out_of_range or std::overflow_error, never guessed.
 */
#include "scan/viewing/PageList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quire::viewing {

std::vector<int> PagesOfView(PageView view, int pageCount, int fileTypeCode) {
    std::vector<int> pages;
    // Any code other than 4 with the odd or even view yields an empty list; the full view lists
    // every page whatever the code.
    if (view != PageView::All && fileTypeCode != 4) return pages;
    // Even starts at 2 and the others at 1, stepping 2 for odd and even: pageCount 5 gives 1, 3, 5
    // odd and 2, 4 even, and pageCount 0 gives an empty list.
    const int first = view == PageView::Even ? 2 : 1;
    const int step = view == PageView::All ? 1 : 2;
    for (int p = first; p <= pageCount; p += step) pages.push_back(p);
    return pages;
}

int FileTypeCode(const std::string& path) {
    const auto dot = path.rfind('.');
    // Only the text after the last dot counts, lower-cased so "PAGE.JPG" gives 8; a path with no
    // dot has an empty extension and so code 4.
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "jpg") return 8;
    if (ext == "bmp") return 5;
    if (ext == "gif") return 3;
    return 4;
}

int ClampSelection(int n, int pageCount) {
    // With pageCount 5, n 9 gives 5 and n 0 or -3 gives 1; with pageCount 0 a positive n first
    // becomes 0 and then 1.
    if (n > 0 && n > pageCount) n = pageCount;
    if (n <= 0) n = 1;
    return n;
}

NavButtons NavButtonStates(int position, int length) {
    // Position 0 is tested first, so a one-entry list gives PrePage off and NextPage on; -1 and
    // any middle position enable both.
    if (position == 0) return {false, true};
    if (position == length - 1) return {true, false};
    return {true, true};
}

std::optional<int> NextPosition(int position, int length, int viewMode) {
    if (length <= 0) return std::nullopt;
    // Any mode other than eOneView steps two: length 5, position 3, two panes gives min(5, 4) = 4.
    return std::min(position + (viewMode == eOneView ? 1 : 2), length - 1);
}

std::optional<int> PrePosition(int position, int length, int viewMode) {
    if (length <= 0) return std::nullopt;
    // Clamped at 0, so position 1 in the two-pane layout goes to 0.
    return std::max(position - (viewMode == eOneView ? 1 : 2), 0);
}

std::optional<PagePair> PairForPosition(const std::vector<int>& pages, int position,
                                        int pageCount) {
    const int length = static_cast<int>(pages.size());
    if (length < 1 || position < 0 || position >= length) return std::nullopt;
    PagePair pair;
    // An even position past 0 heads a pair: position 4 of a five-entry list shows pages[4] left
    // and an empty right pane. This branch returns before the pageCount check below.
    if (position % 2 == 0 && position != 0) {
        pair.left = pages[position];
        pair.right = position + 1 == length ? 0 : pages[position + 1];
        pair.activePane = 0;
        return pair;
    }
    // An odd position is the right half of its pair, so position 3 shows pages[2] and pages[3]
    // with the right pane active.
    if (position % 2 == 1) {
        pair.left = pages[position - 1];
        pair.right = pages[position];
        pair.activePane = 1;
    } else {
        pair.left = pages[0];
        pair.right = length >= 2 ? pages[1] : 0;
        pair.activePane = 0;
    }
    // A right page outside 1..pageCount empties the right pane and moves the focus back to the
    // left one.
    if (pair.right < 1 || pair.right > pageCount) {
        pair.right = 0;
        pair.activePane = 0;
    }
    return pair;
}

PagePair PairForPage(const std::vector<int>& pages, int page, int pageCount) {
    const auto at = std::find(pages.begin(), pages.end(), page);
    if (at != pages.end()) {
        // Uses the position of the first match; a page not listed falls through to the
        // lone-left-pane pair.
        if (auto pair = PairForPosition(pages, static_cast<int>(at - pages.begin()), pageCount)) {
            return *pair;
        }
    }
    return {page, 0, 0};
}

int EditTarget(const ShownPages& shown) {
    // An active pane index other than 0 or 1 names no pane.
    if (shown.activePane < 0 || shown.activePane > 1) return 0;
    const int page = shown.panes[shown.activePane];
    return page >= 1 && page == shown.selected ? page : 0;
}

std::vector<int> OrderAfterDrop(int pageCount, const std::vector<int>& dragged, int before) {
    if (before < 1 || before > pageCount + 1) throw std::out_of_range("drop outside the document");
    // Indexed by page number, slot 0 unused; a repeated dragged page just sets the same flag
    // again.
    std::vector<bool> moving(static_cast<std::size_t>(pageCount) + 1, false);
    for (int p : dragged) {
        if (p < 1 || p > pageCount) throw std::out_of_range("dragged page outside the document");
        moving[p] = true;
    }
    while (before <= pageCount && moving[before]) ++before;
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(pageCount));
    const auto putDragged = [&] {
        for (int p = 1; p <= pageCount; ++p) {
            if (moving[p]) order.push_back(p);
        }
    };
    for (int p = 1; p <= pageCount; ++p) {
        if (p == before) putDragged();
        if (!moving[p]) order.push_back(p);
    }
    // A drop point past the last page (pageCount + 1, or pushed there by the loop above) appends
    // the dragged pages.
    if (before > pageCount) putDragged();
    return order;
}

float ClampZoom(float factor) { return std::clamp(factor, kLeastZoom, kGreatestZoom); }

std::string ZoomText(float factor) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(factor) * 100.0);
    std::string s = text;
    // Removes the leading zero of values below 1 %: 0.005 prints "0.50%" and becomes ".50%". The
    // next line does the same after a minus sign.
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

namespace {

std::string Trim(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For an all-blank text the reverse search stops at begin, so begin is not before end and the
    // result is empty.
    return begin < end ? std::string(begin, end) : std::string();
}

Entry ParseNumber(const std::string& trimmed) {
    if (trimmed.empty()) return {EntryKind::Empty, 0};
    std::string text = trimmed;
    // std::from_chars takes no leading '+', so one is dropped here; "+" alone leaves nothing and
    // reads as Invalid.
    if (text.front() == '+') text.erase(0, 1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, so "12a" is Invalid; "inf" and "nan" parse but are refused
    // as not finite.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return {EntryKind::Invalid, 0};
    }
    return {EntryKind::Number, value};
}

}  // namespace

Entry ParsePageEntry(const std::string& text) { return ParseNumber(Trim(text)); }

Entry ParseZoomEntry(const std::string& text) {
    std::string trimmed = Trim(text);
    if (trimmed.empty()) return {EntryKind::Empty, 0};
    // Drops the last character: "150%" and "150 %" both read 150 after the second trim.
    if (trimmed.find('%') != std::string::npos) trimmed.pop_back();
    const Entry entry = ParseNumber(Trim(trimmed));
    // "%" alone is no number.
    return entry.kind == EntryKind::Empty ? Entry{EntryKind::Invalid, 0} : entry;
}

int PageNumberOfEntry(double value) {
    // 2.5 rounds to 2 and 3.5 to 4. The range check applies to the rounded value, so 32767.4
    // passes and 32767.6 throws.
    const double rounded = std::nearbyint(value);  // half to even in the default mode
    if (rounded < -32768 || rounded > 32767) throw std::overflow_error("Overflow");
    return static_cast<int>(rounded);
}

}  // namespace quire::viewing
