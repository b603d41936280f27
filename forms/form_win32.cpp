/*
 * Implements forms, their controls' common behaviour and timers. A form's window reaches its TForm
 * through the window's user data. Every message goes to OnMessage first and then to WndProc, which
 * hands commands, notifications, scrolls, drawing and colours to the TControl whose handle is in
 * the form's byHandle_ map. Controls get their ids from their form and register their handles with
 * it. The form's wideText_ choice picks wide or code-page calls for windows and texts. Timers
 * share one locked table across threads and are run both by system ticks and by RunDue from the
 * message loops.
 */
#include "forms/form_win32.h"

#include "base/widetext_win32.h"
#include "base/win32error_win32.h"

#include <algorithm>
#include <commctrl.h>
#include <windowsx.h>

#include "forms/application_win32.h"
#include "forms/menu_win32.h"

namespace zv::forms {

namespace {

// Sizeable and Single add the system menu, minimize and maximize boxes as asked; the other styles
// return a fixed style early, so those three flags do nothing for them. For example, Single with
// all three true gives WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX.
DWORD StyleOf(const TFormStyle& s) {
    DWORD style = 0;
    switch (s.borderStyle) {
    case TBorderStyle::Sizeable:
        style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME;
        break;
    case TBorderStyle::Single:
        style = WS_OVERLAPPED | WS_CAPTION;
        break;
    case TBorderStyle::Dialog:
        return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    case TBorderStyle::ToolWindow:
        return WS_POPUP | WS_CAPTION | WS_SYSMENU;
    case TBorderStyle::SizeToolWindow:
        return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    case TBorderStyle::None:
        return WS_POPUP;
    }
    if (s.systemMenu)
        style |= WS_SYSMENU;
    if (s.minimizeBox)
        style |= WS_MINIMIZEBOX;
    if (s.maximizeBox)
        style |= WS_MAXIMIZEBOX;
    return style;
}

DWORD ExStyleOf(const TFormStyle& s) {
    DWORD ex = WS_EX_CONTROLPARENT;
    if (s.borderStyle == TBorderStyle::Dialog)
        ex |= WS_EX_DLGMODALFRAME;
    if (s.borderStyle == TBorderStyle::ToolWindow || s.borderStyle == TBorderStyle::SizeToolWindow)
        ex |= WS_EX_TOOLWINDOW;
    if (s.alwaysOnTop)
        ex |= WS_EX_TOPMOST;
    return ex;
}

// A class registered with the wide call makes wide windows, whose texts keep every character.
void RegisterFormClass(HINSTANCE instance, const std::string& name, WNDPROC proc, bool wide) {
    // A class name already registered for this instance returns here, so later forms with the same
    // name keep the first registration's procedure and wide choice.
    WNDCLASSEXA existing{sizeof(existing)};
    if (GetClassInfoExA(instance, name.c_str(), &existing))
        return;
    // The generic lambda fills either WNDCLASSEX structure; only the class name's character type
    // differs between them.
    auto fill = [&](auto& wc) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // A system colour index plus one is accepted in place of a real brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    };
    if (wide) {
        // wideName lives until RegisterClassExW returns, as lpszClassName points into it.
        const std::wstring wideName = WideFromUtf8(name);
        WNDCLASSEXW wc{sizeof(wc)};
        fill(wc);
        wc.lpszClassName = wideName.c_str();
        RegisterClassExW(&wc);
        return;
    }
    WNDCLASSEXA wc{sizeof(wc)};
    fill(wc);
    wc.lpszClassName = name.c_str();
    RegisterClassExA(&wc);
}

LRESULT DefaultWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return IsWindowUnicode(hwnd) ? DefWindowProcW(hwnd, msg, wParam, lParam)
                                 : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A window's text: UTF-8 from a wide window of a wide form, else in the code page.
std::string TextOf(HWND hwnd, bool wide) {
    if (wide) {
        const int length = GetWindowTextLengthW(hwnd);
        // The buffer is the reported length plus one for the terminator; a negative length counts
        // as zero. The string is then cut to the count actually copied, which may be shorter if
        // the text changed in between.
        std::wstring text(static_cast<size_t>(length < 0 ? 0 : length) + 1, L'\0');
        const int got = GetWindowTextW(hwnd, text.data(), length + 1);
        text.resize(static_cast<size_t>(got < 0 ? 0 : got));
        return Utf8FromWide(text);
    }
    const int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(length < 0 ? 0 : length) + 1, '\0');
    const int got = GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

void SetTextOf(HWND hwnd, const std::string& text, bool wide) {
    if (wide)
        SetWindowTextW(hwnd, WideFromUtf8(text).c_str());
    else
        SetWindowTextA(hwnd, text.c_str());
}

// EnumThreadWindows callback: appends each window to the vector passed in param and returns TRUE
// to go on enumerating.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

} // namespace

// ---- TControl ----

TControl::~TControl() {
    // Drops every entry that points at this control, including further windows registered through
    // RegisterHandle, so the form never routes a message to a freed control.
    std::erase_if(form_->byHandle_, [this](const auto& entry) { return entry.second == this; });
    if (hwnd_ && IsWindow(hwnd_)) {
        RemovePropA(hwnd_, NameProperty(name_).c_str());
        UniqueWindow{hwnd_}; // a parent destroyed before us took the window along; only a live one is ours
    }
}

void TControl::Create(const char* windowClass, const std::string& text, DWORD style, DWORD exStyle,
                      const RECT& bounds, HWND parent) {
    // Ids come from the form's counter, so each control of a form has its own id for WM_COMMAND
    // and the dialog manager.
    id_ = form_->NextControlId();
    EnsureCommonControls();
    // For a child window the HMENU argument carries its control id.
    const auto menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_));
    // A wide form gets wide child windows; a null parent means the form's own window.
    if (form_->WideText())
        hwnd_ = CreateWindowExW(exStyle, WideFromUtf8(windowClass).c_str(), WideFromUtf8(text).c_str(),
                                WS_CHILD | style, bounds.left, bounds.top, bounds.right - bounds.left,
                                bounds.bottom - bounds.top, parent ? parent : form_->Handle(), menuId,
                                Application().HInstance(), nullptr);
    else
        hwnd_ = CreateWindowExA(exStyle, windowClass, text.c_str(), WS_CHILD | style, bounds.left, bounds.top,
                                bounds.right - bounds.left, bounds.bottom - bounds.top,
                                parent ? parent : form_->Handle(), menuId, Application().HInstance(), nullptr);
    // The exception names the system error and the control; nothing has been registered for the
    // control yet.
    if (!hwnd_)
        throw std::runtime_error(Win32Failure("CreateWindowEx") + " for " + name_);
    RegisterHandle(hwnd_);
    // Every control starts with the stock GUI font instead of the system font; FALSE skips an
    // immediate redraw.
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // Only the property's name, built by NameProperty, identifies the control; the value is just a
    // nonzero marker.
    SetPropA(hwnd_, NameProperty(name_).c_str(), reinterpret_cast<HANDLE>(1));
}

