/*
 * Writes and reads the registry text of a receive file's owner, and tells the receiver's temporary
 * file names from all others; the Win32 side uses both to decide which remembered files it may
 * remove.
 */
#include "enterprise/receiveleftovers.h"

#include <cctype>
#include <charconv>

namespace zv {

std::string FormatReceiveOwner(const ReceiveOwner& owner) {
    return std::to_string(owner.ProcessId) + " " + std::to_string(owner.Started);
}

// Splits at the first space, and both halves must be whole unsigned decimals: "1234 5678" parses,
// while "1234 56 78", " 1234 5678" and "+1 2" give nullopt.
std::optional<ReceiveOwner> ParseReceiveOwner(std::string_view text) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    ReceiveOwner owner;
    const std::string_view id = text.substr(0, space), started = text.substr(space + 1);
    const auto a = std::from_chars(id.data(), id.data() + id.size(), owner.ProcessId);
    const auto b = std::from_chars(started.data(), started.data() + started.size(), owner.Started);
    if (id.empty() || started.empty() || a.ec != std::errc() || a.ptr != id.data() + id.size() || b.ec != std::errc() ||
        b.ptr != started.data() + started.size())
        return std::nullopt;
    return owner;
}

bool IsReceiveFileName(std::string_view fileName) {
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    // The length is 3 for "zvt", 1 to 4 digits and 4 for ".tmp", so "ZVT1A.TMP" (9 characters)
    // passes.
    if (fileName.size() < 8 || fileName.size() > 11)
        return false;
    const std::string name = lower(fileName);
    if (name.compare(0, 3, "zvt") != 0 || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    // Each character between the prefix and the suffix must be a hexadecimal digit.
    for (size_t i = 3; i + 4 < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

} // namespace zv
