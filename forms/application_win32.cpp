#include "forms/application_win32.h"

#include "forms/form_win32.h"
#include "forms/formtext.h"

#include "base/win32error_win32.h"

#include <algorithm>
#include <commctrl.h>
#include <stdexcept>

namespace zv::forms {

namespace {

constexpr UINT WM_ZV_SYNCHRONIZE = WM_APP + 0x3F00;
constexpr const char* ApplicationClass = "TZVApplication";
// How long a wait handles messages before it looks at what it waits for again.
constexpr DWORD MessageBudgetMs = 100;

} // namespace

struct TApplication::SyncCall {
    const std::function<void()>* fn = nullptr;
    UniqueHandle done;
    std::exception_ptr error;
};

void EnsureCommonControls() {
    static const bool started = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                                  ICC_LISTVIEW_CLASSES | ICC_HOTKEY_CLASS};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)started;
}

TApplication& TApplication::Instance() {
    static TApplication application;
    return application;
}

TApplication::TApplication() {
    instance_ = GetModuleHandleA(nullptr);
    mainThreadId_ = GetCurrentThreadId();
    syncEvent_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), mainThread_.put(), SYNCHRONIZE,
                    FALSE, 0);

    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.lpszClassName = ApplicationClass;
    RegisterClassA(&wc);
    window_.reset(
        CreateWindowExA(0, ApplicationClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, nullptr));
    // A thread hook sees every message that any loop of this thread takes from the queue,
    // also the loops of message boxes, common dialogs and menus, which never call ours.
    getMessageHook_.reset(SetWindowsHookExA(WH_GETMESSAGE, GetMessageHookProc, nullptr, mainThreadId_));
}

LRESULT CALLBACK TApplication::GetMessageHookProc(int code, WPARAM wParam, LPARAM lParam) {
    TApplication& app = Instance();
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->message != WM_NULL && app.RunHook(*msg))
            msg->message = WM_NULL; // handled: whichever loop took it dispatches nothing
    }
    return CallNextHookEx(app.getMessageHook_.get(), code, wParam, lParam);
}

bool TApplication::RunHook(MSG& msg) {
    if (msg.hwnd == window_.get() && msg.message == WM_ZV_SYNCHRONIZE)
        return false;
    if (!hook_)
        return false;
    MessageHook hook = hook_; // the handler may replace the hook while it runs
    bool handled = false;
    Guard([&] { handled = hook(msg); });
    return handled;
}

LRESULT CALLBACK TApplication::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ZV_SYNCHRONIZE) {
        Instance().CheckSynchronize();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

MessageHook TApplication::SetMessageHook(MessageHook hook) {
    std::swap(hook, hook_);
    return hook;
}

bool TApplication::PreTranslate(MSG& msg, bool wide) {
    if (msg.message == WM_NULL)
        return true;
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.hwnd) {
        for (auto& [hwnd, table] : accelerators_) {
            if ((msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd)) &&
                (wide ? TranslateAcceleratorW(hwnd, table, &msg) : TranslateAcceleratorA(hwnd, table, &msg)))
                return true;
        }
    }
    if (msg.hwnd) {
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        if (root && std::find(dialogWindows_.begin(), dialogWindows_.end(), root) != dialogWindows_.end())
            return (wide ? IsDialogMessageW(root, &msg) : IsDialogMessageA(root, &msg)) != FALSE;
    }
    return false;
}

void TApplication::DispatchOne(MSG& msg, bool wide) {
    // A steady flow of messages keeps the timers' ticks from coming: those due run now. Here, in
    // the loops that dispatch whatever comes, not in the message hook: the hook also sees what a
    // handler takes out of the queue by a filtered look, where a timer must not run in its midst.
    TTimer::RunDue();
    if (!PreTranslate(msg, wide)) {
        TranslateMessage(&msg);
        if (wide)
            DispatchMessageW(&msg);
        else
            DispatchMessageA(&msg);
    }
}

bool TApplication::NextMessage(MSG& msg, bool& wide) {
    for (;;) {
        // Looked at first, then taken with the call its window wants: the 8-bit call would turn a
        // character beyond the code page into "?" before a wide window saw it.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            wide = msg.hwnd && IsWindowUnicode(msg.hwnd);
            if (wide ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                return msg.message != WM_QUIT;
            continue;
        }
        WaitMessage();
    }
}

