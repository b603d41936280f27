// A test window in a process of its own that writes each input message it receives to a
// log file, one line each, so that tests in another process can check what arrived.
// Command line: <log file> [caption] [-keepopen] [-unicode]
//   -keepopen  the window records WM_CLOSE but stays open, like a program asking to save.
//   -unicode   a wide window: its caption keeps every character, and each character typed into
//              it is recorded as its UTF-16 unit (an 8-bit window gets "?" for a character its
//              code page has not).
// Ctrl+V records the clipboard text it would paste.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "base/handles_win32.h"

namespace {

zv::UniqueHandle g_log;
bool g_keepOpen = false;
bool g_unicode = false;

void Record(const std::string& line) {
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(g_log.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void RecordValue(const char* name, unsigned long value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %lu", name, value);
    Record(buf);
}

void RecordPoint(const char* name, LPARAM lParam) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %d %d", name, static_cast<int>(static_cast<short>(LOWORD(lParam))),
                  static_cast<int>(static_cast<short>(HIWORD(lParam))));
    Record(buf);
}

// Ctrl+V: what a paste would insert, line ends shown as "|".
void RecordPaste() {
    std::string text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            if (const char* p = static_cast<const char*>(GlobalLock(data))) {
                text = p;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            shown += '|';
            ++i;
        } else {
            shown += text[i];
        }
    }
    Record("PASTE " + shown);
}

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        RecordValue("KEYDOWN", static_cast<unsigned long>(wParam));
        if (wParam == 'V' && GetKeyState(VK_CONTROL) < 0)
            RecordPaste();
        return 0;
    case WM_KEYUP: RecordValue("KEYUP", static_cast<unsigned long>(wParam)); return 0;
    case WM_SYSKEYDOWN: RecordValue("SYSKEYDOWN", static_cast<unsigned long>(wParam)); break;
    case WM_SYSKEYUP: RecordValue("SYSKEYUP", static_cast<unsigned long>(wParam)); break;
    case WM_CHAR: RecordValue("CHAR", static_cast<unsigned long>(wParam)); return 0;
    case WM_SYSCHAR: RecordValue("SYSCHAR", static_cast<unsigned long>(wParam)); return 0;
    case WM_LBUTTONDOWN: RecordPoint("LBUTTONDOWN", lParam); return 0;
    case WM_LBUTTONUP: RecordPoint("LBUTTONUP", lParam); return 0;
    case WM_LBUTTONDBLCLK: RecordPoint("LBUTTONDBLCLK", lParam); return 0;
    case WM_RBUTTONDOWN: RecordPoint("RBUTTONDOWN", lParam); return 0;
    case WM_RBUTTONUP: RecordPoint("RBUTTONUP", lParam); return 0;
    case WM_RBUTTONDBLCLK: RecordPoint("RBUTTONDBLCLK", lParam); return 0;
    case WM_MBUTTONDOWN: RecordPoint("MBUTTONDOWN", lParam); return 0;
    case WM_MBUTTONUP: RecordPoint("MBUTTONUP", lParam); return 0;
    case WM_MBUTTONDBLCLK: RecordPoint("MBUTTONDBLCLK", lParam); return 0;
    case WM_CLOSE:
        Record("CLOSE");
        if (g_keepOpen)
            return 0;
        break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return g_unicode ? DefWindowProcW(window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    int argc = 0;
    const zv::UniqueLocalMemory<LPWSTR*> args(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (!args || argc < 2)
        return 2;
    LPWSTR* const argv = args.get();
    std::wstring caption = argc >= 3 ? argv[2] : L"Zentrova Test Recorder";
    for (int i = 3; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"-keepopen")
            g_keepOpen = true;
        if (std::wstring(argv[i]) == L"-unicode")
            g_unicode = true;
    }
    g_log.reset(CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!g_log)
        return 3;

    auto fill = [&](auto& wc) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecorderProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    };
    if (g_unicode) {
        WNDCLASSW wc = {};
        fill(wc);
        wc.lpszClassName = L"ZVTestRecorder";
        RegisterClassW(&wc);
    } else {
        WNDCLASSA wc = {};
        fill(wc);
        wc.lpszClassName = "ZVTestRecorder";
        RegisterClassA(&wc);
    }
    HWND window = CreateWindowExW(0, L"ZVTestRecorder", caption.c_str(), WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                                  nullptr, nullptr, instance, nullptr);
    // A child window with a text, for the steps that look for a window by a child's text.
    CreateWindowExA(0, "STATIC", "Recorder ready", WS_CHILD | WS_VISIBLE, 10, 200, 200, 20, window, nullptr, instance,
                    nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    Record("READY");

    MSG msg;
    while ((g_unicode ? GetMessageW(&msg, nullptr, 0, 0) : GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        if (g_unicode)
            DispatchMessageW(&msg);
        else
            DispatchMessageA(&msg);
    }
    Record("EXIT");
    g_log.reset();
    return 0;
}
