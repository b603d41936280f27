// TCP streams on POSIX sockets for the native build and its tests: non-blocking sockets waited
// on with poll in short slices, errors reported with the WinSock codes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

#include "inetkit/tcpstream.h"

namespace zv::inet {
namespace {

// Longest single poll in milliseconds, so WaitReady asks the policy's Continue at least this often
// and sees a cancel within about 50 ms.
constexpr uint32_t SliceMs = 50;

// Maps errno to the WinSock code the kit reports; a value without its own case becomes 10000 plus
// the errno, so errno 5 gives 10005.
int WinsockCode(int error) {
    switch (error) {
    case ECONNREFUSED: return errConnRefused;
    case ETIMEDOUT: return errTimedOut;
    case ECONNRESET: return errConnReset;
    case EPIPE: return errConnReset;
    case ENETUNREACH: return 10051;
    case EHOSTUNREACH: return 10065;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ECONNABORTED: return 10053;
    case ENOTCONN: return 10057;
    case EACCES: return 10013;
    default: return 10000 + error;
    }
}

[[noreturn]] void ThrowSocketError(int code) { throw NetError(SocketErrorText(code), code); }
[[noreturn]] void ThrowErrno() { ThrowSocketError(WinsockCode(errno)); }

// Narrows the stored handle back to the int descriptor the POSIX calls take.
int F(uintptr_t s) { return static_cast<int>(s); }

// Every socket is made non-blocking, so connect, recv, send and accept return at once and all
// waiting goes through WaitReady and its policy.
void MakeNonBlocking(int s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK); }

// Dotted text of an IPv4 or IPv6 address; any other family gives an empty string.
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

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        // The socket held so far is closed first; the self-check keeps a stream from closing the
        // socket it is about to take.
        Close();
        socket_ = std::exchange(other.socket_, Invalid);
    }
    return *this;
}

void TcpStream::Close() {
    if (socket_ != Invalid)
        ::close(F(std::exchange(socket_, Invalid)));
}

// The time-out counts from this call, so Read and Write restart it after each partial progress.
// Example: TimeoutMs 120 gives slices of 50, 50 and 20 ms, then false; TimeoutMs 0 returns false
// without polling.
bool TcpStream::WaitReady(bool forWrite, const WaitPolicy& wait) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!wait.Continue())
            ThrowInterrupted();
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 start).count();
        if (spent >= static_cast<long long>(wait.TimeoutMs))
            return false;
        pollfd p{F(socket_), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(SliceMs, wait.TimeoutMs - spent)));
        if (n < 0 && errno != EINTR)
            ThrowErrno();
        // poll also counts an error or hang-up as ready, so a failed connect wakes this wait and
        // Connect then reads SO_ERROR.
        if (n > 0)
            return true;
    }
}

void TcpStream::Connect(const std::string& host, uint16_t port, const WaitPolicy& wait) {
    Close();
    if (host.empty())
        ThrowSocketError(errHostNotFound);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The port goes to the resolver as a decimal service string; any resolver failure is reported
    // as host not found.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        ThrowSocketError(errHostNotFound);
    std::vector<const addrinfo*> order;
    for (const addrinfo* a = found; a; a = a->ai_next)
        order.push_back(a);
    // IPv4 addresses move to the front while each family keeps the resolver's order.
    std::stable_sort(order.begin(), order.end(),
                     [](const addrinfo* x, const addrinfo* y) { return x->ai_family == AF_INET && y->ai_family != AF_INET; });
    int lastError = errConnRefused;
    try {
        for (const addrinfo* a : order) {
            const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (s < 0) {
                lastError = WinsockCode(errno);
                continue;
            }
            socket_ = static_cast<uintptr_t>(s);
            MakeNonBlocking(s);
            if (connect(s, a->ai_addr, a->ai_addrlen) == 0)
                break;
            lastError = WinsockCode(errno);
            // A non-blocking connect normally reports EINPROGRESS; the result is read from
            // SO_ERROR once the socket turns writable, and each address gets a full time-out of
            // its own.
            if (errno == EINPROGRESS) {
                if (!WaitReady(true, wait)) {
                    lastError = errTimedOut;
                } else {
                    int error = 0;
                    socklen_t length = sizeof error;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error == 0)
                        break;
                    lastError = WinsockCode(error);
                }
            }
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
    const int on = 1;
    // Turns Nagle's algorithm off, so short command lines are sent without delay.
    setsockopt(F(socket_), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void TcpStream::Listen(const std::string& localAddress) {
    Close();
    // The port stays 0, so bind lets the system pick one; LocalPort reads it afterwards.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, localAddress.c_str(), &a.sin_addr) != 1)
        throw NetError("Active mode needs an IPv4 connection.", 10047);
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        ThrowErrno();
    socket_ = static_cast<uintptr_t>(s);
    MakeNonBlocking(s);
    // A backlog of 1 is enough for the single data connection; the error code is taken before
    // Close could change errno.
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) {
        const int code = WinsockCode(errno);
        Close();
        ThrowSocketError(code);
    }
}

TcpStream TcpStream::Accept(const WaitPolicy& wait) {
    if (!IsOpen())
        ThrowSocketError(10038);
    // A listening socket turns readable when a connection waits to be accepted.
    if (!WaitReady(false, wait))
        ThrowTimedOut("waiting for the server's data connection");
    const int s = accept(F(socket_), nullptr, nullptr);
    if (s < 0)
        ThrowErrno();
    // The accepted socket gets its non-blocking mode here, so its Read and Write also wait through
    // WaitReady.
    MakeNonBlocking(s);
    TcpStream accepted;
    accepted.socket_ = static_cast<uintptr_t>(s);
    return accepted;
}

size_t TcpStream::Read(char* buffer, size_t size, const WaitPolicy& wait) {
    if (!IsOpen())
        ThrowSocketError(10057);
    for (;;) {
        // recv is tried first and a wait starts only when it would block; 0 means the peer closed,
        // and a size of 0 also returns 0 at once.
        const ssize_t n = recv(F(socket_), buffer, size, 0);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            ThrowErrno();
        if (!WaitReady(false, wait))
            ThrowTimedOut("waiting for the server");
    }
}

void TcpStream::Write(const char* data, size_t size, const WaitPolicy& wait) {
    if (!IsOpen())
        ThrowSocketError(10057);
    while (size > 0) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the send fails with EPIPE
        // instead, reported as a reset.
        const ssize_t n = send(F(socket_), data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            ThrowErrno();
        if (!WaitReady(true, wait))
            ThrowTimedOut("sending to the server");
    }
}

void TcpStream::SetBufferSizes(int bytes) {
    if (!IsOpen())
        return;
    setsockopt(F(socket_), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(F(socket_), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void TcpStream::ShutdownSend() {
    if (IsOpen())
        shutdown(F(socket_), SHUT_WR);
}

std::string TcpStream::LocalAddress() const {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    return getsockname(F(socket_), reinterpret_cast<sockaddr*>(&a), &length) == 0 ? AddressText(a) : std::string();
}

std::string TcpStream::PeerAddress() const {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    return getpeername(F(socket_), reinterpret_cast<sockaddr*>(&a), &length) == 0 ? AddressText(a) : std::string();
}

uint16_t TcpStream::LocalPort() const {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    // 0 when the name cannot be read; otherwise the family decides whether the IPv6 or IPv4
    // structure holds the port.
    if (getsockname(F(socket_), reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 0;
    return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(a).sin6_port
                                         : reinterpret_cast<const sockaddr_in&>(a).sin_port);
}

} // namespace zv::inet