std::string TControl::Text() const { return TextOf(hwnd_, form_->WideText()); }

void TControl::SetText(const std::string& text) { SetTextOf(hwnd_, text, form_->WideText()); }

// Reads the control's own WS_VISIBLE bit, so a control set visible on a hidden form still reports
// true.
bool TControl::Visible() const { return (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

// SW_SHOWNA shows without activating, so showing a control does not take the activation.
void TControl::SetVisible(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }

bool TControl::Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }

void TControl::SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }

void TControl::SetFocus() { ::SetFocus(hwnd_); }

// Also true when the focus is in a descendant of the control's window.
bool TControl::Focused() const {
    HWND focus = GetFocus();
    return focus == hwnd_ || (focus && IsChild(hwnd_, focus));
}

// GetWindowRect gives screen coordinates; mapping both corners (two points) to the parent gives
// the parent-relative bounds that SetBounds takes.
RECT TControl::Bounds() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    MapWindowPoints(nullptr, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Drawn anew where it lands: the pixels a move would copy along come from before the form's
    // own resize (maximised, or grown for a section), which left the control blank there.
    SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

// The tool is keyed by the control's handle under the form's window, so deleting before adding
// replaces an earlier hint, and an empty short hint leaves the control with no tool.
void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    HWND tip = form_->ToolTip();
    TTTOOLINFOA info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = form_->Handle();
    info.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    shortHint_ = TApplication::ShortHint(hint_);
    if (!shortHint_.empty()) {
        // lpszText points into the member shortHint_, not into a temporary.
        info.lpszText = shortHint_.data();
        SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void TControl::Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }

// Several handles may map to one control; registering a handle again replaces its previous owner.
void TControl::RegisterHandle(HWND hwnd) { form_->byHandle_[hwnd] = this; }

void TControl::Fire(const std::function<void()>& handler) {
    if (handler) {
        std::function<void()> copy = handler; // the handler may free its control or form
        Application().Guard(copy);
    }
}

// ---- TForm ----

TForm::TForm(HWND owner, const TFormStyle& style)
    : owner_(owner), className_(style.className), position_(style.position), wideText_(style.wideText) {
    HINSTANCE instance = Application().HInstance();
    RegisterFormClass(instance, className_, FormProc, wideText_);
    DWORD ws = StyleOf(style);
    DWORD ex = ExStyleOf(style);
    // The wanted client size is grown to the outer size for these styles; FALSE because a new form
    // has no menu bar.
    RECT r{0, 0, style.clientWidth, style.clientHeight};
    AdjustWindowRectEx(&r, ws, FALSE, ex);
    int left = style.left, top = style.top;
    // this goes as the creation parameter, which FormProc stores at WM_NCCREATE, so the form
    // receives messages sent before CreateWindowEx returns.
    if (wideText_)
        hwnd_ = CreateWindowExW(ex, WideFromUtf8(className_).c_str(), WideFromUtf8(style.caption).c_str(), ws, left,
                                top, r.right - r.left, r.bottom - r.top, owner, nullptr, instance, this);
    else
        hwnd_ = CreateWindowExA(ex, className_.c_str(), style.caption.c_str(), ws, left, top, r.right - r.left,
                                r.bottom - r.top, owner, nullptr, instance, this);
    if (!hwnd_)
        throw std::runtime_error(Win32Failure("CreateWindowEx") + " for form " + className_);
    Application().AddDialogWindow(hwnd_);
}

// The application forgets the window first. Controls are then destroyed while the form's window
// still exists, so each removes its property and destroys its own window. Clearing the user data
// before the form's window goes keeps FormProc from dispatching to a form being destroyed.
TForm::~TForm() {
    if (hwnd_) {
        Application().RemoveDialogWindow(hwnd_);
        if (Application().MainForm() == hwnd_)
            Application().SetMainForm(nullptr);
    }
    controls_.clear();
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        UniqueWindow{hwnd_};
    }
    if (toolTip_ && !IsWindow(toolTip_.get()))
        (void)toolTip_.release(); // already gone with the desktop
}

