#pragma once
// Which commands of the main window and its scan panel are available,
// decided from the workspace alone so that it can be checked without a
// window: one table over the workspace state.

#include "desk/Workspace.h"

namespace desk {

// Commands not named here (help, the manual and the About box) are always
// available.
struct CommandStates {
    bool SaveBatch = false;
    bool DeleteBatch = false;     // button and the batch menu's "删除"
    bool ScanDocument = false;    // and "扫描..."
    bool ImportDocument = false;  // and "从电脑中导入文档..."
    bool DeleteDocument = false;  // the document commands, buttons and menus
    bool SplitDocument = false;
    bool MergeDocument = false;
    bool CommitBatch = false;
    bool PageButtons = false;     // Print, AppendPageFromFile, InsertPageFromFile, DeletePage
    bool PageMenus = false;       // rotate, insert, append, delete page, image processing
    bool PreviousPage = false;    // "前一页" and "第一页"
    bool NextPage = false;        // "下一页" and "最后一页"
    bool NewBatch = false;        // and "新增"
    bool OpenBatch = false;       // and "打开..."
    bool GotoPage = false;        // "转到..."
    bool DocumentList = false;    // choosing another document in the list
    bool PageKeys = false;        // the window's page up and page down keys
    bool SelectScanner = false;   // the menu's and the scan panel's
    bool ScannerSetting = false;  // the scan panel's "扫描仪设置"
    bool ProfileEdits = false;    // the scan panel's profile list and its three buttons
    bool ClosePanel = false;      // the scan panel's "关闭"
    bool ShowThumb = false;       // "显示缩略图"
    bool Exit = false;            // "退出": a running scan is stopped first
};

CommandStates DecideCommandStates(const WorkspaceState& s);

// After the list item at `removedRow` (from 0) was removed, the row to
// select among the `remaining` items: the one that took its place, or the
// last when it was the last; -1 when the list is empty.
int RowAfterRemoval(int removedRow, int remaining);

}  // namespace desk
