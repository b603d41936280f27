#pragma once
// The tray icon on the real shell: a hidden window of its own receives the icon's callback
// and the end-of-session messages; Shell_NotifyIcon shows, changes and removes the icon.
#include <windows.h>

#include <memory>

#include "base/handles_win32.h"
#include "forms/form_win32.h"
#include "forms/menu_win32.h"
#include "service/trayicon.h"

namespace zv {

class TTrayIconWindow final : public TrayShell {
public:
    TTrayIconWindow();
    ~TTrayIconWindow() override;
    TTrayIconWindow(const TTrayIconWindow&) = delete;
    TTrayIconWindow& operator=(const TTrayIconWindow&) = delete;

    TTrayComp& Tray() { return *tray_; }
    HWND Handle() const { return window_.get(); }
    void SetPopupMenu(forms::TPopupMenu* menu);
    forms::TPopupMenu* PopupMenu() const { return menu_; }

    void Notify(TrayNotify what, const TrayIconData& data) override;
    void ShowMenu() override;
    void MinimizeApplication(bool hideWindow) override;
    void RestoreApplication(bool showWindow) override;
    void SetAnimationTimer(unsigned intervalMs, bool enabled) override;
    IconHandle ApplicationIcon() override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    UniqueWindow window_;
    forms::TTimer animation_;
    forms::TPopupMenu* menu_ = nullptr;
    UniqueIcon appIcon_;
    bool added_ = false;
    std::unique_ptr<TTrayComp> tray_; // last: it uses the window while it lives
};

} // namespace zv
