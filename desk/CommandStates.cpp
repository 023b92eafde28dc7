/*
 * Turns the workspace state into the enabled state of each window command, and picks the list row
 * to select after a removal.
 */
#include "desk/CommandStates.h"

namespace desk {

CommandStates DecideCommandStates(const WorkspaceState& s) {
    const bool idle = s.activity == Activity::Idle;
    // While a scan runs the operator may look through the document, but
    // nothing may change the batch, the document shown or the scanner.
    const bool viewing = idle || s.activity == Activity::Scanning;
    const bool b = s.batchOpen;
    const bool bd = b && s.hasDocuments;
    const bool bp = b && s.selectedPage >= 1;
    CommandStates c;
    c.SaveBatch = b && idle;
    // Deleting the batch also needs scanPressed to be false.
    c.DeleteBatch = b && !s.scanPressed && idle;
    c.ScanDocument = b && idle;
    c.ImportDocument = b && idle;
    c.DeleteDocument = bd && idle;
    c.SplitDocument = bd && idle;
    c.MergeDocument = bd && idle;
    c.CommitBatch = bd && idle;
    c.PageButtons = bd && s.selectedPage >= 1 && idle;
    c.PageMenus = bp && idle;
    c.PreviousPage = bp && s.selectedPage > 1 && viewing;
    // With 5 pages and page 5 selected, Next is off and Previous on. A selected page of 0 means no
    // page and turns both off.
    c.NextPage = bp && s.selectedPage < s.pageCount && viewing;
    c.NewBatch = idle;
    c.OpenBatch = idle;
    c.GotoPage = bp && viewing;
    c.DocumentList = idle;
    c.PageKeys = viewing;
    c.SelectScanner = idle;
    c.ScannerSetting = idle;
    c.ProfileEdits = idle;
    c.ClosePanel = idle;
    c.ShowThumb = viewing;
    c.Exit = idle;
    return c;
}

int RowAfterRemoval(int removedRow, int remaining) {
    if (remaining <= 0) return -1;
    // With 4 items left, removing row 2 selects row 2, the item that moved up, and removing row 4
    // selects row 3.
    return removedRow < remaining ? removedRow : remaining - 1;
}

}  // namespace desk
