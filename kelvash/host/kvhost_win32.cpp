// kvhost: logs in to an enterprise server through Kelvash.dll, sends, receives and fetches
// message bodies, and prints what happens, one line per event. Used by the tests and by a
// user who wants to check a connection:
//
//   kvhost <server> <port> <alias> [command ...]
//
// Commands, run in order while the window messages are processed:
//   wait-login[:ms]                   wait for the server's answer to the log-in (type 7), a minute
//                                     unless given
//   send:<type>:<client>:<text>       "\n" in the text is a line break
//   send-size:<type>:<client>:<n>     a text of n characters
//   send-many:<n>:<client>:<text>     the text n times as type 10000, one "SEND" line for all
//   send-steady:<r>:<s>:<client>:<text>[|<text>...]  r messages a second for s seconds, the
//                                     texts in turn, each as type 10000; one "SEND" line for all
//   send-threads:<t>:<n>:<client>:<text>  n messages from each of t threads of their own at once,
//                                     as the service's deployment and task runs send, while this
//                                     thread serves the window messages; each message is the text
//                                     and a last line "N=<thread>.<i>"; one "SEND" line for all
//   ping[:ms]                         send PINGMYSELF to the own alias and wait for it
//   expect:<type>:<count>[:ms]        wait until count messages of that type have arrived
//   expect-flooded:<type>:<count>[:ms]  the same while this thread's queue never empties: a
//                                     message of its own is posted before each one is handled,
//                                     as a flood of socket notices keeps a program's main thread
//   pump:<ms>                         only process messages for a while
//   logout
// Output: "LOGIN handle=<h>", "RECV t=<ms> n=<number> type=<type> client=<client> seq=<seq>
// retries=<r> size=<lParam> body=<lines joined by |>", "SEND t=<ms> ok=<0|1>",
// "ALIAS <alias>", "TIMEOUT <command>", "LOGOUT ok=<0|1>". Exit code 0 when every command
// succeeded, 1 when one timed out or failed, 2 when the library cannot be used.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kelvash/ipcmsg.h"
#include "kelvash/kelvash_win32.h"
#include "base/handles_win32.h"
#include "kelvash/sharedstring_win32.h"
#include "testsupport/pump_win32.h"

using namespace zv::kelvash;

