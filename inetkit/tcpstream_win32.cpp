// TCP streams on WinSock 2: non-blocking sockets waited on with select in short slices.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "inetkit/tcpstream.h"
#include "inetkit/winsock_win32.h"

namespace zv::inet {

// Starts WinSock 2.2 once per process through a static initializer; a failed start is remembered,
// so every later call throws again. Connect and Listen call it before creating any socket.
void EnsureWinsock() {
    static const bool loaded = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!loaded)
        throw NetError("WinSock 2 could not be loaded.", WSASYSNOTREADY);
}

namespace {

// Longest wait in one select call, in milliseconds, so the policy's Continue is asked at least
// this often.
constexpr uint32_t SliceMs = 50;

[[noreturn]] void ThrowSocketError(int code) { throw NetError(SocketErrorText(code), code); }

SOCKET S(uintptr_t s) { return static_cast<SOCKET>(s); }

// Non-blocking mode makes connect, recv, send and accept return WSAEWOULDBLOCK instead of
// blocking, so all waiting happens in WaitReady.
void MakeNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

std::string AddressText(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    return text;
}

} // namespace

TcpStream::TcpStream(TcpStream&& other) noexcept : socket_(std::exchange(other.socket_, Invalid)) {}

// Closes the socket held so far before taking the other's; the self-check keeps a stream from
// closing its own socket.
TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        Close();
        socket_ = std::exchange(other.socket_, Invalid);
    }
    return *this;
}

void TcpStream::Close() {
    if (socket_ != Invalid)
        closesocket(S(std::exchange(socket_, Invalid)));
}

// The time-out starts anew with each call, so Read and Write restart it after each partial
// progress; a TimeoutMs of 0 returns false before any select.
bool TcpStream::WaitReady(bool forWrite, const WaitPolicy& wait) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!wait.Continue())
            ThrowInterrupted();
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 start).count();
        if (spent >= static_cast<long long>(wait.TimeoutMs))
            return false;
        const auto sliceMs = std::min<long long>(SliceMs, wait.TimeoutMs - spent);
        fd_set set, errors;
        // The sets are rebuilt every slice because select overwrites them with the ready sockets.
        FD_ZERO(&set);
        FD_ZERO(&errors);
        FD_SET(S(socket_), &set);
        // A failed non-blocking connect is reported in the exception set, not as writable, so
        // watching it lets Connect wake and read SO_ERROR.
        FD_SET(S(socket_), &errors);
        // The slice goes in microseconds: 50 ms becomes 50000.
        timeval tv{0, static_cast<long>(sliceMs * 1000)};
        const int n = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, &tv);
        if (n == SOCKET_ERROR)
            ThrowSocketError(WSAGetLastError());
        if (n > 0)
            return true;
    }
}

