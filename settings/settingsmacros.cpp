#include "settings/settingsmacros.h"

#include "base/textconv.h"

namespace zv {

namespace {
// `count` characters from the 1-based position `from`; what does not exist is left out.
std::string Part(const std::string& text, size_t from, long long count) {
    if (count <= 0 || from == 0 || from > text.size())
        return {};
    return text.substr(from - 1, static_cast<size_t>(count));
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The name of an edit or print macro: from the 1-based position on, one character short of the
// end (the closing character of the name's own brackets); nothing when no name is left.
std::optional<std::string> NameFrom(const std::string& text, size_t from) {
    std::string name = Part(text, from, static_cast<long long>(text.size()) - static_cast<long long>(from));
    if (name.empty())
        return std::nullopt;
    return name;
}
} // namespace

SettingsMacro ParseSettingsMacro(const std::string& firstLine) {
    SettingsMacro macro;
    std::string text = firstLine;
    if (!text.empty() && text[0] == '[') {
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        const std::string upper = UpperCase(text);
        if (StartsWith(upper, "[EDIT]"))
            macro.EditFile = NameFrom(text, 11);
        if (StartsWith(upper, "[PRINT]"))
            macro.PrintFile = NameFrom(text, 12);
    }
    if (StartsWith(text, "TASKSTART: ") && text.size() > 11)
        macro.TaskStarted = text.substr(11);
    if (StartsWith(text, "MESSAGE: ") && text.size() > 9)
        macro.Message = text.substr(9);
    if (StartsWith(text, "SHUTDOWN"))
        macro.Shutdown = true;
    return macro;
}

} // namespace zv
