#pragma once
// The blank-page review from the window: the pages of a document are
// examined off the window thread, the suspected blank and nearly blank pages
// are shown in the review, and what the operator accepts is recorded (and,
// for "删除空白页", carried out) on the window thread.

#include <functional>
#include <string>

class QWidget;
class ImageView;

namespace desk {

enum class BlankReviewEnd { Accepted, Cancelled, NothingFound, Failed };

// Both start the review and return: the examination runs off the window
// thread, the review dialog opens without a loop of its own, and `done`
// runs on the window thread with how it ended.

// "检查空白页" (deleteBlank false) and "删除空白页" on the viewer's document.
void ReviewBlankPages(QWidget* owner, ImageView& view, bool deleteBlank,
                      std::function<void(BlankReviewEnd)> done);

// Before a split by blank pages: reviews `file` and writes the verdicts into
// its index, where the split's analysis finds them. Anything but Cancelled
// lets the split go on.
void ReviewBlankPagesOfFile(QWidget* owner, const std::string& file,
                            std::function<void(BlankReviewEnd)> done);

}  // namespace desk
