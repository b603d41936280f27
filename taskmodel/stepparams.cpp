#include "taskmodel/stepparams.h"

namespace zv {

size_t StepParametersStart(std::string_view line) {
    size_t pos = line.find(": ");
    return pos == std::string_view::npos ? pos : pos + 2;
}

std::vector<StepParameter> SplitStepParameters(std::string_view params) {
    std::vector<StepParameter> out;
    size_t pos = 0;
    if (params.empty())
        return out;
    for (;;) {
        StepParameter p;
        size_t end;
        if (pos < params.size() && params[pos] == '"') {
            size_t close = params.find('"', pos + 1);
            if (close == std::string_view::npos)
                close = params.size();
            p.Quoted = true;
            p.Text = params.substr(pos + 1, close - pos - 1);
            end = close < params.size() ? close + 1 : close;
            // Anything between the closing quote and the comma belongs to the raw text.
            size_t comma = params.find(',', end);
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
        pos = end + 1;
    }
    return out;
}

} // namespace zv
