#pragma once
// The application object: one per program, living on the main (GUI) thread. It runs the
// message loop, offers a replaceable message hook that sees every message posted to the
// main thread (also while a message box, a common dialog or a menu runs its own loop),
// runs functions on the main thread for worker threads, and catches exceptions of event
// handlers.
#include <windows.h>

#include "base/handles_win32.h"

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zv::forms {

// Sees each message retrieved on the main thread before it is dispatched. Answering true
// means "handled": the message is then not dispatched.
using MessageHook = std::function<bool(MSG& msg)>;
// Told of an exception that escaped an event handler or a synchronised call.
using ExceptionHandler = std::function<void(const std::string& what)>;

// Registers the common control classes on first call. The controls library is loaded only then
// (it is linked for loading on first use): a program that shows no control, such as the task
// service while it sits in the tray, never has it resident.
void EnsureCommonControls();

class TApplication {
public:
    // The object of this program; created on first use by the thread that becomes the main
    // thread (call it first from WinMain or main).
    static TApplication& Instance();

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Title used as the caption of message boxes that give none.
    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string& Title() const { return title_; }

    // Runs the message loop until Terminate (or WM_QUIT). Returns the exit code.
    int Run();
    // Handles all messages waiting now, then returns.
    void ProcessMessages();
    // Handles the waiting messages one at a time until none is left, done holds (looked at
    // after each one; an empty done never holds) or budgetMs has passed, then runs the waiting
    // synchronised and queued calls. Returns done(). A wait that loops on this sees its state
    // change as soon as the message that changed it is handled: a steady flow of other messages,
    // which would keep ProcessMessages from ever returning, cannot hold it.
    bool ProcessMessagesUntil(const std::function<bool()>& done, DWORD budgetMs);
    // Waits for one message (or a synchronised call) and handles it.
    void HandleMessage();
    // Ends Run at its next turn (posts WM_QUIT to the main thread); callable from any thread.
    void Terminate(int exitCode = 0);
    bool Terminated() const { return terminated_; }

    // Replaces the message hook; returns the previous one so a caller can chain it.
    MessageHook SetMessageHook(MessageHook hook);

    // Runs fn on the main thread and returns when it has run. Called on the main thread it
    // runs at once. An exception thrown by fn is rethrown in the caller's thread. The main
    // thread serves these calls from its message loop, from any modal loop, and while it
    // waits in WaitFor.
    void Synchronize(const std::function<void()>& fn);
    // Runs fn later on the main thread without waiting for it (from any thread, the main
    // thread included: the call then runs once the current message is handled). Exceptions
    // go to HandleException.
    void Queue(std::function<void()> fn);
    // Runs all synchronised and queued calls that are waiting; for main-thread code that blocks.
    void CheckSynchronize();

    // Waits on the main thread for one of the handles, serving synchronised calls while it
    // waits, and window messages too when processMessages is set. Answers like
    // WaitForMultipleObjects: WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 + index, WAIT_TIMEOUT
    // or WAIT_FAILED. Ends early with WAIT_TIMEOUT once Terminate was called.
    DWORD WaitFor(const std::vector<HANDLE>& handles, DWORD timeoutMs, bool processMessages = false);
    // Pauses the main thread for ms while it keeps handling messages and synchronised calls.
    void Sleep(DWORD ms);

    // Waits that let messages through while they wait for their own state. A message handled
    // inside one would otherwise start a second wait of the same kind, and the first could end only
    // after the second, however soon its own state came. Such a wait marks itself with a
    // TWaitScope of its kind (main thread only); work that would start a wait of that kind goes
    // through AfterWaits.
    class TWaitScope {
    public:
        explicit TWaitScope(std::string kind);
        ~TWaitScope();
        TWaitScope(const TWaitScope&) = delete;
        TWaitScope& operator=(const TWaitScope&) = delete;

    private:
        std::string kind_;
    };
    // Whether a wait of that kind runs on the main thread now.
    bool Waiting(const std::string& kind) const;
    // Runs fn at once when no wait of that kind runs; else holds it, and runs what was held, in
    // the order it came and one at a time, once the last wait of that kind has ended (from the
    // message loop, after the message that ended it). Main thread only.
    void AfterWaits(const std::string& kind, std::function<void()> fn);
    // How many calls wait for the waits of that kind to end.
    size_t HeldAfterWaits(const std::string& kind) const;

    // The handler for an exception caught at an event handler; by default a message box with
    // the exception text. Replace it to log instead (the task service writes zverr.log).
    void SetOnException(ExceptionHandler handler) { onException_ = std::move(handler); }
    // Call from a catch block (or with a message) to report through the handler.
    void HandleException(const std::string& what);
    void HandleException(std::exception_ptr error);
    // Runs fn and reports any exception through HandleException; answers whether fn finished.
    bool Guard(const std::function<void()>& fn);

    // Hints: a hint text is "short|long"; tool tips show the short part, and OnHint gets the
    // long part (the whole text when it has no "|") whenever a control's or menu item's hint
    // is shown. An empty hint is not passed on.
    std::function<void(const std::string& longHint)> OnHint;
    void ShowHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }
    static std::string ShortHint(const std::string& hint);
    static std::string LongHint(const std::string& hint);

    bool IsMainThread() const { return GetCurrentThreadId() == mainThreadId_; }
    DWORD MainThreadId() const { return mainThreadId_; }
    HINSTANCE HInstance() const { return instance_; }
    // Hidden window of the application object (never shown; carries synchronised calls).
    HWND Handle() const { return window_.get(); }

    // Main window of the program: closing it terminates the application.
    void SetMainForm(HWND form) { mainForm_ = form; }
    HWND MainForm() const { return mainForm_; }

    // Modeless windows whose keyboard navigation (Tab, Enter, Esc) the loop handles.
    void AddDialogWindow(HWND hwnd);
    void RemoveDialogWindow(HWND hwnd);
    // Keyboard accelerators of a window: tried before dispatching keys to it.
    void SetAccelerators(HWND hwnd, HACCEL table);

    // For the message loop of a modal form (see TForm::ShowModal): translate and dispatch one
    // message retrieved by the caller, wide when the wide call retrieved it.
    void DispatchOne(MSG& msg, bool wide = false);
    // Waits for the next message and retrieves it: false for WM_QUIT. A message for a wide window
    // is retrieved with the wide call (wide set), so that a character typed beyond the code page
    // reaches it whole; the others as the rest of the program's loops retrieve them.
    bool NextMessage(MSG& msg, bool& wide);

private:
    TApplication();
    ~TApplication() = default;
    struct SyncCall;
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GetMessageHookProc(int code, WPARAM wParam, LPARAM lParam);
    bool PreTranslate(MSG& msg, bool wide = false);
    bool RunHook(MSG& msg);
    // Runs the calls held for the waits of a kind while none of that kind runs.
    void RunHeld(const std::string& kind);

    HINSTANCE instance_ = nullptr;
    DWORD mainThreadId_ = 0;
    // Declared so that they go in reverse: hook, window, event, thread handle, lock.
    CriticalSection syncLock_;
    UniqueHandle mainThread_; // signalled when the main thread ends
    UniqueHandle syncEvent_;
    UniqueWindow window_;
    UniqueHook getMessageHook_;
    HWND mainForm_ = nullptr;
    std::vector<SyncCall*> syncQueue_;
    std::vector<std::function<void()>> queued_;
    MessageHook hook_;
    ExceptionHandler onException_;
    std::string title_;
    std::string hint_;
    std::atomic<bool> terminated_{false};
    int exitCode_ = 0;
    std::vector<HWND> dialogWindows_;
    std::vector<std::pair<HWND, HACCEL>> accelerators_;
    struct WaitKind {
        int Depth = 0;
        std::deque<std::function<void()>> Held;
        bool Running = false; // RunHeld is on the stack
    };
    std::map<std::string, WaitKind> waits_;
};

// Short form of TApplication::Instance().
inline TApplication& Application() { return TApplication::Instance(); }

} // namespace zv::forms
