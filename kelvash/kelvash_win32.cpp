// Kelvash.dll: the exports, one connection per log-in with its hidden socket window, the
// sweeper timer, the named send locks and the trace file "zes.log".
//
// Threads: a connection's socket events and sweeper passes run on the thread that logged in
// (the thread of its window), but its callers send from other threads as well (the task
// service sends push notices from its deployment thread and run reports from its task runs).
// Everything that touches the connections, the exports and the window's handling alike, holds
// the library's lock, so that one message is built and written whole before the next, whichever
// thread sends it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/registrypaths.h"
#include "base/handles_win32.h"
#include "base/win32error_win32.h"
#include "kelvash/ipcmgr.h"
#include "kelvash/kelvash_win32.h"
#include "kelvash/namedobjects_win32.h"
#include "kelvash/owners_win32.h"
#include "kelvash/tracetext.h"
#include "kelvash/sharedstring_win32.h"

using namespace zv::kelvash;

namespace {

HINSTANCE g_module = nullptr;
// Set while the library is unloaded from a process that goes on, when its code goes away.
bool g_unloading = false;
constexpr UINT WM_SOCKETEVENT = WM_USER + 1;
// The sweeper's turn, posted at its interval while messages wait to be acknowledged.
constexpr UINT WM_SWEEPTICK = WM_USER + 2;
constexpr UINT SweepIntervalMs = 200;
// The send locks are waited for this long at most, never without end on the caller's thread.
constexpr DWORD SendLockWaitMs = 2000;
// Output the socket did not take yet; beyond this the rest is dropped and the resends cover it.
constexpr size_t PendingOutputCap = 8 * 1024 * 1024;
constexpr const char* WindowClassName = "TfrmIPCClient";
// Output gathered in a batch goes out once it reaches this size, whatever the batch still adds.
constexpr size_t BatchFlushSize = 64 * 1024;

// The lock of every connection and of the table of connections. Recursive, so that a message
// the system hands to a connection's window during a call that holds it (while the window is
// made or destroyed, say) never locks out its own thread.
std::recursive_mutex& LibraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

// --- trace ---------------------------------------------------------------------------------

bool ReadTraceSwitch(HKEY key) {
    DWORD type = 0;
    BYTE data[16] = {};
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, "Traces", nullptr, &type, data, &size) != ERROR_SUCCESS)
        return false;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value = 0;
        std::memcpy(&value, data, sizeof(value));
        return value != 0;
    }
    if (type == REG_SZ) {
        const std::string text(reinterpret_cast<char*>(data), strnlen(reinterpret_cast<char*>(data), size));
        return text == "1" || text == "True" || text == "true";
    }
    return false;
}

// The switch: HKEY_LOCAL_MACHINE <product>\SDB, value "Traces".
bool ReadTraceSwitchNow() {
    zv::UniqueRegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(zv::regpath::Product) + "\\SDB").c_str(), 0, KEY_READ,
                         key.put()) == ERROR_SUCCESS &&
           ReadTraceSwitch(key.get());
}

// The trace switch is read once and then only when the registry says it changed: a change
// notification on the key above the switch's key (or, while that does not exist, on the nearest
// one above it that does), with its subkeys, so that it sees the value set and the switch's key
// made or deleted, signals an event; a wait of the thread pool on that event marks the switch as
// changed, and each call into the library looks at that mark alone. A change counts from the
// first call after the pool has seen the event, a moment after the registry write.
class TraceSwitch {
public:
    TraceSwitch() = default;
    TraceSwitch(const TraceSwitch&) = delete;
    TraceSwitch& operator=(const TraceSwitch&) = delete;
    // At the end of the process the pool's wait is left to the system.
    ~TraceSwitch() { static_cast<void>(wait_.release()); }

    // Called once at the start of each call into the library.
    bool Check() {
        if (watching_.load(std::memory_order_acquire) && !changed_.load(std::memory_order_acquire))
            return enabled_.load(std::memory_order_relaxed);
        const std::lock_guard<std::mutex> lock(mutex_);
        changed_.store(false, std::memory_order_release);
        Refresh();
        return enabled_.load(std::memory_order_relaxed);
    }

    // Before the library is unloaded while the process goes on: no wait may call into its code
    // once it is gone, so this waits for a wait that is running to finish.
    void Stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        watching_.store(false, std::memory_order_release);
        wait_.reset();
        watched_.reset();
        event_.reset();
    }

