/*
 * Drives the SMTP and POP sessions over a CommandChannel that stays open between calls until
 * Disconnect or a failure closes it. SmtpClient::Send parses the address lists and reads the
 * attached file before any network traffic, opens the session through Connect when none is open,
 * then runs MAIL, RCPT for each recipient and DATA, and streams the dot-stuffed mail. After a
 * failed step it either resets the transaction with RSET or drops the connection.
 * PopClient::Connect logs on with USER and PASS and reads the message count from STAT, closing the
 * channel on any failure.
 */
#include "inetkit/mailclient.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace zv::inet {
namespace {

// "host:2525" gives port 2525, a bare "host" gives defaultPort. Text that SplitHostPort rejects,
// or that leaves an empty host, fails as an unknown host before any connection is tried.
HostPort ServerAddress(const std::string& server, uint16_t defaultPort) {
    const auto where = SplitHostPort(server, defaultPort);
    if (!where || where->Host.empty())
        throw NetError("The mail server '" + server + "' is not a host name or address.", errHostNotFound);
    return *where;
}

// Header lines of the caller: CR LF line ends, empty lines dropped (they would end the
// header block).
std::string NormalisedHeaderLines(const std::string& text) {
    // CR and LF each end a line. So "A\r\n\r\nB" yields "A" at the CR, an empty piece at the LF,
    // another at the second CR, nothing at the second LF, then "B", giving "A\r\nB\r\n".
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.append(text, start, end - start).append("\r\n");
        start = end + 1;
    }
    return out;
}

} // namespace

void SmtpClient::ResetHeaders() {
    From.clear();
    To.clear();
    Cc.clear();
    Subject.clear();
    OtherHeaders.clear();
    MessageText.clear();
    AttachedFile.clear();
}

void SmtpClient::Connect() {
    const HostPort where = ServerAddress(MailServer, 25);
    channel_.Open(where.Host, where.Port);
    const ReplyReader& greeting = channel_.ReadReply();
    if (greeting.Code() / 100 != 2)
        ThrowReply(greeting);
    const std::string me = "[" + channel_.Stream().LocalAddress() + "]";
    const ReplyReader& ehlo = channel_.Command("EHLO " + me);
    if (ehlo.Code() / 100 == 2)
        return;
    if (ehlo.Code() / 100 != 5)
        ThrowReply(ehlo);
    const ReplyReader& helo = channel_.Command("HELO " + me);
    if (helo.Code() / 100 != 2)
        ThrowReply(helo);
}

// CR and LF are stripped from each value, so no value can start a header line of its own. The
// final empty line separates the headers from the message text.
std::string SmtpClient::ComposeHeaders(std::time_t now) const {
    std::string h;
    h += "From: " + CleanHeaderValue(From) + "\r\n";
    h += "To: " + CleanHeaderValue(To) + "\r\n";
    if (!Cc.empty())
        h += "Cc: " + CleanHeaderValue(Cc) + "\r\n";
    h += "Subject: " + CleanHeaderValue(Subject) + "\r\n";
    h += "Date: " + MailDate(now) + "\r\n";
    h += NormalisedHeaderLines(OtherHeaders);
    h += "\r\n";
    return h;
}

void SmtpClient::Send() {
    // All address lists are parsed before connecting. An empty From list is sent as MAIL FROM:<>.
    const auto senders = MailAddresses(From);
    auto recipients = MailAddresses(To);
    for (auto& cc : MailAddresses(Cc))
        recipients.push_back(cc);
    if (recipients.empty())
        throw NetError("The mail has no recipient.", errBadArgument);
    std::string attached;
    // The whole file is read before the session is touched, so a file that cannot be opened fails
    // without any SMTP command being sent.
    if (!AttachedFile.empty()) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(AttachedFile.c_str(), "rb"), &std::fclose);
        if (!in)
            throw NetError("Cannot open the attached file " + AttachedFile + ".", errLocalFile);
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
            attached.append(buffer, n);
    }
    try {
        if (!channel_.IsOpen())
            Connect();
        const ReplyReader& mail = channel_.Command("MAIL FROM:<" + (senders.empty() ? "" : senders.front()) + ">");
        if (mail.Code() / 100 != 2)
            ThrowReply(mail);
        for (const auto& r : recipients) {
            const ReplyReader& rcpt = channel_.Command("RCPT TO:<" + r + ">");
            if (rcpt.Code() / 100 != 2)
                ThrowReply(rcpt);
        }
        const ReplyReader& data = channel_.Command("DATA");
        if (data.Code() != 354)
            ThrowReply(data);
        channel_.Trail(trailInfo, "(message text)");
        // DotStuff always ends non-empty text with CR LF. That puts the attached text on a line of
        // its own and lets ".\r\n" end DATA.
        std::string body = DotStuff(ComposeHeaders(std::time(nullptr)) + MessageText);
        if (!attached.empty())
            body += DotStuff(attached);
        body += ".\r\n";
        // The body goes straight onto the stream. The server's verdict on the mail is the one
        // reply read after it.
        channel_.Stream().Write(body, Wait);
        const ReplyReader& done = channel_.ReadReply();
        if (done.Code() / 100 != 2)
            ThrowReply(done);
    } catch (const NetError& e) {
        // A refused mail leaves the session usable; anything else does not.
        if (e.Code < 100 || e.Code >= 600)
            channel_.Close();
        else
            try {
                // Codes 100 to 599 are server reply codes that ThrowReply passes on. The session
                // is still in step with the server, so RSET only drops the half-sent mail. Socket
                // and kit codes such as 10054 or 20001 leave it in an unknown state and it is
                // closed.
                channel_.Command("RSET");
            } catch (const NetError&) {
                channel_.Close();
            }
        throw;
    }
}

// A failing QUIT is ignored, and the channel is closed either way.
void SmtpClient::Disconnect() {
    if (!channel_.IsOpen())
        return;
    try {
        channel_.Command("QUIT");
    } catch (const NetError&) {
        // Closing is all that is left to do.
    }
    channel_.Close();
}

// An empty command only reads a line, which is how the greeting is taken. Otherwise the command is
// sent before its answer is read. Any answer not starting "+OK" throws with the server's own line
// as the text.
std::string PopClient::Expect(const std::string& command) {
    const std::string answer = command.empty() ? channel_.ReadLine() : (channel_.SendLine(command), channel_.ReadLine());
    if (answer.rfind("+OK", 0) != 0)
        throw NetError(answer.empty() ? "The POP server refused." : answer, errProtocol);
    return answer;
}

void PopClient::Connect() {
    // Reset first, so that a failed logon leaves 0 rather than the previous count.
    MessageCount = 0;
    const HostPort where = ServerAddress(MailServer, 110);
    try {
        channel_.Open(where.Host, where.Port);
        Expect("");
        Expect("USER " + User);
        Expect("PASS " + Password);
        // "+OK 3 1200" gives 3.
        const auto count = ParsePopStat(Expect("STAT"));
        if (!count)
            throw NetError("The POP server's STAT answer has no message count.", errProtocol);
        MessageCount = *count;
    } catch (...) {
        // Any failure closes the channel, so a half-logged-on session is never reused by the next
        // call.
        channel_.Close();
        throw;
    }
}

void PopClient::Disconnect() {
    if (!channel_.IsOpen())
        return;
    try {
        channel_.SendLine("QUIT");
        // The answer to QUIT is read only to let the server finish. Its text and any failure are
        // ignored.
        channel_.ReadLine();
    } catch (const NetError&) {
    }
    channel_.Close();
}

} // namespace zv::inet
