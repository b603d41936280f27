#include "forms/keyboardreturn_win32.h"

#include <optional>
#include <string>

namespace zv::forms {
namespace {

// The "Managed" setting under that key: unmanaged ("N"), managed, or not set.
std::optional<bool> SaysUnmanaged(const std::string& key) {
    char value[8] = {};
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "Managed", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value[0] == 'N' || value[0] == 'n';
}

HWND FrontWindow() {
    const HWND front = GetForegroundWindow();
    return front == GetDesktopWindow() ? nullptr : front;
}

bool OfThisProgram(HWND window) {
    DWORD process = 0;
    return window && GetWindowThreadProcessId(window, &process) && process == GetCurrentProcessId();
}

BOOL CALLBACK FindOthersMenu(HWND window, LPARAM param) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (IsWindowVisible(window) && lstrcmpA(name, "#32768") == 0 && !OfThisProgram(window)) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

// An open menu of another program: it has the keyboard, also where the front window it keeps is
// not seen (taken and lost between two looks).
HWND OthersOpenMenu() {
    HWND menu = nullptr;
    EnumWindows(FindOthersMenu, reinterpret_cast<LPARAM>(&menu));
    return menu;
}

} // namespace

bool TKeyboardReturn::WindowsUnmanaged() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return false;
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, length);
    exe = exe.substr(exe.find_last_of("\\/") + 1);
    // The program's own setting comes before the one for all programs.
    if (auto own = SaysUnmanaged("Software\\Wine\\AppDefaults\\" + exe + "\\X11 Driver"))
        return *own;
    return SaysUnmanaged("Software\\Wine\\X11 Driver").value_or(false);
}

TKeyboardReturn::TKeyboardReturn() : timer_(50, [this] { Look(); }) {
    timer_.SetEnabled(WindowsUnmanaged());
}

void TKeyboardReturn::Look() {
    HWND front = FrontWindow();
    if (!front)
        front = OthersOpenMenu();
    const bool ours = OfThisProgram(front);
    if (ours) {
        const HWND focus = GetFocus();
        if (focus && (focus == front || IsChild(front, focus))) {
            focus_ = focus;
            char name[16] = {};
            GetClassNameA(focus, name, sizeof name);
            hasSelection_ = lstrcmpiA(name, "Edit") == 0;
            if (hasSelection_)
                SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart_), reinterpret_cast<LPARAM>(&selEnd_));
        }
    }
    const auto usable = [](uintptr_t w) {
        const HWND window = reinterpret_cast<HWND>(w);
        return IsWindow(window) && IsWindowVisible(window) && !IsIconic(window) && IsWindowEnabled(window);
    };
    const auto shown = [](uintptr_t w) {
        const HWND window = reinterpret_cast<HWND>(w);
        return IsWindow(window) && IsWindowVisible(window);
    };
    char name[16] = {};
    if (front)
        GetClassNameA(front, name, sizeof name);
    const bool passing = front && !ours &&
                         ((GetWindowLongA(front, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) || lstrcmpA(name, "#32768") == 0);
    const HWND back = reinterpret_cast<HWND>(
        keeper_.Look({reinterpret_cast<uintptr_t>(front), ours, passing}, usable, shown));
    // Looked at once more just before: a window of another program may have taken the front since.
    if (!back || FrontWindow() || OthersOpenMenu())
        return;
    SetForegroundWindow(back);
    // The control that had the keyboard in it, as a person left it.
    if (focus_ && IsWindow(focus_) && IsChild(back, focus_)) {
        SetFocus(focus_);
        // A dialog given the focus back selects the whole text of its box, which the next key
        // typed would replace: the caret goes back where it was.
        if (hasSelection_)
            SendMessageA(focus_, EM_SETSEL, selStart_, selEnd_);
    } else if (GetFocus() == nullptr || !IsChild(back, GetFocus())) {
        SetFocus(back);
    }
}

} // namespace zv::forms