LRESULT CALLBACK TForm::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before WM_CREATE; lpCreateParams sits at the same place in the A and W
    // structures, so the A cast serves wide windows too.
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* form = static_cast<TForm*>(create->lpCreateParams);
        form->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages before WM_NCCREATE, or after the user data is cleared, get default handling.
    if (!form)
        return DefaultWindowProc(hwnd, msg, wParam, lParam);
    // WM_NCDESTROY is the window's last message: the link is cut both ways, so the form's hwnd_ is
    // null from here on.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        form->hwnd_ = nullptr;
        return DefaultWindowProc(hwnd, msg, wParam, lParam);
    }
    return form->Dispatch(msg, wParam, lParam);
}

LRESULT TForm::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnMessage) {
        bool handled = false;
        // An exception inside OnMessage is handed to the application and leaves handled false, so
        // the message goes on to WndProc.
        Application().Guard([&] { handled = OnMessage(msg, wParam, lParam, result); });
        if (handled)
            return result;
    }
    // An exception must not unwind through the system's frames.
    try {
        return WndProc(msg, wParam, lParam);
    } catch (...) {
        // The system gets 0 as the answer for a message whose handler threw.
        Application().HandleException(std::current_exception());
        return 0;
    }
}

LRESULT TForm::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return wideText_ ? DefWindowProcW(hwnd_, msg, wParam, lParam) : DefWindowProcA(hwnd_, msg, wParam, lParam);
}

