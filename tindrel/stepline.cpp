/*
 * Splits a step line into a command and comma-separated parameters and joins them back. Also holds
 * the trimming and unquoting helpers that the Task object uses for parameter values.
 */
#include "tindrel/stepline.h"

namespace zv::tindrel {

std::string_view TrimControl(std::string_view text) {
    size_t b = 0, e = text.size();
    // Any byte of code 32 or less counts, so tabs, CR, LF and other control bytes go with the
    // spaces.
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}

void TTaskStep::ParseStep(std::string_view line) {
    // Only the first colon splits. A line without one has an empty command and is all parameters.
    const size_t colon = line.find(':');
    std::string_view rest;
    if (colon == std::string_view::npos) {
        Command.clear();
        rest = TrimControl(line);
    } else {
        Command = std::string(TrimControl(line.substr(0, colon)));
        rest = TrimControl(line.substr(colon + 1));
    }
    Params.clear();
    for (;;) {
        char separator = ',';
        // A parameter that opens with a quote runs to the next quote, not the next comma, so
        // commas inside it stay. Its quotes are put back below, and an unclosed one gets closed.
        if (!rest.empty() && rest.front() == '"') {
            separator = '"';
            rest.remove_prefix(1);
        }
        const size_t q = rest.find(separator);
        std::string param = q == std::string_view::npos ? std::string(rest) : std::string(TrimControl(rest.substr(0, q)));
        if (separator == '"')
            param = "\"" + param + "\"";
        Params.push_back(std::move(param));
        rest = q == std::string_view::npos ? rest : TrimControl(rest.substr(q + 1));
        // A comma right after a closing quote or another comma is dropped, so "a,,b" gives two
        // parameters, while ",a" keeps a leading empty one.
        if (!rest.empty() && rest.front() == ',')
            rest = TrimControl(rest.substr(1));
        // Stops when no separator remains or nothing follows it, so a trailing comma adds no empty
        // parameter. Nothing after the colon still yields one empty parameter.
        if (q == std::string_view::npos || rest.empty())
            break;
    }
}

std::string TTaskStep::FormatStep() const {
    std::string out = Command + ": ";
    for (size_t i = 0; i < Params.size(); ++i) {
        if (i)
            out += ',';
        out += Params[i];
    }
    return out;
}

std::string UnquoteParameter(std::string_view param) {
    if (param.empty() || param.front() != '"')
        return {};
    param.remove_prefix(1);
    std::string out;
    for (size_t i = 0; i < param.size(); ++i) {
        // Stops at the first single quote, so any text after the closing quote is dropped.
        if (param[i] == '"') {
            if (i + 1 < param.size() && param[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            break;
        }
        out += param[i];
    }
    return out;
}

} // namespace zv::tindrel
