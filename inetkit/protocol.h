#pragma once
// The protocol texts of the kit, apart from any socket so that they are tested and fuzzed on
// their own: lines, three-digit replies (FTP and SMTP), passive-mode and port texts, name
// listings, the masked trail of commands, base64, dot-stuffing, mail headers and POP answers.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::inet {

// Cuts a byte stream into lines ended by LF (a CR before the LF is dropped). A line longer
// than MaxLine fails with errProtocol: a server that never ends its line is not followed.
class LineSplitter {
public:
    static constexpr size_t MaxLine = 16384;
    void Append(const char* data, size_t size);
    // The next whole line; false when none is complete yet.
    bool Next(std::string& line);
    // What is left after the last complete line (a last line without its LF).
    std::string TakeRest();

private:
    std::string buffer_;
    size_t start_ = 0;
};

// A reply of three-digit code lines: "ddd text", or "ddd-" first, then any lines, then the
// line that begins with the same code and a blank (or is the code alone).
class ReplyReader {
public:
    // Takes one line; true once the reply is complete. errProtocol for a first line that
    // is not a reply.
    bool Feed(std::string_view line);
    int Code() const { return code_; }
    // The last line (for a one-line reply the whole reply), as the server sent it.
    const std::string& LastLine() const { return last_; }
    // Every line of the reply, each ended by CR LF.
    const std::string& Text() const { return text_; }
    void Reset();

private:
    int code_ = 0;
    bool multi_ = false;
    bool started_ = false;
    std::string last_;
    std::string text_;
};
// Fails with the reply's last line and its code (a NetError).
[[noreturn]] void ThrowReply(const ReplyReader& reply);

struct HostPort {
    std::string Host;
    uint16_t Port = 0;
};
// The address of a 227 reply: the six numbers "h1,h2,h3,h4,p1,p2" wherever they stand.
std::optional<HostPort> ParsePasvReply(std::string_view reply);
// "PORT h1,h2,h3,h4,p1,p2" for an IPv4 address; empty when the address is not one.
std::string PortCommand(const std::string& address, uint16_t port);
// The names of a bare-name listing (NLST): one per line, blanks at the ends of a line kept,
// empty lines dropped.
std::vector<std::string> ParseNameList(std::string_view data);
// A command as the protocol trail shows it: the password of PASS masked.
std::string TrailCommand(const std::string& command);
// A command argument may not hold CR, LF or NUL (it would start a command of its own).
bool IsSafeArgument(std::string_view text);

// Base64 of the bytes in lines of at most lineLength characters, each ended by CR LF.
std::string Base64Encode(std::string_view bytes, size_t lineLength = 76);
// The body of a mail as sent inside DATA: every line ended by CR LF (bare CR or LF become CR
// LF) and a dot doubled at the start of a line. An empty text stays empty.
std::string DotStuff(std::string_view text);
// The mail addresses of a recipient list: items separated by "," or ";", each taken from
// between "<" and ">" when it has them, blanks trimmed, empty items dropped.
std::vector<std::string> MailAddresses(std::string_view list);
// A header value without CR and LF (so that it cannot add header lines of its own).
std::string CleanHeaderValue(std::string_view value);
// The Date header's value of RFC 5322 for a UTC time: "Sat, 12 Dec 2026 18:05:09 +0000".
std::string MailDate(std::time_t utc);
// The message count of a POP STAT answer "+OK count size"; empty when it is not one.
std::optional<uint32_t> ParsePopStat(std::string_view line);

} // namespace zv::inet

namespace zv::inet {
// "host", "host:port" or "[v6]:port" into the host and the port (defaultPort when none is
// given); empty when the port is not a number from 1 to 65535.
std::optional<HostPort> SplitHostPort(std::string_view text, uint16_t defaultPort);
} // namespace zv::inet
