/*
 * Splits step parameter text in two ways. SplitStepParameters returns views into the caller's
 * text, which must outlive them. CutNextParam copies each parameter out and shortens the caller's
 * string.
 */
#include "taskmodel/stepparams.h"

namespace zv {

size_t StepParametersStart(std::string_view line) {
    size_t pos = line.find(": ");
    return pos == std::string_view::npos ? pos : pos + 2;
}

std::vector<StepParameter> SplitStepParameters(std::string_view params) {
    std::vector<StepParameter> out;
    size_t pos = 0;
    // Empty text has no parameters, but a trailing comma yields a final empty one: a, gives a and
    // an empty parameter.
    if (params.empty())
        return out;
    for (;;) {
        StepParameter p;
        size_t end;
        if (pos < params.size() && params[pos] == '"') {
            size_t close = params.find('"', pos + 1);
            // An unclosed quote runs to the end of the text.
            if (close == std::string_view::npos)
                close = params.size();
            p.Quoted = true;
            p.Text = params.substr(pos + 1, close - pos - 1);
            end = close < params.size() ? close + 1 : close;
            // Anything between the closing quote and the comma belongs to the raw text.
            size_t comma = params.find(',', end);
            // Example: "x, y" z,b gives Text x, y and Raw "x, y" z for the first parameter, then
            // b.
            end = comma == std::string_view::npos ? params.size() : comma;
        } else {
            size_t comma = params.find(',', pos);
            end = comma == std::string_view::npos ? params.size() : comma;
            p.Text = params.substr(pos, end - pos);
        }
        p.Raw = params.substr(pos, end - pos);
        out.push_back(p);
        if (end >= params.size())
            break;
        // Skips the comma; when it was the last character, the next pass yields the empty trailing
        // parameter.
        pos = end + 1;
    }
    return out;
}

std::string CutNextParam(std::string& rest) {
    if (rest.empty() || rest == "0")
        return "0";
    std::string value;
    if (rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        if (close == std::string::npos) {
            value = rest.substr(1);
            rest.clear();
            return value;
        }
        value = rest.substr(1, close - 1);
        const size_t comma = rest.find(',', close + 1);
        // Text between the closing quote and the next comma is dropped: "a,b"x,c returns a,b and
        // leaves c.
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        return value;
    }
    // A bare parameter cannot hold a comma: 1,2 returns 1 and leaves 2.
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) {
        value = rest;
        rest.clear();
    } else {
        value = rest.substr(0, comma);
        rest = rest.substr(comma + 1);
    }
    return value;
}

} // namespace zv