void TApplication::HandleMessage() {
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
        terminated_ = true;
        exitCode_ = static_cast<int>(msg.wParam);
        return;
    }
    if (got > 0)
        DispatchOne(msg);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            exitCode_ = static_cast<int>(msg.wParam);
            break;
        }
        DispatchOne(msg);
    }
    CheckSynchronize();
}

bool TApplication::ProcessMessagesUntil(const std::function<bool()>& done, DWORD budgetMs) {
    const ULONGLONG end = GetTickCount64() + budgetMs;
    MSG msg;
    while (!(done && done()) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            exitCode_ = static_cast<int>(msg.wParam);
            break;
        }
        DispatchOne(msg);
        if (GetTickCount64() >= end)
            break;
    }
    CheckSynchronize();
    return done && done();
}

int TApplication::Run() {
    while (!terminated_)
        HandleMessage();
    return exitCode_;
}

void TApplication::Terminate(int exitCode) {
    exitCode_ = exitCode;
    terminated_ = true;
    // A menu's own message loop does not end for WM_QUIT: a pop-up menu left open (the tray
    // icon's) would keep the program from ending.
    if (IsMainThread())
        EndMenu();
    PostThreadMessageA(mainThreadId_, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

void TApplication::Synchronize(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    SyncCall call;
    call.fn = &fn;
    call.done.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!call.done)
        throw std::runtime_error(Win32Failure("CreateEvent") + " in Synchronize");
    {
        CriticalSectionLock lock(syncLock_.get());
        syncQueue_.push_back(&call);
    }
    // Both wake-ups: the event for a main thread waiting in WaitFor, the message for any loop.
    SetEvent(syncEvent_.get());
    PostMessageA(window_.get(), WM_ZV_SYNCHRONIZE, 0, 0);
    // A main thread that has ended will never run the call.
    HANDLE waits[2] = {call.done.get(), mainThread_.get()};
    DWORD woke = WaitForMultipleObjects(mainThread_ ? 2 : 1, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) {
        {
            CriticalSectionLock lock(syncLock_.get());
            std::erase(syncQueue_, &call);
        }
        throw std::runtime_error("Synchronize: the main thread has ended");
    }
    if (call.error)
        std::rethrow_exception(call.error);
}

void TApplication::Queue(std::function<void()> fn) {
    {
        CriticalSectionLock lock(syncLock_.get());
        queued_.push_back(std::move(fn));
    }
    SetEvent(syncEvent_.get());
    PostMessageA(window_.get(), WM_ZV_SYNCHRONIZE, 0, 0);
}

void TApplication::CheckSynchronize() {
    if (!IsMainThread())
        return;
    // The calls queued before this pass run now. One that they queue waits for the next turn of
    // the loop, behind the messages posted meanwhile (Queue posted one for it): work that goes on
    // in steps, each queued by the one before, never holds the thread for all its steps at once.
    std::vector<std::function<void()>> queued;
    {
        CriticalSectionLock lock(syncLock_.get());
        queued.swap(queued_);
    }
    for (auto& fn : queued)
        Guard(fn);
    for (;;) {
        std::vector<SyncCall*> calls;
        {
            CriticalSectionLock lock(syncLock_.get());
            calls.swap(syncQueue_);
        }
        if (calls.empty())
            return;
        for (SyncCall* call : calls) {
            try {
                (*call->fn)();
            } catch (...) {
                call->error = std::current_exception();
            }
            SetEvent(call->done.get());
        }
    }
}

DWORD TApplication::WaitFor(const std::vector<HANDLE>& handles, DWORD timeoutMs, bool processMessages) {
    if (handles.size() + 1 > MAXIMUM_WAIT_OBJECTS)
        return WAIT_FAILED;
    std::vector<HANDLE> all(handles);
    const bool main = IsMainThread();
    if (main)
        all.push_back(syncEvent_.get());
    const DWORD count = static_cast<DWORD>(all.size());
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            DWORD elapsed = GetTickCount() - start;
            remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        }
        DWORD result = MsgWaitForMultipleObjectsEx(count, all.data(), remaining,
                                                   main && processMessages ? QS_ALLINPUT : 0, MWMO_INPUTAVAILABLE);
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED)
            return result;
        if (result < WAIT_OBJECT_0 + handles.size())
            return result;
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + handles.size())
            return result;
        if (result == WAIT_OBJECT_0 + handles.size() && main)
            CheckSynchronize();
        else if (result == WAIT_OBJECT_0 + count)
            ProcessMessagesUntil({}, MessageBudgetMs); // the handles are looked at again between budgets
        if (main && terminated_)
            return WAIT_TIMEOUT;
        if (remaining == 0)
            return WAIT_TIMEOUT;
    }
}

