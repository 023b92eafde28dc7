#pragma once
// The size bound of the batches' undo history, data.ini section
// "PageHistory", key "MaxSizeMB" (megabytes, default 500). A missing key is
// not written back, so a settings file of an older version reads as before.

#include <cstdint>
#include <string>

namespace quire {

inline constexpr const char* kPageHistorySection = "PageHistory";
inline constexpr const char* kPageHistorySizeKey = "MaxSizeMB";

// The bound in bytes; the default when the key is missing, not a whole
// number of megabytes, or the file cannot be read.
std::uintmax_t PageHistoryBound(const std::string& iniPath);

// Whether the split wizard shows the blank-page review before a blank-page
// split: data.ini section "BlankReview", key "BeforeSplit" ("1" turns it on).
// Off when missing, so the wizard runs as it always did until an operator
// asks for the review; 页管理 → 检查空白页 records decisions either way.
inline constexpr const char* kBlankReviewSection = "BlankReview";
inline constexpr const char* kBlankReviewBeforeSplitKey = "BeforeSplit";
bool BlankReviewBeforeSplit(const std::string& iniPath);

}  // namespace quire
