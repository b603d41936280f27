#pragma once
// The command connection of a line protocol: one line out, lines back, every line shown to
// the protocol trail (a password masked) and every wait bounded by the client's policy.
#include <functional>
#include <string>

#include "inetkit/protocol.h"
#include "inetkit/tcpstream.h"

namespace zv::inet {

// Trail directions.
enum : int { trailClient = 0, trailServer = 1, trailInfo = 2 };
using TrailFunction = std::function<void(int direction, const std::string& message)>;

class CommandChannel {
public:
    CommandChannel(const WaitPolicy& wait, const TrailFunction& trail) : wait_(wait), trail_(trail) {}
    void Open(const std::string& host, uint16_t port);
    void Close();
    bool IsOpen() const { return stream_.IsOpen(); }
    // Sends the line and CR LF; errBadArgument for a line holding CR, LF or NUL.
    void SendLine(const std::string& line);
    // The next line; errConnReset when the server closed the connection.
    std::string ReadLine();
    // The next three-digit reply.
    const ReplyReader& ReadReply();
    // Sends the command and reads its reply.
    const ReplyReader& Command(const std::string& line);
    TcpStream& Stream() { return stream_; }
    void Trail(int direction, const std::string& message) {
        if (trail_)
            trail_(direction, message);
    }

private:
    const WaitPolicy& wait_;
    const TrailFunction& trail_;
    TcpStream stream_;
    LineSplitter lines_;
    ReplyReader reply_;
};

} // namespace zv::inet
