#include "settings/taskcontroller.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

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
    Status loaded = LoadTaskList();
    RefreshTaskList(false, false);
    return loaded;
}

void TZVTaskController::RefreshTaskList(bool clearFirst, bool force) {
    if (!Rows)
        return;
    TaskListRows& rows = *Rows;
    const std::set<std::string> running = service_.RunningTaskNames();
    std::set<std::string> selected;
    for (int i : rows.SelectedIndices())
        selected.insert(rows.Caption(i));
    const int focusedIndex = rows.Focused();
    const std::string focused = focusedIndex >= 0 && focusedIndex < rows.Count() ? rows.Caption(focusedIndex) : "";
    if (!host_.AutoRefresh() && !force)
        return;

    rows.BeginUpdate();
    if (clearFirst || list_.Count == 0)
        rows.Clear();
    // An emptied view gets a row for each task; otherwise a task takes the next row of its name
    // (a file another program wrote may hold a name more than once: each task has a row). The
    // rows no task took (their tasks are gone) go at the end, in one pass.
    std::unordered_map<std::string, int> byCaption; // the next row of the caption, -1 when none is left
    std::vector<int> nextOfCaption;                 // the next row of the same caption, -1 after the last
    if (!clearFirst) {
        nextOfCaption.assign(static_cast<size_t>(rows.Count()), -1);
        for (int i = rows.Count(); i-- > 0;) {
            auto [at, added] = byCaption.try_emplace(rows.Caption(i), i);
            if (!added)
                nextOfCaption[static_cast<size_t>(i)] = std::exchange(at->second, i);
        }
    }
    std::vector<char> taken(nextOfCaption.size(), 0);
    const TaskRowFormat format = host_.RowFormat();
    for (int t = 0; t < list_.Count; ++t) {
        const ZVTask& task = *list_.GetTask(t);
        int index = -1;
        if (auto found = byCaption.find(task.Name); !clearFirst && found != byCaption.end() && found->second >= 0) {
            index = found->second;
            found->second = nextOfCaption[static_cast<size_t>(index)];
            taken[static_cast<size_t>(index)] = 1;
        } else {
            index = rows.Append(task.Name);
        }
        const TaskRow row = BuildTaskRow(task, running, format);
        rows.SetCaption(index, row.Caption);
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
            const std::string caption = rows.Caption(i);
            if (selected.count(caption))
                rows.SetSelected(i, true);
            if (caption == focused)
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

bool TZVTaskController::ToggleTask(const std::string& name) {
    const ZVTask* task = list_.FindTask(name);
    if (!task)
        return false;
    if (!CheckTaskAccess("write", *task, false, true))
        return false;
    (void)EditUnderLock([&](ZVTaskList& list) {
        ZVTask* found = list.FindTask(name);
        if (found)
            found->Enabled = !found->Enabled;
        return found != nullptr;
    });
    RefreshTaskList(false, true);
    return true;
}

void TZVTaskController::ToggleSelectedTasks() {
    for (const std::string& name : SelectedNames())
        (void)ToggleTask(name);
    RefreshTaskList(false, true);
}

EditResult TZVTaskController::CloneTask(const std::string& name) {
    const EditResult result = EditUnderLock([&](ZVTaskList& list) {
        const ZVTask* source = list.FindTask(name);
        if (!source)
            return false;
        const std::string newName = CloneTaskName(list, name);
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
    std::vector<std::string> names;
    for (const std::string& name : SelectedNames()) {
        const ZVTask* task = list_.FindTask(name);
        if (task && CheckTaskAccess("write", *task, false, true))
            names.push_back(name);
    }
    if (names.empty())
        return EditResult::Refused;
    const EditResult result = EditUnderLock([&](ZVTaskList& list) {
        bool any = false;
        for (const std::string& name : names) {
            if (ZVTask* task = list.FindTask(name)) {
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
    for (const std::string& name : SelectedNames()) {
        const ZVTask* task = list_.FindTask(name);
        if (!task || !CheckTaskAccess("write", *task, false, true))
            continue;
        (void)EditUnderLock([&](ZVTaskList& list) {
            ZVTask* found = list.FindTask(name);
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

bool TZVTaskController::RenameTask(const std::string& oldName, std::string newName) {
    LastRename = EditResult::Refused;
    if (newName.empty())
        return false;
    const ZVTask* task = list_.FindTask(oldName);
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
        ZVTask* found = list.FindTask(oldName);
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

bool TZVTaskController::ExportTask(const std::string& name, const std::string& fileName) {
    // The lock only brings the list up to date with the file; nothing is saved.
    const EditResult result = EditUnderLock([](ZVTaskList&) { return false; }, false);
    if (result == EditResult::Busy)
        return false;
    const ZVTask* task = list_.FindTask(name);
    if (!task) {
        host_.Show(text::InvalidReference, text::InvalidReferenceTitle, PromptIcon::Exclamation);
        return false;
    }
    return list_.ExportTask(fileName, *task, &host_);
}

std::vector<std::string> TZVTaskController::SelectedNames() const {
    std::vector<std::string> names;
    if (!Rows)
        return names;
    for (int i : Rows->SelectedIndices())
        names.push_back(Rows->Caption(i));
    return names;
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