private:
    static void CALLBACK OnChanged(void* self, BOOLEAN) {
        static_cast<TraceSwitch*>(self)->changed_.store(true, std::memory_order_release);
    }

    // Arms the notification (it fires once per arming), then reads the switch, so that no change
    // falls between the two.
    void Refresh() {
        if (!event_)
            event_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        if (event_ && !wait_) {
            HANDLE wait = nullptr;
            if (RegisterWaitForSingleObject(&wait, event_.get(), OnChanged, this, INFINITE, WT_EXECUTEINWAITTHREAD))
                wait_.reset(wait);
        }
        std::string path = zv::regpath::Product;
        while (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_NOTIFY, watched_.put()) != ERROR_SUCCESS) {
            const size_t slash = path.find_last_of('\\');
            if (slash == std::string::npos)
                break;
            path.resize(slash);
        }
        bool armed = false;
        if (watched_ && event_) {
            constexpr DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
            // Not tied to the calling thread where the system offers that; otherwise the
            // thread's end signals the event and the next call arms it again.
            constexpr DWORD threadAgnostic = 0x10000000;
            armed = RegNotifyChangeKeyValue(watched_.get(), TRUE, filter | threadAgnostic, event_.get(), TRUE) ==
                        ERROR_SUCCESS ||
                    RegNotifyChangeKeyValue(watched_.get(), TRUE, filter, event_.get(), TRUE) == ERROR_SUCCESS;
        }
        enabled_.store(ReadTraceSwitchNow(), std::memory_order_relaxed);
        // Without the notification or the pool's wait, every call reads the switch anew.
        watching_.store(armed && wait_, std::memory_order_release);
    }

    struct WaitTraits {
        using Type = HANDLE;
        static Type Invalid() { return nullptr; }
        static bool IsValid(Type h) { return h != nullptr; }
        static void Close(Type h) { UnregisterWaitEx(h, INVALID_HANDLE_VALUE); }
    };

    std::mutex mutex_;
    zv::UniqueHandle event_;
    zv::UniqueRegKey watched_;
    // Declared after the event, so that the wait ends before the event closes.
    zv::UniqueResource<WaitTraits> wait_;
    std::atomic<bool> watching_{false};
    std::atomic<bool> changed_{false};
    std::atomic<bool> enabled_{false};
};

TraceSwitch& TheTraceSwitch() {
    static TraceSwitch traceSwitch;
    return traceSwitch;
}

// The switch as the current call into the library (an export, a socket event, a sweeper pass)
// found it, so that its trace lines cost no look at the registry or the event.
thread_local int t_traceSwitch = -1;

class TraceSwitchScope {
public:
    TraceSwitchScope() : previous_(t_traceSwitch) { t_traceSwitch = TheTraceSwitch().Check() ? 1 : 0; }
    ~TraceSwitchScope() { t_traceSwitch = previous_; }
    TraceSwitchScope(const TraceSwitchScope&) = delete;
    TraceSwitchScope& operator=(const TraceSwitchScope&) = delete;

private:
    int previous_;
};

// Outside a call into the library (the library's load and unload) the switch is read directly:
// no watch is set up while the system's loader holds its lock.
bool TracesEnabled() { return t_traceSwitch < 0 ? ReadTraceSwitchNow() : t_traceSwitch == 1; }

std::string TraceFilePath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    const size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    return folder + "zes.log";
}

void WriteTraceLine(std::string_view text) {
    FILE* file = std::fopen(TraceFilePath().c_str(), "a");
    if (!file)
        return;
    const std::string line = zv::FormatDateTimeShort(zv::Now()) + " --" + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void WriteTrace(std::string_view text) {
    if (TracesEnabled())
        WriteTraceLine(RedactPasswords(text));
}

// --- platform helpers ----------------------------------------------------------------------

std::string ComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(name);
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

TTimeStamp LocalTimeStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME file{};
    SystemTimeToFileTime(&now, &file);
    const uint64_t ticks = (uint64_t(file.dwHighDateTime) << 32) | file.dwLowDateTime;
    // Days since 1 January 1601, plus the day number of that date counted from 1 January of year 1.
    const int32_t date = static_cast<int32_t>(ticks / 864000000000ull) + 584389;
    const int32_t time = ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond) * 1000 + now.wMilliseconds;
    return {time, date};
}

