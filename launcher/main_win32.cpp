// Quorrin.exe, the task launcher that task shortcuts start: asks the running task service to
// run the task named on the command line, as the configuration manager's Run command does.
#include <windows.h>

#include <memory>
#include <string>

#include "base/fileio.h"
#include "base/win32error_win32.h"
#include "launcher/launchrequest.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"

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

// Global atoms compare without regard to case: while another program's atom of the same
// letters in another case lives, adding ours answers that one, and the service would read
// the other text. Such atoms live only until their message is taken, so wait a little.
ATOM AddExactAtom(const std::string& text) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const ATOM atom = GlobalAddAtomA(text.c_str());
        if (atom == 0)
            return 0;
        char stored[256] = {};
        GlobalGetAtomNameA(atom, stored, sizeof(stored));
        if (text == stored)
            return atom;
        GlobalDeleteAtom(atom);
        Sleep(100);
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::optional<std::string> name = TaskNameFromCommandLine(GetCommandLineA());
    if (!name)
        return Fail(ExitNoTaskName, NoTaskNameText());
    if (name->size() > MaxAtomText)
        return Fail(ExitNameTooLong, NameTooLongText(*name));
    HWND service = FindWindowA(ServiceWindowClass, ServiceWindowCaption);
    for (const ULONGLONG start = GetTickCount64(); !service && GetTickCount64() - start < ServiceWaitMs(start);) {
        Sleep(250);
        service = FindWindowA(ServiceWindowClass, ServiceWindowCaption);
    }
    if (!service)
        return Fail(ExitNoService, NoServiceText(*name));
    if (!TaskMayExist(*name))
        return Fail(ExitNoSuchTask, NoSuchTaskText(*name));
    const ATOM atom = AddExactAtom(*name);
    if (atom == 0)
        return Fail(ExitNotSent, NotSentText(*name, Win32Failure("GlobalAddAtom")));
    // The service reads the name and deletes the atom.
    if (!PostMessageA(service, ZVM_RUNTASK, atom, static_cast<LPARAM>(name->size() + 1))) {
        const std::string why = Win32Failure("PostMessage");
        GlobalDeleteAtom(atom);
        return Fail(ExitNotSent, NotSentText(*name, why));
    }
    return ExitSent;
}
