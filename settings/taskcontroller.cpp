#include "settings/taskcontroller.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/fileio.h"
#include "base/textconv.h"
#include "settings/settingstexts.h"
#include "taskmodel/messages.h"

namespace zv {

TZVTaskController::TZVTaskController(ZVTaskList& list, ZVPreferences& preferences, IServiceLink& service,
                                     TaskControllerHost& host)
    : list_(list), prefs_(preferences), service_(service), host_(host) {}

Status TZVTaskController::LoadTaskList() {
    list_.Clear();
    list_.FileName = prefs_.TaskFile;
    // Under the lock the service writes under: no save of its falls into the read.
    return list_.LoadTaskFileLocked();
}

Status TZVTaskController::ReloadTaskList() {
    // Updates come at every save of the service (a task due every second saves every second) and
    // at every run's end: a list that did not change must cost next to nothing at any size, and a
    // changed one is read away from the window's thread where the host can.
    if (list_.FileName == prefs_.TaskFile && !list_.FileName.empty() && FileExists(list_.FileName) &&
        !list_.HasUnsavedChanges()) {
        // The file as the list last read or wrote it, and the rows as the list is: only the
        // running state can have changed (a run began or ended). No lock, no pass over the tasks:
        // the other program may hold the lock for a while, and this thread answers the window.
        if (list_.FileIsAsWritten()) {
            if (shownChangeCount_ == list_.ChangeCount()) {
                // Only the running marks can have changed: with 1,000 runs open, reading every
                // mark held the window for 15-80 ms at each end, and the host reads them away
                // from it where it can.
                if (!Rows || !host_.AutoRefresh() || !BeginReadAway(true))
                    RefreshRunningStatus();
                return Status::Ok();
            }
        } else if (BeginReadAway(false)) {
            return Status::Ok();
        }
    }
    return ReloadOnThisThread();
}

bool TZVTaskController::BeginReadAway(bool marksOnly) {
    if (!host_.StartUpdateRead(UpdateReadRequest{list_.FileName, marksOnly, startsAnswered_}))
        return false;
    readAwayUnderWay_ = true;
    return true;
}

TZVTaskController::UpdateRead TZVTaskController::ReadForUpdate(const UpdateReadRequest& request,
                                                               IServiceLink& service) {
    UpdateRead read;
    read.FileName = request.FileName;
    read.MarksOnly = request.MarksOnly;
    read.StartsAnswered = request.StartsAnswered;
    if (!request.MarksOnly) {
        read.Stamp = GetFileStamp(request.FileName);
        read.Header = ZVTaskList::ReadFirstLine(request.FileName);
        read.List = std::make_unique<ZVTaskList>(request.FileName);
        read.Loaded = read.List->LoadTaskFileLocked();
    }
    read.Running = service.RunningTaskNames();
    return read;
}

void TZVTaskController::KeepLaterStarts(UpdateRead& read) {
    // A start answered after the read was asked looked at its mark later than the read may have:
    // its answer, which the rows show, stands. (An end posts an update, which reads again.)
    if (marksReadDuringRead_)
        read.Running = shownRunning_; // every mark was read on this thread since, later than there
    for (const auto& [name, answeredAt] : startsAnsweredDuringRead_) {
        if (answeredAt <= read.StartsAnswered)
            continue;
        if (shownRunning_.count(name))
            read.Running.insert(name);
        else
            read.Running.erase(name);
    }
    // Reads are made one at a time: the next is asked after this one, so later than every start
    // answered by now.
    startsAnsweredDuringRead_.clear();
    readAwayUnderWay_ = marksReadDuringRead_ = false;
}

Status TZVTaskController::ApplyUpdateRead(UpdateRead read) {
    KeepLaterStarts(read);
    if (read.MarksOnly) {
        if (!Rows || !host_.AutoRefresh())
            return Status::Ok();
        // The list changed since the read was asked (an edit of this program's, not yet shown):
        // every row is written, as a run's end found them before.
        if (shownChangeCount_ != list_.ChangeCount() || !RefreshChangedRows({}, &read.Running))
            RefreshTaskList(false, false);
        return Status::Ok();
    }
    // Written again since (by the service, or by this program's own edit): what was read is old.
    if (read.Loaded &&
        (GetFileStamp(read.FileName) != read.Stamp || ZVTaskList::ReadFirstLine(read.FileName) != read.Header))
        return ReloadTaskList();
    if (!read.Loaded || read.FileName != list_.FileName || list_.FileName != prefs_.TaskFile ||
        list_.HasUnsavedChanges() || read.List->Count != list_.Count ||
        read.List->PasswordProtected != list_.PasswordProtected || read.List->ListPassword != list_.ListPassword)
        return ReloadOnThisThread();
    // The tasks whose records differ, told by the records both lists remember of the file (at
    // 100,000 tasks an update changes a few, and looking at every task holds the window); without
    // such records, every task is compared.
    std::optional<std::vector<int>> differing = list_.PlacesDifferingFrom(*read.List);
    if (!differing) {
        differing.emplace();
        for (int i = 0; i < list_.Count; ++i) {
            const ZVTask& from = *read.List->GetTask(i);
            const ZVTask& to = *list_.GetTask(i);
            if (from.Name != to.Name)
                return ReloadOnThisThread();
            if (from.StartTime != to.StartTime || from.EndTime != to.EndTime ||
                from.TextFingerprint() != to.TextFingerprint())
                differing->push_back(i);
        }
    }
    // A record of another name: tasks came, went or moved, and the list is loaded anew. (Where
    // the records are alike the names are too.)
    for (int i : *differing)
        if (read.List->GetTask(i)->Name != list_.GetTask(i)->Name)
            return ReloadOnThisThread();
    // The read tasks' values are taken, not copied: the read list goes anyway, and takes what this
    // list held with it to be freed away from this thread. (A copy through the task text took
    // about 50 us a task under Wine, and a schedule's save after 1,000 runs started changes 1,000
    // tasks.) The list then holds what the file holds: the next update finds the file as this
    // list read it, and reads nothing while it stays so.
    if (!list_.TakeReadTasks(*read.List, *differing))
        for (int i : *differing)
            CopyTaskFields(*read.List->GetTask(i), *list_.GetTask(i));
    host_.DiscardReadList(std::move(read.List));
    if (shownChangeCount_ == list_.ChangeCount() &&
        (!host_.AutoRefresh() || RefreshChangedRows(*differing, &read.Running)))
        return Status::Ok();
    RefreshTaskList(false, false);
    return Status::Ok();
}

Status TZVTaskController::ReloadOnThisThread() {
    // The list's file gone, emptied or left without a task while the list holds its tasks: the
    // list's own reload keeps them (and the next save writes them all), where loading anew would
    // show an empty list whose next edit writes a file of that edit alone.
    if (list_.FileName == prefs_.TaskFile && !list_.FileName.empty() &&
        (FileExists(list_.FileName) || list_.Count > 0) && (!list_.HasUnsavedChanges() || list_.FileWasLost())) {
        const uint64_t before = list_.ChangeCount();
        TaskFileLock lock;
        Status why;
        const int locked = list_.LockTaskFile(1, lock, &why);
        // A file that does not read is told, and the list and its rows stay as they were.
        if (locked == -3)
            return why;
        if (locked == 1) {
            list_.UnlockTaskFile(lock);
            const ZVTaskList::ReadChanges& changes = list_.LastReadChanges();
            const bool rowsCurrent = shownChangeCount_ == before;
            if (rowsCurrent && !changes.Rearranged &&
                (!host_.AutoRefresh() || RefreshChangedRows(changes.Any ? changes.Changed : std::vector<int>{})))
                return Status::Ok();
            RefreshTaskList(false, false);
            return Status::Ok();
        }
    }
    Status loaded = LoadTaskList();
    RefreshTaskList(false, false);
    return loaded;
}

void TZVTaskController::RefreshRunningStatus() {
    if (!Rows || !host_.AutoRefresh())
        return;
    if (shownChangeCount_ != list_.ChangeCount() || !RefreshChangedRows({}))
        RefreshTaskList(false, false);
}

void TZVTaskController::RunsStarted(const std::vector<std::string>& names) {
    if (!Rows || !host_.AutoRefresh())
        return;
    // With 1,000 runs open, reading every mark held the window for about 10 ms at each start; a
    // start changes the marks of the tasks it names, and only those are looked at. The marks of
    // runs that ended meanwhile go with the update each end posts.
    std::optional<std::set<std::string>> marked;
    if (shownChangeCount_ == list_.ChangeCount() &&
        std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); }))
        marked = service_.RunningAmong(names);
    if (!marked) {
        RefreshRunningStatus();
        return;
    }
    std::set<std::string> running = shownRunning_;
    ++startsAnswered_;
    for (const std::string& name : names) {
        if (readAwayUnderWay_)
            startsAnsweredDuringRead_[name] = startsAnswered_;
        if (marked->count(name))
            running.insert(name);
        else
            running.erase(name); // its run ended already
    }
    if (!RefreshChangedRows({}, &running))
        RefreshTaskList(false, false);
}