void TApplication::Sleep(DWORD ms) {
    (void)WaitFor({}, ms, true);
}

TApplication::TWaitScope::TWaitScope(std::string kind) : kind_(std::move(kind)) {
    ++Instance().waits_[kind_].Depth;
}

TApplication::TWaitScope::~TWaitScope() {
    TApplication& app = Instance();
    WaitKind& wait = app.waits_[kind_];
    if (--wait.Depth > 0 || wait.Held.empty())
        return;
    // Not run here: the wait's owner has yet to act on what it waited for.
    app.Queue([kind = kind_] { Instance().RunHeld(kind); });
}

bool TApplication::Waiting(const std::string& kind) const {
    const auto it = waits_.find(kind);
    return it != waits_.end() && it->second.Depth > 0;
}

size_t TApplication::HeldAfterWaits(const std::string& kind) const {
    const auto it = waits_.find(kind);
    return it == waits_.end() ? 0 : it->second.Held.size();
}

void TApplication::AfterWaits(const std::string& kind, std::function<void()> fn) {
    WaitKind& wait = waits_[kind];
    if (wait.Depth > 0 || !wait.Held.empty()) {
        // Behind what is held already: the order of arrival stands.
        wait.Held.push_back(std::move(fn));
        return;
    }
    Guard(fn);
}

void TApplication::RunHeld(const std::string& kind) {
    WaitKind& wait = waits_[kind];
    if (wait.Running)
        return;
    wait.Running = true;
    // One at a time: a call that starts a wait of the kind holds the rest again until it ends.
    while (wait.Depth == 0 && !wait.Held.empty()) {
        std::function<void()> fn = std::move(wait.Held.front());
        wait.Held.pop_front();
        Guard(fn);
    }
    wait.Running = false;
}

void TApplication::HandleException(const std::string& what) {
    if (onException_) {
        ExceptionHandler handler = onException_;
        handler(what);
        return;
    }
    HWND owner = GetActiveWindow();
    MessageBoxA(owner, what.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        HandleException(std::string(e.what()));
    } catch (...) {
        HandleException(std::string("Unknown exception"));
    }
}

bool TApplication::Guard(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

std::string TApplication::ShortHint(const std::string& hint) { return forms::ShortHint(hint); }

std::string TApplication::LongHint(const std::string& hint) { return forms::LongHint(hint); }

void TApplication::ShowHint(const std::string& hint) {
    hint_ = hint;
    std::string text = LongHint(hint);
    if (!text.empty() && OnHint) {
        auto handler = OnHint;
        Guard([&] { handler(text); });
    }
}

void TApplication::AddDialogWindow(HWND hwnd) {
    if (std::find(dialogWindows_.begin(), dialogWindows_.end(), hwnd) == dialogWindows_.end())
        dialogWindows_.push_back(hwnd);
}

void TApplication::RemoveDialogWindow(HWND hwnd) {
    dialogWindows_.erase(std::remove(dialogWindows_.begin(), dialogWindows_.end(), hwnd), dialogWindows_.end());
    accelerators_.erase(std::remove_if(accelerators_.begin(), accelerators_.end(),
                                       [hwnd](const auto& a) { return a.first == hwnd; }),
                        accelerators_.end());
}

void TApplication::SetAccelerators(HWND hwnd, HACCEL table) {
    for (auto& a : accelerators_) {
        if (a.first == hwnd) {
            a.second = table;
            return;
        }
    }
    accelerators_.emplace_back(hwnd, table);
}

} // namespace zv::forms
