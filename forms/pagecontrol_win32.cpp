/*
 * Provides panels and tabbed page controls. A panel is a child window that draws its caption
 * centred and passes its children's notifications and close requests to the top-level form. A page
 * control keeps a list of pages, each a panel placed beside the tab control in the same parent and
 * sized to the tab control's display area. Hidden pages get no tab, so tab numbers and page
 * numbers differ; ActivePage and SetActivePage convert between them by counting the visible pages.
 * After any change to the pages or to which are visible, RebuildTabs must run: it remakes the
 * tabs, resizes every panel, picks an active page and shows only that one.
 */
#include "forms/pagecontrol_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"
#include "forms/childclass_win32.h"

namespace zv::forms {

namespace {

// Trims the buffer to the count actually read, so a failed read gives an empty string.
std::string WindowText(HWND hwnd) {
    int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CONTEXTMENU:
    case WM_CLOSE: {
        // Notifications of the panel's children belong to the form; so does the close request
        // that a multi-line edit sends its parent on Esc (it would destroy the panel otherwise).
        HWND root = GetAncestor(hwnd, GA_ROOT);
        // The form pointer is read from the root window's user data; the root != hwnd check skips
        // a panel that is itself the top-level window.
        auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(root, GWLP_USERDATA));
        if (form && root != hwnd)
            return form->ForwardFromChild(hwnd, msg, wParam, lParam);
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        std::string caption = WindowText(hwnd);
        if (!caption.empty()) {
            RECT r;
            GetClientRect(hwnd, &r);
            SetBkMode(dc, TRANSPARENT);
            // The previous font is restored before EndPaint.
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            DrawTextA(dc, caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

// ---- TPanel ----

const char* TPanel::WindowClass() { return RegisterChildClass("TZVPanel", PanelProc, IDC_ARROW); }

TPanel::TPanel(TForm& form, std::string name, const TPlace& place, const std::string& caption, Bevel bevel)
    : TControl(form, std::move(name)) {
    // WS_EX_CONTROLPARENT lets Tab navigation move into the panel's children.
    DWORD ex = WS_EX_CONTROLPARENT;
    if (bevel == Bevel::Lowered)
        ex |= WS_EX_STATICEDGE;
    else if (bevel == Bevel::Raised)
        ex |= WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(WindowClass(), caption, WS_VISIBLE | WS_CLIPSIBLINGS, ex, r, parent);
}

// ---- TPageControl ----

TPageControl::TPageControl(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(WC_TABCONTROLA, "", WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, r, parent);
}

RECT TPageControl::PageRect() const {
    RECT r = Bounds();
    // With FALSE, TCM_ADJUSTRECT shrinks the control's bounds to the area below the tabs.
    SendMessageA(hwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}

TPanel& TPageControl::AddPage(const std::string& name, const std::string& caption) {
    RECT r = PageRect();
    TPlace place{r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr};
    // The page lives beside the tab control, above it, in the same parent.
    TPanel& page = Form().Add<TPanel>(name, place);
    // If the form put the panel in another window, it is moved into the tab control's parent, so
    // it is placed in the same coordinates as the tab control.
    if (GetParent(page.Handle()) != GetParent(hwnd_))
        SetParent(page.Handle(), GetParent(hwnd_));
    // HWND_TOP raises the panel above the tab control, which would otherwise cover it.
    SetWindowPos(page.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    pages_.push_back({&page, caption, true});
    // The current page stays active; the first page added becomes active.
    RebuildTabs(ActivePage() < 0 ? 0 : ActivePage());
    return page;
}

void TPageControl::RebuildTabs(int active) {
    SendMessageA(hwnd_, TCM_DELETEALLITEMS, 0, 0);
    int tab = 0;
    for (auto& page : pages_) {
        if (!page.visible)
            continue;
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = page.caption.data();
        SendMessageA(hwnd_, TCM_INSERTITEMA, static_cast<WPARAM>(tab++), reinterpret_cast<LPARAM>(&item));
    }
    // Pages sit inside the tab control's display area, which depends on the tab rows.
    RECT r = PageRect();
    for (auto& page : pages_)
        MoveWindow(page.panel->Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // Falls back to the first visible page. For example, if the active page 0 was just hidden and
    // page 1 is visible, active becomes 1; with no visible page it stays -1.
    if (active < 0 || active >= PageCount() || !pages_[static_cast<size_t>(active)].visible) {
        active = -1;
        for (int i = 0; i < PageCount(); ++i) {
            if (pages_[static_cast<size_t>(i)].visible) {
                active = i;
                break;
            }
        }
    }
    SetActivePage(active);
}

void TPageControl::SetTabVisible(int page, bool visible) {
    int active = ActivePage();
    pages_.at(static_cast<size_t>(page)).visible = visible;
    RebuildTabs(active);
}

int TPageControl::ActivePage() const {
    int tab = static_cast<int>(SendMessageA(hwnd_, TCM_GETCURSEL, 0, 0));
    if (tab < 0)
        return -1;
    // Maps a tab to a page by counting only visible pages. For example, with page 0 hidden and tab
    // 1 selected, page 1 is tab 0 and page 2 is tab 1, so the answer is 2.
    for (int i = 0, seen = 0; i < PageCount(); ++i) {
        if (!pages_[static_cast<size_t>(i)].visible)
            continue;
        if (seen++ == tab)
            return i;
    }
    return -1;
}

void TPageControl::SetActivePage(int page) {
    int tab = -1;
    for (int i = 0, seen = 0; i < PageCount(); ++i) {
        if (!pages_[static_cast<size_t>(i)].visible)
            continue;
        if (i == page)
            tab = seen;
        ++seen;
    }
    // A tab of -1 clears the selection when the page is hidden or out of range.
    SendMessageA(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    // While the control is hidden, all of its pages stay hidden.
    const bool shown = Visible();
    for (int i = 0; i < PageCount(); ++i)
        ShowWindow(pages_[static_cast<size_t>(i)].panel->Handle(), shown && i == page && tab >= 0 ? SW_SHOWNA : SW_HIDE);
}

void TPageControl::SetVisible(bool visible) {
    TControl::SetVisible(visible);
    SetActivePage(ActivePage());
}

bool TPageControl::Notify(NMHDR* header, LRESULT& result) {
    if (header->code == TCN_SELCHANGE) {
        SetActivePage(ActivePage());
        Fire(OnChange);
        return true;
    }
    if (header->code == TCN_SELCHANGING) {
        // Answering FALSE lets the tab change go ahead.
        result = FALSE;
        return true;
    }
    return false;
}

} // namespace zv::forms