bool TZVTaskController::RefreshChangedRows(const std::vector<int>& changed, const std::set<std::string>* runningRead) {
    if (!Rows)
        return true;
    TaskListRows& rows = *Rows;
    if (rows.Count() != list_.Count)
        return false;
    const std::set<std::string> running = runningRead ? *runningRead : service_.RunningTaskNames();
    if (!runningRead)
        marksReadDuringRead_ = readAwayUnderWay_;
    std::set<std::string> names; // of the tasks whose rows are written
    for (int place : changed) {
        if (place < 0 || place >= list_.Count)
            return false;
        names.insert(list_.GetTask(place)->Name);
    }
    std::set_symmetric_difference(running.begin(), running.end(), shownRunning_.begin(), shownRunning_.end(),
                                  std::inserter(names, names.end()));
    if (names.empty())
        return true;
    // The rows of those names, each with its task; a row or task missing means the rows are not
    // the list's, and all of them are filled again.
    std::vector<std::pair<int, const ZVTask*>> targets;
    size_t tasksOfNames = 0;
    for (const std::string& name : names)
        for (int nth = 0; list_.FindTask(name, nth); ++nth)
            ++tasksOfNames;
    // Looked up by hash: with 1,000 runs ending together, a search of the ordered names for each
    // of 100,000 rows took most of the window's time on their end.
    const std::unordered_set<std::string_view> wanted(names.begin(), names.end());
    const int rowCount = rows.Count();
    for (int i = 0; i < rowCount && targets.size() < tasksOfNames; ++i) {
        const std::string caption = rows.Caption(i);
        if (!wanted.count(caption))
            continue;
        const ZVTask* task = list_.FindTask(caption, rows.Nth(i));
        if (!task)
            return false;
        targets.emplace_back(i, task);
    }
    if (targets.size() != tasksOfNames)
        return false;
    const TaskRowFormat format = host_.RowFormat();
    rows.BeginUpdate();
    for (const auto& [index, task] : targets) {
        const TaskRow row = BuildTaskRow(*task, running, format);
        rows.SetSubItems(index, row.SubItems);
        rows.SetImage(index, row.Image);
    }
    rows.Sort();
    rows.EndUpdate();
    rows.SelectionChanged();
    shownRunning_ = running;
    shownChangeCount_ = list_.ChangeCount();
    return true;
}

