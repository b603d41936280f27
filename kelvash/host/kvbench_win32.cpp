// kvbench: messages per second between two connections through the test enterprise server on
// the loopback, through Kelvash.dll (sent, relayed, received, fetched from its section and
// freed, acknowledged end to end; where the library has RIPCGetMessageText, once more with each
// body copied instead of taken from a section, as the task service takes them) and, as the
// baseline in the same run, the same wire messages written and read on plain sockets with no
// library.
//
//   kvbench <port> [messages=2000] [batch=50] [both|library|baseline]
//
// The last argument runs one side alone (to count what one side asks of the system, say).
//
// Both runs send in batches and wait for the whole batch to arrive before the next. The baseline
// does what the library does for each message that a peer must see: it checks what arrives,
// acknowledges each message with a write of its own and takes each acknowledgement back at the
// sender, and a batch ends when both are through; its sockets send at once (no Nagle delay),
// as the library's does.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kelvash/ipcmsg.h"
#include "kelvash/kelvash_win32.h"
#include "kelvash/owners_win32.h"
#include "kelvash/sharedstring_win32.h"

using namespace zv::kelvash;

namespace {

struct Library {
    RIPCLoginProc login = nullptr;
    RIPCLogoutProc logout = nullptr;
    RIPCSendMessageProc send = nullptr;
    RIPCGetMessageProc get = nullptr;
    RIPCFreeMsgProc free = nullptr;
    RIPCGetMessageTextProc getText = nullptr; // optional
} g_lib;
bool g_copy = false; // bodies copied (getText), not taken from their sections

constexpr UINT AlphaMsg = FirstClientNotifyMsg;
constexpr UINT BetaMsg = FirstClientNotifyMsg + 1;
int g_alpha = 0, g_beta = 0;
int g_logins = 0;
int g_received = 0;
double g_baselineRate = 0; // messages per second
size_t g_bodyBytes = 0;

const std::string Body =
    "PUSHTASKSTATUS\r\nFROM=alpha\r\nREPLYWINDOW=1\r\nRESPONSEITEM=2\r\nTASKNAME=Nightly backup\r\n"
    "STATUS=1\r\nTAG=0\r\n";

void Fetch(int handle, WPARAM wParam, LPARAM lParam) {
    char header[HeaderSize + 1] = {};
    const int number = static_cast<int>(wParam);
    std::string body;
    if (g_copy) {
        body.resize(static_cast<size_t>(lParam));
        if (!g_lib.getText(handle, number, header, body.data(), static_cast<int>(body.size())))
            return;
        body.resize(std::strlen(body.c_str()));
    } else {
        if (!g_lib.get(handle, number, header))
            return;
        try {
            body = TSharedString(header, static_cast<uint32_t>(lParam)).GetText();
        } catch (const SharedStringError&) {
        }
    }
    g_lib.free(handle, number);
    const int type = atoi(std::string(header + rMsgType.Offset, rMsgType.Width).c_str());
    if (type == MsgLoginAnswer)
        ++g_logins;
    else if (type == MsgApplication && handle == g_beta) {
        ++g_received;
        g_bodyBytes += body.size();
    }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == AlphaMsg || msg == BetaMsg) {
        Fetch(msg == AlphaMsg ? g_alpha : g_beta, wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Checks after every batch of messages rather than in the test support's 20 ms slices, which
// would count as time of the library.
bool PumpUntil(const int& counter, int target, DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    while (counter < target) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (counter >= target)
            break;
        const LONG left = static_cast<LONG>(end - GetTickCount());
        if (left <= 0)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
    return true;
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

bool RunLibrary(int port, int count, int batch, HWND window) {
    const std::string alphaLogin = "ALIAS=alpha\r\nDISPLAYNAME=bench\r\nTYPE=3\r\nCLIENTID=\r\n";
    const std::string betaLogin = "ALIAS=beta\r\nDISPLAYNAME=bench\r\nTYPE=3\r\nCLIENTID=\r\n";
    g_logins = g_received = 0;
    g_bodyBytes = 0;
    g_alpha = g_lib.login("127.0.0.1", port, alphaLogin.c_str(), window, AlphaMsg);
    g_beta = g_lib.login("127.0.0.1", port, betaLogin.c_str(), window, BetaMsg);
    if (!PumpUntil(g_logins, 2, 15000)) {
        std::printf("kelvash: the log-ins were not answered\n");
        return false;
    }
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int sent = 0; sent < count;) {
        const int n = std::min(batch, count - sent);
        for (int i = 0; i < n; ++i)
            g_lib.send(g_alpha, MsgApplication, "beta", Body.c_str());
        sent += n;
        if (!PumpUntil(g_received, sent, 20000)) {
            std::printf("kelvash: only %d of %d messages arrived\n", g_received, sent);
            return false;
        }
    }
    QueryPerformanceCounter(&end);
    const double s = Seconds(start, end);
    std::printf("kelvash%s %6d messages  %8.1f ms  %9.0f messages/s  (bodies %zu bytes; %.1f%% of the baseline)\n",
                g_copy ? " (bodies copied)" : "  ", count, s * 1000, count / s, g_bodyBytes,
                g_baselineRate > 0 ? 100.0 * (count / s) / g_baselineRate : 0.0);
    g_lib.logout(g_alpha);
    g_lib.logout(g_beta);
    return true;
}

// --- the baseline: the same wire messages on plain blocking sockets -------------------------

zv::kelvash::UniqueSocket Open(int port) {
    zv::kelvash::UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return {};
    BOOL on = TRUE;
    setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return s;
}

std::string Wire(int seq, int type, const std::string& client, const std::vector<std::string>& data, bool ack) {
    TIPCMsg msg;
    msg.SeqNo = seq;
    msg.MsgType = type;
    msg.Client = client;
    msg.Timeout = 1500;
    msg.Acknowledge = ack;
    msg.Data = data;
    msg.CalculateCRC();
    return msg.GetMsgData();
}

void SendAll(SOCKET s, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const int n = send(s, text.data() + done, static_cast<int>(text.size() - done), 0);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// What the baseline's receiving end keeps, as the library does for each connection: the text
// cut at the end of a read, and the sent messages that await their acknowledgement.
struct PlainEnd {
    SOCKET s = INVALID_SOCKET;
    int seq = 1;
    std::string carry;
    std::unordered_set<int32_t> awaiting;
};

// Reads until count messages of the type have arrived. Each received message is checked as the
// library checks it; an acknowledgement marks the message it names as delivered, any other
// message is acknowledged, as the library does.
bool ReadMessages(PlainEnd& end, int type, int count) {
    char buffer[65536];
    int got = 0;
    while (got < count) {
        const int n = recv(end.s, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        end.carry.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t stop = end.carry.find(EndChar); stop != std::string::npos;
             stop = end.carry.find(EndChar, start)) {
            const std::string_view piece = std::string_view(end.carry).substr(start, stop - start);
            start = stop + 1;
            if (StructureFault(piece))
                continue;
            TIPCMsg msg;
            msg.Decode(piece);
            if (!msg.ValidCRC())
                continue;
            if (msg.MsgType == MsgAck) {
                const auto acked = msg.Data.empty() ? std::nullopt : ReadNumber(msg.Data.front());
                if (acked && end.awaiting.erase(*acked) && type == MsgAck)
                    ++got;
                continue;
            }
            SendAll(end.s, Wire(end.seq++, MsgAck, msg.Client, {std::to_string(msg.SeqNo)}, false));
            if (msg.MsgType == type)
                ++got;
        }
        end.carry.erase(0, start);
    }
    return true;
}

bool RunBaseline(int port, int count, int batch) {
    const zv::kelvash::UniqueSocket sa = Open(port), sb = Open(port);
    if (!sa || !sb) {
        std::printf("baseline: cannot connect\n");
        return false;
    }
    PlainEnd a{sa.get()}, b{sb.get()};
    a.awaiting.insert(a.seq);
    SendAll(a.s, Wire(a.seq++, MsgLogin, "127.0.0.1", {"ALIAS=rawalpha"}, true));
    b.awaiting.insert(b.seq);
    SendAll(b.s, Wire(b.seq++, MsgLogin, "127.0.0.1", {"ALIAS=rawbeta"}, true));
    if (!ReadMessages(a, MsgLoginAnswer, 1) || !ReadMessages(b, MsgLoginAnswer, 1))
        return false;
    const std::vector<std::string> lines = SplitBody(Body);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int sent = 0; sent < count;) {
        const int n = std::min(batch, count - sent);
        std::string burst;
        for (int i = 0; i < n; ++i) {
            a.awaiting.insert(a.seq);
            burst += Wire(a.seq++, MsgApplication, "rawbeta", lines, true);
        }
        SendAll(a.s, burst);
        sent += n;
        // The batch is through when beta has every message and alpha every acknowledgement.
        if (!ReadMessages(b, MsgApplication, n) || !ReadMessages(a, MsgAck, n))
            return false;
    }
    QueryPerformanceCounter(&end);
    const double s = Seconds(start, end);
    g_baselineRate = count / s;
    std::printf("baseline  %6d messages  %8.1f ms  %9.0f messages/s  (plain sockets, no library)\n", count, s * 1000,
                count / s);
    return true;
}

template <typename T> T Bind(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvbench <port> [messages] [batch] [both|library|baseline]\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    const int count = argc > 2 ? atoi(argv[2]) : 2000;
    const int batch = argc > 3 ? atoi(argv[3]) : 50;
    const std::string sides = argc > 4 ? argv[4] : "both";
    const bool baseline = sides != "library", library = sides != "baseline";
    HMODULE module = LoadLibraryA(LibraryFileName);
    if (module) {
        g_lib.login = Bind<RIPCLoginProc>(module, "RIPCLogin");
        g_lib.logout = Bind<RIPCLogoutProc>(module, "RIPCLogout");
        g_lib.send = Bind<RIPCSendMessageProc>(module, "RIPCSendMessage");
        g_lib.get = Bind<RIPCGetMessageProc>(module, "RIPCGetMessage");
        g_lib.free = Bind<RIPCFreeMsgProc>(module, "RIPCFreeMsg");
        g_lib.getText = Bind<RIPCGetMessageTextProc>(module, "RIPCGetMessageText");
    }
    if (!g_lib.login || !g_lib.logout || !g_lib.send || !g_lib.get || !g_lib.free) {
        std::fprintf(stderr, "kvbench: %s cannot be used\n", LibraryFileName);
        return 2;
    }
    WSADATA wsa{};
    WSAStartup(MAKEWORD(2, 2), &wsa);
    WNDCLASSA wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvBenchWindow";
    RegisterClassA(&wc);
    const zv::UniqueWindow owned(CreateWindowExA(0, wc.lpszClassName, "kvbench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                 wc.hInstance, nullptr));
    HWND window = owned.get();
    std::printf("%d messages of %zu bytes of data, batches of %d, through the test server on port %d\n", count,
                Body.size(), batch, port);
    bool ok =
        (!baseline || RunBaseline(port, count, batch)) && (!library || RunLibrary(port, count, batch, window));
    if (ok && library && g_lib.getText) {
        g_copy = true;
        ok = RunLibrary(port, count, batch, window);
    }
    return ok ? 0 : 1;
}
