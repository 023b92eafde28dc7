#pragma once
// The frame of every slot that runs a command of a window: an exception out
// of a slot would end the program, so it is caught here, logged as
// "<command>-Err:<description>" under `source`, and shown to the operator
// in a box captioned `title`.

#include <functional>
#include <string>

namespace quire {

// Runs `work`; false when it threw.
bool RunCommandSlot(const std::string& source, const std::string& title, const std::string& command,
                    const std::function<void()>& work);

// The text shown for a command that failed.
std::string CommandFailureText(const std::string& description);

}  // namespace quire
