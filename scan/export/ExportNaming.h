#pragma once
// The names documents receive when a batch is exported: the two system rules
// ("原文档名", "文档包名_原文档名") and the user-defined format such as
// [合同][YYYY][MM][DD][####]. No user interface here: the naming page of the
// export wizard and `quire export` both call these.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "scan/docops/ExportLayout.h"

namespace quire {

// The two list items of the system naming rule.
inline constexpr const char* kRuleOwnName = "原文档名";
inline constexpr const char* kRuleBatchAndOwnName = "文档包名_原文档名";

// 0: system naming; 1: user-defined format.
inline constexpr int kReNameSystem = 0;
inline constexpr int kReNameUserDefined = 1;

// The local time, read anew for every date token of a format.
using NamingClock = std::function<std::tm()>;
std::tm LocalNow();

// batch + "_" + name for every name.
std::vector<std::string> CreateNewDocNamesFor文档包加文档名(const std::vector<std::string>& names,
                                                            const std::string& batchName);

// "文档包名_原文档名" prefixes the batch name; every other rule text (the
// empty one included) keeps the documents' own names.
std::vector<std::string> MakeNewDocumentNamesForSystem(const std::string& ruleText,
                                                       const std::vector<std::string>& names,
                                                       const std::string& batchName);

// One name per document from a format. Text before the first "[" is ignored;
// "[" "]" and "," all separate pieces, and a format with fewer than three
// pieces (no bracket pair) builds nothing.
std::vector<std::string> MakeNewDocumentNamesForUserDefinition(
    const std::string& format, const std::vector<std::string>& names,
    const NamingClock& clock = LocalNow);

// Runs the builder of `reNameType`; on any error the names are the
// documents' own.
std::vector<std::string> MakeNewDocumentNames(int reNameType, const std::string& formatString,
                                              const std::vector<std::string>& names,
                                              const std::string& batchName,
                                              const NamingClock& clock = LocalNow);

struct NamingCheck {
    bool ok = false;
    std::string message;  // the refusal shown to the operator; empty when ok
    std::vector<std::string> names;
};

// Validates a naming choice for the given documents and builds their names.
// The format string is trimmed first (the user-defined format is what the
// operator typed).
NamingCheck CheckNaming(int reNameType, const std::string& formatString,
                        const std::vector<std::string>& names, const std::string& batchName,
                        const NamingClock& clock = LocalNow);

// Refusal texts of the check.
inline constexpr const char* kMsgEmptyFormat = "选择[用户定义命名方式]时，命名格式不能为空!";
inline constexpr const char* kMsgSerialRequired =
    "选择［用户定义命名方式］时，当文档数大于1时，系统为了防止文档重名，因此一定需要流水号!";
inline constexpr const char* kMsgDuplicateNames =
    "命名格式出错![系统根据用户定义的命名格式生成文档名时,出现相同文档名。]";
inline constexpr const char* kMsgNoBracketPair =
    "命名格式出错![命名格式中至少要有一对方括号，例如：[合同][YYYY][MM][DD][####]。]";
// Followed by the offending name and "”".
inline constexpr const char* kMsgBadNamePrefix = "命名格式出错![生成的文档名不能作为文件名：“";

// Blanks trimmed from both ends, as the format box's text is.
std::string TrimBlanks(const std::string& text);

}  // namespace quire
