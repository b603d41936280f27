/*
 * Holds the text handling for the line-based protocols. LineSplitter collects received bytes and
 * hands out whole lines. ReplyReader is fed lines one at a time until Feed reports a complete
 * three-digit reply, and Reset readies it for the next one. The rest are stateless helpers: FTP's
 * PASV and PORT address texts and name lists, Base64, dot-stuffing, address lists, header values
 * and dates for mail, POP's STAT count, and the "host:port" split. ThrowReply turns a finished
 * reply into a NetError carrying the reply code.
 */
#include "inetkit/protocol.h"

#include <cctype>
#include <cstdio>

#include "inetkit/neterror.h"

namespace zv::inet {

// --- lines ------------------------------------------------------------------------------

void LineSplitter::Append(const char* data, size_t size) {
    // The consumed prefix is erased only once it is at least half the buffer. With 100 bytes held
    // and start_ at 60, the 60 bytes go, so each byte is moved a bounded number of times.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(data, size);
}

bool LineSplitter::Next(std::string& line) {
    const size_t end = buffer_.find('\n', start_);
    if (end == std::string::npos) {
        // The length limit also applies to an unfinished line, so a peer that never sends LF
        // cannot grow the buffer past MaxLine plus one read.
        if (buffer_.size() - start_ > MaxLine)
            throw NetError("The server sent a line that is too long.", errProtocol);
        return false;
    }
    if (end - start_ > MaxLine)
        throw NetError("The server sent a line that is too long.", errProtocol);
    size_t stop = end;
    // A CR just before the LF is dropped, so "250 ok\r\n" and "250 ok\n" give the same line. A
    // lone CR inside the line is kept.
    if (stop > start_ && buffer_[stop - 1] == '\r')
        --stop;
    line.assign(buffer_, start_, stop - start_);
    start_ = end + 1;
    return true;
}

// Hands over the bytes after the last complete line, which may be only part of a line, and empties
// the splitter.
std::string LineSplitter::TakeRest() {
    std::string rest = buffer_.substr(start_);
    buffer_.clear();
    start_ = 0;
    return rest;
}

// --- three-digit replies -------------------------------------------------------------------

namespace {
bool StartsWithCode(std::string_view line) {
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]));
}
// Only valid after StartsWithCode has accepted the line.
int CodeOf(std::string_view line) { return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'); }
} // namespace

void ReplyReader::Reset() {
    code_ = 0;
    multi_ = false;
    started_ = false;
    last_.clear();
    text_.clear();
}

bool ReplyReader::Feed(std::string_view line) {
    if (!started_) {
        // A first line must be a code 100 to 599 followed by nothing, a space or a hyphen. "250-"
        // opens a multi-line reply, while "250 ok" or "250" is complete at once.
        if (!StartsWithCode(line) || line[0] < '1' || line[0] > '5' || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
            throw NetError("The server's answer is not a reply: " + std::string(line.substr(0, 80)), errProtocol);
        started_ = true;
        code_ = CodeOf(line);
        multi_ = line.size() > 3 && line[3] == '-';
        text_.append(line).append("\r\n");
        last_.assign(line);
        return !multi_;
    }
    text_.append(line).append("\r\n");
    last_.assign(line);
    // A multi-line reply ends only at a line with the same code followed by a space or nothing.
    // Lines with other codes, or "250-" again, are kept as text.
    if (StartsWithCode(line) && CodeOf(line) == code_ && (line.size() == 3 || line[3] == ' '))
        return true;
    // The 1 MiB cap counts the collected text, so an endless multi-line reply fails instead of
    // growing without bound.
    if (text_.size() > 1 << 20)
        throw NetError("The server's reply does not end.", errProtocol);
    return false;
}

// --- FTP texts -----------------------------------------------------------------------------

std::optional<HostPort> ParsePasvReply(std::string_view reply) {
    // Find six comma-separated numbers: the first digit after the code starts them.
    size_t at = reply.size() > 3 ? 4 : reply.size();
    for (; at < reply.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(reply[at])))
            continue;
        int numbers[6];
        size_t p = at;
        int count = 0;
        for (; count < 6; ++count) {
            if (p >= reply.size() || !std::isdigit(static_cast<unsigned char>(reply[p])))
                break;
            int n = 0;
            size_t digits = 0;
            while (p < reply.size() && std::isdigit(static_cast<unsigned char>(reply[p])) && digits < 4) {
                n = n * 10 + (reply[p++] - '0');
                ++digits;
            }
            // A value over 255, or a run of more than four digits, ends this attempt.
            if (n > 255 || (p < reply.size() && std::isdigit(static_cast<unsigned char>(reply[p]))))
                break;
            numbers[count] = n;
            if (count < 5) {
                if (p >= reply.size() || reply[p] != ',')
                    break;
                ++p;
            }
        }
        if (count == 6) {
            HostPort hp;
            hp.Host = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) +
                      "." + std::to_string(numbers[3]);
            hp.Port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
            return hp;
        }
        // Skip the rest of this run of digits and try the next one.
        while (at + 1 < reply.size() && std::isdigit(static_cast<unsigned char>(reply[at + 1])))
            ++at;
    }
    return std::nullopt;
}

