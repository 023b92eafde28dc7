/*
 * Places the list at the right edge and the scan view to its left.
 */
#include "desk/MainAreaLayout.h"

#include <algorithm>

namespace desk {

MainAreaLayout LayOutMainArea(int innerWidth, int innerHeight, int listWidth, int gap) {
    const int height = std::max(0, innerHeight);
    const int listLeft = std::max(0, innerWidth - listWidth);
    MainAreaLayout l;
    // Width 800, list 200, gap 4: the list starts at 600 and the scan view is 596 wide.
    l.list = {listLeft, 0, std::max(0, innerWidth - listLeft), height};
    l.scanView = {0, 0, std::max(0, listLeft - gap), height};
    return l;
}

}  // namespace desk