void TZVTaskController::RefreshTaskList(bool clearFirst, bool force) {
    if (!Rows)
        return;
    TaskListRows& rows = *Rows;
    const std::set<std::string> running = service_.RunningTaskNames();
    std::set<TaskRef> selected;
    for (int i : rows.SelectedIndices())
        selected.insert(rows.Task(i));
    const int focusedIndex = rows.Focused();
    const std::optional<TaskRef> focused =
        focusedIndex >= 0 && focusedIndex < rows.Count() ? std::optional(rows.Task(focusedIndex)) : std::nullopt;
    if (!host_.AutoRefresh() && !force)
        return;
    shownRunning_ = running;
    shownChangeCount_ = list_.ChangeCount();
    marksReadDuringRead_ = readAwayUnderWay_;

    rows.BeginUpdate();
    if (clearFirst || list_.Count == 0)
        rows.Clear();
    // An emptied view gets a row for each task; otherwise a task takes the row that showed it (its
    // name and which of that name it is), else the first row of its name no task took (a row
    // renamed in place), else a new row. The rows no task took (their tasks are gone) go at the
    // end, in one pass.
    std::unordered_map<std::string, std::vector<int>> rowsOfCaption; // in row order
    if (!clearFirst)
        for (int i = 0; i < rows.Count(); ++i)
            rowsOfCaption[rows.Caption(i)].push_back(i);
    std::vector<char> taken(static_cast<size_t>(rows.Count()), 0);
    std::vector<int> rowOfTask(static_cast<size_t>(list_.Count), -1);
    std::vector<int> nthOfTask(static_cast<size_t>(list_.Count), 0);
    std::unordered_map<std::string, int> seen; // tasks of each name so far
    for (int t = 0; t < list_.Count; ++t) {
        const ZVTask& task = *list_.GetTask(t);
        const int nth = seen[task.Name]++;
        nthOfTask[static_cast<size_t>(t)] = nth;
        if (auto found = rowsOfCaption.find(task.Name); found != rowsOfCaption.end())
            for (int i : found->second)
                if (!taken[static_cast<size_t>(i)] && rows.Nth(i) == nth) {
                    taken[static_cast<size_t>(i)] = 1;
                    rowOfTask[static_cast<size_t>(t)] = i;
                    break;
                }
    }
    const TaskRowFormat format = host_.RowFormat();
    for (int t = 0; t < list_.Count; ++t) {
        const ZVTask& task = *list_.GetTask(t);
        int index = rowOfTask[static_cast<size_t>(t)];
        if (index < 0) {
            if (auto found = rowsOfCaption.find(task.Name); found != rowsOfCaption.end())
                for (int i : found->second)
                    if (!taken[static_cast<size_t>(i)]) {
                        taken[static_cast<size_t>(i)] = 1;
                        index = i;
                        break;
                    }
        }
        if (index < 0)
            index = rows.Append(task.Name);
        const TaskRow row = BuildTaskRow(task, running, format);
        rows.SetCaption(index, row.Caption);
        rows.SetNth(index, nthOfTask[static_cast<size_t>(t)]);
        rows.SetSubItems(index, row.SubItems);
        rows.SetImage(index, row.Image);
    }
    std::vector<int> surplus;
    for (size_t i = 0; i < taken.size(); ++i)
        if (!taken[i])
            surplus.push_back(static_cast<int>(i));
    if (!surplus.empty())
        rows.DeleteRows(surplus);
    rows.ClearSelection();
    rows.Sort();
    if (!selected.empty()) {
        for (int i = 0; i < rows.Count(); ++i) {
            const TaskRef ref = rows.Task(i);
            if (selected.count(ref))
                rows.SetSelected(i, true);
            if (focused && ref == *focused)
                rows.SetFocused(i);
        }
    }
    // The view learns the rows and the selection once: a refresh that changed nothing leaves it.
    rows.EndUpdate();
    rows.SelectionChanged();
}

