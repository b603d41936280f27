#pragma once
// Forms: top-level windows with a fixed window class name and caption (so other programs can
// find them), holding named controls, shown modeless or modal with a modal result.
#include <windows.h>

#include "base/handles_win32.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::forms {

class TForm;

// Modal results, numbered as the system's message-box answers.
enum TModalResult : int {
    mrNone = 0,
    mrOk = IDOK,
    mrCancel = IDCANCEL,
    mrAbort = IDABORT,
    mrRetry = IDRETRY,
    mrIgnore = IDIGNORE,
    mrYes = IDYES,
    mrNo = IDNO,
};

enum class TBorderStyle { Sizeable, Single, Dialog, ToolWindow, SizeToolWindow, None };
enum class TFormPosition { Designed, ScreenCenter, OwnerCenter };
enum class TCloseAction { None, Hide, Free, Minimize };
enum class TWindowState { Normal, Minimized, Maximized };

// Base of every control: a child window of a form, known by its name.
class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    HWND Handle() const { return hwnd_; }
    const std::string& Name() const { return name_; }
    TForm& Form() const { return *form_; }
    int Id() const { return id_; }

    virtual std::string Text() const;
    virtual void SetText(const std::string& text);
    bool Visible() const;
    virtual void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    void SetFocus();
    bool Focused() const;
    RECT Bounds() const; // in the coordinates of the parent window
    void SetBounds(int left, int top, int width, int height);
    // Tool tip shown when the mouse rests on the control.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }
    // Repaint now.
    void Invalidate();

    // Name under which test drivers find a control from outside the process.
    static std::string NameProperty(const std::string& name) { return "ZVCtl:" + name; }

protected:
    TControl(TForm& form, std::string name) : form_(&form), name_(std::move(name)) {}
    // Creates the window in the parent (the form's window or a container control).
    void Create(const char* windowClass, const std::string& text, DWORD style, DWORD exStyle, const RECT& bounds,
                HWND parent);
    // WM_COMMAND notifications of this control (BN_CLICKED, EN_CHANGE, ...); id tells which
    // part of a compound control (a radio group's button, a toolbar button) sent it.
    virtual void Command(WORD /*code*/, WORD /*id*/) {}
    // WM_NOTIFY of this control; answer true when handled, with the result in result.
    virtual bool Notify(NMHDR* /*header*/, LRESULT& /*result*/) { return false; }
    // WM_HSCROLL / WM_VSCROLL for this control (trackbar).
    virtual void Scroll(WORD /*code*/) {}
    // Owner drawing (bitmaps).
    virtual bool DrawItem(DRAWITEMSTRUCT* /*item*/) { return false; }
    // WM_CTLCOLOR*: a brush to answer, or null for the default.
    virtual HBRUSH ControlColor(HDC /*dc*/) { return nullptr; }
    // Called once after the form's controls exist (links between controls).
    virtual void Loaded() {}
    // Shows the hand cursor over the control (link labels).
    virtual bool HandCursor() const { return false; }
    // Runs an event handler: exceptions go to the application's handler.
    static void Fire(const std::function<void()>& handler);
    // Routes the notifications of a further window of a compound control to this one.
    void RegisterHandle(HWND hwnd);
    // The window and bounds a control gets for a place whose parent may be a group box
    // (a frame only: its controls are siblings placed inside it).
    static HWND ParentWindow(TForm& form, TControl* parent, RECT& bounds);

    HWND hwnd_ = nullptr;

private:
    friend class TForm;
    TForm* form_;
    std::string name_;
    std::string hint_;
    std::string shortHint_; // what the tool tip shows
    int id_ = 0;
};

// How a form looks and where it appears. A fixed class name lets other programs find it.
struct TFormStyle {
    std::string className;
    std::string caption;
    int clientWidth = 400;
    int clientHeight = 300;
    TBorderStyle borderStyle = TBorderStyle::Sizeable;
    TFormPosition position = TFormPosition::Designed;
    int left = CW_USEDEFAULT; // screen position when Designed
    int top = CW_USEDEFAULT;
    bool systemMenu = true;
    bool minimizeBox = true;
    bool maximizeBox = true;
    bool alwaysOnTop = false;
    // The form and its controls are wide windows whose texts keep every character, whatever the
    // code page holds: the caption and the controls' Text and SetText are UTF-8, and while the
    // form is modal the characters typed into it arrive whole.
    bool wideText = false;
};

class TMainMenu;
class TPopupMenu;

