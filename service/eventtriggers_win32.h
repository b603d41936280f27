#pragma once
// The event trigger and the window trigger on the real desktop: hot keys registered on the
// application window, the hook library ZVNT.dll for typed text and user activity, window
// timers for the idle countdown and the window scan, and window lookups.
#include <windows.h>

#include <memory>

#include "base/handles_win32.h"
#include "forms/form_win32.h"
#include "service/eventtrigger.h"
#include "service/serviceparts_win32.h"
#include "service/windowtrigger.h"

namespace zv {

class TServiceTriggers final : public EventTriggerSide, private EventTriggerPlatform, private WindowScanPlatform {
public:
    static constexpr int WindowScanTime = 750;

    explicit TServiceTriggers(MainWindowLinks& links);
    ~TServiceTriggers() override;

    void Wire(ZVTaskList* list, ZVPreferences* prefs, TZVLogger* logger) override;
    bool Active() const override { return ZVWTrigger.Active(); }
    void SetActive(bool on) override;
    void HandleAppMessage(const MSG& msg) override;
    // System broadcasts of the main window: they run their tasks whether processing is on or not.
    bool HandleSystemEvent(UINT msg);

    TZVWinTrigger ZVWTrigger;
    TZVWindowTrigger ZVWndTrigger;

private:
    // EventTriggerPlatform
    bool RegisterHotKey(int id, unsigned modifiers, int vk) override;
    void UnregisterHotKey(int id) override;
    short VkKeyScan(char c) override;
    void SetIdleTimer(unsigned intervalMs, bool enabled) override;
    void PressBackspace(int times) override;
    void RunTask(ZVTask& task) override;
    void Log(const std::string& text, int level) override;
    // WindowScanPlatform
    Handle FindWindowByTitle(const std::string& title) override;
    bool IsWindowVisible(Handle window) override;
    bool IsWindow(Handle window) override;
    TStrings VisibleWindowTitles() override;
    void SetScanTimer(unsigned intervalMs, bool enabled) override;

    void SetupHooks();
    void RemoveHooks();

    MainWindowLinks& links_;
    TZVLogger* logger_ = nullptr;
    UniqueModule hookLibrary_;
    forms::TTimer idleTimer_;
    forms::TTimer scanTimer_;
};

} // namespace zv
