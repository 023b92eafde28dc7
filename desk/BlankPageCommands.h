#pragma once
// The blank-page review from the window: the pages of a document are
// examined off the window thread, the suspected blank and nearly blank pages
// are shown in the review, and what the operator accepts is recorded (and,
// for "删除空白页", carried out) on the window thread.

#include <string>

class QWidget;
class ImageView;

namespace desk {

enum class BlankReviewEnd { Accepted, Cancelled, NothingFound, Failed };

// "检查空白页" (deleteBlank false) and "删除空白页" on the viewer's document.
BlankReviewEnd ReviewBlankPages(QWidget* owner, ImageView& view, bool deleteBlank);

// Before a split by blank pages: reviews `file` and writes the verdicts into
// its index, where the split's analysis finds them. Anything but Cancelled
// lets the split go on.
BlankReviewEnd ReviewBlankPagesOfFile(QWidget* owner, const std::string& file);

}  // namespace desk