class TForm {
public:
    // owner: the window that owns this one (stays below it; disabled while it is modal).
    TForm(HWND owner, const TFormStyle& style);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const { return hwnd_; }
    const std::string& ClassName() const { return className_; }
    bool WideText() const { return wideText_; }

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height);
    void SetAlwaysOnTop(bool onTop);
    // Smallest size (of the whole window) the user can drag it to; 0 for no limit.
    void SetMinSize(int width, int height);
    void CenterOnScreen();
    // Position and size of the whole window on the screen (in the normal state when the
    // window is minimised or maximised), as a program saves and restores them.
    RECT WindowBounds() const;
    void SetWindowBounds(int left, int top, int width, int height);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state); // shows the window in that state

    void Show();
    void Hide();
    bool Visible() const;
    // Asks the form to close (OnCloseQuery, OnClose), as the close box does.
    void Close();
    void BringToFront();

    // A modeless window that frees itself: kept alive until it is closed with
    // TCloseAction::Free (its default then), when it is destroyed after the message in hand.
    static TForm& KeepUntilFreed(std::unique_ptr<TForm> form);

    // Shows the form modally and returns its modal result once a handler (or a button with a
    // modal result, Esc, or the close box) sets one.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    bool IsModal() const { return modal_; }

    // Adds a control. The name must be unique in the form.
    template <typename T, typename... Args> T& Add(const std::string& name, Args&&... args) {
        auto control = std::unique_ptr<T>(new T(*this, name, std::forward<Args>(args)...));
        T& ref = *control;
        Adopt(std::move(control));
        return ref;
    }
    TControl* FindControl(const std::string& name) const;
    template <typename T> T& Control(const std::string& name) const {
        T* control = dynamic_cast<T*>(FindControl(name));
        if (!control)
            throw std::logic_error("no control " + name + " of that kind in " + className_);
        return *control;
    }
    const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }

    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return menu_; }
    // Called with the pop-up menu of a control's context menu request (right click).
    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }
    // Whether the point of a context menu request (WM_CONTEXTMENU's lParam: a screen point, or
    // -1, -1 from the keyboard) lies in the form's client area as shown; never while minimised.
    bool InClientArea(LPARAM point) const;

    // The button that Enter clicks and the one Esc clicks.
    void SetDefaultButton(TControl* button);
    void SetCancelButton(TControl* button);
    TControl* DefaultButton() const { return defaultButton_; }
    TControl* CancelButton() const { return cancelButton_; }
    // Where a control of this form sends its WM_COMMAND: the form's own window.
    int NextControlId() { return nextId_++; }

    // Events. OnMessage sees every message of the form's window first (private messages,
    // session end); answer true with result set to stop the default handling.
    std::function<void()> OnCreate;
    std::function<void()> OnShow;
    std::function<void()> OnHide;
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnResize;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;
    std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)> OnMessage;

protected:
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    friend class TControl;
    static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // OnMessage first, then WndProc: a message of the form's window or one forwarded to it.
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    void Adopt(std::unique_ptr<TControl> control);
    TControl* ControlOf(HWND hwnd) const;
    TControl* ControlById(int id) const;
    bool RouteCommand(WPARAM wParam, LPARAM lParam);
    bool CanClose();
    void ClickButton(TControl* button);
    HWND ToolTip();

    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    UniqueWindow toolTip_;
    HWND lastFocus_ = nullptr; // control to focus again when the form is activated
    std::string className_;
    TFormPosition position_;
    std::vector<std::unique_ptr<TControl>> controls_;
    std::map<HWND, TControl*> byHandle_;
    TControl* defaultButton_ = nullptr;
    TControl* cancelButton_ = nullptr;
    TMainMenu* menu_ = nullptr;
    TPopupMenu* popupMenu_ = nullptr;
    bool wideText_ = false;
    int nextId_ = 100; // clear of IDOK and IDCANCEL, which the dialog manager sends for Enter and Esc
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool shownOnce_ = false;
    bool showHeard_ = false; // OnShow fired for the present showing
    bool selfOwned_ = false;
    SIZE minSize_{0, 0};

public:
    // For containers and menus of the layer: route a child notification to the form.
    LRESULT ForwardFromChild(HWND from, UINT msg, WPARAM wParam, LPARAM lParam);
};

// Periodic event on the main thread (also while modal loops run).
class TTimer {
public:
    TTimer() = default;
    explicit TTimer(UINT intervalMs, std::function<void()> onTimer = {});
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    UINT Interval() const { return interval_; }
    // When its period has passed since it was enabled or last ran (while it is enabled).
    ULONGLONG DueAt() const { return due_; }
    void SetInterval(UINT ms); // restarts a running timer
    bool Enabled() const { return id_ != 0; }
    void SetEnabled(bool enabled);
    std::function<void()> OnTimer;

    // Runs the enabled timers of the calling thread whose period has passed since they last ran.
    // A timer's tick comes only when no other message waits, and a steady flow of messages would
    // hold it for as long as the flow lasts: the application's loops call this for every message
    // they dispatch. When nothing is due it costs a tick count read. A timer that ran here lets
    // the tick that comes soon after go by, so that it runs about once a period either way. As
    // with ticks, a handler that waits (a modal box) has its own timer run again inside it.
    static void RunDue();

private:
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
    void Run(ULONGLONG now);
    UINT interval_ = 1000;
    UINT_PTR id_ = 0;
    ULONGLONG due_ = 0; // when the period has passed since it was enabled or last ran
};

} // namespace zv::forms
