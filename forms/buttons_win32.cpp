/*
 * Builds the button-family controls on the BUTTON window class. Each constructor turns its TPlace
 * into a rectangle, lets ParentWindow pick the real parent window, then calls Create. Clicks
 * arrive as BN_CLICKED in the overridden Command methods, which set check state where the window
 * does not do it itself and then raise OnClick through Fire. Radio buttons keep their groups
 * exclusive by hand: a lone button scans its sibling windows, and a radio group sets the buttons_
 * it created.
 */
#include "forms/buttons_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {


// Answers the window a new control is created in, adjusting bounds to match. Group boxes and radio
// groups are frames only, so their contents become siblings in the frame's own parent, and bounds
// given relative to the frame are shifted by its Bounds(). Example: a frame at 10, 20 and a place
// at 8, 16 give a window at 18, 36.
HWND TControl::ParentWindow(TForm& form, TControl* parent, RECT& bounds) {
    if (!parent)
        return form.Handle();
    if (dynamic_cast<TGroupBox*>(parent) || dynamic_cast<TRadioGroup*>(parent)) {
        RECT frame = parent->Bounds();
        OffsetRect(&bounds, frame.left, frame.top);
        return GetParent(parent->Handle());
    }
    return parent->Handle();
}

// ---- TButton ----

TButton::TButton(TForm& form, std::string name, const TPlace& place, const std::string& caption)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create("BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, r, parent);
}

void TButton::Click() {
    // Checks Enabled() because Click can also be called from code; a disabled button then neither
    // sets the modal result nor runs OnClick.
    if (!Enabled())
        return;
    if (ModalResult != mrNone)
        Form().SetModalResult(ModalResult);
    Fire(OnClick);
}

void TButton::Command(WORD code, WORD) {
    if (code == BN_CLICKED)
        Click();
}

// ---- TCheckBox, TRadioButton, TGroupBox, TRadioGroup ----

TCheckBox::TCheckBox(TForm& form, std::string name, const TPlace& place, const std::string& caption)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create("BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, r, parent);
}

bool TCheckBox::Checked() const { return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked) {
    SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Command(WORD code, WORD) {
    if (code == BN_CLICKED)
        Fire(OnClick);
}

TRadioButton::TRadioButton(TForm& form, std::string name, const TPlace& place, const std::string& caption,
                           bool firstOfGroup)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // BS_RADIOBUTTON does not check itself on a click, so Command does it through SetChecked. Only
    // a group's first button is a tab stop.
    Create("BUTTON", caption, WS_VISIBLE | BS_RADIOBUTTON | (firstOfGroup ? WS_GROUP | WS_TABSTOP : 0), 0, r, parent);
}

bool TRadioButton::Checked() const { return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool checked) {
    if (checked) {
        // The group runs from the last button marked WS_GROUP before this one to the next.
        HWND first = hwnd_;
        while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
            HWND previous = GetWindow(first, GW_HWNDPREV);
            if (!previous)
                break;
            first = previous;
        }
        // Example: for siblings A (WS_GROUP), B, C, a group box (WS_GROUP), D, checking C walks
        // back to A, visits A, B and C, stops at the group box, unchecks A and B and leaves D
        // alone. Only BUTTON windows whose low four style bits equal BS_RADIOBUTTON are touched,
        // so check boxes keep their state.
        for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (w != first && (GetWindowLongA(w, GWL_STYLE) & WS_GROUP))
                break;
            char cls[16] = {};
            GetClassNameA(w, cls, sizeof(cls));
            if (w != hwnd_ && lstrcmpiA(cls, "BUTTON") == 0 &&
                (GetWindowLongA(w, GWL_STYLE) & 0x0F) == BS_RADIOBUTTON)
                SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::Command(WORD code, WORD) {
    if (code == BN_CLICKED) {
        SetChecked(true);
        Fire(OnClick);
    }
}

TGroupBox::TGroupBox(TForm& form, std::string name, const TPlace& place, const std::string& caption)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create("BUTTON", caption, WS_VISIBLE | BS_GROUPBOX | WS_GROUP, 0, r, parent);
}

TRadioGroup::TRadioGroup(TForm& form, std::string name, const TPlace& place, const std::string& caption,
                         const TStrings& items, int columns)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // The frame lacks WS_GROUP; the first item button carries it.
    Create("BUTTON", caption, WS_VISIBLE | BS_GROUPBOX, 0, r, parent);
    if (columns < 1)
        columns = 1;
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    const int innerTop = r.top + 16;
    const int innerHeight = (r.bottom - r.top) - 20;
    const int rowHeight = rows > 0 ? std::max(16, innerHeight / rows) : 16;
    const int columnWidth = ((r.right - r.left) - 16) / columns;
    for (size_t i = 0; i < items.size(); ++i) {
        int column = static_cast<int>(i) / rows;
        int row = static_cast<int>(i) % rows;
        int id = form.NextControlId();
        HWND button = CreateWindowExA(0, "BUTTON", items[i].c_str(),
                                      WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0),
                                      r.left + 8 + column * columnWidth, innerTop + row * rowHeight, columnWidth - 4,
                                      std::min(rowHeight, 20), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                      Application().HInstance(), nullptr);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        SetPropA(button, NameProperty(Name() + "." + std::to_string(i)).c_str(), reinterpret_cast<HANDLE>(1));
        RegisterHandle(button);
        buttons_.push_back(button);
    }
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (SendMessageA(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
            return static_cast<int>(i);
    }
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    for (size_t i = 0; i < buttons_.size(); ++i)
        SendMessageA(buttons_[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioGroup::SetVisible(bool visible) {
    TControl::SetVisible(visible);
    for (HWND b : buttons_)
        ShowWindow(b, visible ? SW_SHOWNA : SW_HIDE);
}

void TRadioGroup::Command(WORD code, WORD id) {
    if (code != BN_CLICKED)
        return;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (GetDlgCtrlID(buttons_[i]) == id) {
            SetItemIndex(static_cast<int>(i));
            Fire(OnClick);
            return;
        }
    }
}

} // namespace zv::forms
