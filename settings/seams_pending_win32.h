#pragma once
// Shortcuts and printed reports, made by their own files of this folder. Declared here until
// those files are part of this build; the bodies in seams_pending_win32.cpp stand in for them.
#include <shlobj.h>
#include <windows.h>

#include <string>

namespace zv {

class ZVTask;
class ZVTaskList;

// Finds or makes the ".lnk" file of that name in the special folder; answers its full path,
// or "0" when none was found and none was to be made. Throws std::runtime_error on failure.
std::string CreateShortcut(HWND owner, const std::string& target, const std::string& arguments,
                           const std::string& iconPath, int iconIndex, const std::string& shortcutName,
                           int specialFolder, bool createIfMissing, IShellLinkA** link = nullptr);

// The printed reports: the task list, one task's steps, one task's properties.
void PrintTaskListReport(HWND owner, const ZVTaskList& list);
void PrintTaskStepsReport(HWND owner, const ZVTask& task);
void PrintTaskPropertiesReport(HWND owner, const ZVTask& task);

} // namespace zv
