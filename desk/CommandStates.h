#pragma once
// Which commands of the main window are available, decided from the
// workspace alone so that it can be checked without a window.

namespace desk {

struct WorkspaceState {
    bool batchOpen = false;     // a batch is open
    bool hasDocuments = false;  // the document list has an item
    int selectedPage = 0;       // the scan view's selected page, 0 for none
    int pageCount = 0;          // pages of the shown document
    bool scanPressed = false;   // the scan button is held down
};

// Commands not named here (new and open batch, help, the thumbnail switch,
// exit, the manual and the About box) are always available.
struct CommandStates {
    bool SaveBatch = false;
    bool DeleteBatch = false;     // button and the batch menu's "删除"
    bool ScanDocument = false;    // and "扫描..."
    bool ImportDocument = false;  // and "从电脑中导入文档..."
    bool DeleteDocument = false;  // the document commands, buttons and menus
    bool SplitDocument = false;
    bool MergeDocument = false;
    bool CommitBatch = false;
    bool PageButtons = false;   // Print, AppendPageFromFile, InsertPageFromFile, DeletePage
    bool PageMenus = false;     // go to, rotate, insert, append, delete page, image processing
    bool PreviousPage = false;  // "前一页" and "第一页"
    bool NextPage = false;      // "下一页" and "最后一页"
};

CommandStates DecideCommandStates(const WorkspaceState& s);

// After the list item at `removedRow` (from 0) was removed, the row to
// select among the `remaining` items: the one that took its place, or the
// last when it was the last; -1 when the list is empty.
int RowAfterRemoval(int removedRow, int remaining);

}  // namespace desk
