#pragma once
// A TCP connection with blocking calls bounded by a wait policy. The Windows build runs it on
// WinSock 2, the native build on POSIX sockets (for the tests); both report the WinSock
// error codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inetkit/neterror.h"

namespace zv::inet {

class TcpStream {
public:
    TcpStream() = default;
    ~TcpStream() { Close(); }
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Resolves the host (IPv4 first) and connects; NetError on failure.
    void Connect(const std::string& host, uint16_t port, const WaitPolicy& wait);
    // Listens on the given local address and a port the system picks (one connection).
    void Listen(const std::string& localAddress);
    // The next connection to a listening stream.
    TcpStream Accept(const WaitPolicy& wait);

    // Some bytes (at least one), or 0 when the peer closed the connection.
    size_t Read(char* buffer, size_t size, const WaitPolicy& wait);
    void Write(const char* data, size_t size, const WaitPolicy& wait);
    void Write(const std::string& text, const WaitPolicy& wait) { Write(text.data(), text.size(), wait); }
    // Larger socket buffers for a bulk transfer (fewer waits per megabyte).
    void SetBufferSizes(int bytes);
    // Tells the peer that nothing more is sent (the end of an uploaded file).
    void ShutdownSend();
    void Close();
    bool IsOpen() const { return socket_ != Invalid; }

    // Dotted addresses and ports of the two ends.
    std::string LocalAddress() const;
    std::string PeerAddress() const;
    uint16_t LocalPort() const;

private:
    static constexpr uintptr_t Invalid = ~uintptr_t{0};
    // Waits until the socket can be read (or written); false after the policy's time-out.
    bool WaitReady(bool forWrite, const WaitPolicy& wait);
    uintptr_t socket_ = Invalid;
};

} // namespace zv::inet
