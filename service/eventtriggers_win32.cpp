/*
 * Connects the event trigger and the window trigger to the Windows desktop. Both triggers get this
 * object as their platform, so their requests for hot keys, timers, key presses, runs, logging and
 * window lookups land in the private overrides here. Two window timers drive the idle countdown
 * and the window scan. The hook library's idle hooks are set up at construction and removed at
 * destruction. Wire gives both triggers the task list.
 */
#include "service/eventtriggers_win32.h"

#include "forms/application_win32.h"
#include "taskmodel/logger.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

using HookEntry = void(WINAPI*)();

// Callback for EnumWindows: keeps the title of each visible top-level window whose text is not
// empty, cut to 255 characters, and returns TRUE so the enumeration goes over every window.
BOOL CALLBACK CollectTitles(HWND window, LPARAM param) {
    auto* titles = reinterpret_cast<TStrings*>(param);
    char text[256] = {};
    if (GetWindowTextA(window, text, sizeof text) > 0 && ::IsWindowVisible(window))
        titles->push_back(text);
    return TRUE;
}

} // namespace

TServiceTriggers::TServiceTriggers(MainWindowLinks& links)
    : ZVWTrigger(static_cast<EventTriggerPlatform&>(*this)), ZVWndTrigger(static_cast<WindowScanPlatform&>(*this)),
      links_(links) {
    idleTimer_.SetInterval(TZVWinTrigger::InitialIdleInterval);
    idleTimer_.OnTimer = [this] { forms::Application().Guard([this] { ZVWTrigger.IdleAchieved(); }); };
    scanTimer_.OnTimer = [this] { forms::Application().Guard([this] { ZVWndTrigger.CheckTasks(); }); };
    ZVWndTrigger.ScanTime = WindowScanTime;
    // If ZVNT.dll or its setup entry is missing, a message box shows and construction still
    // completes.
    SetupHooks();
}

TServiceTriggers::~TServiceTriggers() {
    // Hot keys go first, while this object can still serve the trigger's unregister calls; the
    // timers stop before the hooks so no tick runs during teardown.
    ZVWTrigger.UnregisterAllHotKeys();
    idleTimer_.SetEnabled(false);
    scanTimer_.SetEnabled(false);
    RemoveHooks();
}

