#pragma once
// What the go-to-page dialog makes of the operator's text, decided without
// a window.

#include <string>

namespace desk {

struct GotoPageAnswer {
    // The page to go to; 0 when the text is not a number, -1 when the
    // number was refused.
    int GotoPage = 0;
    // The refusal shown to the operator; empty when there is none.
    std::string message;
};

// The text is trimmed; a number (decimals allowed) is rounded half to even
// to a whole page. A page past `iPageCount` or below 1 is refused with its
// message.
GotoPageAnswer DecideGotoPage(const std::string& sText, int iPageCount);

}  // namespace desk
