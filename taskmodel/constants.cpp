/*
 * Keeps the user constants read from the program folder's "constants.ini" and resolves "%NAME%"
 * references in text against the environment, then the built-in constants, then those user
 * constants. The constructor loads the file at once through the given sources, which also answer
 * the environment and built-in lookups; LoadConstants can be called again to reread it.
 * ParseConstantsFile and FormatConstantsFile are the reading and writing halves of the same
 * three-lines-per-record layout.
 */
#include "taskmodel/constants.h"

#include <algorithm>

#include "base/fileio.h"
#include "base/textconv.h"

namespace zv {

TZVConstants::TZVConstants() : TZVConstants(SystemConstantSources()) {}

TZVConstants::TZVConstants(std::shared_ptr<const ConstantSources> sources) : sources_(std::move(sources)) {
    LoadConstants();
}

const std::vector<std::string>& TZVConstants::BuiltinNames() {
    static const std::vector<std::string> names = {
        "ZVDESKTOPDIR", "ZVFONTSDIR",    "ZVPROGDIR", "ZVSTARTUPDIR", "ZVWINDIR",    "ZVSYSDIR",
        "ZVWINVER",     "ZVWINUSERNAME", "ZVDIR",     "ZVCOMPNAME",   "ZVSCRIPTDIR", "ZVCURDIR",
    };
    return names;
}

bool TZVConstants::IsBuiltinName(const std::string& name) {
    const std::string upper = UpperCase(name);
    const auto& names = BuiltinNames();
    return std::find(names.begin(), names.end(), upper) != names.end();
}

std::string TZVConstants::ConstantsFileName(const ConstantSources& sources) {
    return sources.ProgramFolder() + "constants.ini";
}

std::vector<ConstantRecord> TZVConstants::ParseConstantsFile(const std::string& bytes) {
    const TStrings lines = SplitLines(bytes);
    std::vector<ConstantRecord> records;
    // The test is written as i + 2 < size so that no subtraction can wrap: seven lines give
    // records at 0 and 3, and the seventh line is dropped.
    for (size_t i = 0; i + 2 < lines.size(); i += 3)
        records.push_back({lines[i], lines[i + 1], lines[i + 2]});
    return records;
}

std::string TZVConstants::FormatConstantsFile(const std::vector<ConstantRecord>& records) {
    TStrings lines;
    lines.reserve(records.size() * 3);
    for (const auto& r : records) {
        // Each field is forced onto one line, so a line break inside a value cannot shift the
        // name, value and comment grouping when the file is read back.
        lines.push_back(OneLine(r.Name));
        lines.push_back(OneLine(r.Value));
        lines.push_back(OneLine(r.Comment));
    }
    return JoinLines(lines);
}

void TZVConstants::LoadConstants() {
    // Cleared first so that a reload replaces the list instead of appending to it; a missing or
    // unreadable file leaves the list empty.
    ClearConstants();
    auto bytes = ReadFileBytes(ConstantsFileName(*sources_));
    if (!bytes)
        return;
    for (auto& r : ParseConstantsFile(*bytes))
        constants_.push_back({UpperCase(r.Name), std::move(r.Value)});
}

void TZVConstants::ClearConstants() { constants_.clear(); }

bool TZVConstants::GetEnvironmentValue(const std::string& name, std::string& value) const {
    auto found = sources_->Environment(name);
    value = found.value_or(std::string());
    return found.has_value();
}

bool TZVConstants::GetConstantValue(const std::string& name, std::string& value) const {
    const std::string upper = UpperCase(name);
    // A built-in name wins over a user constant of the same name, which is then never reached;
    // among the user constants the first match wins. For example, a raw "C:\Windows\" comes back
    // as "C:\Windows".
    if (IsBuiltinName(upper)) {
        value = sources_->Builtin(upper);
        // Folders are given without their trailing separator.
        if (upper != "ZVWINVER" && upper != "ZVWINUSERNAME" && upper != "ZVCOMPNAME" && !value.empty() &&
            (value.back() == '\\' || value.back() == '/'))
            value.pop_back();
        return true;
    }
    for (const auto& c : constants_) {
        if (c.Name == upper) {
            value = c.Value;
            return true;
        }
    }
    value.clear();
    return false;
}

std::string TZVConstants::ExpandConstants(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('%', pos);
        if (open == std::string::npos)
            break;
        if (open + 1 < text.size() && text[open + 1] == '%') {
            // "%%" passes through as it is and never opens a reference.
            out.append(text, pos, open + 2 - pos);
            pos = open + 2;
            continue;
        }
        out.append(text, pos, open - pos);
        const size_t close = text.find('%', open + 1);
        // An unclosed "%" copies the rest of the text unchanged, so "a%b" stays "a%b".
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            return out;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        std::string value;
        // The environment is asked before the constants, so a variable hides a constant of the
        // same name. An unknown name keeps its percent signs, and scanning resumes after the
        // closing one, so "%NOPE%x" stays "%NOPE%x".
        if (GetEnvironmentValue(name, value) || GetConstantValue(name, value))
            out += value;
        else
            out.append(text, open, close - open + 1);
        pos = close + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

} // namespace zv
