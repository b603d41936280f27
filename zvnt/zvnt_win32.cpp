// ZVNT.dll: hook procedures that keep the user's input from the applications while a task
// works, and the idle and typed-text hooks that report the user's activity and typed
// characters to the task service's main window.
#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <utility>

#include "base/handles_win32.h"
#include "zvnt/zvnt.h"

namespace {

using namespace zv::zvnt;
using zv::UniqueHook;

HINSTANCE g_module = nullptr;

// The idle hooks of this process live on a thread of their own that does nothing but answer
// them. A low-level hook is called on the thread that set it, and every key press and mouse
// move of the whole session waits for its answer: on the service's main thread that answer
// would wait behind whatever the service is doing. The thread holds a reference to this
// library and leaves through FreeLibraryAndExitThread, so the library stays loaded while the
// hook procedures can still be called.
HANDLE g_hookThread = nullptr;
DWORD g_hookThreadId = 0;

// The service window reports go to, found again when a post to it fails (the service window
// may come and go).
std::atomic<HWND> g_service{nullptr};

bool IsOwnInjection(ULONG_PTR extraInfo) { return extraInfo == InjectedInputMark; }

void PostToService(UINT message, WPARAM wParam) {
    HWND service = g_service.load(std::memory_order_relaxed);
    if (service && PostMessageA(service, message, wParam, 0))
        return;
    service = FindWindowA(ServiceWindowClass, ServiceWindowCaption);
    g_service.store(service, std::memory_order_relaxed);
    if (service)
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

static DWORD WINAPI HookThreadMain(LPVOID started) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before anyone posts WM_QUIT
    {
        const UniqueHook keyboard(SetWindowsHookExA(WH_KEYBOARD_LL, IdleKeyboardProc, g_module, 0));
        const UniqueHook mouse(SetWindowsHookExA(WH_MOUSE_LL, IdleMouseProc, g_module, 0));
        SetEvent(static_cast<HANDLE>(started));
        // The hooks are called from within this wait; nothing is posted here but WM_QUIT.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        }
    }
    FreeLibraryAndExitThread(g_module, 0);
}

// Removes the hooks and ends their thread; waits for it, so it must not be called from
// DllMain (it is not: while the thread runs it holds the library loaded).
void WINAPI RemoveIdleHooks() {
    if (!g_hookThread)
        return;
    PostThreadMessageA(g_hookThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(g_hookThread, INFINITE);
    CloseHandle(std::exchange(g_hookThread, nullptr));
    g_hookThreadId = 0;
}

// Sets the hooks on a thread of their own and returns once they are set; a second call while
// they are set does nothing. Called from one thread at a time (the service's main thread).
void WINAPI SetupIdleHooks() {
    if (g_hookThread)
        return;
    HMODULE self = nullptr; // the thread's own reference to this library
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&HookThreadMain), &self))
        return;
    const zv::UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE thread = started ? CreateThread(nullptr, 0, HookThreadMain, started.get(), 0, &g_hookThreadId) : nullptr;
    if (!thread) {
        FreeLibrary(self);
        g_hookThreadId = 0;
        return;
    }
    // Input waits for this thread's answers: let it run ahead of ordinary work.
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    const HANDLE waits[] = {started.get(), thread};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    g_hookThread = thread;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    // Nothing to undo on detach: the hook thread keeps the library loaded while it runs.
    return TRUE;
}

} // extern "C"
