#pragma once
// What every call of the internet kit shares: its one exception (a text and a code) and the
// wait policy that bounds every blocking call.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace zv::inet {

// Codes: the WinSock error numbers on every platform, protocol reply codes (FTP and SMTP
// three-digit replies), and a few of the kit's own below.
enum : int {
    errInterrupted = 10004,    // the caller asked the wait to end
    errConnReset = 10054,
    errTimedOut = 10060,
    errConnRefused = 10061,
    errHostNotFound = 11001,
    errProtocol = 20001,       // the server answered something that is not the protocol
    errNotConnected = 20002,   // no connection, or one that a failed transfer closed
    errLocalFile = 20003,      // a local file could not be read or written
    errBadArgument = 20004,    // a name or value the kit refuses to send
    errNotAvailable = 20005,   // not offered on this platform
};

class NetError : public std::runtime_error {
public:
    NetError(const std::string& text, int code) : std::runtime_error(text), Code(code) {}
    int Code;
};

// The text of a socket error code.
std::string SocketErrorText(int code);

// Every blocking call of the kit waits in short slices: after each one it asks KeepGoing
// (which may also serve the calling thread's messages) and gives up with errInterrupted
// when it answers false; a wait during which nothing arrives for TimeoutMs fails with
// errTimedOut.
struct WaitPolicy {
    uint32_t TimeoutMs = 60000;
    std::function<bool()> KeepGoing;
    bool Continue() const { return !KeepGoing || KeepGoing(); }
};

// The time-outs and the end-of-run check fail with these.
[[noreturn]] void ThrowTimedOut(const std::string& what);
[[noreturn]] void ThrowInterrupted();

} // namespace zv::inet
