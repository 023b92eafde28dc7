/*
 * Reads Page elements of document indexes back into Page objects and parses the flag texts they
 * hold. It also keeps one PageHelper for the library behind a mutex. A missing required attribute
 * becomes an exception, which the guard in GetPageObject logs before returning null. An empty
 * attribute is accepted as it stands.
 */
#include "scan/store/PageHelper.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "scan/store/Guard.h"

namespace {

std::string Trimmed(const std::string& text) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    auto first = std::find_if(text.begin(), text.end(), notSpace);
    auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    // An all-space text leaves first past last, so it yields the empty string.
    return first < last ? std::string(first, last) : std::string();
}

std::string Attribute(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) throw std::invalid_argument(std::string("missing attribute ") + name);
    return attribute.value();
}

std::mutex gSharedMutex;
std::shared_ptr<PageHelper> gShared;

}  // namespace

namespace quire {

std::optional<bool> ParseBoolText(const std::string& text) {
    std::string t = Trimmed(text);
    std::string lower(t);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true") return true;
    if (lower == "false") return false;
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(t.c_str(), &end);
    // The whole trimmed text must be the number, and overflow is refused. For example, "1e999"
    // gives nullopt, " -1 " reads as -1 and gives true, and "0.0" gives false.
    if (end != t.c_str() + t.size() || errno == ERANGE) return std::nullopt;
    // strtod also reads "nan", "inf" and hexadecimal forms; a flag is a
    // plain decimal number.
    if (t.find_first_not_of("+-.0123456789eE") != std::string::npos) return std::nullopt;
    return number != 0.0;
}

std::shared_ptr<PageHelper> SharedPageHelper() {
    std::lock_guard lock(gSharedMutex);
    // Callers keep the pointer they got, so a release only drops the library's hold, and the next
    // call makes a fresh instance.
    if (!gShared) gShared = std::make_shared<PageHelper>();
    return gShared;
}

void ReleaseSharedPageHelper() {
    std::lock_guard lock(gSharedMutex);
    gShared.reset();
}

}  // namespace quire

PagePtr PageHelper::GetPageObject(const pugi::xml_node& objPageNode) const {
    return quire::Guarded("PageHelper-GetPageObject-", PagePtr(), [&] {
        auto page = std::make_shared<Page>();
        page->PageNo = Attribute(objPageNode, "No");
        const std::string blank = Attribute(objPageNode, "IsBlankPage");
        const std::optional<bool> flag = quire::ParseBoolText(blank);
        if (!flag) throw std::invalid_argument("IsBlankPage is not a boolean: \"" + blank + "\"");
        page->IsBlankPage = *flag;
        page->BarcodeValue = Attribute(objPageNode, "BarcodeValue");
        // Anything but a clear "True" is no review: the page is analysed
        // again as before.
        page->BlankChecked =
            quire::ParseBoolText(objPageNode.attribute("BlankChecked").value()).value_or(false);
        return page;
    });
}