LRESULT TForm::ForwardFromChild(HWND from, UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)from;
    // As if sent to the form itself: OnMessage sees it first.
    return Dispatch(msg, wParam, lParam);
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (RouteCommand(wParam, lParam))
            return 0;
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        LRESULT result = 0;
        // SetHint registers tools with TTF_IDISHWND, so idFrom is the control's handle. Returning
        // 0 keeps the tip's default position.
        if (header->hwndFrom == toolTip_.get() && header->code == TTN_SHOW) {
            if (TControl* control = ControlOf(reinterpret_cast<HWND>(header->idFrom)))
                Application().ShowHint(control->Hint());
            return 0;
        }
        if (TControl* control = ControlOf(header->hwndFrom)) {
            if (control->Notify(header, result))
                return result;
        } else {
            // Tool tips of toolbars and other helper windows: offered to every control.
            for (auto& c : controls_) {
                if (c->Notify(header, result))
                    return result;
            }
        }
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // lParam is the sending control; a null lParam (the window's own scroll bar) finds no
        // control and gets default handling.
        if (TControl* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
            control->Scroll(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_DRAWITEM:
        // wParam is the control id, and 0 means a menu item, which is left to default handling.
        if (wParam != 0) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (TControl* control = ControlOf(item->hwndItem); control && control->DrawItem(item))
                return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
        if (TControl* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
            if (HBRUSH brush = control->ControlColor(reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
        }
        break;
    case WM_GETMINMAXINFO:
        // The larger of the system's minimum and the set one wins; for example, a system minimum
        // of 136 and a set width of 300 give 300.
        if (minSize_.cx > 0 || minSize_.cy > 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, minSize_.cx);
            info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, minSize_.cy);
            return 0;
        }
        break;
    case WM_MENUSELECT:
        // A high word of 0xFFFF means the menu closed, and pop-up entries have no command, so only
        // command items show a hint, found by their id.
        if (!(HIWORD(wParam) & MF_POPUP) && HIWORD(wParam) != 0xFFFF) {
            if (TMenuItem* item = TMenuItem::FindCommand(LOWORD(wParam)))
                Application().ShowHint(item->Hint);
        }
        break;
    case WM_SETCURSOR:
        // wParam is the window under the cursor; returning TRUE keeps the default from setting the
        // arrow.
        if (TControl* control = ControlOf(reinterpret_cast<HWND>(wParam)); control && control->HandCursor()) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case DM_GETDEFID:
        // The dialog manager asks on Enter. A missing, disabled or hidden default button answers
        // 0, so Enter then arrives as IDOK.
        if (defaultButton_ && defaultButton_->Enabled() && defaultButton_->Visible())
            return MAKELRESULT(defaultButton_->Id(), DC_HASDEFID);
        return 0;
    case WM_CONTEXTMENU:
        // The menu belongs to the client area; a right click on the frame, the title bar or the
        // minimised window gets the system's window menu.
        if (popupMenu_ && InClientArea(lParam)) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // -1, -1 comes from the keyboard; the menu then opens at the client area's top-left
            // corner.
            if (pt.x == -1 && pt.y == -1) {
                pt = {0, 0};
                ClientToScreen(hwnd_, &pt);
            }
            popupMenu_->Popup(pt.x, pt.y);
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        // Each menu about to open is passed to the menu layer before it shows.
        TMenuItem::Popping(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_ACTIVATE:
        // Like a dialog, the form keeps the focused control across deactivation and hiding;
        // the default handling would give the focus to the form itself.
        if (LOWORD(wParam) != WA_INACTIVE) {
            // The remembered child is used only while it exists and is still this form's child;
            // otherwise the first tab stop is used.
            HWND focus = lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)
                             ? lastFocus_
                             : GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            // A nonzero high word means the form is minimised, and then no child takes the focus.
            if (focus && !HIWORD(wParam))
                ::SetFocus(focus);
            if (OnActivate)
                TControl::Fire(OnActivate);
            // Returning 0 skips the default, which would focus the form window itself; with no
            // target, the default runs.
            if (focus)
                return 0;
        } else {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus))
                lastFocus_ = focus;
            if (OnDeactivate)
                TControl::Fire(OnDeactivate);
        }
        break;
    case WM_SHOWWINDOW:
        // Recorded so that WM_WINDOWPOSCHANGED does not fire OnShow or OnHide a second time for
        // the same change.
        showHeard_ = wParam != 0;
        if (wParam && OnShow)
            TControl::Fire(OnShow);
        if (!wParam && OnHide)
            TControl::Fire(OnHide);
        break;
    case WM_WINDOWPOSCHANGED: {
        // A window shown straight maximised or minimised (ShowWindow, SetWindowPlacement) gets
        // no WM_SHOWWINDOW: its showing and hiding are heard here.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // For example, ShowWindow with SW_SHOWMAXIMIZED on a hidden form leaves showHeard_ false
        // and sets SWP_SHOWWINDOW, so OnShow fires here once.
        if ((pos->flags & SWP_SHOWWINDOW) && !showHeard_) {
            showHeard_ = true;
            if (OnShow)
                TControl::Fire(OnShow);
        } else if ((pos->flags & SWP_HIDEWINDOW) && showHeard_) {
            showHeard_ = false;
            if (OnHide)
                TControl::Fire(OnHide);
        }
        break;
    }
    case WM_SIZE:
        if (OnResize)
            TControl::Fire(OnResize);
        break;
    case WM_CLOSE:
        // The close box goes through Close, so OnCloseQuery and OnClose decide; the default, which
        // would destroy the window, never runs.
        Close();
        return 0;
    default:
        break;
    }
    return DefaultProc(msg, wParam, lParam);
}

