/*
 * Fetches a small HTTP body, downloads a file by anonymous FTP, hashes a file with SHA-256 and
 * appends lines to a trail file. Every failure of the transfers reaches the caller as an
 * exception: inet::NetError, or ReplyTooLong for an oversized HTTP reply.
 */
#include "enterprise/selfupdatenet.h"

#include <charconv>
#include <fstream>

#include "enterprise/selfupdate.h"
#include "inetkit/ftpclient.h"
#include "inetkit/tcpstream.h"

namespace zv::ent {

namespace {
// The code 0 means no socket error; callers catch it like any other transfer failure.
[[noreturn]] void Refuse(const std::string& text) {
    throw inet::NetError(text, 0);
}
} // namespace

std::string HttpGet(const std::string& url, const inet::WaitPolicy& wait, size_t maxBytes) {
    const std::optional<HttpUrl> parts = ParseHttpUrl(url);
    if (!parts)
        Refuse("Invalid URL: " + url);
    inet::TcpStream stream;
    stream.Connect(parts->Host, parts->Port, wait);
    // HTTP/1.0 with Connection: close means the reply ends when the server closes, so the loop
    // reads until Read returns 0.
    stream.Write("GET " + parts->Path + " HTTP/1.0\r\nHost: " + parts->Host + "\r\nConnection: close\r\n\r\n", wait);
    std::string reply;
    char buffer[4096];
    // The check runs as data arrive, so an endless reply stops early: with the default 64 KiB
    // limit, 80 KiB of reply is accepted.
    const size_t limit = maxBytes + 16 * 1024; // room for the headers
    for (;;) {
        const size_t n = stream.Read(buffer, sizeof buffer, wait);
        if (n == 0)
            break;
        reply.append(buffer, n);
        if (reply.size() > limit)
            throw ReplyTooLong("The reply from " + parts->Host + " is too long.");
    }
    const size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos || reply.compare(0, 5, "HTTP/") != 0)
        Refuse("No HTTP reply from " + parts->Host);
    // The first space ends the version (e.g. "HTTP/1.1 200 OK"), and it must lie within the
    // headers.
    const size_t sp = reply.find(' ');
    int status = 0;
    if (sp == std::string::npos || sp > headEnd)
        Refuse("No HTTP reply from " + parts->Host);
    // When no digits follow, status stays 0 and the reply is refused as not 200.
    std::from_chars(reply.data() + sp + 1, reply.data() + headEnd, status);
    if (status != 200) {
        const size_t eol = reply.find("\r\n");
        // The status line's text after the version, such as "404 Not Found", becomes the error
        // text.
        Refuse(reply.substr(sp + 1, eol - sp - 1));
    }
    std::string body = reply.substr(headEnd + 4);
    if (body.size() > maxBytes)
        throw ReplyTooLong("The reply from " + parts->Host + " is too long.");
    return body;
}

void FtpDownload(const std::string& server, const std::string& remotePath, const std::string& localFile,
                 const inet::WaitPolicy& wait, const FtpDownloadEvents& events) {
    inet::FtpClient ftp;
    ftp.Wait = wait;
    ftp.User = "anonymous";
    ftp.Password = AnonymousFtpPassword;
    ftp.RemoteHost = server;
    // The last colon splits off the port: "host:2121" gives host and 2121. The port must be all
    // digits and within 1 to 65535.
    const size_t colon = server.rfind(':');
    if (colon != std::string::npos) {
        int port = 0;
        const auto [p, ec] = std::from_chars(server.data() + colon + 1, server.data() + server.size(), port);
        if (ec != std::errc() || p != server.data() + server.size() || port <= 0 || port > 65535)
            Refuse("Invalid FTP server: " + server);
        ftp.RemoteHost = server.substr(0, colon);
        ftp.RemotePort = static_cast<uint16_t>(port);
    }
    ftp.Mode = inet::TransferMode::Binary;
    if (events.Trail)
        ftp.OnPITrail = [&events](int, const std::string& line) { events.Trail(line); };
    if (events.Transfer)
        ftp.OnTransferProgress = events.Transfer;
    ftp.Logon();
    ftp.Download(remotePath, localFile);
    ftp.Logoff();
}

std::optional<std::string> FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    Sha256 sha;
    char buffer[64 * 1024];
    // A short final read ends the loop, but gcount still holds its bytes, so they are hashed; only
    // bad() marks a real read error.
    while (in) {
        in.read(buffer, sizeof buffer);
        sha.Add(buffer, static_cast<size_t>(in.gcount()));
    }
    if (in.bad())
        return std::nullopt;
    return sha.HexDigest();
}

void AppendTrailLine(const std::string& trailPath, const std::string& line) {
    if (trailPath.empty() || trailPath == "0")
        return;
    std::ofstream out(trailPath, std::ios::app | std::ios::binary);
    out << line << '\n';
}

} // namespace zv::ent
