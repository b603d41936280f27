#pragma once
// TTrayComp: one icon in the notification area with a tip text, optional animation over a
// list of images, a popup menu and a restore action on chosen mouse actions, and mouse events
// for its owner. The shell side (notification calls, hidden window, menu) is behind TrayShell.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv {

// Mouse actions, in this order.
enum TTrayCompButtonClick : int {
    arLeftClick,
    arLeftDblClick,
    arLeftClickUp,
    arRightClick,
    arRightDblClick,
    arRightClickUp,
    arNone,
};

// Callback message of the icon (WM_USER + 100) and the mouse messages it carries.
inline constexpr unsigned TrayCallbackMessage = 1124;

using IconHandle = uintptr_t;

// The notification record as it is handed to the shell.
struct TrayIconData {
    IconHandle Icon = 0;
    std::string Tip; // at most 63 characters
    bool HasTip = false;
};

enum class TrayNotify { Add, Modify, Delete };

class TrayShell {
public:
    virtual ~TrayShell() = default;
    virtual void Notify(TrayNotify what, const TrayIconData& data) = 0;
    virtual void ShowMenu() = 0;
    // Minimise / restore the application; hideWindow also hides or shows its window.
    virtual void MinimizeApplication(bool hideWindow) = 0;
    virtual void RestoreApplication(bool showWindow) = 0;
    virtual void SetAnimationTimer(unsigned intervalMs, bool enabled) = 0;
    virtual IconHandle ApplicationIcon() = 0;
};

class TTrayComp {
public:
    static constexpr size_t MaxHint = 63;

    explicit TTrayComp(TrayShell& shell);
    ~TTrayComp();
    TTrayComp(const TTrayComp&) = delete;
    TTrayComp& operator=(const TTrayComp&) = delete;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool Hide() const { return hide_; }
    void SetHide(bool hide) { hide_ = hide; }
    TTrayCompButtonClick RestoreOn = arLeftDblClick;
    TTrayCompButtonClick PopupMenuOn = arNone;
    // Without a popup menu the menu action does nothing.
    bool HasPopupMenu = false;

    // The image list: icons shown by index.
    void SetIcons(std::vector<IconHandle> icons);
    int IconIndex() const { return iconIndex_; }
    void SetIconIndex(int index);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Animate() const { return animate_; }
    void SetAnimate(bool on);
    void SetDefaultIcon();

    std::function<void()> OnMinimize, OnRestore, OnLButtonDblClick, OnLButtonDown, OnLButtonUp, OnRButtonDblClick,
        OnRButtonDown, OnRButtonUp;

    // The hidden window's messages; answers the result (always 1).
    intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);
    void LButtonDown() { MouseAction(arLeftClick, OnLButtonDown); }
    void LButtonUp() { MouseAction(arLeftClickUp, OnLButtonUp); }
    void LButtonDblClick() { MouseAction(arLeftDblClick, OnLButtonDblClick); }
    void RButtonDown() { MouseAction(arRightClick, OnRButtonDown); }
    void RButtonUp() { MouseAction(arRightClickUp, OnRButtonUp); }
    void RButtonDblClick() { MouseAction(arRightDblClick, OnRButtonDblClick); }
    void EndSession();
    void Minimize();
    void Restore();
    void Update();
    void OnAnimation();

    const TrayIconData& Data() const { return data_; }

private:
    void MouseAction(TTrayCompButtonClick action, const std::function<void()>& event);

    TrayShell& shell_;
    TrayIconData data_;
    std::vector<IconHandle> icons_;
    std::string hint_;
    int iconIndex_ = 0;
    int interval_ = 1000;
    bool animate_ = false;
    bool visible_ = false;
    bool hide_ = true;
};

} // namespace zv