bool TForm::RouteCommand(WPARAM wParam, LPARAM lParam) {
    // Order: a control by its handle, then the dialog manager's IDCANCEL and IDOK, then a control
    // by its id, then menu (code 0) and accelerator (code 1) commands, which come with a null
    // lParam.
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    HWND from = reinterpret_cast<HWND>(lParam);
    if (TControl* control = ControlOf(from)) {
        control->Command(code, id);
        return true;
    }
    // Sent by the dialog manager for Esc, and for Enter when no button is the default.
    if (id == IDCANCEL) {
        // Esc clicks the cancel button only when it is enabled and visible; either way the command
        // is consumed.
        if (cancelButton_ && cancelButton_->Enabled() && cancelButton_->Visible())
            ClickButton(cancelButton_);
        return true;
    }
    // Enter with no usable default button is swallowed.
    if (id == IDOK)
        return true;
    if (TControl* control = ControlById(id)) {
        control->Command(code, id);
        return true;
    }
    if (from == nullptr && (code == 0 || code == 1))
        return TMenuItem::DispatchCommand(id);
    return false;
}

// Simulates the button's own BN_CLICKED with its id, so it takes the same path as a real click.
void TForm::ClickButton(TControl* button) { button->Command(BN_CLICKED, static_cast<WORD>(button->Id())); }

void TForm::Adopt(std::unique_ptr<TControl> control) {
    // The control is already constructed; on a duplicate name it is freed as the unique_ptr
    // unwinds.
    if (FindControl(control->Name()))
        throw std::logic_error("duplicate control name " + control->Name());
    controls_.push_back(std::move(control));
}

TControl* TForm::FindControl(const std::string& name) const {
    for (auto& c : controls_) {
        if (c->Name() == name)
            return c.get();
    }
    return nullptr;
}

TControl* TForm::ControlOf(HWND hwnd) const {
    if (!hwnd)
        return nullptr;
    auto it = byHandle_.find(hwnd);
    return it == byHandle_.end() ? nullptr : it->second;
}

TControl* TForm::ControlById(int id) const {
    for (auto& c : controls_) {
        if (c->Id() == id)
            return c.get();
    }
    return nullptr;
}

// Created on first use and owned by toolTip_; being owned by the form's window, it stays above it.
HWND TForm::ToolTip() {
    if (!toolTip_) {
        EnsureCommonControls();
        toolTip_.reset(CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                   Application().HInstance(), nullptr));
    }
    return toolTip_.get();
}

std::string TForm::Caption() const { return TextOf(hwnd_, wideText_); }

void TForm::SetCaption(const std::string& caption) { SetTextOf(hwnd_, caption, wideText_); }

