#pragma once
// Puts the watched folder into the main window: the item "监视文件夹..." in
// the 系统管理 menu, the count of imported files in the status bar, and the
// watching itself, started from the saved choice.

class QMainWindow;

namespace desk {

void InstallWatchFolder(QMainWindow* window);

}  // namespace desk
