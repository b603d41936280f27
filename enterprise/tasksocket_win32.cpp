/*
 * Wraps WinSock for the task-file transfer. Each TaskSocket owns a socket and one WSA event
 * selected for its network events, which makes the socket non-blocking. Every connect, read or
 * write first tries the call, and on WSAEWOULDBLOCK waits in WaitEvents on that event and an
 * optional stop handle. Time limits become absolute deadlines on GetTickCount64, so repeated waits
 * within one call share one budget. Close drops the socket and its event together. The free
 * functions hold a WinsockScope for the length of one IPv4 address look-up.
 */
#include "enterprise/tasksocket_win32.h"

#include <ws2tcpip.h>

#include <algorithm>

#include "base/win32error_win32.h"

namespace zv {
namespace {

// ~0ull marks a deadline that never comes; any finite wait is added to the current tick count.
ULONGLONG Deadline(DWORD waitMs) {
    return waitMs == INFINITE ? ~0ull : GetTickCount64() + waitMs;
}

// Turns a deadline back into a wait: INFINITE for the endless mark, 0 once it has passed, else
// what is left, capped at INFINITE - 1 so a finite deadline never reads as endless. E.g. a
// deadline of 5000 at tick 3200 gives 1800.
DWORD Remaining(ULONGLONG deadline) {
    if (deadline == ~0ull)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

} // namespace

WinsockScope::WinsockScope() {
    WSADATA data;
    // ok_ records whether startup succeeded, so the destructor calls WSACleanup only to balance a
    // successful WSAStartup.
    ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

WinsockScope::~WinsockScope() {
    if (ok_)
        WSACleanup();
}

std::string SocketErrorText(int code) {
    std::string text = SystemErrorMessage(static_cast<DWORD>(code));
    if (text.empty())
        text = "Windows socket error " + std::to_string(code);
    return text;
}

// When the events cannot be selected the socket is dropped, so Connected() reports false for that
// accepted connection.
TaskSocket::TaskSocket(UniqueSocket accepted) : socket_(std::move(accepted)) {
    if (!Select(FD_READ | FD_CLOSE))
        socket_.reset();
}

// The event is created once and kept; a later call only changes which events it reports. False
// when creation or WSAEventSelect fails, with the reason left in WSAGetLastError for the caller.
bool TaskSocket::Select(long events) {
    if (!event_)
        event_.reset(WSACreateEvent());
    // Selecting events makes the socket non-blocking.
    return event_ && WSAEventSelect(socket_.get(), event_.get(), events) == 0;
}

SocketWait TaskSocket::WaitEvents(DWORD waitMs, HANDLE stop, WSANETWORKEVENTS& seen) {
    seen = {};
    // The socket's event is index 0 and the stop handle index 1. Without a stop handle only the
    // first is waited on. When both are set, the socket's event is reported, having the lower
    // index.
    HANDLE handles[2] = {event_.get(), stop};
    const DWORD count = stop ? 2 : 1;
    const DWORD r = WaitForMultipleObjects(count, handles, FALSE, waitMs);
    if (r == WAIT_OBJECT_0 + 1)
        return SocketWait::Stopped;
    if (r == WAIT_TIMEOUT)
        return SocketWait::TimedOut;
    if (r != WAIT_OBJECT_0)
        return SocketWait::Failed;
    // Reading the events also resets the event.
    if (WSAEnumNetworkEvents(socket_.get(), event_.get(), &seen) != 0)
        return SocketWait::Failed;
    return SocketWait::Done;
}

int TaskSocket::Connect(const std::string& host, bool byName, uint16_t port, DWORD timeoutMs, HANDLE stop) {
    Close();
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (byName) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // A failing getaddrinfo returns its own code; success with an empty list becomes
        // WSAHOST_NOT_FOUND.
        if (const int e = getaddrinfo(host.c_str(), nullptr, &hints, &found); e != 0 || !found)
            return e != 0 ? e : WSAHOST_NOT_FOUND;
        // Only the first IPv4 address found is tried.
        target.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    } else if (inet_pton(AF_INET, host.c_str(), &target.sin_addr) != 1) {
        return WSAEINVAL;
    }
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s)
        return WSAGetLastError();
    socket_ = std::move(s);
    // FD_WRITE and FD_READ are selected here with FD_CONNECT, so this one selection also serves
    // the later Send and Receive calls.
    if (!Select(FD_CONNECT | FD_WRITE | FD_READ | FD_CLOSE)) {
        const int e = WSAGetLastError();
        Close();
        return e;
    }
    // Success at once returns 0; the usual answer on a non-blocking socket is WSAEWOULDBLOCK, with
    // the outcome arriving later as FD_CONNECT.
    if (connect(socket_.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        return 0;
    if (const int e = WSAGetLastError(); e != WSAEWOULDBLOCK) {
        Close();
        return e;
    }
    const ULONGLONG deadline = Deadline(timeoutMs);
    // Events without FD_CONNECT (such as FD_WRITE alone) are skipped, and the wait resumes with
    // what the deadline leaves. FD_CONNECT ends the loop with its own error code, which is 0 on
    // success.
    for (;;) {
        WSANETWORKEVENTS seen;
        const SocketWait w = WaitEvents(Remaining(deadline), stop, seen);
        int error = 0;
        if (w == SocketWait::Stopped)
            error = WSAEINTR;
        else if (w == SocketWait::TimedOut)
            error = WSAETIMEDOUT;
        else if (w == SocketWait::Failed)
            error = WSAGetLastError() ? WSAGetLastError() : WSAENOTCONN;
        else if (seen.lNetworkEvents & FD_CONNECT)
            error = seen.iErrorCode[FD_CONNECT_BIT];
        else
            continue;
        // Every failure closes the half-made socket, so Connected() is false after a failed
        // Connect.
        if (error != 0)
            Close();
        return error;
    }
}

// recv is tried before any wait, so bytes already buffered return at once; only WSAEWOULDBLOCK
// leads to a wait, after which recv is tried again.
SocketIo TaskSocket::Receive(char* buffer, int size, DWORD waitMs, HANDLE stop) {
    if (!socket_)
        return {SocketWait::Failed, 0, WSAENOTSOCK};
    const ULONGLONG deadline = Deadline(waitMs);
    for (;;) {
        const int r = recv(socket_.get(), buffer, size, 0);
        if (r > 0)
            return {SocketWait::Done, r, 0};
        if (r == 0)
            return {SocketWait::Closed, 0, 0};
        if (const int e = WSAGetLastError(); e != WSAEWOULDBLOCK)
            return {SocketWait::Failed, 0, e};
        WSANETWORKEVENTS seen;
        const SocketWait w = WaitEvents(Remaining(deadline), stop, seen);
        // TimedOut and Stopped come back with Error 0; only Failed carries WSAGetLastError.
        if (w != SocketWait::Done)
            return {w, 0, w == SocketWait::Failed ? WSAGetLastError() : 0};
        // FD_CLOSE with an error is a reset; an orderly close leaves recv to answer 0.
        if ((seen.lNetworkEvents & FD_CLOSE) && seen.iErrorCode[FD_CLOSE_BIT] != 0) {
            // Bytes that came before the reset are still read first.
            const int last = recv(socket_.get(), buffer, size, 0);
            // When the reset left nothing to read, the FD_CLOSE error code becomes the call's
            // error.
            if (last > 0)
                return {SocketWait::Done, last, 0};
            return {SocketWait::Failed, 0, seen.iErrorCode[FD_CLOSE_BIT]};
        }
    }
}

// Each partial write restarts the deadline, so timeoutMs bounds each stall, not the whole
// transfer. E.g. with 5000 ms, a large send that makes progress every second never times out.
// Bytes reports what was written, even on failure.
SocketIo TaskSocket::Send(const char* data, int size, DWORD timeoutMs, HANDLE stop) {
    if (!socket_)
        return {SocketWait::Failed, 0, WSAENOTSOCK};
    int sent = 0;
    ULONGLONG deadline = Deadline(timeoutMs);
    while (sent < size) {
        const int r = send(socket_.get(), data + sent, size - sent, 0);
        if (r > 0) {
            sent += r;
            deadline = Deadline(timeoutMs);
            continue;
        }
        if (const int e = WSAGetLastError(); e != WSAEWOULDBLOCK)
            return {SocketWait::Failed, sent, e};
        WSANETWORKEVENTS seen;
        const SocketWait w = WaitEvents(Remaining(deadline), stop, seen);
        // A time-out is reported with WSAETIMEDOUT in Error, where Receive leaves 0.
        if (w != SocketWait::Done)
            return {w, sent,
                    w == SocketWait::TimedOut ? WSAETIMEDOUT : (w == SocketWait::Failed ? WSAGetLastError() : 0)};
        // Any FD_CLOSE while bytes remain ends the send as Failed; a close without an error code
        // is reported as WSAECONNRESET.
        if ((seen.lNetworkEvents & FD_CLOSE))
            return {SocketWait::Failed, sent,
                    seen.iErrorCode[FD_CLOSE_BIT] ? seen.iErrorCode[FD_CLOSE_BIT] : WSAECONNRESET};
    }
    return {SocketWait::Done, sent, 0};
}

SocketIo TaskSocket::FinishSending(DWORD timeoutMs, HANDLE stop) {
    if (!socket_)
        return {SocketWait::Failed, 0, WSAENOTSOCK};
    // SD_SEND ends only the sending direction, so the peer's close can still be read below.
    if (shutdown(socket_.get(), SD_SEND) != 0)
        return {SocketWait::Failed, 0, WSAGetLastError()};
    const ULONGLONG deadline = Deadline(timeoutMs);
    // Nothing is sent back on this connection; anything that comes is dropped.
    char drop[256];
    for (;;) {
        // Every Receive shares the one deadline. Anything other than Done ends the loop: Closed
        // for an orderly close by the peer, else TimedOut, Stopped or Failed.
        const SocketIo r = Receive(drop, sizeof drop, Remaining(deadline), stop);
        if (r.State != SocketWait::Done)
            return r;
    }
}

void AbortConnection(UniqueSocket& socket) {
    if (socket) {
        // Linger on with zero seconds makes the close that reset() runs discard unsent data and
        // send a reset instead of an orderly end.
        linger hard{1, 0};
        setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    }
    socket.reset();
}

void TaskSocket::Abort() {
    // Close after the reset drops the event as well.
    AbortConnection(socket_);
    Close();
}

void TaskSocket::Close() {
    socket_.reset();
    event_.reset();
}

std::string AddressText(const sockaddr_in& address) {
    if (address.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = "";
    // If inet_ntop fails, the zero-initialised buffer yields an empty string.
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string TaskSocket::PeerAddress() const {
    sockaddr_in peer{};
    int size = sizeof peer;
    if (!socket_ || getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return {};
    return AddressText(peer);
}

// Holds its own WinsockScope, so it needs no startup by the caller.
std::string FindLocalAddress() {
    std::string address = "0.0.0.0";
    const WinsockScope winsock;
    if (!winsock.ok())
        return address;
    char name[80] = "";
    if (gethostname(name, sizeof name) != 0)
        return address;
    const hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list)
        return address;
    // The host's whole list is walked and its last entry kept.
    const char* last = nullptr;
    // The list ends at a null entry; when the list is empty, last stays null and the default is
    // kept.
    for (char** entry = host->h_addr_list; *entry; ++entry)
        last = *entry;
    if (last) {
        char text[INET_ADDRSTRLEN] = "";
        if (inet_ntop(AF_INET, last, text, sizeof text))
            address = text;
    }
    return address;
}

std::vector<std::string> ResolveHostAddresses(const std::string& host) {
    std::vector<std::string> addresses;
    const WinsockScope winsock;
    // An empty host, a failed startup or a failed look-up gives an empty list.
    if (!winsock.ok() || host.empty())
        return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = "";
        // Repeated addresses are kept once, in the order first seen.
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text) &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

} // namespace zv
