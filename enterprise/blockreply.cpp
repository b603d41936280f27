#include "enterprise/blockreply.h"

#include <cstring>

namespace zv {

std::string BlockReplyText(const TStrings& lines, std::size_t capacity, bool* cut) {
    std::string text;
    bool left = false;
    for (const std::string& line : lines) {
        // A NUL inside a line would end the text early for the reader: the line stops there.
        const std::string_view kept(line.data(), strnlen(line.data(), line.size()));
        if (capacity == 0 || text.size() + kept.size() + 2 > capacity - 1) {
            left = true;
            break;
        }
        text.append(kept);
        text.append("\r\n");
    }
    if (cut)
        *cut = left;
    text.push_back('\0');
    return text;
}

TStrings BlockLines(const char* block, std::size_t size) {
    if (!block)
        return {};
    return SplitLines(std::string_view(block, strnlen(block, size)));
}

} // namespace zv
