#pragma once
// The step lines that the ZVAction object's methods build, and the text that hands one line
// to the task service.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::tindrel {

// One argument as the caller passed it: whether it is a text, and its text after the
// platform's conversion (empty when it cannot be converted).
struct ActionArg {
    bool IsString = false;
    std::optional<std::string> Text;

    static ActionArg FromText(std::string text) { return {true, std::move(text)}; }
    static ActionArg Converted(std::string text) { return {false, std::move(text)}; }
};

// The names of the 37 methods in their vtable order.
const std::vector<std::string_view>& ActionMethodNames();
// The number of arguments the named method takes; empty for an unknown name.
std::optional<size_t> ActionArgCount(std::string_view method);

// Builds the step line of the named method; throws TindrelError for a raw argument that is
// not a text, an argument that cannot be converted, or a wrong argument count.
std::string BuildActionLine(std::string_view method, const std::vector<ActionArg>& args);

// "PLAYSTEPS: " + line + CR, the text of the message to the task service; empty when it
// does not fit in a global atom (255 characters).
std::optional<std::string> PlayStepsText(std::string_view line);

constexpr size_t MaxAtomText = 255;

} // namespace zv::tindrel
