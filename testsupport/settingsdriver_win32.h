#pragma once
// Driving the configuration manager's main window (for programs that link the UI driver themselves).
#include <windows.h>

#include <string>
#include <vector>

#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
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
    return zv::uidriver::FindForm(zv::SettingsWindowClass, zv::SettingsWindowCaption, 20000);
}

// Opens the properties of the task of that name from the task list's pop-up menu, once the list
// shows `rows` tasks; the "Task Properties" dialog, or null.
inline HWND OpenTaskProperties(HWND tasks, const std::string& name, int rows) {
    namespace ui = zv::uidriver;
    if (!ui::WaitUntil([&] { return ui::ListViewCount(tasks) == rows; }, 10000))
        return nullptr;
    int row = -1;
    const auto shown = ui::ListViewRows(tasks);
    for (size_t i = 0; i < shown.size(); ++i)
        if (!shown[i].empty() && shown[i][0] == name)
            row = static_cast<int>(i);
    if (row < 0)
        return nullptr;
    ui::ClickListViewItem(tasks, row);
    if (!ui::WaitUntil([&] { return ui::ListViewSelected(tasks) == std::vector<int>{row}; }))
        return nullptr;
    RECT r{};
    GetWindowRect(tasks, &r);
    PostMessageA(GetAncestor(tasks, GA_ROOT), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tasks),
                 MAKELPARAM(r.left + 20, r.top + 30));
    if (!ui::ChoosePopupMenuItem(tasks, 0)) // "&Properties..."
        return nullptr;
    return ui::FindForm("TfrmProperties", "Task Properties - " + name, 10000);
}

} // namespace zvtest
