// A DDE server for the DDE step's tests: service "ZVTestDde", topic "Test". It writes what it
// receives to the log file given on its command line ("EXECUTE <command>", "POKE <item>
// <value>", "REQUEST <item>") and refuses the command "REFUSE". It ends on WM_CLOSE or after
// ten minutes.
#include <windows.h>

#include <ddeml.h>

#include "base/handles_win32.h"

#include <string>

namespace {

// DDEML instance id that DdeInitializeA fills in WinMain; Callback and Name both pass it back to
// DDEML, and it stays zero until that call succeeds.
DWORD g_instance = 0;
// Borrowed copies of the string handles owned by the UniqueDdeString objects in WinMain, kept
// global so Callback can compare the asked topic against "Test".
HSZ g_service = nullptr, g_topic = nullptr;
std::string g_logPath;

void Log(const std::string& line) {
    // The file is opened with append access for every line and closed again, so each line lands at
    // the end and is on disk as soon as Log returns; if it cannot be opened the line is dropped
    // without notice.
    const zv::UniqueHandle h(CreateFileA(g_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(h.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Text(HDDEDATA data) {
    if (!data)
        return {};
    // A call with a null buffer only returns the data's size; the second call copies that many
    // bytes into the string.
    const DWORD size = DdeGetData(data, nullptr, 0, 0);
    std::string text(size, '\0');
    DdeGetData(data, reinterpret_cast<LPBYTE>(text.data()), size, 0);
    // Text sent over DDE usually carries its terminating NUL, so trailing NULs are cut to let
    // comparisons match; for example "REFUSE\0" (size 7) becomes "REFUSE".
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

std::string Name(HSZ hsz) {
    char buf[256] = {};
    // Names longer than the 255 characters the zeroed buffer holds come back cut short.
    DdeQueryStringA(g_instance, hsz, buf, sizeof buf, CP_WINANSI);
    return buf;
}

HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ topic, HSZ item, HDDEDATA data, ULONG_PTR,
                           ULONG_PTR) {
    switch (type) {
    // Only the topic is compared here; a conversation is accepted when it asks for "Test", with
    // the comparison's truth passed back as the HDDEDATA value.
    case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DdeCmpStringHandles(topic, g_topic) == 0));
    case XTYP_EXECUTE: {
        const std::string command = Text(data);
        Log("EXECUTE " + command);
        // DDE_FNOTPROCESSED makes the client's execute fail, which is how the tests check a
        // refused command.
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(command == "REFUSE" ? DDE_FNOTPROCESSED : DDE_FACK));
    }
    case XTYP_POKE:
        Log("POKE " + Name(item) + " " + Text(data));
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    case XTYP_REQUEST: {
        Log("REQUEST " + Name(item));
        // For example a request for item "Foo" answers "value of Foo"; the size counts the
        // terminating NUL as well.
        const std::string answer = "value of " + Name(item);
        return DdeCreateDataHandle(g_instance, reinterpret_cast<LPBYTE>(const_cast<char*>(answer.c_str())),
                                   static_cast<DWORD>(answer.size() + 1), 0, item, format, 0);
    }
    default: break;
    }
    (void)conv;
    // Any other transaction type, and a successful poke or execute apart, gets a null handle,
    // meaning it was not handled.
    return nullptr;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    g_logPath = commandLine;
    // A quoted command line loses its quotes, so "\"C:\\a b\\x.log\"" gives the path C:\a b\x.log.
    if (!g_logPath.empty() && g_logPath.front() == '"')
        g_logPath = g_logPath.substr(1, g_logPath.find('"', 1) - 1);
    // The skip flags keep registration and unregistration notices of other DDE servers away from
    // Callback.
    if (DdeInitializeA(&g_instance, Callback, APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                       0) != DMLERR_NO_ERROR)
        return 1;
    // Declared before the string handles, so it is destroyed after them and the instance is
    // uninitialized last.
    const zv::UniqueDdeInstance instanceOwner(g_instance);
    const auto service = zv::UniqueDdeString::Create(g_instance, "ZVTestDde");
    const auto topic = zv::UniqueDdeString::Create(g_instance, "Test");
    g_service = service.get();
    g_topic = topic.get();
    if (!DdeNameService(g_instance, g_service, nullptr, DNS_REGISTER))
        return 2;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "ZVTestDdeServer";
    RegisterClassA(&wc);
    // The window is never shown; it only gives WM_CLOSE a target and the timer an owner.
    HWND window = CreateWindowA("ZVTestDdeServer", "ZV DDE Test Server", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, instance, nullptr);
    // Written only after the service name is registered, so a test that waits for this line can
    // connect at once.
    Log("READY");
    SetTimer(window, 1, 10 * 60 * 1000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // WM_CLOSE is caught before dispatch because DefWindowProcA would destroy the window
        // without ending this loop; any timer tick, that is ten minutes, also ends it. Dispatching
        // the other messages is what lets DDEML run Callback on this thread.
        if ((msg.hwnd == window && msg.message == WM_CLOSE) || msg.message == WM_TIMER)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The name is withdrawn while the instance still exists, before the owners above release it.
    DdeNameService(g_instance, g_service, nullptr, DNS_UNREGISTER);
    return 0;
}
