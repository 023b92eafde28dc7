#include "desk/CommandStates.h"

namespace desk {

CommandStates DecideCommandStates(const WorkspaceState& s) {
    const bool b = s.batchOpen;
    const bool bd = b && s.hasDocuments;
    const bool bp = b && s.selectedPage >= 1;
    CommandStates c;
    c.SaveBatch = b;
    c.DeleteBatch = b && !s.scanPressed;
    c.ScanDocument = b;
    c.ImportDocument = b;
    c.DeleteDocument = bd;
    c.SplitDocument = bd;
    c.MergeDocument = bd;
    c.CommitBatch = bd;
    c.PageButtons = bd && s.selectedPage >= 1;
    c.PageMenus = bp;
    c.PreviousPage = bp && s.selectedPage > 1;
    c.NextPage = bp && s.selectedPage < s.pageCount;
    return c;
}

int RowAfterRemoval(int removedRow, int remaining) {
    if (remaining <= 0) return -1;
    return removedRow < remaining ? removedRow : remaining - 1;
}

}  // namespace desk
