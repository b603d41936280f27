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
} // namespace

SettingsMacro ParseSettingsMacro(const std::string& firstLine) {
    SettingsMacro macro;
    std::string text = firstLine;
    if (!text.empty() && text[0] == '[') {
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        const std::string upper = UpperCase(text);
        const auto length = static_cast<long long>(text.size());
        if (upper.rfind("[EDIT]", 0) == 0)
            macro.EditFile = Part(text, 11, length - 11);
        if (upper.rfind("[PRINT]", 0) == 0)
            macro.PrintFile = Part(text, 12, length - 12);
    }
    if (text.find("TASKSTART: ") != std::string::npos)
        macro.TaskStarted = Part(text, 12, static_cast<long long>(text.size()));
    if (text.find("MESSAGE: ") != std::string::npos)
        macro.Message = Part(text, 10, static_cast<long long>(text.size()));
    if (text.find("SHUTDOWN") != std::string::npos)
        macro.Shutdown = true;
    return macro;
}

} // namespace zv