namespace {

struct Library {
    HMODULE module = nullptr;
    RIPCLoginProc login = nullptr;
    RIPCLogoutProc logout = nullptr;
    RIPCSendMessageProc send = nullptr;
    RIPCGetMessageProc get = nullptr;
    RIPCFreeMsgProc free = nullptr;
};

template <typename T> T Bind(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

Library g_lib;
int g_handle = 0;
DWORD g_start = 0;
std::map<int, int> g_receivedByType;
std::string g_alias;

std::string Field(const char* header, HeaderField f) {
    std::string text(header + f.Offset, f.Width);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void OnNotification(WPARAM wParam, LPARAM lParam) {
    char header[HeaderSize + 1] = {};
    const int number = static_cast<int>(wParam);
    if (!g_lib.get(g_handle, number, header)) {
        std::printf("FETCHFAILED n=%d\n", number);
        return;
    }
    std::string body;
    try {
        TSharedString shared(header, static_cast<uint32_t>(lParam));
        body = shared.GetText();
    } catch (const SharedStringError& e) {
        std::printf("BODYFAILED n=%d %s\n", number, e.what());
    }
    g_lib.free(g_handle, number);
    std::string joined;
    for (const auto& line : SplitBody(body))
        joined += (joined.empty() ? "" : "|") + line;
    const int type = atoi(Field(header, rMsgType).c_str());
    const auto lines = SplitBody(body);
    if (type == MsgLoginAnswer)
        if (auto alias = LineValue(lines, "ALIAS"))
            g_alias = *alias;
    ++g_receivedByType[type];
    std::printf("RECV t=%lu n=%d type=%d client=%s seq=%d retries=%d size=%ld body=%s\n",
                static_cast<unsigned long>(GetTickCount() - g_start), number, type, Field(header, rClient).c_str(),
                atoi(Field(header, rSeqNo).c_str()), atoi(Field(header, rRetries).c_str()), static_cast<long>(lParam),
                joined.c_str());
    std::fflush(stdout);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == FirstClientNotifyMsg) {
        OnNotification(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void Pump(DWORD ms) { zv::testing::PumpMessages(std::chrono::milliseconds(ms)); }

// Handles the messages waiting in this thread's queue, and no more.
void ServeQueued() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool PumpUntil(DWORD ms, int type, int count) {
    return zv::testing::PumpUntil([&] { return g_receivedByType[type] >= count; }, std::chrono::milliseconds(ms));
}

// As PumpUntil, with a posted message of this thread's own always waiting in its queue.
bool PumpFloodedUntil(DWORD ms, int type, int count) {
    constexpr UINT FloodMessage = WM_APP + 77;
    const ULONGLONG end = GetTickCount64() + ms;
    long posted = 0;
    while (g_receivedByType[type] < count) {
        if (GetTickCount64() >= end) {
            std::printf("FLOODED posted=%ld\n", posted);
            return false;
        }
        posted += PostThreadMessageA(GetCurrentThreadId(), FloodMessage, 0, 0) ? 1 : 0;
        MSG msg;
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0)
            return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // What the flood left in the queue goes before the next command.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, FloodMessage, FloodMessage, PM_REMOVE)) {
    }
    std::printf("FLOODED posted=%ld\n", posted);
    return true;
}

std::vector<std::string> SplitColon(const std::string& text, size_t parts) {
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < parts) {
        const size_t colon = text.find(':', start);
        if (colon == std::string::npos)
            break;
        out.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool Send(int type, const std::string& client, const std::string& text) {
    const BOOL ok = g_lib.send(g_handle, type, client.c_str(), text.c_str());
    std::printf("SEND t=%lu ok=%d\n", static_cast<unsigned long>(GetTickCount() - g_start), ok ? 1 : 0);
    std::fflush(stdout);
    return ok != FALSE;
}

// Sends from threads of their own, all at once, while this thread serves the window messages
// (the library's acknowledgements and resends among them) until every thread has ended.
void SendFromThreads(long threads, long count, const std::string& client, const std::string& text) {
    std::atomic<long> sent{0};
    std::atomic<long> running{threads};
    const zv::UniqueHandle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> senders;
    for (long t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            WaitForSingleObject(go.get(), INFINITE);
            for (long i = 0; i < count; ++i) {
                const std::string message = text + "\r\nN=" + std::to_string(t) + "." + std::to_string(i);
                if (g_lib.send(g_handle, MsgApplication, client.c_str(), message.c_str()))
                    ++sent;
            }
            --running;
        });
    SetEvent(go.get());
    zv::testing::PumpUntil([&] { return running == 0; }, std::chrono::hours(1));
    for (auto& sender : senders)
        sender.join();
    std::printf("SEND t=%lu ok=%d sent=%ld\n", static_cast<unsigned long>(GetTickCount() - g_start),
                sent == threads * count ? 1 : 0, sent.load());
    std::fflush(stdout);
}

bool Run(const std::string& command) {
    const auto p = SplitColon(command, 4);
    const std::string& verb = p[0];
    auto msArg = [&](size_t i, DWORD fallback) {
        return p.size() > i ? static_cast<DWORD>(atol(p[i].c_str())) : fallback;
    };
    if (verb == "wait-login") {
        if (!PumpUntil(msArg(1, 60000), MsgLoginAnswer, 1))
            return false;
        std::printf("ALIAS %s\n", g_alias.c_str());
        return true;
    }
    // A refused send is reported ("ok=0") and is no failure of the command.
    if (verb == "send" && p.size() == 4) {
        Send(atoi(p[1].c_str()), p[2], Unescape(p[3]));
        return true;
    }
    if (verb == "send-many" && p.size() == 4) {
        const long count = atol(p[1].c_str());
        const std::string text = Unescape(p[3]);
        long sent = 0;
        for (long i = 0; i < count; ++i) {
            sent += g_lib.send(g_handle, MsgApplication, p[2].c_str(), text.c_str()) ? 1 : 0;
            // The library's own messages (acknowledgements among them) are served as they come.
            ServeQueued();
        }
        std::printf("SEND t=%lu ok=%d sent=%ld\n", static_cast<unsigned long>(GetTickCount() - g_start),
                    sent == count ? 1 : 0, sent);
        std::fflush(stdout);
        return true;
    }
    if (verb == "send-steady" && p.size() == 4) {
        const auto q = SplitColon(p[3], 2);
        const long rate = atol(p[1].c_str());
        if (q.size() != 2 || rate <= 0)
            return false;
        std::vector<std::string> texts;
        for (size_t start = 0;;) {
            const size_t bar = q[1].find('|', start);
            texts.push_back(Unescape(q[1].substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        const ULONGLONG begun = GetTickCount64();
        const ULONGLONG span = static_cast<ULONGLONG>(atol(p[2].c_str())) * 1000;
        long sent = 0, tried = 0;
        for (ULONGLONG now = begun; now - begun < span; now = GetTickCount64()) {
            const ULONGLONG due = begun + static_cast<ULONGLONG>(tried) * 1000 / static_cast<ULONGLONG>(rate);
            if (now >= due) {
                const std::string& text = texts[static_cast<size_t>(tried) % texts.size()];
                sent += g_lib.send(g_handle, MsgApplication, q[0].c_str(), text.c_str()) ? 1 : 0;
                ++tried;
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(due - now), QS_ALLINPUT);
            }
            // The library's own messages (acknowledgements among them) are served as they come.
            ServeQueued();
        }
        std::printf("SEND t=%lu ok=%d sent=%ld\n", static_cast<unsigned long>(GetTickCount() - g_start),
                    sent == tried ? 1 : 0, sent);
        std::fflush(stdout);
        return true;
    }
    if (verb == "send-threads" && p.size() == 4) {
        const auto q = SplitColon(p[3], 2);
        if (q.size() != 2)
            return false;
        SendFromThreads(atol(p[1].c_str()), atol(p[2].c_str()), q[0], Unescape(q[1]));
        return true;
    }
    if (verb == "send-size" && p.size() == 4) {
        Send(atoi(p[1].c_str()), p[2], std::string(static_cast<size_t>(atol(p[3].c_str())), 'a'));
        return true;
    }
    if (verb == "ping") {
        const int before = g_receivedByType[MsgApplication];
        if (!Send(MsgApplication, g_alias, "PINGMYSELF\nFROM=" + g_alias))
            return false;
        return PumpUntil(msArg(1, 10000), MsgApplication, before + 1);
    }
    if (verb == "expect" && p.size() >= 3)
        return PumpUntil(p.size() > 3 ? static_cast<DWORD>(atol(p[3].c_str())) : 15000, atoi(p[1].c_str()),
                         atoi(p[2].c_str()));
    if (verb == "expect-flooded" && p.size() >= 3)
        return PumpFloodedUntil(p.size() > 3 ? static_cast<DWORD>(atol(p[3].c_str())) : 15000, atoi(p[1].c_str()),
                                atoi(p[2].c_str()));
    if (verb == "pump") {
        Pump(msArg(1, 1000));
        return true;
    }
    if (verb == "logout") {
        const BOOL ok = g_lib.logout(g_handle);
        std::printf("LOGOUT ok=%d\n", ok ? 1 : 0);
        return ok != FALSE;
    }
    std::printf("UNKNOWN %s\n", command.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kvhost <server> <port> <alias> [command ...]\n");
        return 2;
    }
    g_lib.module = LoadLibraryA(LibraryFileName);
    if (g_lib.module) {
        g_lib.login = Bind<RIPCLoginProc>(g_lib.module, "RIPCLogin");
        g_lib.logout = Bind<RIPCLogoutProc>(g_lib.module, "RIPCLogout");
        g_lib.send = Bind<RIPCSendMessageProc>(g_lib.module, "RIPCSendMessage");
        g_lib.get = Bind<RIPCGetMessageProc>(g_lib.module, "RIPCGetMessage");
        g_lib.free = Bind<RIPCFreeMsgProc>(g_lib.module, "RIPCFreeMsg");
    }
    if (!g_lib.login || !g_lib.logout || !g_lib.send || !g_lib.get || !g_lib.free) {
        std::fprintf(stderr, "kvhost: %s cannot be loaded or lacks an entry point\n", LibraryFileName);
        return 2;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvHostWindow";
    RegisterClassA(&wc);
    const zv::UniqueWindow owned(CreateWindowExA(0, wc.lpszClassName, "kvhost", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                 wc.hInstance, nullptr));
    HWND window = owned.get();
    g_start = GetTickCount();
    g_alias = argv[3];
    const std::string loginText = std::string("ALIAS=") + argv[3] + "\r\nDISPLAYNAME=kvhost " + argv[3] +
                                  "\r\nTYPE=3\r\nCLIENTID=\r\n";
    g_handle = g_lib.login(argv[1], atoi(argv[2]), loginText.c_str(), window, FirstClientNotifyMsg);
    std::printf("LOGIN handle=%d\n", g_handle);
    std::fflush(stdout);
    int rc = g_handle > 0 ? 0 : 1;
    for (int i = 4; i < argc && rc == 0; ++i) {
        if (!Run(argv[i])) {
            std::printf("TIMEOUT %s\n", argv[i]);
            rc = 1;
        }
        std::fflush(stdout);
    }
    return rc;
}