std::string PortCommand(const std::string& address, uint16_t port) {
    std::string out = "PORT ";
    int parts = 0;
    size_t start = 0;
    // The bound is <= so that a trailing dot yields a final empty part and is refused. "1.2.3.4."
    // therefore fails.
    while (start <= address.size()) {
        const size_t dot = address.find('.', start);
        const std::string part = address.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 3)
            return {};
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return {};
        if (std::stoi(part) > 255)
            return {};
        out += part + ",";
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (parts != 4)
        return {};
    return out + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// One name per line of the listing. LF or CR LF ends a line, and empty lines are dropped.
std::vector<std::string> ParseNameList(std::string_view data) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            names.emplace_back(line);
        start = end + 1;
    }
    return names;
}

std::string TrailCommand(const std::string& command) {
    // Only all-upper or all-lower "PASS" is masked in the trail, and the text after it is hidden
    // whatever it was.
    if (command.size() >= 4 && (command.compare(0, 4, "PASS") == 0 || command.compare(0, 4, "pass") == 0))
        return "PASS ********";
    return command;
}

bool IsSafeArgument(std::string_view text) {
    // The explicit length 3 puts the NUL in the set. Built from the literal alone, the view would
    // stop at the NUL and hold only CR and LF.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// --- mail texts -----------------------------------------------------------------------------

std::string Base64Encode(std::string_view bytes, size_t lineLength) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The line length is rounded down to a multiple of 4 with a minimum of 4, so 78 becomes 76 and
    // 0 becomes 4. Lines never split a group of four digits.
    if (lineLength < 4)
        lineLength = 4;
    lineLength -= lineLength % 4;
    std::string out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 * 2 + 8);
    size_t column = 0;
    auto put = [&](char c) {
        out += c;
        if (++column == lineLength) {
            out += "\r\n";
            column = 0;
        }
    };
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        put(digits[v >> 18]);
        put(digits[(v >> 12) & 63]);
        put(digits[(v >> 6) & 63]);
        put(digits[v & 63]);
    }
    // One trailing byte gives two digits and "==", two give three digits and "=". For example "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        put(digits[v >> 18]);
        put(digits[(v >> 12) & 63]);
        put(i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=');
        put('=');
    }
    // A partly filled last line still gets CR LF. Empty input gives an empty text.
    if (column > 0)
        out += "\r\n";
    return out;
}

std::string DotStuff(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // CR, LF and CR LF each become one CR LF. "\r\r\n" therefore gives two line ends.
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lineStart = true;
            continue;
        }
        // A line starting with '.' gets a second one, so no line of the text can read as the lone
        // "." that ends DATA. "a\n.b" becomes "a\r\n..b\r\n".
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    if (!lineStart)
        out += "\r\n";
    return out;
}