void TForm::SetClientSize(int width, int height) {
    // Turns the wanted client size into a window size for the window's present styles and menu
    // bar; the position is kept.
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)), GetMenu(hwnd_) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
    SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetAlwaysOnTop(bool onTop) {
    SetWindowPos(hwnd_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {
std::vector<std::unique_ptr<TForm>>& KeptForms() {
    // A function-local static exists before any form is kept, whatever the order of static
    // construction.
    static std::vector<std::unique_ptr<TForm>> forms;
    return forms;
}
} // namespace

TForm& TForm::KeepUntilFreed(std::unique_ptr<TForm> form) {
    // selfOwned_ makes Free the default close action and lets Close queue the removal that
    // destroys the form.
    form->selfOwned_ = true;
    KeptForms().push_back(std::move(form));
    return *KeptForms().back();
}

bool TForm::InClientArea(LPARAM point) const {
    if (!hwnd_ || IsIconic(hwnd_))
        return false;
    POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    // A keyboard request counts as inside. Otherwise the point is tested in client coordinates,
    // and PtInRect excludes the right and bottom edges.
    if (at.x == -1 && at.y == -1)
        return true;
    RECT client{};
    GetClientRect(hwnd_, &client);
    ScreenToClient(hwnd_, &at);
    return PtInRect(&client, at) != FALSE;
}

RECT TForm::WindowBounds() const {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(hwnd_, &placement);
    // A minimised or maximised window's rectangle is not its normal one, so the placement's normal
    // rectangle is returned instead.
    if (IsIconic(hwnd_) || IsZoomed(hwnd_))
        return placement.rcNormalPosition;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return r;
}

void TForm::SetWindowBounds(int left, int top, int width, int height) {
    SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

TWindowState TForm::WindowState() const {
    if (IsIconic(hwnd_))
        return TWindowState::Minimized;
    if (IsZoomed(hwnd_))
        return TWindowState::Maximized;
    return TWindowState::Normal;
}

void TForm::SetWindowState(TWindowState state) {
    // Normal maps to SW_RESTORE, which also shows a hidden window.
    int command = state == TWindowState::Minimized ? SW_MINIMIZE
                  : state == TWindowState::Maximized ? SW_MAXIMIZE
                                                     : SW_RESTORE;
    ShowWindow(hwnd_, command);
}

void TForm::SetMinSize(int width, int height) { minSize_ = SIZE{width, height}; }

void TForm::CenterOnScreen() {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // For example, a 1920 by 1040 work area and a 400 by 300 window give left 760 and top 370.
    int left = area.left + ((area.right - area.left) - (r.right - r.left)) / 2;
    int top = area.top + ((area.bottom - area.top) - (r.bottom - r.top)) / 2;
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
    // The first showing runs setup once while the window is still hidden: Loaded for each control,
    // placement, OnCreate, and the focus on the first tab stop. Later calls only show the window
    // and bring it forward.
    if (!shownOnce_) {
        shownOnce_ = true;
        for (auto& c : controls_)
            c->Loaded();
        // OwnerCenter without an owner falls back to the screen.
        if (position_ == TFormPosition::ScreenCenter || (position_ == TFormPosition::OwnerCenter && !owner_)) {
            CenterOnScreen();
        } else if (position_ == TFormPosition::OwnerCenter) {
            RECT o{}, r{};
            GetWindowRect(owner_, &o);
            GetWindowRect(hwnd_, &r);
            SetWindowPos(hwnd_, nullptr, o.left + ((o.right - o.left) - (r.right - r.left)) / 2,
                         o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (OnCreate)
            TControl::Fire(OnCreate);
        // Focus the first control in the tab order.
        if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE))
            ::SetFocus(first);
    }
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
}

void TForm::Hide() {
    // The focused child is remembered so that WM_ACTIVATE can restore it when the form is shown
    // again.
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus))
        lastFocus_ = focus;
    ShowWindow(hwnd_, SW_HIDE);
}

bool TForm::Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

void TForm::BringToFront() {
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd_);
}

bool TForm::CanClose() {
    bool canClose = true;
    // OnCloseQuery vetoes by setting canClose to false; if it throws, whatever it set so far
    // stands.
    if (OnCloseQuery)
        Application().Guard([&] { OnCloseQuery(canClose); });
    return canClose;
}

void TForm::Close() {
    // While modal, nothing is hidden or freed here; ShowModal hides the form when its loop ends.
    if (modal_) {
        modalResult_ = mrCancel; // the modal loop asks OnCloseQuery
        return;
    }
    if (!CanClose())
        return;
    // Free for the main form and for kept forms, Hide for others; OnClose may change the action.
    TCloseAction action =
        Application().MainForm() == hwnd_ || selfOwned_ ? TCloseAction::Free : TCloseAction::Hide;
    if (OnClose)
        Application().Guard([&] { OnClose(action); });
    switch (action) {
    case TCloseAction::None:
        break;
    case TCloseAction::Minimize:
        ShowWindow(hwnd_, SW_MINIMIZE);
        break;
    case TCloseAction::Hide:
        Hide();
        break;
    case TCloseAction::Free:
        // Freeing the main form ends the application instead of destroying the form here.
        if (Application().MainForm() == hwnd_) {
            Application().Terminate();
        } else {
            Hide();
            if (selfOwned_) {
                // Not now: this form's own window procedure is still running.
                Application().Queue([this] {
                    auto& kept = KeptForms();
                    std::erase_if(kept, [this](const std::unique_ptr<TForm>& f) { return f.get() == this; });
                });
            }
        }
        break;
    }
}

