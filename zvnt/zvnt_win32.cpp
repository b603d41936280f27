// ZVNT.dll: hook procedures that keep the user's input from the applications while a task
// works, and the idle and typed-text hooks that report the user's activity and typed
// characters to the task service's main window.
#include <windows.h>

#include <initializer_list>
#include <utility>

#include "base/handles_win32.h"
#include "zvnt/zvnt.h"

namespace {

using namespace zv::zvnt;
using zv::UniqueHook;

HINSTANCE g_module = nullptr;
// Idle hooks of this process; low-level hooks run on the thread that set them, which is the
// service's main thread with its message loop.
HHOOK g_idleKeyboard = nullptr;
HHOOK g_idleMouse = nullptr;

bool IsOwnInjection(ULONG_PTR extraInfo) { return extraInfo == InjectedInputMark; }

void PostToService(UINT message, WPARAM wParam) {
    // Looked up for each report: the service window may come and go.
    if (HWND service = FindWindowA(ServiceWindowClass, ServiceWindowCaption))
        PostMessageA(service, message, wParam, 0);
}

// The character a key press types, from the live state of the modifiers (a low-level hook
// runs before any thread's keyboard state knows about the key).
int TypedCharacter(const KBDLLHOOKSTRUCT& key) {
    BYTE state[256] = {};
    for (int vk : {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU,
                   VK_RMENU})
        if (GetAsyncKeyState(vk) & 0x8000)
            state[vk] = 0x80;
    if (GetKeyState(VK_CAPITAL) & 1)
        state[VK_CAPITAL] = 0x01;
    if (key.vkCode == VK_SHIFT || key.vkCode == VK_LSHIFT || key.vkCode == VK_RSHIFT)
        return -1;
    WORD chars[2] = {};
    if (ToAscii(key.vkCode, key.scanCode, state, chars, 0) != 1)
        return -1;
    return chars[0] & 0xFF;
}

} // namespace

extern "C" {

// WH_MOUSE: swallow every mouse message except those the locking task injected itself.
LRESULT CALLBACK BlankMouseHandler(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0) {
        const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        if (!info || !IsOwnInjection(info->dwExtraInfo))
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// WH_KEYBOARD: swallow every key message except those the locking task injected itself.
LRESULT CALLBACK BlankKeyboardHandler(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && !IsOwnInjection(static_cast<ULONG_PTR>(GetMessageExtraInfo())))
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

static LRESULT CALLBACK IdleKeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        PostToService(MsgKeyboardActivity, 0);
        // Keys a task sends itself are not typed text: a task that types its own trigger
        // text would otherwise start itself again and again.
        if ((wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN) && !IsOwnInjection(key.dwExtraInfo)) {
            const int ch = TypedCharacter(key);
            if (ch > 0)
                PostToService(MsgTypedChar, static_cast<WPARAM>(ch));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

static LRESULT CALLBACK IdleMouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION)
        PostToService(MsgMouseActivity, 0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void WINAPI RemoveIdleHooks() {
    // Plain globals, not owners: nothing is unhooked at process exit, only here.
    UniqueHook(std::exchange(g_idleKeyboard, nullptr)).reset();
    UniqueHook(std::exchange(g_idleMouse, nullptr)).reset();
}

// Sets the hooks on the calling thread, which must run a message loop; a second call while
// they are set does nothing.
void WINAPI SetupIdleHooks() {
    if (!g_idleKeyboard)
        g_idleKeyboard = SetWindowsHookExA(WH_KEYBOARD_LL, IdleKeyboardProc, g_module, 0);
    if (!g_idleMouse)
        g_idleMouse = SetWindowsHookExA(WH_MOUSE_LL, IdleMouseProc, g_module, 0);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        RemoveIdleHooks();
    }
    return TRUE;
}

} // extern "C"
