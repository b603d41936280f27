// The real desktop: injected keys and clicks (marked as the task's own so that the input
// locks let them through), the clipboard, top-level windows, the hook library, message
// boxes, processes, the shell and the end of the session.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/handles_win32.h"
#include "base/widetext_win32.h"
#include "forms/application_win32.h"
#include "forms/dialogs_win32.h"
#include "interpreter/desktop.h"
#include "interpreter/desktopdialogs_win32.h"
#include "interpreter/interpreter.h"
#include "interpreter/runplatform.h"
#include "interpreter/shutdownprivilege_win32.h"
#include "interpreter/unifunctions_win32.h"
#include "taskmodel/mainwindows_win32.h"
#include "taskmodel/zvmessages.h"
#include "zvnt/zvnt.h"

namespace zv {
namespace {

// The error of the last failed call of this thread's steps (later calls may overwrite
// GetLastError before the step reads it).
thread_local uint32_t t_lastError = 0;

// A message box of a run ends when the run is asked to end: a thread timer, served by the
// box's own modal loop, looks at the run and presses the box's Cancel (or No, or OK).
thread_local ZVTaskInterpreter* t_boxRun = nullptr;

BOOL CALLBACK EndMessageBox(HWND window, LPARAM) {
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") != 0)
        return TRUE;
    for (int id : {IDCANCEL, IDNO, IDOK, IDABORT, IDIGNORE, IDYES, IDRETRY})
        if (GetDlgItem(window, id)) {
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            break;
        }
    return TRUE;
}

void CALLBACK WatchBoxRun(HWND, UINT, UINT_PTR, DWORD) {
    if (t_boxRun && t_boxRun->IsTerminated())
        EnumThreadWindows(GetCurrentThreadId(), EndMessageBox, 0);
}

class MessageBoxWatch {
public:
    explicit MessageBoxWatch(ZVTaskInterpreter* run) : previous_(t_boxRun) {
        t_boxRun = run;
        if (run)
            timer_ = SetTimer(nullptr, 0, 100, WatchBoxRun);
    }
    ~MessageBoxWatch() {
        if (timer_)
            KillTimer(nullptr, timer_);
        t_boxRun = previous_;
    }
    MessageBoxWatch(const MessageBoxWatch&) = delete;
    MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

private:
    ZVTaskInterpreter* previous_;
    UINT_PTR timer_ = 0;
};
template <typename T> T Failed(T value) {
    if (!value)
        t_lastError = GetLastError();
    return value;
}

HWND Hwnd(WindowRef window) { return reinterpret_cast<HWND>(window); }
WindowRef Ref(HWND window) { return reinterpret_cast<WindowRef>(window); }

// A window's text as the title list holds it: at most 254 characters.
std::string WindowText(HWND window) {
    char buf[255] = {};
    const int n = GetWindowTextA(window, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

struct TitleCollector {
    std::vector<std::string>* Titles;
    bool VisibleOnly;
    bool WithChildren;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
    auto& c = *reinterpret_cast<TitleCollector*>(param);
    if (c.VisibleOnly && !IsWindowVisible(window))
        return TRUE;
    std::string text = WindowText(window);
    if (!text.empty())
        c.Titles->push_back(std::move(text));
    return TRUE;
}

struct ProcessWindowSearch {
    DWORD Process;
    HWND Unowned = nullptr;
    HWND Any = nullptr;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<ProcessWindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search.Process || !IsWindowVisible(window))
        return TRUE;
    if (!search.Any)
        search.Any = window;
    if (!GetWindow(window, GW_OWNER)) {
        search.Unowned = window;
        return FALSE;
    }
    return TRUE;
}

// The visible top-level windows with a title, their titles in UTF-8.
BOOL CALLBACK CollectTitledWindow(HWND window, LPARAM param) {
    if (!IsWindowVisible(window))
        return TRUE;
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return TRUE;
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    title.resize(static_cast<size_t>(std::max(GetWindowTextW(window, title.data(), length + 1), 0)));
    if (!title.empty())
        reinterpret_cast<std::vector<Desktop::TitledWindow>*>(param)->push_back({Ref(window), Utf8FromWide(title)});
    return TRUE;
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
    auto& c = *reinterpret_cast<TitleCollector*>(param);
    if (c.VisibleOnly && !IsWindowVisible(window))
        return TRUE;
    std::string text = WindowText(window);
    if (text.empty())
        return TRUE;
    c.Titles->push_back(std::move(text));
    if (c.WithChildren)
        EnumChildWindows(window, CollectChild, param);
    return TRUE;
}

// Opens the clipboard, retrying briefly while another program holds it; closes it on exit.
class OpenedClipboard {
public:
    OpenedClipboard() {
        for (int i = 0; i < 20 && !open_; ++i) {
            open_ = OpenClipboard(nullptr) != FALSE;
            if (!open_)
                ::Sleep(25);
        }
    }
    ~OpenedClipboard() {
        if (open_)
            CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

// The keys and OEM scan codes of every character in the keyboard layout, read once on the
// main thread: under Wine the layout calls can block for good on a run's thread.
struct KeyboardLayout {
    int16_t Keys[256];
    uint8_t OemScanCodes[256];
};

KeyboardLayout ReadKeyboardLayout() {
    KeyboardLayout layout{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        layout.Keys[c] = VkKeyScanA(ch);
        char in[2] = {ch, 0}, oem[2] = {};
        CharToOemBuffA(in, oem, 1);
        layout.OemScanCodes[c] = static_cast<uint8_t>(OemKeyScan(static_cast<unsigned char>(oem[0])) & 0xFF);
    }
    return layout;
}

const KeyboardLayout& Layout() {
    static const KeyboardLayout layout = [] {
        KeyboardLayout read{};
        CurrentRunPlatform().Synchronize([&read] { read = ReadKeyboardLayout(); });
        return read;
    }();
    return layout;
}

class Win32Desktop : public Desktop {
public:
    void KeyEvent(uint8_t vk, uint8_t scan, uint32_t flags) override {
        keybd_event(vk, scan, flags, zvnt::InjectedInputMark);
    }
    void KeyEvents(const std::vector<KeyStroke>& keys) override {
        std::vector<INPUT> inputs(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            inputs[i].type = INPUT_KEYBOARD;
            inputs[i].ki.wVk = keys[i].Vk;
            inputs[i].ki.wScan = (keys[i].Flags & kfUnicode) ? keys[i].Unit : keys[i].Scan;
            inputs[i].ki.dwFlags = keys[i].Flags;
            inputs[i].ki.dwExtraInfo = zvnt::InjectedInputMark;
        }
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }
    uint8_t ScanCode(uint8_t vk) override { return static_cast<uint8_t>(MapVirtualKeyA(vk, 0)); }
    int16_t CharacterKey(char ch) override { return Layout().Keys[static_cast<unsigned char>(ch)]; }
    uint8_t OemScanCode(char ch) override { return Layout().OemScanCodes[static_cast<unsigned char>(ch)]; }
    uint16_t KeyState(uint8_t vk) override { return static_cast<uint16_t>(GetKeyState(vk)); }
    void Sleep(uint32_t ms) override { ::Sleep(ms); }

    void MouseEvent(uint32_t flags) override { mouse_event(flags, 0, 0, 0, zvnt::InjectedInputMark); }
    bool SetCursorPos(int x, int y) override { return ::SetCursorPos(x, y) != FALSE; }

    bool GetClipboardText(std::string& text, bool& hasText) override {
        text.clear();
        hasText = false;
        OpenedClipboard clipboard;
        if (!clipboard)
            return false;
        HANDLE data = GetClipboardData(CF_TEXT);
        if (!data)
            return true;
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text.assign(p, strnlen(p, GlobalSize(data)));
            hasText = true;
            GlobalUnlock(data);
        }
        return true;
    }
    bool SetClipboardText(const std::string& text) override {
        OpenedClipboard clipboard;
        if (!clipboard || !::EmptyClipboard())
            return false;
        UniqueGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, text.size() + 1));
        if (!memory)
            return false;
        if (char* p = static_cast<char*>(GlobalLock(memory.get()))) {
            std::memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(memory.get());
        }
        if (!SetClipboardData(CF_TEXT, memory.get()))
            return false;
        (void)memory.release(); // the clipboard owns the memory now
        return true;
    }
    bool EmptyClipboard() override {
        OpenedClipboard clipboard;
        return clipboard && ::EmptyClipboard();
    }

    std::vector<std::string> WindowTitles(TitleScope scope) override {
        std::vector<std::string> titles;
        TitleCollector c{&titles, scope != TitleScope::All, scope == TitleScope::VisibleWithChildren};
        EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&c));
        return titles;
    }
    WindowRef FindWindowByTitle(const std::string& title) override { return Ref(FindWindowA(nullptr, title.c_str())); }
    WindowRef MainWindowOfProcess(uint32_t processId) override {
        ProcessWindowSearch search{processId};
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
        return Ref(search.Unowned ? search.Unowned : search.Any);
    }
    ProgramState WaitForProgramIdle(uint32_t processId, uint32_t ms) override {
        const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId));
        if (!process)
            return GetLastError() == ERROR_INVALID_PARAMETER ? ProgramState::Gone : ProgramState::Idle;
        if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT)
            return ProgramState::Gone;
        // A program without a message queue (a console program) answers at once with a failure.
        return WaitForInputIdle(process.get(), ms) == WAIT_TIMEOUT ? ProgramState::Starting : ProgramState::Idle;
    }
    std::vector<std::string> DescendantTexts(WindowRef window) override {
        std::vector<std::string> texts;
        TitleCollector c{&texts, false, false};
        EnumChildWindows(Hwnd(window), CollectChild, reinterpret_cast<LPARAM>(&c));
        return texts;
    }
    void ShowWindow(WindowRef window, int command) override { ::ShowWindow(Hwnd(window), command); }
    void PostClose(WindowRef window) override { PostMessageA(Hwnd(window), WM_CLOSE, 0, 0); }
    bool BringToFront(WindowRef window, bool hide) override {
        return UniFunctions::BringWindowToFront(Hwnd(window), hide);
    }
    WindowRef ApplicationWindow() override { return Ref(forms::TApplication::Instance().Handle()); }

    uintptr_t LoadHookLibrary() override {
        return Failed(reinterpret_cast<uintptr_t>(LoadLibraryA(zvnt::LibraryName)));
    }
    void FreeHookLibrary(uintptr_t library) override { UniqueModule(reinterpret_cast<HMODULE>(library)).reset(); }
    uintptr_t HookProcedure(uintptr_t library, const char* name) override {
        return Failed(reinterpret_cast<uintptr_t>(
            reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name))));
    }
    uintptr_t SetHook(InputDevice device, uintptr_t procedure, uintptr_t library) override {
        return Failed(reinterpret_cast<uintptr_t>(
            SetWindowsHookExA(device == InputDevice::Mouse ? WH_MOUSE : WH_KEYBOARD,
                              reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(procedure)),
                              reinterpret_cast<HINSTANCE>(library), 0)));
    }
    void RemoveHook(uintptr_t hook) override { UniqueHook(reinterpret_cast<HHOOK>(hook)).reset(); }

    int ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) override {
        return ShowBox(owner, WideFromAnsi(text), WideFromAnsi(caption), type);
    }
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override {
        // The box keeps every character; the step's texts are in the code page.
        const auto utf8 = [](const std::string& ansi) { return Utf8FromWide(WideFromAnsi(ansi)); };
        std::optional<std::string> answer = ShowInputBox(utf8(caption), utf8(prompt), utf8(defaultText));
        if (answer)
            answer = AnsiFromWide(WideFromUtf8(*answer));
        return answer;
    }
    std::optional<std::string> AskPassword(const std::string& description) override {
        return ShowPasswordPrompt(description);
    }
    ReminderAnswer ShowReminder(const ReminderRequest& request) override { return ShowReminderWindow(request); }

    bool StartProcess(const std::string& commandLine, const std::string& folder, int show, bool waitForEnd,
                      bool waitForIdle) override {
        std::optional<PROCESS_INFORMATION> started = Launch(commandLine, folder, show);
        if (!started)
            return Failed(false);
        UniqueHandle process(started->hProcess), thread(started->hThread);
        if (waitForEnd)
            WaitForSingleObject(process.get(), INFINITE);
        if (waitForIdle)
            WaitForInputIdle(process.get(), INFINITE);
        return true;
    }
    uint32_t StartProgram(const std::string& commandLine, const std::string& folder, int show) override {
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(show);
        PROCESS_INFORMATION pi = {};
        std::wstring line = WideFromUtf8(commandLine);
        const std::wstring directory = WideFromUtf8(folder);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory.empty() ? nullptr : directory.c_str(), &si, &pi))
            return Failed(0u);
        UniqueHandle process(pi.hProcess), thread(pi.hThread);
        return pi.dwProcessId;
    }
    bool RunShell(const std::string& verb, const std::string& file, const std::string& folder,
                      uint32_t mask) override {
        SHELLEXECUTEINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = mask;
        info.hwnd = Hwnd(ApplicationWindow());
        info.lpVerb = verb.c_str();
        info.lpFile = file.c_str();
        info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        info.nShow = SW_SHOW;
        if (!ShellExecuteExA(&info))
            return Failed(false);
        UniqueHandle process(info.hProcess);
        return true;
    }
    int ShowUnicodeMessageBox(WindowRef owner, const std::string& text, const std::string& caption,
                              unsigned type) override {
        return ShowBox(owner, WideFromUtf8(text), WideFromUtf8(caption), type);
    }
    std::optional<std::string> UnicodeInputBox(const std::string& caption, const std::string& prompt,
                                               const std::string& defaultText) override {
        return ShowInputBox(caption, prompt, defaultText);
    }
    std::vector<TitledWindow> VisibleUnicodeWindows() override {
        std::vector<TitledWindow> windows;
        EnumWindows(CollectTitledWindow, reinterpret_cast<LPARAM>(&windows));
        return windows;
    }
    bool PostKillService() override {
        HWND service = FindServiceWindow();
        return service && PostMessageA(service, ZVM_KILLZENTROVA, 0, 0);
    }
    uint32_t LastError() override { return t_lastError; }

