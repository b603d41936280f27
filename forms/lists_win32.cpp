/*
 * Wraps the COMBOBOX and LISTBOX window classes as controls holding lists of texts. Both classes
 * share one set of helpers that read, append and replace texts, and pick the messages from a table
 * per class. A combo box's Text and SetText depend on its style: a drop-down list has text only
 * through its selection, while a drop-down also has a free edit part. Notifications from the form
 * arrive in Command and become events.
 */
#include "forms/lists_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

namespace {

// The messages by which combo boxes and list boxes keep their texts.
struct ListMessages {
    UINT count, textLength, text, add, reset;
};
constexpr ListMessages ComboMessages{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_ADDSTRING, CB_RESETCONTENT};
constexpr ListMessages ListBoxMessages{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_ADDSTRING, LB_RESETCONTENT};

TStrings ListTexts(HWND hwnd, const ListMessages& m) {
    TStrings items;
    const int count = static_cast<int>(SendMessageA(hwnd, m.count, 0, 0));
    for (int i = 0; i < count; ++i) {
        // A negative answer (an error) is taken as length zero, so that item reads as empty.
        LRESULT length = std::max<LRESULT>(0, SendMessageA(hwnd, m.textLength, static_cast<WPARAM>(i), 0));
        // One place more than the length for the null the control writes, which the resize then
        // drops: "abc" gives length 3, a buffer of 4, then 3 characters kept.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(hwnd, m.text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
        items.push_back(text);
    }
    return items;
}

void AddListText(HWND hwnd, const ListMessages& m, const std::string& text) {
    SendMessageA(hwnd, m.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SetListTexts(HWND hwnd, const ListMessages& m, const TStrings& items) {
    // The old items go first, so only the given ones remain; they stay in the given order because
    // neither class is created with a sorting style.
    SendMessageA(hwnd, m.reset, 0, 0);
    for (auto& item : items)
        AddListText(hwnd, m, item);
}

} // namespace

// ---- TComboBox, TListBox ----

TComboBox::TComboBox(TForm& form, std::string name, const TPlace& place, Style style)
    : TControl(form, std::move(name)), style_(style) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // A combo box's window height includes the list it drops down: a place height of 0 gives 21 +
    // 200 = 221 pixels below the top.
    r.bottom = r.top + std::max(place.height, 21) + 200; // room for the drop-down list
    Create("COMBOBOX", "",
           WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | (style == Style::DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN) |
               CBS_AUTOHSCROLL,
           0, r, parent);
}

void TComboBox::SetItems(const TStrings& items) { SetListTexts(hwnd_, ComboMessages, items); }

TStrings TComboBox::Items() const { return ListTexts(hwnd_, ComboMessages); }

void TComboBox::AddItem(const std::string& item) { AddListText(hwnd_, ComboMessages, item); }

void TComboBox::Clear() { SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0); }

int TComboBox::Count() const { return static_cast<int>(SendMessageA(hwnd_, CB_GETCOUNT, 0, 0)); }

int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) { SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

std::string TComboBox::Text() const {
    // A drop-down list has no edit part, so its text is the selected item's; with nothing selected
    // it is empty.
    if (style_ == Style::DropDownList) {
        int index = ItemIndex();
        if (index < 0)
            return {};
        TStrings items = Items();
        return items.at(static_cast<size_t>(index));
    }
    return TControl::Text();
}

void TComboBox::SetText(const std::string& text) {
    // Searches all items from the start for one equal to the text. A match selects it; otherwise a
    // drop-down takes the text into its edit part, and a drop-down list loses its selection.
    LRESULT index = SendMessageA(hwnd_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index != CB_ERR)
        SetItemIndex(static_cast<int>(index));
    else if (style_ == Style::DropDown)
        TControl::SetText(text);
    else
        SetItemIndex(-1);
}

void TComboBox::Command(WORD code, WORD) {
    if (code == CBN_SELCHANGE && style_ == Style::DropDown) {
        // The edit part takes the chosen item only after this notification: the handler reads
        // the choice as its text, as when the name is typed.
        const int index = ItemIndex();
        const TStrings items = Items();
        // The index is checked against the items, since -1 means nothing is chosen.
        if (index >= 0 && static_cast<size_t>(index) < items.size())
            TControl::SetText(items[static_cast<size_t>(index)]);
    }
    if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)
        Fire(OnChange);
    else if (code == CBN_SETFOCUS)
        Fire(OnEnter);
    else if (code == CBN_KILLFOCUS)
        Fire(OnExit);
}

TListBox::TListBox(TForm& form, std::string name, const TPlace& place, bool multiSelect)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // LBS_NOINTEGRALHEIGHT keeps the given height instead of rounding it to whole rows, and
    // LBS_NOTIFY makes selection changes and double-clicks arrive in Command.
    Create("LISTBOX", "",
           WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (multiSelect ? LBS_EXTENDEDSEL : 0),
           WS_EX_CLIENTEDGE, r, parent);
}

void TListBox::SetItems(const TStrings& items) { SetListTexts(hwnd_, ListBoxMessages, items); }

TStrings TListBox::Items() const { return ListTexts(hwnd_, ListBoxMessages); }

void TListBox::AddItem(const std::string& item) { AddListText(hwnd_, ListBoxMessages, item); }

void TListBox::Clear() { SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0); }

int TListBox::Count() const { return static_cast<int>(SendMessageA(hwnd_, LB_GETCOUNT, 0, 0)); }

int TListBox::ItemIndex() const { return static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0)); }

void TListBox::SetItemIndex(int index) { SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void TListBox::Command(WORD code, WORD) {
    if (code == LBN_SELCHANGE)
        Fire(OnClick);
    else if (code == LBN_DBLCLK)
        Fire(OnDblClick);
}

} // namespace zv::forms
