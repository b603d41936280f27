/*
 * Keeps one notification-area icon's record (icon, tip) and hands every change to TrayShell as
 * Add, Modify or Delete. Icon choice, animation and visibility all go through that record and the
 * shell's timer. OnAnimation steps through the image list on each tick, and OnMessage turns the
 * hidden window's session and callback messages into restore, menu and owner events.
 */
#include "service/trayicon.h"

namespace zv {

namespace {
// Window messages the hidden window acts on.
constexpr unsigned WmQueryEndSession = 0x11;
constexpr unsigned WmEndSession = 0x16;
constexpr intptr_t WmLButtonDown = 513, WmLButtonUp = 514, WmLButtonDblClk = 515, WmRButtonDown = 516,
                   WmRButtonUp = 517, WmRButtonDblClk = 518;
} // namespace

TTrayComp::TTrayComp(TrayShell& shell) : shell_(shell) {
    // The icon starts as the application's icon, with the animation timer set to the default
    // interval but stopped.
    data_.Icon = shell_.ApplicationIcon();
    shell_.SetAnimationTimer(static_cast<unsigned>(interval_), false);
    Update();
}

TTrayComp::~TTrayComp() { shell_.Notify(TrayNotify::Delete, data_); }

void TTrayComp::SetVisible(bool visible) {
    visible_ = visible;
    if (visible) {
        shell_.Notify(TrayNotify::Add, data_);
        hide_ = true;
    } else {
        shell_.Notify(TrayNotify::Delete, data_);
        hide_ = false;
    }
}

void TTrayComp::SetHint(const std::string& hint) {
    // A tip the record cannot hold is ignored, and so is the same tip again.
    if (hint == hint_ || hint.size() > MaxHint)
        return;
    hint_ = hint;
    data_.Tip = hint;
    data_.HasTip = !hint.empty();
    Update();
}

void TTrayComp::SetIcons(std::vector<IconHandle> icons) {
    icons_ = std::move(icons);
    // The index wraps over the new list: index 5 with three icons shows icons_[2].
    data_.Icon = icons_.empty() ? shell_.ApplicationIcon() : icons_[static_cast<size_t>(iconIndex_) % icons_.size()];
    if (icons_.empty())
        SetAnimate(false);
    Update();
}

void TTrayComp::SetIconIndex(int index) {
    iconIndex_ = index;
    // An out-of-range index is still stored, but the shown icon stays as it was.
    if (!icons_.empty() && index >= 0 && static_cast<size_t>(index) < icons_.size())
        data_.Icon = icons_[static_cast<size_t>(index)];
    Update();
}

void TTrayComp::SetInterval(int ms) {
    interval_ = ms;
    // A negative interval reaches the shell as 0; the animation keeps its on/off state.
    shell_.SetAnimationTimer(static_cast<unsigned>(ms > 0 ? ms : 0), animate_);
}

void TTrayComp::SetAnimate(bool on) {
    // Without images, animation is neither switched on nor off.
    if (icons_.empty())
        return;
    animate_ = on;
    shell_.SetAnimationTimer(static_cast<unsigned>(interval_ > 0 ? interval_ : 0), on);
}

void TTrayComp::SetDefaultIcon() {
    data_.Icon = shell_.ApplicationIcon();
    Update();
}

void TTrayComp::Update() { shell_.Notify(TrayNotify::Modify, data_); }

void TTrayComp::OnAnimation() {
    if (icons_.empty())
        return;
    // Wraps to the first image: with three icons, index 2 goes to 0.
    int next = iconIndex_ + 1;
    if (next >= static_cast<int>(icons_.size()))
        next = 0;
    SetIconIndex(next);
}

void TTrayComp::EndSession() { shell_.Notify(TrayNotify::Delete, data_); }

void TTrayComp::Minimize() {
    // The window is hidden only while the icon is visible and hide_ is set, which SetVisible does
    // on showing it.
    shell_.MinimizeApplication(hide_ && visible_);
    if (OnMinimize)
        OnMinimize();
}

void TTrayComp::Restore() {
    shell_.RestoreApplication(hide_ && visible_);
    if (OnRestore)
        OnRestore();
}

void TTrayComp::MouseAction(TTrayCompButtonClick action, const std::function<void()>& event) {
    // Restore, menu and event all run in turn; with RestoreOn equal to PopupMenuOn, one action
    // both restores and opens the menu.
    if (RestoreOn == action)
        Restore();
    if (PopupMenuOn == action && HasPopupMenu)
        shell_.ShowMenu();
    if (event)
        event();
}

intptr_t TTrayComp::OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == WmQueryEndSession)
        return 1;
    if (msg == WmEndSession) {
        // A session end that another window refused keeps the icon.
        if (wParam != 0)
            EndSession();
        return 1;
    }
    if (msg == TrayCallbackMessage) {
        // lParam carries the mouse message seen on the icon; any other value is ignored.
        switch (lParam) {
        case WmLButtonDown: LButtonDown(); break;
        case WmLButtonUp: LButtonUp(); break;
        case WmLButtonDblClk: LButtonDblClick(); break;
        case WmRButtonDown: RButtonDown(); break;
        case WmRButtonUp: RButtonUp(); break;
        case WmRButtonDblClk: RButtonDblClick(); break;
        default: break;
        }
    }
    return 1;
}

} // namespace zv