bool TZVTaskController::PromptTaskPassword(const std::string& access, const std::string& password) {
    auto answer = host_.AskPassword(text::TaskPasswordBefore + access + text::TaskPasswordAfter);
    if (!answer)
        return false;
    if (*answer == password)
        return true;
    host_.Show(text::IncorrectPassword, text::IncorrectPassword, PromptIcon::Exclamation);
    return false;
}

bool TZVTaskController::CheckTaskAccess(const std::string& access, const ZVTask& task, bool remember, bool alwaysAsk) {
    if (!task.PasswordEnabled)
        return true;
    if (!alwaysAsk && PropertiesOpen && PropertiesUnlocked)
        return true;
    if (!PromptTaskPassword(access, task.Password))
        return false;
    if (remember && !alwaysAsk && PropertiesOpen)
        PropertiesUnlocked = true;
    return true;
}

void TZVTaskController::ShowBusy(const Status& why) {
    host_.Show(why.message().empty() ? msg::TaskFileLockTimedOut : why.message(),
               why.title().empty() ? text::TaskFileBusyTitle : why.title(), PromptIcon::Exclamation);
}

EditResult TZVTaskController::EditUnderLock(const std::function<bool(ZVTaskList&)>& edit, bool tellService) {
    TaskFileLock lock;
    Status why;
    const int taken = list_.LockTaskFile(1, lock, &why);
    if (taken != 0 && taken != 1) {
        ShowBusy(why);
        return EditResult::Busy;
    }
    if (!edit(list_)) {
        list_.UnlockTaskFile(lock);
        return EditResult::NotFound;
    }
    Status saved = list_.SaveTaskFile();
    if (!saved) {
        // The file still holds what it held: read it back so the list shows no change either.
        (void)list_.LoadTaskFile();
        list_.UnlockTaskFile(lock);
        host_.Show(saved.message(), saved.title(), PromptIcon::Exclamation);
        return EditResult::NotSaved;
    }
    list_.UnlockTaskFile(lock);
    if (tellService)
        service_.TaskListChanged();
    return EditResult::Changed;
}

