/*
 * Wraps the common-controls toolbar. AddButton gives each button a command number from the form
 * and records it with its caption, hint and click handler. The other methods find a button by name
 * and send the toolbar message for that number. Clicks come back through Command, which fires the
 * handler of the button with the clicked number. Tooltips ask for their text through Notify, which
 * answers with the stored hint. ApplyCaptions sends the caption of every button again whenever
 * captions are shown or hidden.
 */
#include "forms/toolbar_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

// ---- TToolBar ----

TToolBar::TToolBar(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(TOOLBARCLASSNAMEA, "",
           WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0, r,
           parent);
    // The control needs the TBBUTTON size before any button is added, so that it reads the
    // structures AddButton sends correctly.
    SendMessageA(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
}

void TToolBar::SetImages(const TImageList* cold, const TImageList* hot, const TImageList* disabled) {
    // A missing list is sent as a null handle.
    SendMessageA(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(cold ? cold->Handle() : nullptr));
    SendMessageA(hwnd_, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot ? hot->Handle() : nullptr));
    SendMessageA(hwnd_, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled ? disabled->Handle() : nullptr));
    // The toolbar is invalidated so the buttons are drawn again with the new images.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TToolBar::SetButtonSize(int width, int height) {
    // MAKELPARAM puts the width in the low word and the height in the high word.
    SendMessageA(hwnd_, TB_SETBUTTONSIZE, 0, MAKELPARAM(width, height));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TToolBar::SetShowCaptions(bool show) {
    showCaptions_ = show;
    ApplyCaptions();
}

void TToolBar::ApplyCaptions() {
    for (auto& b : buttons_) {
        // Separators carry no text and are skipped.
        if (b.caption == "-")
            continue;
        TBBUTTONINFOA info{};
        info.cbSize = sizeof(info);
        info.dwMask = TBIF_TEXT;
        // With captions hidden each button gets empty text. pszText points into this local string,
        // which stays alive until the send returns.
        std::string text = showCaptions_ ? b.caption : std::string();
        info.pszText = text.data();
        SendMessageA(hwnd_, TB_SETBUTTONINFOA, static_cast<WPARAM>(b.command), reinterpret_cast<LPARAM>(&info));
    }
    // One text row shows the captions, and zero rows keeps text out of the layout.
    SendMessageA(hwnd_, TB_SETMAXTEXTROWS, showCaptions_ ? 1 : 0, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TToolBar::AddButton(const std::string& name, const std::string& caption, int imageIndex,
                         std::function<void()> onClick, const std::string& hint) {
    // Command later matches WM_COMMAND ids against this number.
    int command = Form().NextControlId();
    // The record keeps the full caption even while captions are hidden, so ApplyCaptions can show
    // it again later.
    buttons_.push_back({name, caption, hint, imageIndex, command, std::move(onClick)});
    TBBUTTON button{};
    button.idCommand = command;
    if (caption == "-") {
        button.fsStyle = BTNS_SEP;
    } else {
        // A negative index becomes I_IMAGENONE, so the button shows no image.
        button.iBitmap = imageIndex < 0 ? I_IMAGENONE : imageIndex;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_BUTTON;
        button.iString = reinterpret_cast<INT_PTR>(showCaptions_ ? caption.c_str() : "");
    }
    // A count of 1 adds this one button at the end of the bar.
    SendMessageA(hwnd_, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
}

TToolBar::Button* TToolBar::Find(const std::string& name) {
    for (auto& b : buttons_) {
        if (b.name == name)
            return &b;
    }
    return nullptr;
}

const TToolBar::Button* TToolBar::Find(const std::string& name) const {
    // The const overload reuses the search by casting const away and hands the record back as
    // const.
    return const_cast<TToolBar*>(this)->Find(name);
}

void TToolBar::SetButtonCaption(const std::string& name, const std::string& caption) {
    // Setting the captions lays the whole bar out and draws it again: not for a caption it has.
    if (Button* b = Find(name); b && b->caption != caption) {
        b->caption = caption;
        ApplyCaptions();
    }
}

void TToolBar::SetButtonEnabled(const std::string& name, bool enabled) {
    // The control is asked for the current state first, so a call that changes nothing sends
    // nothing.
    if (Button* b = Find(name); b && ButtonEnabled(name) != enabled)
        SendMessageA(hwnd_, TB_ENABLEBUTTON, static_cast<WPARAM>(b->command), MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

bool TToolBar::ButtonEnabled(const std::string& name) const {
    const Button* b = Find(name);
    // The enabled state is read from the control, not kept in the record, and an unknown name
    // counts as disabled.
    return b && SendMessageA(hwnd_, TB_ISBUTTONENABLED, static_cast<WPARAM>(b->command), 0) != 0;
}

void TToolBar::SetButtonVisible(const std::string& name, bool visible) {
    // TB_HIDEBUTTON takes TRUE to hide, so visible maps to FALSE.
    if (Button* b = Find(name))
        SendMessageA(hwnd_, TB_HIDEBUTTON, static_cast<WPARAM>(b->command), MAKELPARAM(visible ? FALSE : TRUE, 0));
}

// The hint lives only in the record; Notify reads it when a tooltip asks, so a change shows on the
// next tooltip.
void TToolBar::SetButtonHint(const std::string& name, const std::string& hint) {
    if (Button* b = Find(name))
        b->hint = hint;
}

void TToolBar::ClickButton(const std::string& name) {
    // A click made from code does nothing for an unknown or disabled button.
    if (Button* b = Find(name); b && ButtonEnabled(name))
        Fire(b->onClick);
}

int TToolBar::ButtonCommand(const std::string& name) const {
    const Button* b = Find(name);
    // An unknown name gives 0.
    return b ? b->command : 0;
}

// The notification code is ignored and only the id is matched; an id with no button does nothing.
void TToolBar::Command(WORD, WORD id) {
    for (auto& b : buttons_) {
        if (b.command == id) {
            Fire(b.onClick);
            return;
        }
    }
}

bool TToolBar::Notify(NMHDR* header, LRESULT&) {
    // A tooltip asking for its text carries the button's command number in idFrom.
    if (header->code == TTN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
        for (auto& b : buttons_) {
            if (static_cast<UINT_PTR>(b.command) == header->idFrom) {
                // The pointer points into the stored hint, so it is valid only while that record
                // stays where it is in buttons_.
                info->lpszText = b.hint.data();
                return true;
            }
        }
    }
    return false;
}

} // namespace zv::forms
