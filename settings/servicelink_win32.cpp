#include "settings/servicelink_win32.h"

#include <shellapi.h>

#include <algorithm>

#include "base/atomtext_win32.h"
#include "base/ddeclient_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "forms/application_win32.h"
#include "settings/servicelinkrules.h"
#include "taskmodel/zvmessages.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {

namespace {
// The waits of the main thread keep handling its messages.
void KeepAnswering(DWORD ms) {
    forms::Application().Sleep(ms);
}
} // namespace

HWND SettingsServiceLink::FindService() {
    return FindServiceWindow();
}

bool SettingsServiceLink::ServiceRunning() {
    return FindService() != nullptr;
}

bool SettingsServiceLink::StartService(unsigned pauseMs, bool shown) {
    if (starting_)
        return ServiceRunning();
    const std::string program = folder_ + "zentrova.exe";
    ShellExecuteA(nullptr, "open", program.c_str(), nullptr, folder_.c_str(), shown ? SW_SHOWNORMAL : SW_HIDE);
    if (pauseMs == 0)
        return ServiceRunning();
    // The service needs a moment to make its window. Our window keeps answering meanwhile:
    // the wait handles our messages (the service's own posts among them) between its looks.
    starting_ = true;
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; !ServiceRunning() && elapsed < pauseMs; elapsed = GetTickCount() - start)
        forms::Application().Sleep(std::min<DWORD>(100, pauseMs - elapsed));
    starting_ = false;
    return ServiceRunning();
}

void SettingsServiceLink::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (HWND service = FindService())
        PostMessageA(service, msg, wParam, lParam);
}

void SettingsServiceLink::PostText(UINT msg, const std::string& text) {
    HWND service = FindService();
    if (!service)
        return;
    // A name the atom cannot hold whole is not cut: the service would act on another task.
    if (text.size() > MaxAtomText)
        return;
    (void)PostAtomText(service, msg, text, KeepAnswering);
}

void SettingsServiceLink::TaskListChanged() {
    Post(ZVM_UPDATE);
}
void SettingsServiceLink::RunTask(const std::string& name) {
    PostText(ZVM_RUNTASK, name);
}
void SettingsServiceLink::KillTask(const std::string& name) {
    PostText(ZVM_KILLTASK, name);
}
void SettingsServiceLink::StopProcessing() {
    Post(ZVM_STOPPROCESSING);
}
void SettingsServiceLink::StartProcessing() {
    Post(ZVM_STARTPROCESSING);
}
void SettingsServiceLink::QueryOnline() {
    Post(ZVM_QUERYONLINE);
}
void SettingsServiceLink::RequestRegistration() {
    Post(ZVM_FEELTHENEEDTOREGISTER);
}

void SettingsServiceLink::RemoteUpdate(int flags, const std::string& location) {
    HWND service = FindService();
    if (!service)
        return;
    // A location the atom cannot hold whole is not cut: the service would update from elsewhere.
    if (location.empty() || location.size() > MaxAtomText)
        return;
    UniqueGlobalAtom atom = AddExactAtom(location, KeepAnswering);
    if (atom && PostMessageA(service, ZVM_REMOTEUPDATE, static_cast<WPARAM>(flags), atom.get()))
        static_cast<void>(atom.release()); // the service deletes it
}

bool SettingsServiceLink::EndTask(const std::string& name) {
    if (!ServiceRunning())
        return false;
    const DdeExecuteResult result =
        DdeExecuteUntil("Zentrova", "System", "KILL: " + name, EndTaskDdeTimeoutMs, [] { return false; });
    return result.Result == DdeExecuteResult::Accepted;
}

std::set<std::string> SettingsServiceLink::RunningTaskNames() {
    std::set<std::string> names;
    if (!ServiceRunning())
        return names;
    TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
    if (!registry.OpenKeyReadOnly(regpath::Running))
        return names;
    for (std::string& name : registry.GetValueNames())
        names.insert(name.substr(0, 512));
    return names;
}

std::optional<std::set<std::string>> SettingsServiceLink::RunningAmong(const std::vector<std::string>& names) {
    if (!ServiceRunning())
        return std::nullopt;
    std::set<std::string> marked;
    TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
    if (!registry.OpenKeyReadOnly(regpath::Running))
        return marked;
    for (const std::string& name : names)
        if (registry.ValueExists(name))
            marked.insert(name);
    return marked;
}

} // namespace zv
