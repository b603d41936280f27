#pragma once
// The window trigger: every ScanTime milliseconds it looks for visible top-level windows whose
// title equals a task's window title (or, for tasks marked so, contains it) and starts that
// task once per window; a window's handle is remembered until the window no longer exists.
// Tasks are remembered by name and looked up when they fire.
#include <cstdint>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "taskmodel/tasklist.h"

namespace zv {

// The desktop as the trigger sees it; the service supplies the real windows, tests a fake.
class WindowScanPlatform {
public:
    using Handle = uintptr_t;
    virtual ~WindowScanPlatform() = default;
    // The first top-level window of exactly this title (any class), or 0.
    virtual Handle FindWindowByTitle(const std::string& title) = 0;
    virtual bool IsWindowVisible(Handle window) = 0;
    virtual bool IsWindow(Handle window) = 0;
    // Titles of the visible top-level windows with a non-empty title, in window order.
    virtual TStrings VisibleWindowTitles() = 0;
    virtual void RunTask(ZVTask& task) = 0;
    // The scan timer.
    virtual void SetScanTimer(unsigned intervalMs, bool enabled) = 0;
};

class TZVWindowTrigger {
public:
    explicit TZVWindowTrigger(WindowScanPlatform& platform) : platform_(platform) {}
    TZVWindowTrigger(const TZVWindowTrigger&) = delete;
    TZVWindowTrigger& operator=(const TZVWindowTrigger&) = delete;

    int ScanTime = 1500; // milliseconds

    void SetTaskList(ZVTaskList* list) { taskList_ = list; }
    ZVTaskList* TaskList() const { return taskList_; }

    bool Active() const { return active_; }
    void ToggleState(bool on);
    bool RefreshList();
    // The timer's handler.
    void CheckTasks();

    const std::vector<WindowScanPlatform::Handle>& SeenWindows() const { return seen_; }

private:
    struct Watch {
        std::string Title;
        TaskRef Task; // the task it was built from
    };
    bool Seen(WindowScanPlatform::Handle window) const;
    void Fire(WindowScanPlatform::Handle window, const TaskRef& task);

    WindowScanPlatform& platform_;
    ZVTaskList* taskList_ = nullptr;
    bool active_ = false;
    std::vector<Watch> exact_;
    std::vector<Watch> partial_;
    std::vector<WindowScanPlatform::Handle> seen_;
};

} // namespace zv