OwnerOnlySecurity& NamedObjectSecurity() {
    static OwnerOnlySecurity security;
    return security;
}

bool EnsureWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

LRESULT CALLBACK ConnectionWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ConnectionWndProc;
        wc.hInstance = g_module;
        wc.lpszClassName = WindowClassName;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// The body of a fetched message, published in the section named by its header.
class PublishedBody : public BodyPublication {
public:
    PublishedBody(std::string_view name, uint32_t size) : text(name, size) {}
    TSharedString text;
};

// --- one connection ------------------------------------------------------------------------

// Posts the sweeper's tick to a connection's window at the sweeper's interval, from the system's
// timer thread. A posted message waits its turn behind the others, where the system's own timer
// message comes only when no other message waits: a flood of messages on the window's thread
// (socket notices of another window, say) would hold every resend for as long as it lasted.
class SweepTicks {
public:
    SweepTicks() = default;
    SweepTicks(const SweepTicks&) = delete;
    SweepTicks& operator=(const SweepTicks&) = delete;
    ~SweepTicks() { Stop(); }

    bool Start(HWND window) {
        if (timer_)
            return true;
        if (CreateTimerQueueTimer(&timer_, nullptr, &Tick, window, SweepIntervalMs, SweepIntervalMs,
                                  WT_EXECUTEINTIMERTHREAD))
            return true;
        timer_ = nullptr;
        return false;
    }
    // A tick under way may still post its message, which then finds no connection. Only where the
    // library's code goes away does this wait for it; the tick takes no lock, so no one waits for
    // the waiter.
    void Stop() {
        if (!timer_)
            return;
        DeleteTimerQueueTimer(nullptr, timer_, g_unloading ? INVALID_HANDLE_VALUE : nullptr);
        timer_ = nullptr;
    }
    bool Running() const { return timer_ != nullptr; }

private:
    static void CALLBACK Tick(void* window, BOOLEAN) { PostMessageA(static_cast<HWND>(window), WM_SWEEPTICK, 0, 0); }

    HANDLE timer_ = nullptr;
};

