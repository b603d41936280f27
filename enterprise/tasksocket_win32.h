#pragma once
// The TCP connections of the task-file transfer: non-blocking sockets whose waits also watch a
// stop event, so that switching the receiver off or stopping a deployment ends a wait at once
// instead of after a read or write time-out.
#include <windows.h>
#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/handles_win32.h"

namespace zv {

struct SocketTraits {
    using Type = SOCKET;
    static Type Invalid() { return INVALID_SOCKET; }
    static bool IsValid(Type s) { return s != INVALID_SOCKET; }
    static void Close(Type s) { closesocket(s); }
};
using UniqueSocket = UniqueResource<SocketTraits>;

struct WsaEventTraits {
    using Type = WSAEVENT;
    static Type Invalid() { return WSA_INVALID_EVENT; }
    static bool IsValid(Type e) { return e != WSA_INVALID_EVENT; }
    static void Close(Type e) { WSACloseEvent(e); }
};
using UniqueWsaEvent = UniqueResource<WsaEventTraits>;

// WinSock loaded for the owner's life (the loads are counted by the system).
class WinsockScope {
public:
    WinsockScope();
    ~WinsockScope();
    WinsockScope(const WinsockScope&) = delete;
    WinsockScope& operator=(const WinsockScope&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// The system's message for a socket error code, or "Windows socket error <code>" when it has none.
std::string SocketErrorText(int code);

// What a wait on a connection came to.
enum class SocketWait { Done, Closed, TimedOut, Stopped, Failed };

struct SocketIo {
    SocketWait State = SocketWait::Done;
    int Bytes = 0; // bytes moved by this call
    int Error = 0; // the socket error code when Failed
};

// One connection. Every wait ends early when the stop event (manual-reset, may be null) is set.
class TaskSocket {
public:
    TaskSocket() = default;
    // An accepted connection; its events are selected anew here.
    explicit TaskSocket(UniqueSocket accepted);
    // Takes an accepted connection as it is, its events not selected (which costs the system
    // nothing while it only waits or is held); Receive needs them selected first.
    void Adopt(UniqueSocket accepted) {
        event_.reset();
        socket_ = std::move(accepted);
    }
    // Selects the events that Receive waits for, unless they are; false when they cannot be.
    bool SelectForReceiving() { return event_ ? true : Select(FD_READ | FD_CLOSE); }
    TaskSocket(TaskSocket&&) noexcept = default;
    TaskSocket& operator=(TaskSocket&&) noexcept = default;

    // Connects to port on the host: a host name when byName, else a dotted address. 0, or the
    // socket error code (WSAETIMEDOUT after timeoutMs, WSAEINTR when stopped).
    int Connect(const std::string& host, bool byName, uint16_t port, DWORD timeoutMs, HANDLE stop);

    // Reads at most size bytes, waiting at most waitMs for the first: Done with Bytes > 0, Closed
    // when the peer ended the connection in order, TimedOut, Stopped or Failed.
    SocketIo Receive(char* buffer, int size, DWORD waitMs, HANDLE stop);
    // Writes all size bytes unless the wait for room in the send buffer passes timeoutMs.
    SocketIo Send(const char* data, int size, DWORD timeoutMs, HANDLE stop);
    // Ends the sending direction in order and waits at most timeoutMs for the peer to close its
    // side: Closed when it did in order, Failed when the connection was reset.
    SocketIo FinishSending(DWORD timeoutMs, HANDLE stop);
    // Closes at once with a reset, so that the peer sees a broken connection rather than an end.
    void Abort();
    void Close();

    bool Connected() const { return static_cast<bool>(socket_); }
    std::string PeerAddress() const;
    SOCKET get() const { return socket_.get(); }

private:
    bool Select(long events);
    // Waits for the socket's event, the stop event or the time; the network events seen.
    SocketWait WaitEvents(DWORD waitMs, HANDLE stop, WSANETWORKEVENTS& seen);

    UniqueSocket socket_;
    UniqueWsaEvent event_;
};

// An IPv4 address in dotted form; empty for any other kind.
std::string AddressText(const sockaddr_in& address);
// Closes a connection at once with a reset.
void AbortConnection(UniqueSocket& socket);

// The machine's IP address in dotted form as the host name's look-up lists it (the last entry),
// or "0.0.0.0" when any step fails.
std::string FindLocalAddress();

// The IPv4 addresses of a host name or dotted address, in dotted form; none when it cannot be
// looked up.
std::vector<std::string> ResolveHostAddresses(const std::string& host);

} // namespace zv