int TForm::ShowModal() {
    TApplication& app = Application();
    // The loop below runs until a handler, a button, Esc or the close box sets a nonzero result.
    modalResult_ = mrNone;
    modal_ = true;
    // The window that opened this one is its real owner while it is up: it stays above that
    // window and hands the front back to it, whichever window it was made with (a window made
    // once with the main window as owner may be opened from a modal window in front of it).
    const HWND madeWith = owner_;
    HWND opener = GetActiveWindow();
    // Neither the form itself nor a hidden window can be the opener.
    if (opener == hwnd_ || (opener && !IsWindowVisible(opener)))
        opener = nullptr;
    // If the owner chain from the opener reaches this form, the opener belongs to the form, and
    // making it the owner would create a loop.
    for (HWND w = opener; w; w = GetWindow(w, GW_OWNER))
        if (w == hwnd_)
            opener = nullptr; // one of this form's own windows
    const auto setOwner = [this](HWND owner) {
        owner_ = owner;
        SetWindowLongPtrA(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    };
    if (opener && opener != owner_)
        setOwner(opener);
    // The owner and the program's other windows wait while this form is up.
    std::vector<HWND> disabled;
    // Only windows that were visible and enabled are disabled and later enabled again, so windows
    // already disabled stay disabled.
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&disabled));
    std::vector<HWND> toEnable;
    for (HWND w : disabled) {
        if (w != hwnd_ && IsWindowVisible(w) && IsWindowEnabled(w)) {
            EnableWindow(w, FALSE);
            toEnable.push_back(w);
        }
    }
    Show();
    while (modalResult_ == mrNone) {
        MSG msg;
        bool wide = false;
        // Wide forms take messages through the application, which also reports whether each one is
        // wide; GetMessageA may return -1 on error, and such a message is not dispatched.
        const BOOL got = wideText_ ? (app.NextMessage(msg, wide) ? 1 : 0) : GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The loop has taken WM_QUIT, so it is posted again with the same exit code, and the
            // form ends as cancelled without asking OnCloseQuery.
            PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop ends too
            modalResult_ = mrCancel;
            break;
        }
        if (got > 0)
            app.DispatchOne(msg, wide);
        // A result that OnCloseQuery refuses is withdrawn, and the loop goes on.
        if (modalResult_ != mrNone && !CanClose())
            modalResult_ = mrNone;
    }
    for (HWND w : toEnable) {
        // Windows destroyed while the form was up are skipped.
        if (IsWindow(w))
            EnableWindow(w, TRUE);
    }
    Hide();
    modal_ = false;
    if (owner_ != madeWith)
        setOwner(madeWith);
    // The opener gets the front back if it is still shown; otherwise the owner the form was made
    // with gets it.
    const HWND back = opener && IsWindow(opener) && IsWindowVisible(opener) ? opener : owner_;
    if (back && IsWindow(back))
        SetForegroundWindow(back);
    return modalResult_;
}

void TForm::SetMenu(TMainMenu* menu) {
    menu_ = menu;
    ::SetMenu(hwnd_, menu ? menu->Handle() : nullptr);
    // The menu bar is redrawn so that the change shows.
    DrawMenuBar(hwnd_);
}