class Connection final : public ConnectionHost {
public:
    Connection(HWND notifyWnd, UINT notifyMsg) : notifyWnd_(notifyWnd), notifyMsg_(notifyMsg) {
        if (!RegisterWindowClass())
            throw std::runtime_error("the window class of the connection cannot be registered");
        window_.reset(CreateWindowExA(0, WindowClassName, "IPC Client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      g_module, this));
        if (!window_)
            throw std::runtime_error("the window of the connection cannot be created");
    }

    ~Connection() override {
        ticks_.Stop();
        CloseSocket();
        if (!window_)
            return;
        // No message that is still queued for the window reaches the connection once it is gone.
        SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0);
        // At the end of the process the window may belong to a thread that is gone.
        if (GetWindowThreadProcessId(window_.get(), nullptr) != GetCurrentThreadId())
            static_cast<void>(window_.release()); // not ours to destroy from this thread
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    TIPCMgr mgr{*this};

    void Connect(const std::string& server, int port) {
        WriteTrace("TfrmIPCClient::Connect");
        CloseSocket();
        if (!EnsureWinsock())
            return;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        if (getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
            WriteTrace("TfrmIPCClient::Connect: the server's address is not known: " + server);
            return;
        }
        socket_.reset(socket(found->ai_family, found->ai_socktype, found->ai_protocol));
        if (socket_) {
            // Each write goes out at once: a message waits for its acknowledgement, and a small
            // write held back until the peer confirms the one before (Nagle) would wait for the
            // peer's delayed confirmation, tens of milliseconds.
            const BOOL on = TRUE;
            setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        }
        if (socket_ &&
            WSAAsyncSelect(socket_.get(), window_.get(), WM_SOCKETEVENT, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) == 0) {
            if (connect(socket_.get(), found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 &&
                WSAGetLastError() != WSAEWOULDBLOCK) {
                WriteTrace("TfrmIPCClient::Connect: " + zv::Win32Failure("connect", static_cast<DWORD>(WSAGetLastError())));
                CloseSocket();
            }
        } else {
            CloseSocket();
        }
        freeaddrinfo(found);
    }

    void OnSocketEvent(SOCKET socket, WORD event, WORD error) {
        if (socket != socket_.get())
            return;
        switch (event) {
        case FD_CONNECT:
            if (error == 0) {
                connected_ = true;
                WriteTrace("TfrmIPCClient::ClientSocketConnect");
            } else {
                WriteTrace("TfrmIPCClient::ClientSocketError " + std::to_string(error));
                CloseSocket();
            }
            break;
        case FD_READ:
            Read(false);
            break;
        case FD_WRITE:
            Flush();
            break;
        case FD_CLOSE:
            Read(true);
            WriteTrace("TfrmIPCClient::ClientSocketDisconnect");
            CloseSocket();
            break;
        default:
            break;
        }
    }

    // ConnectionHost
    int64_t NowMs() override { return static_cast<int64_t>(GetTickCount64()); }
    TTimeStamp LocalStamp() override { return LocalTimeStamp(); }
    void Write(std::string_view wire) override {
        if (!connected_ || !socket_)
            return;
        if (pending_.size() + wire.size() > PendingOutputCap) {
            WriteTrace("The socket takes no more output; a message is left to its resends");
            return;
        }
        pending_.append(wire);
        if (batchDepth_ == 0 || pending_.size() >= BatchFlushSize)
            Flush();
    }
    void CloseSocket() override {
        socket_.reset();
        connected_ = false;
        pending_.clear();
        mgr.OnDisconnected();
    }
    void Post(uint32_t wParam, uint32_t lParam) override { PostMessageA(notifyWnd_, notifyMsg_, wParam, lParam); }
    bool TracesEnabled() override { return ::TracesEnabled(); }
    void Trace(std::string_view text) override { WriteTraceLine(text); }
    // The named locks are opened at their first use and kept until the connection ends: the
    // objects are shared by name with every process that loads the library, so keeping a handle
    // changes nothing for the others.
    bool LockSend(SendLock lock) override {
        const size_t which = lock == SendLock::Messages ? 0 : 1;
        HeldSendLock& held = held_[which];
        if (held.Hold) // already held for the batch under way
            return true;
        if (!held.Handle) {
            const char* name = which == 0 ? "MessageMutex1" : "MessageMutex2";
            held.Handle.reset(CreateMutexA(NamedObjectSecurity().get(), FALSE, name));
            if (!held.Handle) {
                WriteTrace(std::string(name) + " cannot be opened: " + zv::Win32Failure("CreateMutex"));
                return false;
            }
        }
        const DWORD wait = WaitForSingleObject(held.Handle.get(), SendLockWaitMs);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED)
            return false;
        held.Hold.reset(held.Handle.get());
        return true;
    }
    void UnlockSend(SendLock lock) override {
        if (batchDepth_ == 0)
            held_[lock == SendLock::Messages ? 0 : 1].Hold.reset();
    }

    // A socket event or a sweeper pass is one batch: the acknowledgements and resends it makes
    // go out in one write at its end, and a send lock it takes is held until then, instead of
    // one write and one wait for the lock per message. The bytes on the wire and their order
    // stay the same, and every message is still sent under its lock.
    void BeginBatch() { ++batchDepth_; }
    void EndBatch() {
        if (--batchDepth_ > 0)
            return;
        Flush();
        for (HeldSendLock& held : held_)
            held.Hold.reset();
    }
    // From any thread: the ticks come from the system's timer thread, not the window's.
    void WakeSweeper() override {
        if (!ticks_.Running() && !ticks_.Start(window_.get()))
            WriteTrace("The sweeper cannot start: " + zv::Win32Failure("CreateTimerQueueTimer", GetLastError()));
    }
    void SweeperIdle() override { ticks_.Stop(); }
    // Ticks that piled up while the window's thread was held run one pass.
    void OnSweepTick() {
        const ULONGLONG now = GetTickCount64();
        if (now - lastSweepMs_ < SweepIntervalMs / 2)
            return;
        lastSweepMs_ = now;
        mgr.Sweep();
    }
    std::string SystemName() override { return ComputerName(); }

private:
    // What the socket holds; on a read event one read that does not fill the buffer takes it all
    // (data that arrives after it brings another event), on its close everything up to the end.
    void Read(bool toTheEnd) {
        char buffer[65536];
        while (socket_) {
            const int got = recv(socket_.get(), buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            if (!mgr.OnReceived(std::string_view(buffer, static_cast<size_t>(got))))
                break;
            if (!toTheEnd && static_cast<size_t>(got) < sizeof(buffer))
                break;
        }
    }

    void Flush() {
        size_t sent = 0;
        while (sent < pending_.size() && socket_) {
            const int n = send(socket_.get(), pending_.data() + sent, static_cast<int>(pending_.size() - sent), 0);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                WriteTrace("A socket error ends the connection: " + zv::Win32Failure("send", static_cast<DWORD>(WSAGetLastError())));
                CloseSocket();
                return;
            }
            break;
        }
        pending_.erase(0, sent);
    }

    zv::UniqueWindow window_;
    HWND notifyWnd_;
    UINT notifyMsg_;
    UniqueSocket socket_;
    bool connected_ = false;
    SweepTicks ticks_;
    ULONGLONG lastSweepMs_ = 0;
    int batchDepth_ = 0;
    std::string pending_;
    // A send lock, open for the connection's life, and its hold while a send takes it; declared
    // so that the hold is released before the handle closes.
    struct HeldSendLock {
        zv::UniqueHandle Handle;
        zv::HeldMutex Hold;
    };
    HeldSendLock held_[2];
};

LRESULT CALLBACK ConnectionWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return TRUE;
    }
    if (msg != WM_SOCKETEVENT && msg != WM_SWEEPTICK)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    const std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    // Read under the lock: a log-out on another thread may have ended the connection.
    auto* conn = reinterpret_cast<Connection*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (conn) {
        TraceSwitchScope traces;
        struct BatchScope {
            explicit BatchScope(Connection& c) : conn(c) { conn.BeginBatch(); }
            ~BatchScope() { conn.EndBatch(); }
            BatchScope(const BatchScope&) = delete;
            BatchScope& operator=(const BatchScope&) = delete;
            Connection& conn;
        } batch(*conn);
        try {
            if (msg == WM_SOCKETEVENT)
                conn->OnSocketEvent(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
            else
                conn->OnSweepTick();
        } catch (const std::exception& e) {
            WriteTrace(std::string("An Exception occurred in the connection window: ") + e.what());
        } catch (...) {
            WriteTrace("An Exception occurred in the connection window");
        }
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The connections of this process; a handle is a position plus one and stays valid until
// its log-out (positions are not reused).
std::vector<std::unique_ptr<Connection>>& Managers() {
    static std::vector<std::unique_ptr<Connection>> managers;
    return managers;
}

Connection* GetIPCMgr(int handle) {
    auto& managers = Managers();
    if (handle < 1 || static_cast<size_t>(handle) > managers.size())
        return nullptr;
    return managers[static_cast<size_t>(handle) - 1].get();
}

// The incoming message at position (from 1) of the connection, its header rewritten from the
// record and its 100 characters copied to header; nothing, and header untouched, when there is
// none. The caller holds the library's lock.
TIPCMsg* FetchIncoming(int handle, int position, char* header) {
    Connection* conn = GetIPCMgr(handle);
    TIPCMsg* msg = conn && position > 0 ? conn->mgr.Incoming(static_cast<uint32_t>(position)) : nullptr;
    if (!msg)
        return nullptr;
    msg->UpdateHeader();
    std::memcpy(header, msg->Header.data(), HeaderSize);
    return msg;
}

// The name GetSystemName hands out, kept per thread until its next call there. A plain array: the
// runtime frees thread-local storage as a thread ends before it runs any destructor kept there.
thread_local char t_systemName[MAX_COMPUTERNAME_LENGTH + 1] = "";

} // namespace

extern "C" {

int WINAPI RIPCLogin(const char* server, int port, const char* loginText, HWND notifyWnd, UINT notifyMsg) {
    const std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    TraceSwitchScope traces;
    WriteTrace("RIPCLogin");
    try {
        auto conn = std::make_unique<Connection>(notifyWnd, notifyMsg);
        conn->mgr.Server = server ? server : "";
        conn->mgr.Port = port;
        conn->Connect(conn->mgr.Server, port);
        conn->mgr.ServerLogin(loginText ? loginText : "");
        Managers().push_back(std::move(conn));
        return static_cast<int>(Managers().size());
    } catch (const std::exception& e) {
        WriteTrace(std::string("An Exception occurred in RIPCLogin: ") + e.what());
    } catch (...) {
        WriteTrace("An Exception occurred in RIPCLogin");
    }
    return 0;
}

BOOL WINAPI RIPCLogout(int handle) {
    const std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    TraceSwitchScope traces;
    WriteTrace("RIPCLogout");
    try {
        Connection* conn = GetIPCMgr(handle);
        if (!conn)
            return FALSE;
        const bool sent = conn->mgr.ServerLogout();
        conn->CloseSocket();
        // The connection is released here; its handle names no connection from now on.
        Managers()[static_cast<size_t>(handle) - 1].reset();
        return sent ? TRUE : FALSE;
    } catch (...) {
        WriteTrace("An Exception occurred in RIPCLogout");
        return FALSE;
    }
}

BOOL WINAPI RIPCSendMessage(int handle, int msgType, const char* client, const char* text) {
    const std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    TraceSwitchScope traces;
    WriteTrace("RIPCSendMessage");
    try {
        Connection* conn = GetIPCMgr(handle);
        if (!conn)
            return FALSE;
        return conn->mgr.SendMsg(msgType, client ? client : "", text ? text : "") ? TRUE : FALSE;
    } catch (...) {
        WriteTrace("An Exception occurred in TIPCMgr::SendMsg");
        return FALSE;
    }
}

BOOL WINAPI RIPCGetMessage(int handle, int position, char* header) {
    const std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    TraceSwitchScope traces;
    WriteTrace("RIPCGetMessage");
    try {
        TIPCMsg* msg = header ? FetchIncoming(handle, position, header) : nullptr;
        if (!msg)
            return FALSE;
        const std::string body = msg->DataText();
        if (!msg->SharedText)
            msg->SharedText =
                std::make_unique<PublishedBody>(msg->HeaderAsString(), static_cast<uint32_t>(body.size() + 1));
        static_cast<PublishedBody&>(*msg->SharedText).text.SetText(body);
        return TRUE;
    } catch (const std::exception& e) {
        WriteTrace(std::string("An Exception occurred in RIPCGetMessage: ") + e.what());
        return FALSE;
    } catch (...) {
        WriteTrace("An Exception occurred in RIPCGetMessage");
        return FALSE;
    }
}

BOOL WINAPI RIPCGetMessageText(int handle, int position, char* header, char* text, int textSize) {
    const std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    TraceSwitchScope traces;
    WriteTrace("RIPCGetMessageText");
    try {
        TIPCMsg* msg = header && text && textSize >= 1 ? FetchIncoming(handle, position, header) : nullptr;
        if (!msg)
            return FALSE;
        const std::string body = msg->DataText();
        const size_t count = std::min(body.size(), static_cast<size_t>(textSize) - 1);
        std::memcpy(text, body.data(), count);
        text[count] = '\0';
        return TRUE;
    } catch (const std::exception& e) {
        WriteTrace(std::string("An Exception occurred in RIPCGetMessageText: ") + e.what());
        return FALSE;
    } catch (...) {
        WriteTrace("An Exception occurred in RIPCGetMessageText");
        return FALSE;
    }
}

BOOL WINAPI RIPCFreeMsg(int handle, int position) {
    const std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    TraceSwitchScope traces;
    WriteTrace("RIPCFreeMsg");
    try {
        Connection* conn = GetIPCMgr(handle);
        return conn && position > 0 && conn->mgr.FreeMsg(static_cast<uint32_t>(position)) ? TRUE : FALSE;
    } catch (...) {
        WriteTrace("An Exception occurred in RIPCFreeMsg");
        return FALSE;
    }
}

const char* WINAPI GetSystemName() {
    const std::string name = ComputerName();
    const size_t length = std::min(name.size(), sizeof t_systemName - 1);
    name.copy(t_systemName, length);
    t_systemName[length] = '\0';
    return t_systemName;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    WriteTrace("DllEntrypoint");
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        WriteTrace("DllEntrypoint DLL_PROCESS_ATTACH");
        Managers();
        WriteTrace("DllEntrypoint DLL_PROCESS_ATTACH after listmgr");
    } else if (reason == DLL_PROCESS_DETACH) {
        WriteTrace("DllEntrypoint DLL_PROCESS_DETACH");
        // Unloaded while the process goes on: the connection windows and their class go with
        // the code of their window procedure, so that a later load registers it anew.
        if (!reserved) {
            g_unloading = true;
            Managers().clear();
            TheTraceSwitch().Stop();
            UnregisterClassA(WindowClassName, instance);
        }
    }
    return TRUE;
}

} // extern "C"