void TServiceTriggers::SetupHooks() {
    // The module is loaded once; a later call reuses it.
    if (!hookLibrary_)
        hookLibrary_.reset(LoadLibraryA("ZVNT.dll"));
    auto setup = hookLibrary_ ? reinterpret_cast<HookEntry>(GetProcAddress(hookLibrary_.get(), "SetupIdleHooks")) : nullptr;
    if (!setup) {
        MessageBoxA(nullptr, evmsg::HookLibraryMissing, evmsg::HookLibraryMissingTitle,
                    MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        return;
    }
    setup();
}

void TServiceTriggers::RemoveHooks() {
    if (!hookLibrary_)
        return;
    if (auto remove = reinterpret_cast<HookEntry>(GetProcAddress(hookLibrary_.get(), "RemoveIdleHooks")))
        remove();
}

void TServiceTriggers::Wire(ZVTaskList* list, ZVPreferences*, TZVLogger* logger) {
    ZVWTrigger.SetTaskList(list);
    ZVWndTrigger.SetTaskList(list);
    ZVWndTrigger.ScanTime = WindowScanTime;
    logger_ = logger;
}

void TServiceTriggers::SetActive(bool on) {
    ZVWTrigger.ToggleActive(on);
    ZVWndTrigger.ToggleState(on);
}

void TServiceTriggers::HandleAppMessage(const MSG& msg) {
    if (!ZVWTrigger.Active())
        return;
    switch (msg.message) {
    case ZVM_HOOKACTIVITY:
    case ZVM_HOOKACTIVITY2: ZVWTrigger.UserActivity(); break;
    // Only the low byte of wParam is the character: 0x0141 gives 0x41.
    case ZVM_TYPEDCHAR: ZVWTrigger.TypedChar(static_cast<unsigned char>(msg.wParam & 0xFF)); break;
    case ZVM_SCREENSAVER: ZVWTrigger.ScreenSaverStarted(); break;
    case WM_HOTKEY: ZVWTrigger.HotKey(static_cast<int>(msg.wParam)); break;
    default: break;
    }
}

bool TServiceTriggers::HandleSystemEvent(UINT msg) {
    switch (msg) {
    case WM_TIMECHANGE: ZVWTrigger.DoTimeChange(); return true;
    case WM_COMPACTING: ZVWTrigger.DoMemChange(); return true;
    case WM_DEVMODECHANGE: ZVWTrigger.DoDevChange(); return true;
    case WM_DISPLAYCHANGE: ZVWTrigger.DoDispChange(); return true;
    case WM_PALETTECHANGED: ZVWTrigger.DoPalChange(); return true;
    case WM_SPOOLERSTATUS: ZVWTrigger.DoSpoolChange(); return true;
    default: return false;
    }
}

bool TServiceTriggers::RegisterHotKey(int id, unsigned modifiers, int vk) {
    // A virtual key outside 1 to 255 is refused without calling the system.
    if (vk <= 0 || vk > 0xFF)
        return false;
    // Registered on the application's window, so each WM_HOTKEY comes back through
    // HandleAppMessage with this id in wParam.
    return ::RegisterHotKey(forms::Application().Handle(), id, modifiers, static_cast<UINT>(vk)) != FALSE;
}

void TServiceTriggers::UnregisterHotKey(int id) { ::UnregisterHotKey(forms::Application().Handle(), id); }

short TServiceTriggers::VkKeyScan(char c) { return ::VkKeyScanA(c); }

void TServiceTriggers::SetIdleTimer(unsigned intervalMs, bool enabled) {
    // Disabling first restarts the countdown of a running timer.
    idleTimer_.SetEnabled(false);
    idleTimer_.SetInterval(intervalMs);
    idleTimer_.SetEnabled(enabled);
}

void TServiceTriggers::PressBackspace(int times) {
    // MapVirtualKeyA with mapping type 0 turns VK_BACK into its scan code; each press is a
    // key-down followed by a key-up, and times of zero or less sends nothing.
    const BYTE scan = static_cast<BYTE>(MapVirtualKeyA(VK_BACK, 0));
    for (int i = 0; i < times; ++i) {
        keybd_event(VK_BACK, scan, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(VK_BACK, scan, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
}

void TServiceTriggers::RunTask(ZVTask& task) {
    // Without a runner in the main window's links the task is not run.
    if (links_.Runner)
        links_.Runner->Run(task);
}

void TServiceTriggers::Log(const std::string& text, int level) {
    // Entries are dropped until Wire has given a logger.
    if (logger_)
        logger_->LogEvent(text, level);
}

WindowScanPlatform::Handle TServiceTriggers::FindWindowByTitle(const std::string& title) {
    return reinterpret_cast<Handle>(FindWindowA(nullptr, title.c_str()));
}

bool TServiceTriggers::IsWindowVisible(Handle window) {
    return ::IsWindowVisible(reinterpret_cast<HWND>(window)) != FALSE;
}

bool TServiceTriggers::IsWindow(Handle window) { return ::IsWindow(reinterpret_cast<HWND>(window)) != FALSE; }

TStrings TServiceTriggers::VisibleWindowTitles() {
    TStrings titles;
    EnumWindows(CollectTitles, reinterpret_cast<LPARAM>(&titles));
    return titles;
}

void TServiceTriggers::SetScanTimer(unsigned intervalMs, bool enabled) {
    scanTimer_.SetInterval(intervalMs);
    scanTimer_.SetEnabled(enabled);
}

} // namespace zv
