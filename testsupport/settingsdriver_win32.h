#pragma once
// Driving the configuration manager's main window (for programs that link the UI driver themselves).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/xinput_win32.h"
#include "uidriver/driver_win32.h"

namespace zvtest {

// Starts the service, then Settings, in the folder (its product key already written); Settings'
// main window, or null.
inline HWND StartServiceAndSettings(ServiceProcess& service, const std::string& folder, zv::UniqueHandle& settings) {
    if (!service.Start(folder) || !service.WaitWindow())
        return nullptr;
    settings = StartProgram(folder, "Settings.exe");
    if (!settings)
        return nullptr;
    return zv::uidriver::FindForm(zv::SettingsWindowClass, zv::SettingsWindowCaption, ProgramStartMs);
}

// Types into the box two letters at a time, as the X server's key events, after what it holds
// (End first), until runs() has grown by `more` (a task's runs going on meanwhile); each pair
// must show in the box before the next goes. Empty when nothing was lost, otherwise what went
// wrong.
inline std::string TypeWhileRunsGoOn(HWND box, const std::function<int()>& runs, int more) {
    namespace ui = zv::uidriver;
    if (!zv::testing::SendXKeys({"End"}))
        return "the keys could not be sent";
    std::string typed = ui::GetText(box);
    const int before = runs();
    for (char letter = 'a'; runs() < before + more; letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1)) {
        if (typed.size() > 400)
            return "the task did not run: " + std::to_string(runs() - before) + " runs";
        const std::string two(2, letter);
        if (!zv::testing::TypeXText(two))
            return "the keys could not be sent";
        typed += two;
        if (!ui::WaitUntil([&] { return IsWindow(box) && ui::GetText(box) == typed; }, 10000))
            return "typed " + typed + ", the box holds " + ui::GetText(box) + " after " +
                   std::to_string(runs() - before) + " runs";
    }
    return {};
}

// Ends a configuration manager that a test started, when it still runs: closes the open windows
// of the given classes, then its main window, and waits; a process that has not ended within
// 10 s is ended.
inline void CloseSettings(zv::UniqueHandle& process, std::initializer_list<const char*> openWindows = {}) {
    if (process && WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) {
        for (const char* windowClass : openWindows)
            if (HWND w = FindWindowA(windowClass, nullptr))
                PostMessageA(w, WM_CLOSE, 0, 0);
        if (HWND main = FindWindowA(zv::SettingsWindowClass, zv::SettingsWindowCaption))
            PostMessageA(main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0)
            TerminateProcess(process.get(), 1);
    }
    process.reset();
}

// Chooses the item at that place of Settings' task list's pop-up menu (separators not counted),
// opened as a right click `fromTop` pixels below the list's top left corner; false when the
// menu could not be opened.
inline bool ChooseTaskListMenuItem(HWND tasks, int position, int fromTop = 30) {
    namespace ui = zv::uidriver;
    RECT r{};
    GetWindowRect(tasks, &r);
    return ui::OpenContextMenu(tasks, r.left + 20, r.top + fromTop) && ui::ChoosePopupMenuItem(tasks, position);
}

// The row of Settings' task list that shows the task of that name, or -1.
inline int TaskRowOf(HWND tasks, const std::string& name) {
    const auto shown = zv::uidriver::ListViewRows(tasks);
    for (size_t i = 0; i < shown.size(); ++i)
        if (!shown[i].empty() && shown[i][0] == name)
            return static_cast<int>(i);
    return -1;
}

// Selects the task's row alone, as a click on it does; false when the task is not shown or the
// selection did not follow.
inline bool SelectTaskAlone(HWND tasks, const std::string& name) {
    namespace ui = zv::uidriver;
    const int row = TaskRowOf(tasks, name);
    if (row < 0)
        return false;
    ui::ClickListViewItem(tasks, row);
    return ui::WaitUntil([&] { return ui::ListViewSelected(tasks) == std::vector<int>{row}; });
}

// Opens the properties of the task of that name from the task list's pop-up menu, once the list
// shows `rows` tasks; the "Task Properties" dialog, or null.
inline HWND OpenTaskProperties(HWND tasks, const std::string& name, int rows) {
    namespace ui = zv::uidriver;
    if (!ui::WaitUntil([&] { return ui::ListViewCount(tasks) == rows; }, 10000))
        return nullptr;
    if (!SelectTaskAlone(tasks, name) || !ChooseTaskListMenuItem(tasks, 0)) // "&Properties..."
        return nullptr;
    return ui::FindForm("TfrmProperties", "Task Properties - " + name, 10000);
}

// Selects the given rows of Settings' task list and chooses the list's deploy command, the last
// entry of its pop-up menu; false when a step could not be taken. The push-tasks window follows.
inline bool ChooseDeploy(HWND tasks, const std::vector<int>& rows) {
    namespace ui = zv::uidriver;
    const int needed = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end()) + 1;
    if (!ui::WaitUntil([&] { return ui::ListViewCount(tasks) >= needed; }, 10000))
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
        ui::ClickListViewItem(tasks, rows[i], i > 0);
    if (!ui::WaitUntil([&] { return ui::ListViewSelected(tasks) == rows; }))
        return false;
    return ChooseTaskListMenuItem(tasks, 10); // "&Deploy Tasks..."
}

inline BOOL CALLBACK CollectPushStatusWindow(HWND w, LPARAM data) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    if (std::strcmp(name, "TfrmPushStatus") == 0 && IsWindowVisible(w)) {
        char caption[256] = {};
        GetWindowTextA(w, caption, sizeof caption);
        reinterpret_cast<std::vector<std::pair<HWND, std::string>>*>(data)->emplace_back(w, caption);
    }
    return TRUE;
}

// The deployments' status windows on the screen, with their captions.
inline std::vector<std::pair<HWND, std::string>> PushStatusWindows() {
    std::vector<std::pair<HWND, std::string>> found;
    EnumWindows(CollectPushStatusWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace zvtest
