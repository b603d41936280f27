/*
 * Carries a line protocol's command connection: each line sent is checked, trailed and ended with
 * CR LF, and each line read is cut from the stream's bytes. Replies are gathered line by line, and
 * Command pairs one send with its reply.
 */
#include "inetkit/channel.h"

namespace zv::inet {

void CommandChannel::Open(const std::string& host, uint16_t port) {
    Close();
    stream_.Connect(host, port, wait_);
}

void CommandChannel::Close() {
    stream_.Close();
    // A fresh splitter drops bytes left from the old connection, so they never surface as lines of
    // the next.
    lines_ = LineSplitter();
}

void CommandChannel::SendLine(const std::string& line) {
    if (!IsSafeArgument(line))
        throw NetError("A name or value holds a line break and cannot be sent.", errBadArgument);
    if (!IsOpen())
        throw NetError("Not connected.", errNotConnected);
    Trail(trailClient, TrailCommand(line));
    stream_.Write(line + "\r\n", wait_);
}

std::string CommandChannel::ReadLine() {
    if (!IsOpen())
        throw NetError("Not connected.", errNotConnected);
    std::string line;
    char buffer[4096];
    while (!lines_.Next(line)) {
        const size_t n = stream_.Read(buffer, sizeof buffer, wait_);
        // A zero-byte read means the server closed; closing here makes IsOpen false afterwards.
        if (n == 0) {
            Close();
            throw NetError("The server closed the connection.", errConnReset);
        }
        lines_.Append(buffer, n);
    }
    Trail(trailServer, line);
    return line;
}

const ReplyReader& CommandChannel::ReadReply() {
    reply_.Reset();
    // Feed returns true only at a reply's last line, so a multi-line reply takes several reads.
    while (!reply_.Feed(ReadLine())) {
    }
    return reply_;
}

const ReplyReader& CommandChannel::Command(const std::string& line) {
    SendLine(line);
    return ReadReply();
}

} // namespace zv::inet
