/*
 * Runs window commands so that a failure is logged and reported in a box, not left to escape the
 * slot.
 */
#include "scan/store/HostSlot.h"

#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace quire {

std::string CommandFailureText(const std::string& description) {
    return "操作出错 [错误-" + description + "]";
}

bool RunCommandSlot(const std::string& source, const std::string& title, const std::string& command,
                    const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (...) {
        const std::string description = DescribeCurrentException();
        WriteLog(command + "-Err:" + description, source);
        // The operator sees the same description that was logged, wrapped in the fixed failure
        // text.
        MsgBox(CommandFailureText(description), title, MsgIcon::Error);
        return false;
    }
}

}  // namespace quire
