/*
 * Creates the edit controls. TEdit turns its option bits into EDIT styles and reports EN_CHANGE,
 * EN_KILLFOCUS and EN_SETFOCUS as OnChange, OnExit and OnEnter. TMemo is a TEdit that is always
 * multi-line and takes Return as text, and it reads and writes its contents as lines.
 */
#include "forms/edits_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

// ---- TEdit, TMemo ----

TEdit::TEdit(TForm& form, std::string name, const TPlace& place, unsigned options) : TControl(form, std::move(name)) {
    DWORD style = WS_VISIBLE | WS_TABSTOP;
    // A multi-line edit wraps its lines unless it scrolls sideways.
    if (!(options & Multiline) || !(options & WordWrap))
        style |= ES_AUTOHSCROLL;
    if ((options & Multiline) && !(options & WordWrap))
        style |= WS_HSCROLL;
    if (options & Password)
        style |= ES_PASSWORD;
    if (options & ReadOnly)
        style |= ES_READONLY;
    if (options & Digits)
        style |= ES_NUMBER;
    if (options & Multiline) {
        style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
        if (options & WantReturn)
            style |= ES_WANTRETURN;
    }
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create("EDIT", "", style, WS_EX_CLIENTEDGE, r, parent);
    // The mask character is set to '*' after creation, whatever the control would otherwise use.
    if (options & Password)
        SetPasswordChar('*');
}

void TEdit::SetMaxLength(int length) { SendMessageA(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(length), 0); }

void TEdit::SetPasswordChar(char c) {
    // The char goes through unsigned char so that characters above 127 are not sign-extended into
    // the WPARAM.
    SendMessageA(hwnd_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    // Repaints so text already typed shows the new mask.
    Invalidate();
}

char TEdit::PasswordChar() const { return static_cast<char>(SendMessageA(hwnd_, EM_GETPASSWORDCHAR, 0, 0)); }

void TEdit::SetReadOnly(bool readOnly) { SendMessageA(hwnd_, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0); }

// Reads the ES_READONLY style bit, which EM_SETREADONLY updates.
bool TEdit::IsReadOnly() const { return (GetWindowLongA(hwnd_, GWL_STYLE) & ES_READONLY) != 0; }

// A range from 0 to -1 selects all of the text.
void TEdit::SelectAll() { SendMessageA(hwnd_, EM_SETSEL, 0, -1); }

void TEdit::Command(WORD code, WORD) {
    switch (code) {
    case EN_CHANGE:
        Fire(OnChange);
        break;
    case EN_KILLFOCUS:
        Fire(OnExit);
        break;
    case EN_SETFOCUS:
        Fire(OnEnter);
        break;
    default:
        break;
    }
}

TMemo::TMemo(TForm& form, std::string name, const TPlace& place, bool wordWrap, unsigned options)
    : TEdit(form, std::move(name), place, options | Multiline | WantReturn | (wordWrap ? WordWrap : None)) {}

TStrings TMemo::Lines() const { return SplitLines(Text()); }

void TMemo::SetLines(const TStrings& lines) {
    std::string text = JoinLines(lines);
    // A text of two or more characters loses its final two; a shorter text is set unchanged.
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    SetText(text);
}

} // namespace zv::forms