std::vector<std::string> MailAddresses(std::string_view list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The bound is <= so the item after the last separator is also read. Empty items, as in
    // "a@x,", are dropped.
    while (start <= list.size()) {
        size_t end = list.find_first_of(",;", start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view item = list.substr(start, end - start);
        const size_t open = item.find('<');
        // Only the text inside angle brackets is kept when there are any. "Ann <a@x>; b@y" gives
        // "a@x" and "b@y".
        if (open != std::string_view::npos) {
            const size_t close = item.find('>', open);
            item = item.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        }
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
            item.remove_prefix(1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.remove_suffix(1);
        if (!item.empty())
            out.emplace_back(item);
        start = end + 1;
    }
    return out;
}

std::string CleanHeaderValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::string MailDate(std::time_t utc) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Days since the epoch to a civil date (proleptic Gregorian), without the C library's
    // shared buffers.
    long long t = static_cast<long long>(utc);
    // Division rounds toward zero, so a negative time has its negative remainder moved into the
    // day. -1 becomes day -1 at 86399 seconds.
    long long days_ = t / 86400;
    long long secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days_;
    }
    // Day 0 gives (0+11)%7 = 4, Thursday. Day -1 gives 3, Wednesday. The +11 keeps negative
    // remainders in range.
    const int weekday = static_cast<int>(((days_ % 7) + 11) % 7); // 1970-01-01 was a Thursday
    // The shift counts days from 1 March of year 0. Years run March to February here, so a leap
    // day falls at the end of its year. 146097 is the day count of a 400-year Gregorian cycle.
    long long z = days_ + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    // Tracing 0: z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving day 1 of month 1
    // in year 1969, which becomes 1970 here. The result is "Thu, 01 Jan 1970 00:00:00 +0000".
    if (m <= 2)
        ++y;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02lld %s %04lld %02lld:%02lld:%02lld +0000", days[weekday], d,
                  months[m - 1], y, secs / 3600, (secs / 60) % 60, secs % 60);
    return text;
}

std::optional<uint32_t> ParsePopStat(std::string_view line) {
    // "+OK 3 1200" gives 3, and extra spaces before the number are allowed. "+OK" alone, or a
    // count over 32 bits, gives no value.
    if (line.substr(0, 4) != "+OK ")
        return std::nullopt;
    size_t p = 4;
    while (p < line.size() && line[p] == ' ')
        ++p;
    if (p >= line.size() || !std::isdigit(static_cast<unsigned char>(line[p])))
        return std::nullopt;
    uint64_t n = 0;
    while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) {
        n = n * 10 + static_cast<uint64_t>(line[p++] - '0');
        if (n > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

} // namespace zv::inet

namespace zv::inet {
std::optional<HostPort> SplitHostPort(std::string_view text, uint16_t defaultPort) {
    HostPort hp;
    hp.Port = defaultPort;
    std::string_view host = text;
    std::string_view port;
    // A bracketed host may carry colons: "[::1]:8080" gives host ::1 and port 8080. Anything other
    // than ":" after "]" is refused.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return std::nullopt;
            port = text.substr(close + 2);
        }
    } else if (const size_t colon = text.find(':');
               colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Any text ending in ':' is refused. So is a port that is empty, not all digits, longer than
    // five digits, 0 or over 65535.
    if (!port.empty() || (text.size() && text.back() == ':')) {
        if (port.empty() || port.size() > 5)
            return std::nullopt;
        unsigned n = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n == 0 || n > 65535)
            return std::nullopt;
        hp.Port = static_cast<uint16_t>(n);
    }
    hp.Host.assign(host);
    return hp;
}

// The NetError carries the reply's three-digit code, which SmtpClient::Send tells apart from
// socket codes by its range 100 to 599.
[[noreturn]] void ThrowReply(const ReplyReader& reply) { throw NetError(reply.LastLine(), reply.Code()); }

} // namespace zv::inet