void TForm::SetDefaultButton(TControl* button) {
    // The previous default button loses its default look; TRUE redraws it.
    if (defaultButton_ && defaultButton_ != button)
        SendMessageA(defaultButton_->Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    defaultButton_ = button;
    if (button)
        SendMessageA(button->Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void TForm::SetCancelButton(TControl* button) { cancelButton_ = button; }

// ---- TTimer ----

namespace {

// Timers may live on several threads (each is dispatched on the thread that started it).
struct TimerTable {
    struct Entry {
        TTimer* timer;
        DWORD thread; // the one that enabled it, where its ticks come
    };
    TTimer* Find(UINT_PTR id) {
        CriticalSectionLock held(lock.get());
        auto it = timers.find(id);
        return it == timers.end() ? nullptr : it->second.timer;
    }
    void Set(UINT_PTR id, TTimer* timer) {
        // Another thread may enable or disable timers at the same time, so the map is only touched
        // under the lock.
        CriticalSectionLock held(lock.get());
        if (timer)
            timers[id] = {timer, GetCurrentThreadId()};
        else
            timers.erase(id);
    }
    // The calling thread's enabled timers whose time has come by now, and the earliest time one
    // of its timers will be due once these have run. Only the thread a timer is on touches its due
    // time, so the times are read here without a lock of their own.
    std::vector<std::pair<UINT_PTR, TTimer*>> DueHere(ULONGLONG now, ULONGLONG& earliest) {
        const DWORD thread = GetCurrentThreadId();
        std::vector<std::pair<UINT_PTR, TTimer*>> due;
        // Starting from the largest value, a thread with no enabled timers has nothing due until
        // SetEnabled lowers it.
        earliest = ~ULONGLONG{0};
        CriticalSectionLock held(lock.get());
        for (const auto& [id, entry] : timers) {
            if (entry.thread != thread)
                continue;
            ULONGLONG next = entry.timer->DueAt();
            if (next <= now) {
                due.emplace_back(id, entry.timer);
                // A timer that runs now is next due one interval later; for example, now 5000 and
                // interval 1000 give 6000, as Run will set.
                next = now + entry.timer->Interval();
            }
            earliest = std::min(earliest, next);
        }
        return due;
    }
    CriticalSection lock;
    std::map<UINT_PTR, Entry> timers;
};

TimerTable& Timers() {
    static TimerTable table;
    return table;
}

// The earliest time a timer of this thread is due (or earlier): what RunDue looks at for each
// message before it takes the table's lock.
thread_local ULONGLONG t_earliestDue = ~ULONGLONG{0};

} // namespace

TTimer::TTimer(UINT intervalMs, std::function<void()> onTimer) : OnTimer(std::move(onTimer)), interval_(intervalMs) {}

// Disabling removes the id from the table, so no tick finds the freed timer.
TTimer::~TTimer() { SetEnabled(false); }

void TTimer::SetInterval(UINT ms) {
    interval_ = ms;
    // Re-enabling gets a new system timer and puts the next due time one new period from now.
    if (Enabled()) {
        SetEnabled(false);
        SetEnabled(true);
    }
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == Enabled())
        return;
    if (enabled) {
        // An interval of 0 never starts the timer, and a failed SetTimer leaves id_ at 0, so the
        // timer stays disabled.
        if (interval_ == 0)
            return;
        id_ = SetTimer(nullptr, 0, interval_, TimerProc);
        if (id_) {
            due_ = GetTickCount64() + interval_;
            Timers().Set(id_, this);
            // This thread's earliest due time is lowered so that RunDue looks at the table in
            // time.
            t_earliestDue = std::min(t_earliestDue, due_);
        }
    } else {
        KillTimer(nullptr, id_);
        Timers().Set(id_, nullptr);
        id_ = 0;
    }
}

void TTimer::Run(ULONGLONG now) {
    // The next due time is set before the handler runs, so a handler that pumps messages does not
    // find this timer due again at once.
    due_ = now + interval_;
    if (OnTimer) {
        std::function<void()> handler = OnTimer; // the handler may free its timer
        Application().Guard(handler);
    }
}

void TTimer::RunDue() {
    const ULONGLONG now = GetTickCount64();
    // Nothing is due before the thread's earliest time, so the lock is not taken; DueHere rewrites
    // that time as it collects.
    if (now < t_earliestDue)
        return;
    // Each due timer runs once; a handler may disable or free any of the others, or wait and run
    // them inside.
    for (const auto& [id, timer] : Timers().DueHere(now, t_earliestDue)) {
        // An earlier handler may have disabled, freed or already run this timer, so it runs only
        // if its id still maps to it and it is still due.
        if (Timers().Find(id) == timer && timer->DueAt() <= now)
            timer->Run(now);
    }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    TTimer* timer = Timers().Find(id);
    if (!timer) {
        // Disabled by another thread, which cannot kill a timer of this one: it ends here.
        KillTimer(nullptr, id);
        return;
    }
    // A tick that comes less than half a period after the timer ran for a message goes by.
    const ULONGLONG now = GetTickCount64();
    // For example, with an interval of 1000 and due_ at 6000, a tick at 5400 is skipped (5400 +
    // 500 < 6000), while one at 5600 runs.
    if (now + timer->interval_ / 2 < timer->due_)
        return;
    timer->Run(now);
}

} // namespace zv::forms
