/*
 * Gives each Activity its name and reduces the Workspace to the WorkspaceState that command states
 * are decided from, leaving out the document path and the selected row.
 */
#include "desk/Workspace.h"

namespace desk {

const char* ActivityName(Activity activity) {
    switch (activity) {
        case Activity::Idle:
            return "Idle";
        case Activity::Scanning:
            return "Scanning";
        case Activity::Wizard:
            return "Wizard";
        case Activity::PageEdit:
            return "PageEdit";
        case Activity::Printing:
            return "Printing";
        case Activity::FileWork:
            return "FileWork";
    }
    // Reached only for a value outside the six enumerators, such as one cast from an out-of-range
    // integer.
    return "";
}

WorkspaceState Workspace::State() const {
    WorkspaceState s;
    // A batch counts as open when its folder path is non-empty.
    s.batchOpen = !batch.empty();
    s.hasDocuments = documents > 0;
    s.selectedPage = selectedPage;
    s.pageCount = pageCount;
    s.scanPressed = scanPressed;
    s.activity = activity;
    return s;
}

}  // namespace desk
