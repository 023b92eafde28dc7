#pragma once
// What the main window's commands act on, without a widget: the open batch,
// the document shown, the selected row and page, and what is running. Every
// command's enabled state is decided from it alone (CommandStates.h).

#include <functional>
#include <string>
#include <utility>

namespace desk {

// What the window is busy with. Anything but Idle holds the documents for
// its own work: the commands that would change them under it are off.
enum class Activity { Idle, Scanning, Wizard, PageEdit, Printing, FileWork };

const char* ActivityName(Activity activity);

// The workspace as the command table reads it.
struct WorkspaceState {
    bool batchOpen = false;     // a batch is open
    bool hasDocuments = false;  // the document list has an item
    int selectedPage = 0;       // the scan view's selected page, 0 for none
    int pageCount = 0;          // pages of the shown document
    bool scanPressed = false;   // the scan button is held down
    Activity activity = Activity::Idle;
};

// The workspace itself, kept by the main window as it changes.
struct Workspace {
    std::string batch;     // folder of the open batch, empty for none
    std::string document;  // file of the shown document, empty for none
    int documents = 0;     // items of the document list
    int selectedRow = -1;  // the list's selected row, -1 for none
    int selectedPage = 0;
    int pageCount = 0;
    bool scanPressed = false;
    Activity activity = Activity::Idle;

    WorkspaceState State() const;
};

// Marks the workspace busy with `activity` for the life of the object and
// gives the previous activity back at its end; `changed` runs after each
// change so that the window can refresh its commands.
class ActivityScope {
  public:
    template <class Changed>
    ActivityScope(Workspace& workspace, Activity activity, Changed changed)
        : workspace_(workspace), outer_(workspace.activity), changed_(std::move(changed)) {
        workspace_.activity = activity;
        changed_();
    }
    ~ActivityScope() {
        workspace_.activity = outer_;
        changed_();
    }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

  private:
    Workspace& workspace_;
    Activity outer_;
    std::function<void()> changed_;
};

}  // namespace desk
