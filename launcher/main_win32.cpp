// Quorrin.exe, the task launcher that task shortcuts start: asks the running task service to
// run the task named on the command line, as the configuration manager's Run command does.
#include <windows.h>

#include <memory>
#include <string>

#include "base/atomtext_win32.h"
#include "base/fileio.h"
#include "base/win32error_win32.h"
#include "launcher/launchrequest.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "taskmodel/mainwindows_win32.h"

using namespace zv;
using namespace zv::launcher;

namespace {

int Fail(int code, const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), LauncherTitle, MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    return code;
}

// False only when the task list can be read and holds no task of that name; a list that
// cannot be read now (being written, refused) leaves the decision to the service.
bool TaskMayExist(const std::string& name) {
    ZVPreferences preferences(false);
    if (!preferences.LoadFromRegistry() || preferences.TaskFile.empty() || !FileExists(preferences.TaskFile))
        return true;
    ZVTaskList list(preferences.TaskFile);
    if (!list.LoadTaskFile().ok())
        return true;
    return list.FindTask(name) != nullptr;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::optional<std::string> name = TaskNameFromCommandLine(GetCommandLineA());
    if (!name)
        return Fail(ExitNoTaskName, NoTaskNameText());
    if (name->size() > MaxAtomText)
        return Fail(ExitNameTooLong, NameTooLongText(*name));
    HWND service = FindServiceWindow();
    for (const ULONGLONG start = GetTickCount64(); !service && GetTickCount64() - start < ServiceWaitMs(start);) {
        Sleep(250);
        service = FindServiceWindow();
    }
    if (!service)
        return Fail(ExitNoService, NoServiceText(*name));
    if (!TaskMayExist(*name))
        return Fail(ExitNoSuchTask, NoSuchTaskText(*name));
    UniqueGlobalAtom atom = AddExactAtom(*name);
    if (!atom)
        return Fail(ExitNotSent, NotSentText(*name, Win32Failure("GlobalAddAtom")));
    if (!PostMessageA(service, ZVM_RUNTASK, atom.get(), static_cast<LPARAM>(name->size() + 1)))
        return Fail(ExitNotSent, NotSentText(*name, Win32Failure("PostMessage")));
    static_cast<void>(atom.release()); // the service reads the name and deletes the atom
    return ExitSent;
}
