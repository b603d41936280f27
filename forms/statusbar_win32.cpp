/*
 * Wraps the common status bar docked at the bottom of its parent. It switches between simple mode
 * with one text and parts mode: SetPanels leaves simple mode and SetSimpleText enters it, while
 * texts are set and read by part index.
 */
#include "forms/statusbar_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

// ---- TStatusBar ----

TStatusBar::TStatusBar(TForm& form, std::string name, TControl* parent) : TControl(form, std::move(name)) {
    RECT r{0, 0, 0, 0};
    HWND parentWindow = ParentWindow(form, parent, r);
    Create(STATUSCLASSNAMEA, "", WS_VISIBLE | CCS_BOTTOM, 0, r, parentWindow);
}

void TStatusBar::SetPanels(const std::vector<int>& widths) {
    widths_ = widths;
    std::vector<int> edges;
    int x = 0;
    for (int w : widths) {
        // Widths become running right edges, as SB_SETPARTS wants, and -1 makes a part reach the
        // right side; e.g. {100, 50, -1} gives edges 100, 150, -1.
        x = w < 0 ? -1 : x + w;
        edges.push_back(x);
    }
    SendMessageA(hwnd_, SB_SIMPLE, FALSE, 0);
    SendMessageA(hwnd_, SB_SETPARTS, static_cast<WPARAM>(edges.size()), reinterpret_cast<LPARAM>(edges.data()));
}

void TStatusBar::SetPanelText(int panel, const std::string& text) {
    SendMessageA(hwnd_, SB_SETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.c_str()));
}

std::string TStatusBar::PanelText(int panel) const {
    LRESULT info = SendMessageA(hwnd_, SB_GETTEXTLENGTHA, static_cast<WPARAM>(panel), 0);
    // The length comes in the low word; one extra char takes the terminator and is cut off after
    // the read.
    std::string text(static_cast<size_t>(LOWORD(info)) + 1, '\0');
    SendMessageA(hwnd_, SB_GETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(info));
    return text;
}

void TStatusBar::SetSimpleText(const std::string& text) {
    SendMessageA(hwnd_, SB_SIMPLE, TRUE, 0);
    SendMessageA(hwnd_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
}

// A WM_SIZE with no size makes the bar dock itself again to its parent's new size.
void TStatusBar::Realign() { SendMessageA(hwnd_, WM_SIZE, 0, 0); }

bool TStatusBar::Notify(NMHDR* header, LRESULT&) {
    if (header->code == NM_DBLCLK) {
        Fire(OnDblClick);
        return true;
    }
    return false;
}

} // namespace zv::forms
