#pragma once
// The task operations of the configuration manager on its task list and its task list view.
// Every change has one shape: take the task file lock (which reloads and merges the list),
// find the task by name, change it, save, release the lock, tell the task service, refresh.
// A lock that cannot be had or a save that fails is told to the user and changes nothing.
// A row carries its task as a reference: its caption, the task's name, and which of the tasks of
// that name it shows (a file another program wrote may give two tasks one name). A command finds
// the row's task again under the lock, so a reload between a click and a command never makes it
// act on another or a freed task.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/fileio.h"
#include "settings/servicelink.h"
#include "settings/taskrows.h"
#include "stepeditor/tasknamesource.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/userprompt.h"

namespace zv {

// The task list view as the controller sees it.
class TaskListRows {
public:
    virtual ~TaskListRows() = default;
    virtual int Count() const = 0;
    virtual std::string Caption(int index) const = 0;
    virtual void SetCaption(int index, const std::string& caption) = 0;
    // Which of the tasks of its caption's name the row shows (0 the first).
    virtual int Nth(int index) const = 0;
    virtual void SetNth(int index, int nth) = 0;
    TaskRef Task(int index) const { return {Caption(index), Nth(index)}; }
    virtual std::string SubItem(int index, int column) const = 0;
    virtual void SetSubItems(int index, const std::array<std::string, 5>& texts) = 0;
    virtual void SetImage(int index, int image) = 0;
    virtual int Append(const std::string& caption) = 0;
    virtual void Delete(int index) = 0;
    // Deletes the rows at the indices, given in ascending order, in one pass.
    virtual void DeleteRows(const std::vector<int>& indices) {
        for (auto i = indices.rbegin(); i != indices.rend(); ++i)
            Delete(*i);
    }
    virtual void Clear() = 0;
    virtual bool Selected(int index) const = 0;
    virtual void SetSelected(int index, bool selected) = 0;
    virtual std::vector<int> SelectedIndices() const {
        std::vector<int> out;
        for (int i = 0; i < Count(); ++i)
            if (Selected(i))
                out.push_back(i);
        return out;
    }
    virtual void ClearSelection() {
        for (int i = 0; i < Count(); ++i)
            SetSelected(i, false);
    }
    virtual int Focused() const = 0;
    virtual void SetFocused(int index) = 0;
    // Re-sorts by the window's sort column. Between BeginUpdate and EndUpdate the view may show
    // the rows, their selection and focus only at EndUpdate. SelectionChanged runs the window's
    // click handler, so that its buttons follow the selection.
    virtual void Sort() {}
    virtual void SelectionChanged() {}
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
};

// A read asked of a host away from the window's thread.
struct UpdateReadRequest {
    std::string FileName;
    // The running marks alone: the file is as the list holds it, and a run began or ended.
    bool MarksOnly = false;
    // How many starts the window's thread had answered by their own marks as the read was asked:
    // those answered later keep their answer over what the read found.
    uint64_t StartsAnswered = 0;
};

// What the controller asks of the window it works for.
class TaskControllerHost : public UserPrompt {
public:
    // The password prompt with the description; empty when it was cancelled.
    virtual std::optional<std::string> AskPassword(const std::string& description) = 0;
    // The "&Auto Refresh" item is checked.
    virtual bool AutoRefresh() { return true; }
    // Our own window reloads its list (ZVM_UPDATE posted to ourselves).
    virtual void PostUpdateToSelf() {}
    // Reads the changed task list file, or the running marks alone, away from the window's thread
    // (ReadForUpdate) and hands what it read to ApplyUpdateRead on that thread later; a read asked
    // for while one is under way is made again after it (as an update posted to itself). False
    // when this host reads on its own thread.
    virtual bool StartUpdateRead(const UpdateReadRequest& /*request*/) { return false; }
    virtual TaskRowFormat RowFormat() { return {}; }
    // The list an applied read was made into, done with. At 100,000 tasks freeing it holds a
    // thread for a while: a host may free it on another; here it goes at once.
    virtual void DiscardReadList(std::unique_ptr<ZVTaskList> list) { list.reset(); }
};

// How an edit under the lock ended.
enum class EditResult { Changed, NotFound, Busy, NotSaved, Refused };

// The task names it gives the step editor are those of its list.
class TZVTaskController : public ITaskNameSource {
public:
    TZVTaskController(ZVTaskList& list, ZVPreferences& preferences, IServiceLink& service, TaskControllerHost& host);

    ZVTaskList& List() { return list_; }
    TaskControllerHost& Host() { return host_; }
    TaskListRows* Rows = nullptr; // the main window's list view; null before it exists

    // The open properties dialog asks only once when it was unlocked.
    bool PropertiesUnlocked = false;
    bool PropertiesOpen = false;

