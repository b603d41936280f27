#pragma once
// The self-update's transfers on our internet kit: "update.inf" by HTTP GET and the installer
// by anonymous FTP, each wait bounded by the policy; and the SHA-256 of a file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "inetkit/neterror.h"

namespace zv::ent {

// Largest "update.inf" accepted.
inline constexpr size_t MaxUpdateInfBytes = 64 * 1024;

// What HttpGet throws for a body over its limit: the server answered, with too much.
class ReplyTooLong : public inet::NetError {
public:
    explicit ReplyTooLong(const std::string& text) : inet::NetError(text, 0) {}
};

// The body of a 200 reply; NetError for a bad URL, a transfer error or another status, and
// ReplyTooLong for a body over maxBytes.
std::string HttpGet(const std::string& url, const inet::WaitPolicy& wait, size_t maxBytes = MaxUpdateInfBytes);

struct FtpDownloadEvents {
    std::function<void(const std::string& line)> Trail;
    std::function<void(uint64_t bytes)> Transfer;
};
// Anonymous log-on, binary download of remotePath into localFile, log-off. "host" or "host:port".
void FtpDownload(const std::string& server, const std::string& remotePath, const std::string& localFile,
                 const inet::WaitPolicy& wait, const FtpDownloadEvents& events);

// nullopt when the file cannot be read.
std::optional<std::string> FileSha256(const std::string& path);

// Appends the line and a line feed to the trail file unless its path is empty or "0".
void AppendTrailLine(const std::string& trailPath, const std::string& line);

} // namespace zv::ent
