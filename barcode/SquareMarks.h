#pragma once
// Where on a page a two-dimensional symbol may stand: dense, roughly square
// patches of ink, told apart from lines of text by their shape.

#include <vector>

#include "barcode/PageLevels.h"

struct MarkArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The patches of `page` (black and white) whose sides are between
// `minSide` and `maxSide` pixels, whose shorter side is at least two thirds
// of the longer and
// which are mostly ink once the gaps between their modules are closed;
// largest first, at most `limit` of them.
std::vector<MarkArea> SquareMarks(const LevelImage& page, int minSide, int maxSide, int limit);