    [[nodiscard]] Status LoadTaskList();
    void ClearTaskList() { list_.Clear(); }
    // The reload the task service's word that the list changed asks for. A file still as the list
    // last read or wrote it is not read again; a changed one is merged by name under the lock, and
    // only the rows of the tasks that changed, and of those whose running state changed, are
    // written. Anything else (another file, a file that is gone or does not read) loads the list
    // anew and refreshes every row.
    Status ReloadTaskList();
    void RefreshTaskList(bool clearFirst, bool force);
    // A run started or ended: the rows whose running state changed (every row when the rows do not
    // show the list as it is).
    void RefreshRunningStatus();
    // Runs of the named tasks started: the rows of those whose running state changed, looking at
    // their marks alone (an empty name, a start whose name did not come with it, reads them all).
    void RunsStarted(const std::vector<std::string>& names);
    // The reading half of an update to a changed file, safe on any thread: the file loaded, under
    // the lock, into a list of its own, and the names of the running tasks.
    struct UpdateRead {
        std::string FileName;
        std::optional<FileStamp> Stamp; // the file's, and its first line (its checksum), as the read began
        std::string Header;
        std::unique_ptr<ZVTaskList> List;
        Status Loaded;
        std::set<std::string> Running;
        bool MarksOnly = false; // only Running was read
        uint64_t StartsAnswered = 0;
    };
    static UpdateRead ReadForUpdate(const UpdateReadRequest& request, IServiceLink& service);
    static UpdateRead ReadForUpdate(const std::string& fileName, IServiceLink& service) {
        return ReadForUpdate(UpdateReadRequest{fileName}, service);
    }
    // The applying half, on the window's thread: a list of the same tasks in the same places takes
    // the values of those that differ, and only their rows (and those whose running state changed)
    // are written; anything else reloads as ReloadTaskList does on its own thread.
    Status ApplyUpdateRead(UpdateRead read);

    bool CheckTaskAccess(const std::string& access, const ZVTask& task, bool remember, bool alwaysAsk);
    bool PromptTaskPassword(const std::string& access, const std::string& password);

    // Runs edit under the lock on the freshly reloaded list; edit answers whether it changed
    // something. Saves, unlocks, and on a change tells the service (change flag 1). Busy or a
    // failed save is shown to the user; after a failed save the list is read back from the file.
    EditResult EditUnderLock(const std::function<bool(ZVTaskList&)>& edit, bool tellService = true);

    bool ToggleTask(const TaskRef& ref);
    void ToggleSelectedTasks();
    EditResult CloneTask(const TaskRef& ref);
    EditResult ResetSelectedTasks();
    void DeleteSelectedTasks();
    // The new task's name, empty when nothing was added.
    std::string CreateUntitledTask();
    // Adds a copy of the task, renamed with "+" while its name is taken (told to the user when
    // askOnRename); answers the name it was added under, empty when nothing was added.
    std::string AddTaskCopy(const ZVTask& task, bool extracted, bool tellRename);
    // The in-place rename; false when the old caption is to be restored. LastRename tells why:
    // Busy or NotSaved means the name was sound and the user may try it again.
    bool RenameTask(const TaskRef& ref, std::string newName);
    EditResult LastRename = EditResult::Changed;
    // Writes the task's export package; false when nothing was written.
    bool ExportTask(const TaskRef& ref, const std::string& fileName);

    // The tasks of the selected rows, in row order.
    std::vector<TaskRef> SelectedTasks() const;
    // Selects the row of the task alone and focuses it; false when no row shows it.
    bool SelectTaskRow(const TaskRef& ref);
    std::vector<std::string> GetTaskNames() const override;

private:
    void ShowBusy(const Status& why);
    // Writes the rows of the tasks at `changed` (places in the list) and of the tasks whose running
    // state differs from what the rows show; false, writing nothing, when the rows do not show the
    // list as it is (rows added or gone, a task without its row).
    bool RefreshChangedRows(const std::vector<int>& changed, const std::set<std::string>* running = nullptr);
    Status ReloadOnThisThread();
    // What the rows were last filled from: the list's change count, and the tasks shown as running.
    std::optional<uint64_t> shownChangeCount_;
    std::set<std::string> shownRunning_;
    bool BeginReadAway(bool marksOnly);
    void KeepLaterStarts(UpdateRead& read);
    // Starts answered by their own marks, counted; those answered while a read away from the
    // window's thread is under way, by name, with the count each was answered at.
    uint64_t startsAnswered_ = 0;
    bool readAwayUnderWay_ = false;
    bool marksReadDuringRead_ = false; // every mark, on the window's thread
    std::unordered_map<std::string, uint64_t> startsAnsweredDuringRead_;
    ZVTaskList& list_;
    ZVPreferences& prefs_;
    IServiceLink& service_;
    TaskControllerHost& host_;
};

} // namespace zv