bool TZVTaskController::ToggleTask(const TaskRef& ref) {
    const ZVTask* task = list_.FindTask(ref);
    if (!task)
        return false;
    if (!CheckTaskAccess("write", *task, false, true))
        return false;
    (void)EditUnderLock([&](ZVTaskList& list) {
        ZVTask* found = list.FindTask(ref);
        if (found)
            found->Enabled = !found->Enabled;
        return found != nullptr;
    });
    RefreshTaskList(false, true);
    return true;
}

void TZVTaskController::ToggleSelectedTasks() {
    for (const TaskRef& ref : SelectedTasks())
        (void)ToggleTask(ref);
    RefreshTaskList(false, true);
}

EditResult TZVTaskController::CloneTask(const TaskRef& ref) {
    const EditResult result = EditUnderLock([&](ZVTaskList& list) {
        const ZVTask* source = list.FindTask(ref);
        if (!source)
            return false;
        const std::string newName = CloneTaskName(list, ref.Name);
        ZVTask* copy = list.AddTask();
        ZVTaskList::CopyTask(*source, *copy, false);
        copy->Name = newName;
        return true;
    });
    if (result != EditResult::Busy)
        RefreshTaskList(false, true);
    return result;
}

EditResult TZVTaskController::ResetSelectedTasks() {
    std::vector<TaskRef> refs;
    for (const TaskRef& ref : SelectedTasks()) {
        const ZVTask* task = list_.FindTask(ref);
        if (task && CheckTaskAccess("write", *task, false, true))
            refs.push_back(ref);
    }
    if (refs.empty())
        return EditResult::Refused;
    const EditResult result = EditUnderLock([&](ZVTaskList& list) {
        bool any = false;
        for (const TaskRef& ref : refs) {
            if (ZVTask* task = list.FindTask(ref)) {
                task->Holding = false;
                task->Enabled = false;
                any = true;
            }
        }
        return any;
    });
    if (result == EditResult::Changed)
        host_.PostUpdateToSelf();
    return result;
}

void TZVTaskController::DeleteSelectedTasks() {
    // The later tasks of a name go first: a deletion moves those after it up one place among
    // the tasks of their name.
    std::vector<TaskRef> refs = SelectedTasks();
    std::sort(refs.begin(), refs.end(), [](const TaskRef& a, const TaskRef& b) {
        return a.Name != b.Name ? a.Name < b.Name : a.Nth > b.Nth;
    });
    for (const TaskRef& ref : refs) {
        const ZVTask* task = list_.FindTask(ref);
        if (!task || !CheckTaskAccess("write", *task, false, true))
            continue;
        (void)EditUnderLock([&](ZVTaskList& list) {
            ZVTask* found = list.FindTask(ref);
            if (found)
                list.DeleteTask(found);
            return found != nullptr;
        });
    }
    if (Rows) {
        const int focused = Rows->Focused();
        if (focused >= 0 && focused < Rows->Count())
            Rows->SetSelected(focused, true);
    }
    RefreshTaskList(false, true);
}