private:
    // A message box of a run, which ends when the run is asked to end.
    static int ShowBox(WindowRef owner, const std::wstring& text, const std::wstring& caption, unsigned type) {
        ZVTaskInterpreter* run = ZVTaskInterpreter::Current();
        if (run && run->IsTerminated())
            return IDCANCEL;
        MessageBoxWatch watch(run);
        return forms::SystemMessageBox(Hwnd(owner), text, caption, type);
    }
    // Starts a program line with the given show code in the given folder (the run's when empty).
    // The started program inherits none of the service's handles; the caller owns both handles.
    static std::optional<PROCESS_INFORMATION> Launch(const std::string& commandLine, const std::string& folder,
                                                     int show) {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(show);
        PROCESS_INFORMATION pi = {};
        std::string line = commandLine;
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &si, &pi))
            return std::nullopt;
        return pi;
    }
};

// The privilege's failure as the step reports it: the token, or the privilege itself.
SessionResult PrivilegeFailure(const ShutdownPrivilege& privilege) {
    const bool token = privilege.FailedCall() && std::string_view(privilege.FailedCall()) == "OpenProcessToken";
    return {token ? SessionResult::OpenToken : SessionResult::AdjustPrivilege, privilege.Error()};
}

class Win32Session : public SessionControl {
public:
    bool IsWindowsNT() override { return (GetVersion() & 0x80000000u) == 0; }
    SessionResult EndSession(unsigned flags) override {
        ShutdownPrivilege privilege;
        if ((flags & (EWX_REBOOT | EWX_SHUTDOWN)) && IsWindowsNT()) {
            if (!privilege.Enable())
                return PrivilegeFailure(privilege);
        }
        if (!ExitWindowsEx(flags, 0))
            return {SessionResult::Call, GetLastError()};
        return {};
    }
    SessionResult ShutdownSystem(bool reboot, bool forceApps) override {
        ShutdownPrivilege privilege;
        if (!privilege.Enable())
            return PrivilegeFailure(privilege);
        if (!InitiateSystemShutdownA(nullptr, nullptr, 0, forceApps, reboot))
            return {SessionResult::Call, GetLastError()};
        return {};
    }
    bool TryLogon() override {
        UniqueHandle token;
        char empty[1] = {};
        return LogonUserA(empty, empty, empty, LOGON32_LOGON_SERVICE, LOGON32_PROVIDER_DEFAULT, token.put()) != FALSE;
    }
};

} // namespace

Desktop& DefaultDesktop() {
    static Win32Desktop desktop;
    return desktop;
}
SessionControl& DefaultSession() {
    static Win32Session session;
    return session;
}

} // namespace zv
