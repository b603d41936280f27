#pragma once
// Reading a step line: its keyword, its parameters one at a time, and the expansion of
// deployable, "%" constant and environment, "!!" variable and brace references.
#include <string>
#include <vector>

#include "base/datetime.h"
#include "taskmodel/stepparams.h"

namespace zv {

class ZVTask;

// What expansion reads outside the run: the environment, the built-in constants and the clock.
class ExpansionSource {
public:
    virtual ~ExpansionSource() = default;
    // False when the variable does not exist; an existing empty one answers true.
    virtual bool GetEnvValue(const std::string& name, std::string& value) = 0;
    // The built-in constant of that upper-cased name (ZVWINDIR, ZVDIR, ...); false when the
    // name is not a built-in one. A failing system call gives the empty text and true.
    virtual bool GetBuiltinConstant(const std::string& upperName, std::string& value) = 0;
    virtual TDateTime Now() = 0;
};

// Names and values: the run's task variables and the user constants of "constants.ini".
struct NamedValue {
    std::string Name;
    std::string Value;
};
using NamedValues = std::vector<NamedValue>;

// First entry whose name equals the name after upper-casing both; null when none.
NamedValue* FindNamedValue(NamedValues& list, const std::string& name);
const NamedValue* FindNamedValue(const NamedValues& list, const std::string& name);

// The text before the first ":" of the line; empty when it has none.
std::string GetStepKeyword(const std::string& line);
// The text after the keyword, its ":" and one more character (the blank).
std::string GetStepParams(const std::string& line, const std::string& keyword);
// Every byte 0x02 becomes a double quote.
std::string DecodeQuotes(std::string text);
// A value written in quotes (CREATEVAR, SETVAR): without its first and last character.
std::string StripEnclosing(const std::string& text);

class StepExpander {
public:
    StepExpander(ExpansionSource& source, const NamedValues& variables, const NamedValues& constants,
                 ZVTask* task)
        : source_(source), variables_(variables), constants_(constants), task_(task) {}

    // The next parameter, expanded (ExpandParam) and decoded (DecodeQuotes).
    std::string NextParam(std::string& rest);
    // Deployable ("||name||"), then "%name%", then "!!name!!" references.
    std::string ExpandParam(const std::string& text);
    // Only the "%name%" and "!!name!!" references (a mail body: no deployable replaces it).
    std::string ExpandReferences(const std::string& text);
    // Brace tokens such as {TIME}, {SHORTDATE+n}, {VAR name}; ok false after a "{" without "}".
    std::string ExpandBraces(const std::string& text, bool& ok);
    std::string ExpandBraceToken(const std::string& token);

    bool GetEnvValue(const std::string& name, std::string& value);
    bool GetVariableValue(const std::string& name, std::string& value) const;
    bool GetConstantValue(const std::string& name, std::string& value);

private:
    std::string ExpandDelimited(const std::string& text, const std::string& delim, bool percentPass);
    std::string DateToken(const std::string& upper, const char* word, const char* format);

    ExpansionSource& source_;
    const NamedValues& variables_;
    const NamedValues& constants_;
    ZVTask* task_;
};

} // namespace zv
