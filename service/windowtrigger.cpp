#include "service/windowtrigger.h"

#include <algorithm>

namespace zv {

void TZVWindowTrigger::ToggleState(bool on) {
    if (on) {
        RefreshList();
        // No window title to look for: no scans (every change of the list re-arms the trigger).
        const bool watching = !exact_.empty() || !partial_.empty();
        platform_.SetScanTimer(static_cast<unsigned>(std::max(ScanTime, 0)), ScanTime > 0 && watching);
        active_ = true;
    } else {
        platform_.SetScanTimer(static_cast<unsigned>(std::max(ScanTime, 0)), false);
        active_ = false;
    }
}

bool TZVWindowTrigger::RefreshList() {
    exact_.clear();
    partial_.clear();
    if (!taskList_)
        return true;
    for (ZVTask* task = taskList_->First; task; task = task->Next) {
        if (!(task->TriggerFlags & tfWindow) || !task->Enabled)
            continue;
        Watch watch{task->WindowTitle, taskList_->RefOf(*task)};
        if (task->TriggerFlags & tfPartialTitle)
            partial_.push_back(std::move(watch));
        else
            exact_.push_back(std::move(watch));
    }
    return true;
}

bool TZVWindowTrigger::Seen(WindowScanPlatform::Handle window) const {
    return std::find(seen_.begin(), seen_.end(), window) != seen_.end();
}

void TZVWindowTrigger::Fire(WindowScanPlatform::Handle window, const TaskRef& ref) {
    seen_.push_back(window);
    // A task that is no longer in the list is not run.
    if (ZVTask* task = taskList_ ? taskList_->FindTask(ref) : nullptr)
        platform_.RunTask(*task);
}

void TZVWindowTrigger::CheckTasks() {
    std::erase_if(seen_, [this](WindowScanPlatform::Handle h) { return !platform_.IsWindow(h); });

    // Copies: a run may let messages through that re-arm the trigger.
    const std::vector<Watch> exact = exact_;
    const std::vector<Watch> partial = partial_;

    WindowScanPlatform::Handle last = 0;
    for (const auto& watch : exact) {
        last = platform_.FindWindowByTitle(watch.Title);
        if (last && platform_.IsWindowVisible(last) && !Seen(last))
            Fire(last, watch.Task);
    }
    // The whole desktop is listed only when the last exact title has no window.
    if (last != 0 || partial.empty())
        return;
    const TStrings titles = platform_.VisibleWindowTitles();
    for (const auto& watch : partial) {
        bool foundAny = false;
        for (const auto& title : titles) {
            if (title.find(watch.Title) == std::string::npos)
                continue;
            WindowScanPlatform::Handle window = platform_.FindWindowByTitle(title);
            if (!window)
                continue;
            foundAny = true;
            if (platform_.IsWindowVisible(window) && !Seen(window)) {
                Fire(window, watch.Task);
                break;
            }
        }
        if (foundAny)
            return;
    }
}

} // namespace zv
