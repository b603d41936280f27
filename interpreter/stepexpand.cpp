/*
 * Expands the parameters of task steps. %name% resolves to an environment value or a constant,
 * !!name!! to an environment value or a variable, and ||name|| to a deployable's local path. Brace
 * tokens become dates, times or named values, and named values are found with case ignored.
 * NextParam cuts one parameter, runs ExpandParam on it and then turns quote bytes back;
 * ExpandBraces is a separate pass. Values come from source_, which answers environment and
 * built-in constant lookups and gives the time, and from the variables_ and constants_ lists.
 */
#include "interpreter/stepexpand.h"

#include "base/textconv.h"
#include "interpreter/dateformat.h"
#include "taskmodel/task.h"

namespace zv {

// Names compare in upper case, so "count" finds "Count"; the first match in list order wins.
NamedValue* FindNamedValue(NamedValues& list, const std::string& name) {
    const std::string upper = UpperCase(name);
    for (auto& entry : list)
        if (UpperCase(entry.Name) == upper)
            return &entry;
    return nullptr;
}

const NamedValue* FindNamedValue(const NamedValues& list, const std::string& name) {
    // Shares the search of the non-const form and returns the entry as const.
    return FindNamedValue(const_cast<NamedValues&>(list), name);
}

std::string GetStepKeyword(const std::string& line) {
    const size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

// Skips the keyword and the two characters after it, the colon and one more: "RUN: notepad" with
// "RUN" gives "notepad". The line is not checked to begin with the keyword.
std::string GetStepParams(const std::string& line, const std::string& keyword) {
    const size_t start = keyword.size() + 2;
    return start < line.size() ? line.substr(start) : std::string();
}

std::string DecodeQuotes(std::string text) {
    for (char& c : text)
        if (c == '\x02')
            c = '"';
    return text;
}

std::string StripEnclosing(const std::string& text) { return text.size() >= 2 ? text.substr(1, text.size() - 2) : ""; }

std::string StepExpander::NextParam(std::string& rest) {
    // An empty rest or a lone "0" gives "0" and leaves rest as it is.
    if (rest.empty() || rest == "0")
        return "0";
    // DecodeQuotes runs after expansion, so the quotes it brings back are not seen by the
    // expansion passes.
    return DecodeQuotes(ExpandParam(CutNextParam(rest)));
}

std::string StepExpander::ExpandParam(const std::string& text) {
    std::string work = text;
    const size_t open = work.find("||");
    // When the text holds ||name|| and the task has that deployable, the whole parameter becomes
    // its local path, not just the token. The % and !! passes then run on that path.
    if (open != std::string::npos && task_) {
        const size_t close = work.find("||", open + 2);
        const std::string name = close == std::string::npos ? std::string() : work.substr(open + 2, close - open - 2);
        if (const ZVDeployable* d = task_->FindDeployable(name))
            work = d->LocalPath;
    }
    // The !! pass runs second, so a value brought in by a % reference is scanned again for !!
    // references.
    work = ExpandDelimited(work, "%", true);
    return ExpandDelimited(work, "!!", false);
}

std::string StepExpander::ExpandReferences(const std::string& text) {
    return ExpandDelimited(ExpandDelimited(text, "%", true), "!!", false);
}

std::string StepExpander::ExpandDelimited(const std::string& text, const std::string& delim, bool percentPass) {
    std::string out;
    size_t i = 0;
    const size_t dl = delim.size();
    while (i < text.size()) {
        const size_t open = text.find(delim, i);
        if (open == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, open - i);
        // "%%" is two percent signs and never opens a reference.
        if (percentPass && open + 1 < text.size() && text[open + 1] == '%') {
            out += "%%";
            i = open + 2;
            continue;
        }
        const size_t close = text.find(delim, open + dl);
        // An opening delimiter without its partner is copied through together with the rest of the
        // text.
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        const std::string name = text.substr(open + dl, close - open - dl);
        std::string value;
        // The environment is tried first. A name found nowhere leaves the whole reference,
        // delimiters included, in the text. The scan resumes after the closing delimiter, so a
        // substituted value is not scanned again in the same pass.
        bool found = GetEnvValue(name, value);
        if (!found)
            found = percentPass ? GetConstantValue(name, value) : GetVariableValue(name, value);
        out += found ? value : text.substr(open, close + dl - open);
        i = close + dl;
    }
    return out;
}

bool StepExpander::GetEnvValue(const std::string& name, std::string& value) {
    value.clear();
    // An empty name, as from "!!!!", is never looked up in the environment.
    if (name.empty())
        return false;
    return source_.GetEnvValue(name, value);
}

bool StepExpander::GetVariableValue(const std::string& name, std::string& value) const {
    const NamedValue* v = FindNamedValue(variables_, name);
    value = v ? v->Value : std::string();
    return v != nullptr;
}

bool StepExpander::GetConstantValue(const std::string& name, std::string& value) {
    value.clear();
    const std::string upper = UpperCase(name);
    // Built-in constants win over the user's constants of the same name.
    if (source_.GetBuiltinConstant(upper, value))
        return true;
    const NamedValue* c = FindNamedValue(constants_, upper);
    value = c ? c->Value : std::string();
    return c != nullptr;
}

std::string StepExpander::ExpandBraces(const std::string& text, bool& ok) {
    ok = true;
    std::string result;
    size_t i = 0;
    for (;;) {
        const size_t open = text.find('{', i);
        if (open == std::string::npos)
            break;
        result.append(text, i, open - i);
        const size_t close = text.find('}', open);
        // A '{' without a later '}' sets ok false, and the text from that brace on is copied as it
        // is.
        if (close == std::string::npos) {
            ok = false;
            i = open;
            break;
        }
        result += ExpandBraceToken(text.substr(open, close - open + 1));
        i = close + 1;
    }
    result.append(text, i, std::string::npos);
    return result;
}

std::string StepExpander::DateToken(const std::string& upper, const char* word, const char* format) {
    const std::string w = word;
    // The signed day count comes right after the word: "{SHORTDATE+3}" gives 3 and "{LONGDATE-2}"
    // gives -2. Anything that is not a number counts as 0. The days are added to Now().
    const size_t at = upper.find(w) + w.size();
    long long days = 0;
    if (at < upper.size() && (upper[at] == '+' || upper[at] == '-')) {
        const size_t close = upper.find('}', at);
        const std::string number = upper.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
        if (auto n = StrToIntOpt(number))
            days = upper[at] == '+' ? *n : -static_cast<long long>(*n);
    }
    return FormatDateTime(format, source_.Now() + static_cast<double>(days));
}

std::string StepExpander::ExpandBraceToken(const std::string& token) {
    const std::string upper = UpperCase(token);
    if (upper == "{TIME}")
        return FormatDateTime("hh:nn AM/PM", source_.Now());
    if (upper == "{TIME24}")
        return FormatDateTime("hh:nn", source_.Now());
    if (upper.find("{SHORTDATE") != std::string::npos)
        return DateToken(upper, "{SHORTDATE", ShortDateFormat);
    if (upper.find("{LONGDATE") != std::string::npos)
        return DateToken(upper, "{LONGDATE", LongDateFormat);
    const size_t fmt = upper.find("{FORMATDATETIME");
    // Requires a blank and then an opening quote, either '"' or its \x02 form, right after the
    // word. The format is the token's own-case text from after that quote up to its last two
    // characters, the closing quote and '}'. {FORMATDATETIME "yyyy"} has 23 characters and gives
    // the 4 characters from 17, "yyyy".
    if (fmt != std::string::npos && fmt + 16 < upper.size() && upper[fmt + 15] == ' ' &&
        (upper[fmt + 16] == '"' || upper[fmt + 16] == '\x02')) {
        const size_t from = fmt + 17;
        const std::string format = token.size() >= from + 2 ? token.substr(from, token.size() - 2 - from) : "";
        return FormatDateTime(format, source_.Now());
    }
    for (const char* word : {"{VAR ", "{CONST "}) {
        const size_t at = upper.find(word);
        if (at == std::string::npos)
            continue;
        const size_t from = at + std::string(word).size();
        // The name is taken from the token in its own case, up to '}'. A name with no value gives
        // an empty string.
        const size_t close = token.find('}', from);
        const std::string name = token.substr(from, close == std::string::npos ? std::string::npos : close - from);
        std::string value;
        if (word[1] == 'V')
            GetVariableValue(name, value);
        else
            GetConstantValue(name, value);
        return value;
    }
    // Any other token, such as "{X}", stays as it was.
    return token;
}

} // namespace zv
