#pragma once
// Mail clients: SMTP sends one mail per Send on a connection it opens when needed (EHLO, or
// HELO where EHLO is refused; the body dot-stuffed; a Date header of its own), POP logs on and
// counts the waiting messages. The server is "host" or "host:port" (ports 25 and 110 by
// default). Blocking calls bounded by the wait policy; failures are NetError.
#include <cstdint>
#include <string>

#include "inetkit/channel.h"

namespace zv::inet {

class SmtpClient {
public:
    SmtpClient() = default;
    ~SmtpClient() = default;
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    std::string MailServer;
    std::string From;
    std::string To;
    std::string Cc;
    std::string Subject;
    // Header lines of the caller's own, each ended by CR LF, after the kit's headers.
    std::string OtherHeaders;
    std::string MessageText;
    // A file whose text is sent after the message text (an encoded attachment).
    std::string AttachedFile;
    WaitPolicy Wait;
    TrailFunction OnPITrail;

    // Clears every field from From to AttachedFile.
    void ResetHeaders();
    void Send();
    // QUIT and close; nothing happens without a connection.
    void Disconnect();
    // The mail as Send sends it inside DATA, before dot-stuffing and without the attached file.
    std::string ComposeHeaders(std::time_t now) const;

private:
    void Connect();
    CommandChannel channel_{Wait, OnPITrail};
};

class PopClient {
public:
    PopClient() = default;
    ~PopClient() = default;
    PopClient(const PopClient&) = delete;
    PopClient& operator=(const PopClient&) = delete;

    std::string MailServer;
    std::string User;
    std::string Password;
    WaitPolicy Wait;
    TrailFunction OnPITrail;

    // Logs on and reads the number of waiting messages into MessageCount.
    void Connect();
    void Disconnect();
    uint32_t MessageCount = 0;

private:
    std::string Expect(const std::string& command);
    CommandChannel channel_{Wait, OnPITrail};
};

} // namespace zv::inet