std::string TZVTaskController::CreateUntitledTask() {
    std::string name;
    const EditResult result = EditUnderLock([&](ZVTaskList& list) {
        name = UntitledTaskName(list);
        ZVTask* task = list.AddTask();
        task->Name = name;
        task->StartTime = Now();
        task->EndTime = task->StartTime;
        task->Enabled = true;
        task->TriggerFlags = 0;
        return true;
    });
    if (result != EditResult::Changed)
        return {};
    RefreshTaskList(false, true);
    return name;
}

std::string TZVTaskController::AddTaskCopy(const ZVTask& source, bool extracted, bool tellRename) {
    std::string name;
    const EditResult result = EditUnderLock([&](ZVTaskList& list) {
        name = UniqueImportName(list, source.Name);
        ZVTask* task = list.AddTask();
        ZVTaskList::CopyTask(source, *task, extracted);
        task->Name = name;
        return true;
    });
    if (result != EditResult::Changed)
        return {};
    // Told after the lock is released, so that the service never waits on an open box.
    if (tellRename && name != source.Name)
        host_.Show(text::RenamedTaskBefore + source.Name + text::RenamedTaskMiddle + name + "\"", text::LoadedTaskTitle,
                   PromptIcon::Information);
    return name;
}

bool TZVTaskController::RenameTask(const TaskRef& ref, std::string newName) {
    LastRename = EditResult::Refused;
    if (newName.empty())
        return false;
    const std::string& oldName = ref.Name;
    const ZVTask* task = list_.FindTask(ref);
    if (!task || !CheckTaskAccess("write", *task, false, true))
        return false;
    if (std::string why = RenameRefusal(list_, oldName, newName); !why.empty()) {
        host_.Show(why, text::InvalidNameTitle, PromptIcon::Information);
        return false;
    }
    if (newName == oldName) {
        LastRename = EditResult::Changed;
        return true;
    }
    bool taken = false;
    const EditResult result = EditUnderLock([&](ZVTaskList& list) {
        ZVTask* found = list.FindTask(ref);
        if (!found)
            return false;
        if (list.FindTask(newName)) { // another program took the name meanwhile
            taken = true;
            return false;
        }
        found->Name = newName;
        return true;
    });
    if (taken)
        host_.Show(text::NameExists, text::InvalidNameTitle, PromptIcon::Information);
    LastRename = taken ? EditResult::Refused : result;
    return result == EditResult::Changed;
}

bool TZVTaskController::ExportTask(const TaskRef& ref, const std::string& fileName) {
    // The lock only brings the list up to date with the file; nothing is saved.
    const EditResult result = EditUnderLock([](ZVTaskList&) { return false; }, false);
    if (result == EditResult::Busy)
        return false;
    const ZVTask* task = list_.FindTask(ref);
    if (!task) {
        host_.Show(text::InvalidReference, text::InvalidReferenceTitle, PromptIcon::Exclamation);
        return false;
    }
    return list_.ExportTask(fileName, *task, &host_);
}

std::vector<TaskRef> TZVTaskController::SelectedTasks() const {
    std::vector<TaskRef> refs;
    if (!Rows)
        return refs;
    for (int i : Rows->SelectedIndices())
        refs.push_back(Rows->Task(i));
    return refs;
}

bool TZVTaskController::SelectTaskRow(const TaskRef& ref) {
    if (!Rows)
        return false;
    int index = -1;
    for (int i = 0; i < Rows->Count() && index < 0; ++i)
        if (Rows->Task(i) == ref)
            index = i;
    if (index < 0)
        return false;
    Rows->BeginUpdate();
    Rows->ClearSelection();
    Rows->SetSelected(index, true);
    Rows->SetFocused(index);
    Rows->EndUpdate();
    Rows->SelectionChanged();
    return true;
}

std::vector<std::string> TZVTaskController::GetTaskNames() const {
    std::vector<std::string> names;
    if (Rows)
        for (int i = 0; i < Rows->Count(); ++i)
            names.push_back(Rows->Caption(i));
    const auto less = [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); };
    std::sort(names.begin(), names.end(), less);
    names.erase(std::unique(names.begin(), names.end(), [](const auto& a, const auto& b) { return SameText(a, b); }),
                names.end());
    return names;
}

} // namespace zv