void TcpStream::Connect(const std::string& host, uint16_t port, const WaitPolicy& wait) {
    // WinSock must be started before getaddrinfo or socket; Close then drops any earlier
    // connection so the stream can be reused.
    EnsureWinsock();
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (host.empty())
        ThrowSocketError(WSAHOST_NOT_FOUND);
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        const int code = WSAGetLastError();
        // A temporary resolver failure and a name without data keep their own codes; every other
        // failure is reported as host not found.
        ThrowSocketError(code == WSATRY_AGAIN || code == WSANO_DATA ? code : WSAHOST_NOT_FOUND);
    }
    std::vector<const addrinfo*> order;
    for (const addrinfo* a = found; a; a = a->ai_next)
        order.push_back(a);
    // IPv4 addresses go first, and each family keeps the resolver's order.
    std::stable_sort(order.begin(), order.end(),
                     [](const addrinfo* x, const addrinfo* y) { return x->ai_family == AF_INET && y->ai_family != AF_INET; });
    int lastError = WSAECONNREFUSED;
    try {
        for (const addrinfo* a : order) {
            SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s == INVALID_SOCKET) {
                lastError = WSAGetLastError();
                continue;
            }
            socket_ = s;
            MakeNonBlocking(s);
            if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0)
                break;
            lastError = WSAGetLastError();
            // A pending connect is waited for until writable or failed, with a full time-out for
            // each address; SO_ERROR then tells success (0) from the failure code.
            if (lastError == WSAEWOULDBLOCK) {
                if (!WaitReady(true, wait)) {
                    lastError = WSAETIMEDOUT;
                } else {
                    int error = 0;
                    int length = sizeof error;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
                    if (error == 0)
                        break;
                    lastError = error;
                }
            }
            // The failed socket is closed before the next address, leaving socket_ Invalid if
            // every one fails.
            Close();
        }
    } catch (...) {
        freeaddrinfo(found);
        Close();
        throw;
    }
    freeaddrinfo(found);
    if (socket_ == Invalid)
        ThrowSocketError(lastError);
    const BOOL on = TRUE;
    // Turns Nagle's algorithm off, so short command lines are sent without delay.
    setsockopt(S(socket_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void TcpStream::Listen(const std::string& localAddress) {
    EnsureWinsock();
    Close();
    // The port stays 0, so the system picks one at bind; LocalPort reports it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, localAddress.c_str(), &a.sin_addr) != 1)
        throw NetError("Active mode needs an IPv4 connection.", WSAEAFNOSUPPORT);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        ThrowSocketError(WSAGetLastError());
    socket_ = s;
    MakeNonBlocking(s);
    // One pending connection is allowed; the error code is taken before Close can change it.
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) {
        const int code = WSAGetLastError();
        Close();
        ThrowSocketError(code);
    }
}

TcpStream TcpStream::Accept(const WaitPolicy& wait) {
    if (!IsOpen())
        ThrowSocketError(WSAENOTSOCK);
    // The listening socket becomes readable when a connection waits to be accepted.
    if (!WaitReady(false, wait))
        ThrowTimedOut("waiting for the server's data connection");
    SOCKET s = accept(S(socket_), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        ThrowSocketError(WSAGetLastError());
    // The accepted socket is set non-blocking here, so it waits through WaitReady like the others.
    MakeNonBlocking(s);
    TcpStream accepted;
    accepted.socket_ = s;
    return accepted;
}

size_t TcpStream::Read(char* buffer, size_t size, const WaitPolicy& wait) {
    if (!IsOpen())
        ThrowSocketError(WSAENOTCONN);
    for (;;) {
        // The length is capped at 1 << 20 (1048576 bytes) to fit the int parameter; a larger
        // buffer just gets a shorter read. A result of 0 means the peer closed.
        const int n = recv(S(socket_), buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (n >= 0)
            return static_cast<size_t>(n);
        const int code = WSAGetLastError();
        // Only WSAEWOULDBLOCK leads to a wait; any other code is thrown.
        if (code != WSAEWOULDBLOCK)
            ThrowSocketError(code);
        if (!WaitReady(false, wait))
            ThrowTimedOut("waiting for the server");
    }
}

void TcpStream::Write(const char* data, size_t size, const WaitPolicy& wait) {
    if (!IsOpen())
        ThrowSocketError(WSAENOTCONN);
    while (size > 0) {
        // The same cap applies; the loop sends the rest in later rounds.
        const int n = send(S(socket_), data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        const int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK)
            ThrowSocketError(code);
        if (!WaitReady(true, wait))
            ThrowTimedOut("sending to the server");
    }
}

void TcpStream::SetBufferSizes(int bytes) {
    if (!IsOpen())
        return;
    setsockopt(S(socket_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    setsockopt(S(socket_), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

void TcpStream::ShutdownSend() {
    if (IsOpen())
        shutdown(S(socket_), SD_SEND);
}

std::string TcpStream::LocalAddress() const {
    sockaddr_storage a{};
    int length = sizeof a;
    return getsockname(S(socket_), reinterpret_cast<sockaddr*>(&a), &length) == 0 ? AddressText(a) : std::string();
}

std::string TcpStream::PeerAddress() const {
    sockaddr_storage a{};
    int length = sizeof a;
    return getpeername(S(socket_), reinterpret_cast<sockaddr*>(&a), &length) == 0 ? AddressText(a) : std::string();
}

uint16_t TcpStream::LocalPort() const {
    sockaddr_storage a{};
    int length = sizeof a;
    // 0 when the name cannot be read; otherwise the family chooses the structure that holds the
    // port.
    if (getsockname(S(socket_), reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 0;
    return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(a).sin6_port
                                         : reinterpret_cast<const sockaddr_in&>(a).sin_port);
}

} // namespace zv::inet
